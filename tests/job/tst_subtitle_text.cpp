/*
 * Builds jobs in memory and compares what is made from them with strings written out in full: SRT,
 * plain text, the run summary, the translation preview, and the JSON that takes block texts out
 * and brings translations in. Blocks go straight into sub_ok_list, so no test runs a recognition.
 * The targets and the layout are set before text is asked for, since both decide what a cue holds.
 * Some SRT is also parsed again, so writer and reader have to agree.
 */
#include <QBuffer>
#include <QJsonObject>

#include "job_test_main.h"
#include "model/srt_time.h"

namespace {

// Two blocks: the first has a Chinese translation, the second none.
void fillBlocks(My_video_subORC &job)
{
    My_sub_ok first(1000, 2500, " Hello \n", {});
    first.translations.insert("zh", " 你好 ");
    // The untranslated block has to stay last. When translation only drops it, the remaining cue
    // is still the first one, so layouts() can index timeLines and sub_ok_list by cue number.
    job.sub_ok_list = {first, My_sub_ok(3000, 4000, "Bye", {})};
}

const QStringList timeLines{"00:00:01,000 --> 00:00:02,500", "00:00:03,000 --> 00:00:04,000"};

} // namespace

class TestSubtitleText : public QObject
{
    Q_OBJECT

private slots:
    void oneBlockWithoutTranslation()
    {
        My_video_subORC job;
        job.sub_ok_list = {My_sub_ok(1000, 2500, " Hello \n", {})};
        QCOMPARE(job.getSRTText(), QString("1\n00:00:01,000 --> 00:00:02,500\nHello\n\n"));
        QCOMPARE(job.getTXTText(), QString("Hello\n"));
        QCOMPARE(job.getSubtitleText(0), job.getSRTText());
        QCOMPARE(job.getSubtitleText(1), job.getTXTText());
        // 0 asks for SRT; 1 and a negative number both give plain text, so an unknown format
        // number falls back instead of giving nothing.
        QCOMPARE(job.getSubtitleText(-3), job.getTXTText());

        job.sub_ok_list.clear();
        QCOMPARE(job.getSRTText(), QString());
        QCOMPARE(job.getTXTText(), QString());
    }

    // A block with nothing to show under a layout is missing from cues, so that list can be
    // shorter than the two blocks of fillBlocks().
    void layouts_data()
    {
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("cues"); // text of each cue, without its line end
        QTest::addColumn<QString>("txt");

        const QStringList source{"Hello", "Bye"};
        QTest::newRow("no target, source only") << QStringList() << 0 << source << "Hello\nBye\n";
        // Without a target there is no translation to choose, so even translation only gives the
        // source, although the first block has a stored one.
        QTest::newRow("no target, translation only") << QStringList() << 1 << source << "Hello\nBye\n";
        QTest::newRow("no target, both") << QStringList() << 3 << source << "Hello\nBye\n";
        QTest::newRow("source only") << QStringList{"zh"} << 0 << source << "Hello\nBye\n";
        QTest::newRow("translation only") << QStringList{"zh"} << 1 << QStringList{"你好"} << "你好\n";
        // In both two-line layouts a block without a translation shows its source alone, with no
        // empty line in the translation's place.
        QTest::newRow("source over translation") << QStringList{"zh"} << 2 << QStringList{"Hello\n你好", "Bye"}
                                                 << "Hello\n你好\nBye\n";
        QTest::newRow("translation over source") << QStringList{"zh"} << 3 << QStringList{"你好\nHello", "Bye"}
                                                 << "你好\nHello\nBye\n";
        QTest::newRow("unknown layout") << QStringList{"zh"} << 7 << source << "Hello\nBye\n";
        // The first target alone is looked up. No block has Japanese, so the source stands by
        // itself and the Chinese text of the second target is not used.
        QTest::newRow("first target decides") << QStringList{"ja", "zh"} << 2 << source << "Hello\nBye\n";
    }
    void layouts()
    {
        QFETCH(QStringList, targets);
        QFETCH(int, layout);
        QFETCH(QStringList, cues);
        QFETCH(QString, txt);
        My_video_subORC job;
        fillBlocks(job);
        job.translation_languages = targets;
        job.setSRTLayout(layout);

        QString srt;
        for (int i = 0; i < cues.size(); ++i)
            srt += QString::number(i + 1) + "\n" + timeLines.at(i) + "\n" + cues.at(i) + "\n\n";
        QCOMPARE(job.getSRTText(), srt);
        QCOMPARE(job.getTXTText(), txt);

        // What is written reads back block for block.
        QByteArray bytes = job.getSRTText().toUtf8();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QString encoding;
        const std::vector<SRTEntry> entries = parseSRT(&buffer, encoding);
        // A wrong count leaves the function here, before the loop could index past the end of
        // entries.
        QCOMPARE(int(entries.size()), cues.size());
        for (int i = 0; i < cues.size(); ++i) {
            QCOMPARE(entries[i].index, qint64(i + 1));
            QCOMPARE(entries[i].startMs, job.sub_ok_list.at(i).intime);
            QCOMPARE(entries[i].endMs, job.sub_ok_list.at(i).outtime);
            QCOMPARE(entries[i].text, cues.at(i));
        }
    }

