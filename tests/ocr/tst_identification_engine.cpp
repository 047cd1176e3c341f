/*
 * Checks how recognition engines are registered and selected, and how their languages turn into
 * codes, numbers, names and list positions. The registry tests select an engine by id and then
 * read the language list and recognition kind that follow from it, while the lookup tests call an
 * engine's descriptor directly. The speech table is compared row by row with the whisper library
 * the test is linked to, so a library with other language ids fails here first. Each test builds
 * its own registry or descriptor and can run alone; the one piece of process-wide state changed is
 * TESSDATA_PREFIX, set around a single constructor call.
 */
#include <QTemporaryDir>
#include <QtTest>

#include <whisper.h>

#include "ocr/identification_engine.h"
#include "ocr/platform/system_ocr_languages.h"
#include "model/speech_languages.h"

class TestIdentificationEngine : public QObject
{
    Q_OBJECT

private slots:
    void speechTableMatchesTheLinkedWhisper()
    {
        const SpeechLanguageTable &table = speechLanguageTable();
        QCOMPARE(int(table.size()), 101);
        // The highest id is 99, so whisper knows 100 languages, 0 to 99. The table's extra row is
        // "auto", which makes 101.
        QCOMPARE(whisper_lang_max_id(), 99);
        // The rows are ordered by code, not by number: "af" comes first and "zh" last, although
        // "zh" has number 1.
        QCOMPARE(table.begin()->first, std::string("af"));
        QCOMPARE(table.rbegin()->first, std::string("zh"));
        QSet<int> numbers;
        for (const auto &[code, row] : table) {
            numbers.insert(row.first);
            // "auto" is the table's own entry with number -1. Whisper has no language of that id,
            // so the row must skip the library lookups below.
            if (code == "auto") {
                QCOMPARE(row.first, -1);
                continue;
            }
            // The number is checked from code to id and back again, so neither a wrong number nor
            // a wrong code can pass. The message names the failing code, since the loop would
            // otherwise hide it.
            QVERIFY2(whisper_lang_id(code.c_str()) == row.first, code.c_str());
            QCOMPARE(std::string(whisper_lang_str(row.first)), code);
            QCOMPARE(std::string(whisper_lang_str_full(row.first)), row.second);
        }
        // As many distinct numbers as rows means that no two codes share a number, which a lookup
        // by number depends on.
        QCOMPARE(numbers.size(), 101);
        QVERIFY(numbers.contains(-1) && numbers.contains(0) && numbers.contains(99));
        QCOMPARE(table.at("he").first, 20);
        QCOMPARE(table.at("haw").first, 93);
        QCOMPARE(table.at("yue").first, 99);
    }

    void newRegistryHasNoEngine()
    {
        MyIdentification_engine registry;
        QCOMPARE(registry.currentEngineId, EngineId::NoEngine);
        QVERIFY(registry.languageList().isEmpty());
        // Without a selected engine there is no list to find "en" in, so the call reports false.
        // The current language still reads "en", and codeForNumber(1) gives "en" where Whisper's
        // own table would give "zh".
        QVERIFY(!registry.setLanguage("en"));
        QCOMPARE(registry.currentLanguage, QStringLiteral("en"));
        QCOMPARE(registry.codeForNumber(1), QStringLiteral("en"));
        // The descriptors exist from construction on, in this fixed order, even though none is
        // selected yet.
        QCOMPARE(registry.engines.size(), 3);
        QCOMPARE(registry.engines.at(0)->engineId, EngineId::Whisper);
        QCOMPARE(registry.engines.at(1)->engineId, EngineId::PaddleOcr);
        QCOMPARE(registry.engines.at(2)->engineId, EngineId::SystemOcr);
    }

    void unregisteredEngineKeepsTheKind()
    {
        MyIdentification_engine registry;
        registry.setCurrentEngine(EngineId::Whisper);
        // RestWhisper has no descriptor among the three registered ones. The id is taken over all
        // the same, but the kind keeps the value from the Whisper selection before it, so that
        // first call is needed for the Acoustic check. The language list becomes empty and
        // setLanguage fails.
        registry.setCurrentEngine(EngineId::RestWhisper);
        QCOMPARE(registry.currentEngineId, 3);
        QCOMPARE(registry.currentRecognitionKind, RecognitionKind::Acoustic);
        QVERIFY(registry.languageList().isEmpty());
        QVERIFY(!registry.setLanguage("en"));

        registry.setCurrentEngine(EngineId::PaddleOcr);
        QCOMPARE(registry.currentRecognitionKind, RecognitionKind::Optical);
    }

