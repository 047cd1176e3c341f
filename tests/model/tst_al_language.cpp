/*
 * Checks how a language catalogue is read from JSON, how its entries are ordered and how a code is
 * looked up, also when the file is malformed or absent. Most tests write a small catalogue into
 * the temporary folder held by the test object, load it through an Al_LanguageInfo of their own
 * and compare what sortedLanguages() or findByCode() returns. The last test takes the process-wide
 * instance() instead and checks rules that its content has to keep.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "model/al_language.h"

class TestAlLanguage : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString writeFile(const QByteArray &content)
    {
        // The counter outlives the call, so the first file is catalogue1.json and the next
        // catalogue2.json; a row does not read what an earlier row wrote.
        static int n = 0;
        const QString path = dir.filePath(QStringLiteral("catalogue%1.json").arg(++n));
        QFile file(path);
        // A short write counts as a failure like a failed open, and both give an empty path
        // instead of the name of a partial file.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return {};
        // Leaving the function destroys the QFile, which flushes and closes it, so the caller
        // reads complete content.
        return path;
    }

    static QList<int> ids(const Al_LanguageInfo &catalogue)
    {
        QList<int> list;
        for (const Al_Language &language : catalogue.sortedLanguages())
            list << language.id;
        return list;
    }

private slots:
    void entriesAreSortedById_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<int>>("ids");
        // JSON keys are text, and sorted as text they would come out as 1, 10, 2.
        QTest::newRow("numeric, not textual order")
            << QByteArray(R"({"10":{"code":"c"},"2":{"code":"b"},"1":{"code":"a"}})") << QList<int>{1, 2, 10};
        QTest::newRow("key that is no number sorts as 0")
            << QByteArray(R"({"3":{"code":"c"},"x1":{"code":"x"}})") << QList<int>{0, 3};
        // 99999999999 does not fit an int, whose largest value is 2147483647, so the id becomes 0
        // and the entry comes before 5.
        QTest::newRow("key beyond int sorts as 0")
            << QByteArray(R"({"99999999999":{"code":"big"},"5":{"code":"e"}})") << QList<int>{0, 5};
        // The id comes from the key alone, so key 4 stays in the list although its value is plain
        // text.
        QTest::newRow("value that is no object") << QByteArray(R"({"4":"text","1":{}})") << QList<int>{1, 4};
        // The object inside the array would be a valid catalogue by itself, but entries are taken
        // from a top-level object.
        QTest::newRow("top level array") << QByteArray(R"([{"1":{"code":"a"}}])") << QList<int>{};
        QTest::newRow("broken json") << QByteArray(R"({"1":{"code":)") << QList<int>{};
    }

    void entriesAreSortedById()
    {
        QFETCH(QByteArray, json);
        QFETCH(QList<int>, ids);
        QVERIFY(dir.isValid());
        // The class name is needed here: the local variable fetched as ids hides the static
        // function of the same name.
        QCOMPARE(TestAlLanguage::ids(Al_LanguageInfo(writeFile(json))), ids);
    }

    void missingMembersBecomeEmpty()
    {
        // The code is a number and en is absent; both read as empty text, and the entry is kept
        // with its id 7.
        Al_LanguageInfo catalogue(writeFile(R"({"7":{"zh":"日语","code":5}})"));
        const QList<Al_Language> list = catalogue.sortedLanguages();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).id, 7);
        QCOMPARE(list.at(0).zh, QStringLiteral("日语"));
        QVERIFY(list.at(0).en.isEmpty());
        QVERIFY(list.at(0).code.isEmpty());
    }

    void findByCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        // The file has auto under id 8 with names of its own, yet the answer is the built-in entry
        // with id 0.
        QTest::newRow("auto ignores the file's own auto") << "auto" << 0 << "自动监测" << "Automatic monitoring";
        QTest::newRow("upper-case AUTO is an ordinary code") << "AUTO" << 9 << "大写" << "upper";
        // The code ja stands under 12 and under 3; the answer has id 3, although 12 is written
        // first.
        QTest::newRow("lowest id wins a shared code") << "ja" << 3 << "日语" << "Japanese";
        QTest::newRow("case-sensitive") << "JA" << -1 << "JA" << "JA";
        // An unknown code still gives a usable entry: id -1 marks it, and the code itself fills
        // both names.
        QTest::newRow("unknown code") << "ko" << -1 << "ko" << "ko";
        QTest::newRow("empty code") << "" << -1 << "" << "";
    }

    void findByCode()
    {
        QFETCH(QString, code);
        QFETCH(int, id);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        Al_LanguageInfo catalogue(writeFile(R"({
            "8": {"zh": "自动", "en": "auto in file", "code": "auto"},
            "9": {"zh": "大写", "en": "upper", "code": "AUTO"},
            "12": {"zh": "日文", "en": "Japanese 2", "code": "ja"},
            "3": {"zh": "日语", "en": "Japanese", "code": "ja"}})"));
        const Al_Language language = catalogue.findByCode(code);
        QCOMPARE(language.id, id);
        QCOMPARE(language.zh, zh);
        QCOMPARE(language.en, en);
        QCOMPARE(language.code, code);
    }

    void missingFileStillAnswers()
    {
        Al_LanguageInfo catalogue(dir.filePath("absent.json"));
        // Qt Test fails the function if an announced message does not arrive. It is announced
        // after the constructor has run, so the warning has to come from a later query, here
        // sortedLanguages().
        QTest::ignoreMessage(QtWarningMsg, "Error parsing JSON data");
        QVERIFY(catalogue.sortedLanguages().isEmpty());
        const Al_Language ja = catalogue.findByCode("ja");
        QCOMPARE(ja.id, -1);
        QCOMPARE(ja.zh, QStringLiteral("ja"));
        QCOMPARE(ja.en, QStringLiteral("ja"));
        QCOMPARE(catalogue.findByCode("auto").id, 0);
    }

    void shippedCatalogue()
    {
        Al_LanguageInfo *catalogue = Al_LanguageInfo::instance();
        QCOMPARE(Al_LanguageInfo::instance(), catalogue);
        const QList<Al_Language> list = catalogue->sortedLanguages();
        QVERIFY(list.size() >= 4);
        QSet<QString> codes;
        for (int i = 0; i < list.size(); ++i) {
            const Al_Language &language = list.at(i);
            // Ids start above 0 because findByCode() answers with 0 for auto and with -1 for an
            // unknown code.
            QVERIFY(language.id > 0);
            QVERIFY(i == 0 || list.at(i - 1).id < language.id);
            QVERIFY(!language.zh.isEmpty() && !language.en.isEmpty());
            // Codes have to be unique, since a lookup returns the lowest id and a second entry
            // with the same code could not be found by it.
            QVERIFY2(!codes.contains(language.code), qPrintable(language.code));
            codes.insert(language.code);
        }
        for (const char *needed : {"zh", "en", "ja", "ko"})
            QVERIFY2(catalogue->findByCode(needed).id > 0, needed);
        QCOMPARE(catalogue->findByCode("en").zh, QStringLiteral("英语"));
        // Item data of the translation dialog's boxes.
        const QVariant data = QVariant::fromValue(catalogue->findByCode("ja"));
        QCOMPARE(QString(data.typeName()), QStringLiteral("Al_Language"));
        QCOMPARE(data.value<Al_Language>().code, QStringLiteral("ja"));
    }
};

QTEST_GUILESS_MAIN(TestAlLanguage)
#include "tst_al_language.moc"