    // An empty line ends a cue in SRT, so one inside the text would leave "second" outside the
    // cue. The writer drops lines that are empty or hold only spaces.
    void srtCueNeverHoldsAnEmptyLine()
    {
        My_video_subORC job;
        My_sub_ok block(0, 1000, "first\n\n  \nsecond", {});
        // A translation of nothing but a line end counts as none. Set over the source, it would
        // otherwise open the cue with an empty line.
        block.translations.insert("en", "\n");
        job.sub_ok_list = {block, My_sub_ok(1000, 2000, "next", {})};
        job.translation_languages = {"en"};
        job.setSRTLayout(SrtLayout::TranslationOverSource);
        QCOMPARE(job.getSRTText(), QString("1\n00:00:00,000 --> 00:00:01,000\nfirst\nsecond\n\n"
                                           "2\n00:00:01,000 --> 00:00:02,000\nnext\n\n"));
        // plain text keeps the text as it is
        QCOMPARE(job.getTXTText(), QString("first\n\n  \nsecond\nnext\n"));
    }

    void blocksWithNothingToShowAreLeftOut()
    {
        // Translation only: the untranslated block has no cue, and the cues stay numbered 1, 2, ...
        My_video_subORC job;
        My_sub_ok a(0, 1000, "a", {}), c(2000, 3000, "c", {});
        a.translations.insert("en", "A");
        c.translations.insert("en", "C");
        // The gap in the middle shows whether numbers and times stay together: the second cue has
        // to be number 2 with the times of the third block, 2000 to 3000 ms.
        job.sub_ok_list = {a, My_sub_ok(1000, 2000, "b", {}), c, My_sub_ok(3000, 4000, "  ", {})};
        job.translation_languages = {"en"};
        job.setSRTLayout(SrtLayout::TranslationOnly);
        QCOMPARE(job.getSRTText(), QString("1\n00:00:00,000 --> 00:00:01,000\nA\n\n"
                                           "2\n00:00:02,000 --> 00:00:03,000\nC\n\n"));
        QCOMPARE(job.getTXTText(), QString("A\nC\n"));
        job.setSRTLayout(SrtLayout::SourceOnly);
        QCOMPARE(job.getSRTText().count(" --> "), 3); // the blank block still has no cue
    }

    // A recording longer than a day keeps its times: written with the hours counted on, and read
    // back as they were.
    void timesBeyondADaySurviveWritingAndReading()
    {
        My_video_subORC job;
        // A day is 86400000 ms, and the first block crosses it: hours wrapping at 24 would end it
        // at 00:00:00,500, before its start. The last one starts at 360000000 / 3600000 = 100
        // hours, which takes a third digit.
        job.sub_ok_list = {My_sub_ok(86399500, 86400500, "midnight", {}),
                           My_sub_ok(90000000, 90001250, "late", {}),
                           My_sub_ok(360000000, 360002000, "much later", {})};
        const QString srt = job.getSRTText();
        QCOMPARE(srt, QString("1\n23:59:59,500 --> 24:00:00,500\nmidnight\n\n"
                              "2\n25:00:00,000 --> 25:00:01,250\nlate\n\n"
                              "3\n100:00:00,000 --> 100:00:02,000\nmuch later\n\n"));
        QByteArray bytes = srt.toUtf8();
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QString encoding;
        const std::vector<SRTEntry> read = parseSRT(&buffer, encoding);
        QCOMPARE(read.size(), size_t(3));
        for (size_t i = 0; i < read.size(); ++i) {
            QCOMPARE(read[i].startMs, job.sub_ok_list.at(int(i)).intime);
            QCOMPARE(read[i].endMs, job.sub_ok_list.at(int(i)).outtime);
        }
    }