    void whisperLanguageList()
    {
        MyIdentification_engine registry;
        registry.setCurrentEngine(EngineId::Whisper);
        const QList<MyEngineLanguage> list = registry.languageList();
        QCOMPARE(list.size(), 101);
        // The list is ordered by number, not by code as in the table: "auto" with -1 leads, so a
        // language stands at its number plus one. "zh" has number 1 and index 2; "yue" has number
        // 99 and index 100.
        QCOMPARE(list.at(0).code, QStringLiteral("auto"));
        QCOMPARE(list.at(0).number, -1);
        QCOMPARE(list.at(0).displayName, MyIdentification_engine::tr("自动"));
        QCOMPARE(list.at(1).code, QStringLiteral("en"));
        QCOMPARE(list.at(1).number, 0);
        QCOMPARE(list.at(2).code, QStringLiteral("zh"));
        QCOMPARE(list.last().code, QStringLiteral("yue"));
        for (int i = 1; i < list.size(); ++i)
            QCOMPARE(list.at(i).number, i - 1);
        // Display names come from the system; the descriptor's own English names stay as they are.
        QCOMPARE(list.at(1).displayName, SystemOcrLanguages::localeDisplayName("en"));
        QCOMPARE(registry.engine(EngineId::Whisper)->languages.at(1).displayName, QStringLiteral("english"));
        QVERIFY(registry.setLanguage("zh"));
        // Codes are matched exactly, including case.
        QVERIFY(!registry.setLanguage("ZH"));
    }

    void paddleLanguageList()
    {
        MyIdentification_engine registry;
        registry.setCurrentEngine(EngineId::PaddleOcr);
        const QList<MyEngineLanguage> list = registry.languageList();
        QCOMPARE(list.size(), 1);
        // "other" is no language code the system can name, so the display name falls back to the
        // code itself.
        QCOMPARE(list.at(0).code, QStringLiteral("other"));
        QCOMPARE(list.at(0).number, 0);
        QCOMPARE(list.at(0).displayName, QStringLiteral("other"));
        QVERIFY(registry.setLanguage("other"));
    }