    // Engines 4 and 0 add the frame rate and crop lines, 1 and 2 do not, though summary() sets a
    // crop for every row. The rate of 4.00 is what a new job holds; no row sets it.
    void summary_data()
    {
        QTest::addColumn<int>("engineId");
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<qint64>("in");
        QTest::addColumn<qint64>("out");
        QTest::addColumn<QString>("text");
        QTest::newRow("paddle ocr") << 4 << QStringList{"other"} << qint64(0) << qint64(65000)
                                    << "TimeRange: 00:00:00<->00:01:05\nLanguages: other  Type: 4\n"
                                       "Frame_rate: 4.00\ncropRect: 10,20,300,40\n";
        // Times are cut to whole seconds, not rounded: 1500 ms gives 00:00:01, and 3723004 ms is
        // 3600 + 120 + 3 seconds with 4 ms dropped.
        QTest::newRow("system ocr") << 0 << QStringList{"zh-Hans"} << qint64(1500) << qint64(3723004)
                                    << "TimeRange: 00:00:01<->01:02:03\nLanguages: zh-Hans  Type: 0\n"
                                       "Frame_rate: 4.00\ncropRect: 10,20,300,40\n";
        QTest::newRow("whisper, range unset") << 1 << QStringList{"auto"} << qint64(-1) << qint64(-1)
                                              << "TimeRange: <->\nLanguages: auto  Type: 1\n";
        QTest::newRow("no engine, no language") << 2 << QStringList() << qint64(0) << qint64(1000)
                                                << "TimeRange: 00:00:00<->00:00:01\nLanguages:   Type: 2\n";
    }
    void summary()
    {
        QFETCH(int, engineId);
        QFETCH(QStringList, languages);
        QFETCH(qint64, in);
        QFETCH(qint64, out);
        QFETCH(QString, text);
        My_video_subORC job;
        job.engine.setCurrentEngine(engineId);
        job.languages = languages;
        job.timeRange_in = in;
        job.timeRange_out = out;
        job.setCropRect(QRect(10, 20, 300, 40));
        QCOMPARE(job.infoText(), text);
    }

    // The count is the text plus an anchor for each block. The totals fit an anchor of 11
    // characters plus the digits of the block's index from 0: 10 + 0 + 5 + 3 * 12 = 51, so an
    // empty block still costs its anchor.
    void translationPreviewCountsTextAndAnchors_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("preview");
        QTest::newRow("three blocks") << QStringList{"0123456789", "", "abcde"}
                                      << "自动监测 -> 英语\n原文字数统计: 51\n预估消耗积分: 0";
        // 10000 characters of text, ten anchors of 12 and ninety of 13 make 11290; a hundredth of
        // that, rounded down, is 112.
        QTest::newRow("a hundred blocks") << QStringList(100, QString(100, 'x'))
                                          << "自动监测 -> 英语\n原文字数统计: 11290\n预估消耗积分: 112";
        QTest::newRow("untrimmed text counts") << QStringList{"  ab  "} << "自动监测 -> 英语\n原文字数统计: 18\n预估消耗积分: 0";
    }
    void translationPreviewCountsTextAndAnchors()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, preview);
        My_video_subORC job;
        for (const QString &t : texts)
            job.sub_ok_list.append(My_sub_ok(0, 1, t, {}));
        // Has to be asked before setTranslationLanguage(): without a target there is no preview.
        QCOMPARE(job.translationPreview(), QString());
        job.setTranslationLanguage("en");
        QCOMPARE(job.translationPreview(), preview);
    }

    // The chosen language becomes the first target, the one the layouts read. A known code is
    // moved, not added a second time, and the others keep their order.
    void translationTargetMovesToTheFront_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("second") << "en" << QStringList{"en", "ja", "zh"};
        QTest::newRow("new") << "fr" << QStringList{"fr", "ja", "en", "zh"};
        QTest::newRow("already first") << "ja" << QStringList{"ja", "en", "zh"};
    }
    void translationTargetMovesToTheFront()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, after);
        My_video_subORC job;
        job.translation_languages = {"ja", "en", "zh"};
        job.setTranslationLanguage(code);
        QCOMPARE(job.translation_languages, after);
    }

    // Blocks travel under their index as text, so the block list must not change between writing
    // the JSON and taking the answer in.
    void translationJson()
    {
        My_video_subORC job;
        QCOMPARE(job.toTranslationJson(), QJsonObject());
        My_sub_ok a(0, 1, "  a b \n", {});
        a.translations.insert("en", "old");
        a.translations.insert("ja", "keep");
        My_sub_ok b(1, 2, "c", {});
        b.translations.insert("en", "old");
        My_sub_ok c(2, 3, "d", {});
        job.sub_ok_list = {a, b, c};
        QCOMPARE(job.toTranslationJson(), (QJsonObject{{"0", "a b"}, {"1", "c"}, {"2", "d"}}));

        // The answer lacks "1", holds a number for "2" and names a block 7 that does not exist. A
        // missing or non-string value sets the translation to empty, replacing "old"; the index
        // beyond the list is ignored, and the other language is left alone.
        job.fromTranslationJson("en", QJsonObject{{"0", "A"}, {"2", 5}, {"7", "beyond"}});
        QCOMPARE(job.sub_ok_list.at(0).translations, (QMap<QString, QString>{{"en", "A"}, {"ja", "keep"}}));
        QCOMPARE(job.sub_ok_list.at(1).translations, (QMap<QString, QString>{{"en", ""}}));
        QCOMPARE(job.sub_ok_list.at(2).translations, (QMap<QString, QString>{{"en", ""}}));
    }
};

LQX_JOB_TEST_MAIN(TestSubtitleText)
#include "tst_subtitle_text.moc"