    void whisperLookups_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("code");
        QTest::newRow("chinese") << 1 << "zh";
        QTest::newRow("auto") << -1 << "auto";
        QTest::newRow("hebrew") << 20 << "he";
        QTest::newRow("cantonese") << 99 << "yue";
        // Number 100 has no row, and the lookup answers "en" instead of an empty string.
        QTest::newRow("beyond the table") << 100 << "en";
    }

    void whisperLookups()
    {
        QFETCH(int, number);
        QFETCH(QString, code);
        MyWhisperUtils whisper;
        QCOMPARE(whisper.codeForNumber(number), code);
    }

    void whisperReverseLookups()
    {
        MyWhisperUtils whisper;
        QCOMPARE(whisper.numberForCode("yue"), 99);
        // An unknown code gives 0, which is also the number of English, so the result alone cannot
        // tell the two apart. The name lookup falls back to the code "en", not to the name
        // "english".
        QCOMPARE(whisper.numberForCode("xx"), 0);
        QCOMPARE(whisper.numberForCode("YUE"), 0);
        QCOMPARE(whisper.nameForCode("haw"), QStringLiteral("hawaiian"));
        QCOMPARE(whisper.nameForCode("xx"), QStringLiteral("en"));
        QCOMPARE(whisper.languageCodes().size(), 101);
        QCOMPARE(whisper.languageNames().at(2), QStringLiteral("chinese"));
        QCOMPARE(whisper.defaultLanguageIndex(), 0);
    }

    void systemOcrDefaultLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("index");
        const QStringList codes{"en-US", "fr-FR", "it-IT", "de-DE", "es-ES", "zh-Hans", "zh-Hant", "ko"};
        // Each list entry is compared by its part before the hyphen, and the first match wins:
        // "zh" stops at "zh-Hans", index 5, before reaching "zh-Hant" at 6.
        QTest::newRow("zh finds zh-Hans") << "zh" << codes << 5;
        QTest::newRow("en finds en-US") << "en" << codes << 0;
        QTest::newRow("one-part code") << "ko" << codes << 7;
        // Index 0 is both the match for "en" and the answer when nothing matches, here and for an
        // empty list.
        QTest::newRow("absent language") << "sv" << codes << 0;
        // The entries are cut at the hyphen before the comparison, so "zh-Hans" as a key equals
        // none of them.
        QTest::newRow("whole code is no key") << "zh-Hans" << codes << 0;
        QTest::newRow("empty list") << "zh" << QStringList() << 0;
    }

    void systemOcrDefaultLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, codes);
        QFETCH(int, index);
        QList<MyEngineLanguage> languages;
        for (int i = 0; i < codes.size(); ++i)
            languages.append({codes.at(i), i, codes.at(i)});
        QCOMPARE(MyAppleOCRUtils::defaultLanguageIndexFor(locale, languages), index);
    }

    void systemOcrLanguagesFollowTheInstalledData()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        // Empty files are enough, because the languages are found by file name and the data is not
        // loaded.
        for (const char *name : {"eng.traineddata", "chi_tra.traineddata"}) {
            QFile file(data.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        qputenv("TESSDATA_PREFIX", data.path().toUtf8());
        MyAppleOCRUtils descriptor;
        // The variable is cleared before the checks, so the descriptor must answer from what it
        // gathered in its constructor.
        qunsetenv("TESSDATA_PREFIX");
        // Two files give three codes, since chi_tra serves both zh-Hant and yue-Hant. Numbers are
        // positions in this filtered list, which is why zh-Hant is number 1 below.
        QCOMPARE(descriptor.languageCodes(), (QStringList{"en-US", "zh-Hant", "yue-Hant"}));
        QCOMPARE(descriptor.codeForNumber(1), QStringLiteral("zh-Hant"));
        QCOMPARE(descriptor.engineId, EngineId::SystemOcr);
        QCOMPARE(descriptor.recognitionKind, RecognitionKind::Optical);
        QCOMPARE(SystemOcrLanguages::tesseractLanguage("zh-Hant"), QStringLiteral("chi_tra"));
        QCOMPARE(SystemOcrLanguages::tesseractLanguage("xx"), QString());

        // The set-up installs English and both Chinese scripts.
        const QStringList installed = SystemOcrLanguages::supportedLanguages();
        QVERIFY(installed.contains("en-US") && installed.contains("zh-Hans") && installed.contains("zh-Hant"));
    }

    void languageDisplayNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("name");
        QTest::newRow("english in chinese") << "en" << "zh" << "英语";
        QTest::newRow("english in english") << "en" << "en" << "English";
        QTest::newRow("script") << "zh-Hans" << "en" << "Chinese (Simplified)";
        QTest::newRow("unknown code") << "other" << "zh" << "other";
        QTest::newRow("unknown code, english") << "xx" << "en" << "xx";
        QTest::newRow("empty") << "" << "en" << "";
    }

    void languageDisplayNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, display);
        QFETCH(QString, name);
        QCOMPARE(SystemOcrLanguages::displayNameIn(code, display), name);
    }

    void offeredEngines()
    {
        MyIdentification_engine registry;
        registry.addEngineId(EngineId::SystemOcr);
        registry.addEngineId(EngineId::PaddleOcr);
        // Adding an id again changes nothing, and the order of first addition is kept.
        registry.addEngineId(EngineId::SystemOcr);
        QCOMPARE(registry.offeredEngineIds, (QList<int>{0, 4}));
        // No descriptor has id 7. It still gets an entry in the info list, but with engineId 0,
        // the same value as SystemOcr, so the empty name and null icon are what set it apart.
        registry.addEngineId(7);
        const QList<MyEngineInfo> infos = registry.engineInfoList();
        QCOMPARE(infos.size(), 3);
        QCOMPARE(infos.at(0).engineId, 0);
        QCOMPARE(infos.at(0).displayName, MyAppleOCRUtils::tr("AppleOCR(光学识别)"));
        QCOMPARE(infos.at(1).engineId, 4);
        QCOMPARE(infos.at(1).displayName, MyPPOCRUtils::tr("PaddleOCR(光学识别)"));
        QCOMPARE(infos.at(2).engineId, 0);
        QVERIFY(infos.at(2).displayName.isEmpty());
        QVERIFY(infos.at(2).icon.isNull());
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestIdentificationEngine)
#include "tst_identification_engine.moc"
