// The whole post-filter on frame lists: what reaches the user.

#include <QtTest>

#include "model/post_filter.h"
#include "scenario.h"

namespace {

My_sub frame(qint64 t, const QStringList &lines, const QList<QRect> &boxes)
{
    My_sub f;
    f.time = t;
    f.text_list = lines;
    f.rect_list = boxes;
    return f;
}

const QRect kLine = scenario::box(640, 640, 280, 40);
const QRect kLogo(QPoint(1080, 30), QPoint(1239, 69));

} // namespace

class TestPostFilter : public QObject
{
    Q_OBJECT

private slots:
    void filmGivesExactlyItsSubtitles()
    {
        const QList<My_sub> input = scenario::frames();
        const QList<My_sub> before = input;
        const QList<My_sub_ok> blocks = PostFilter::processTextV2(input);

        const QList<scenario::Expected> want = scenario::expected();
        QCOMPARE(blocks.size(), want.size());
        for (int i = 0; i < want.size(); ++i) {
            QCOMPARE(blocks[i].text, want[i].text);
            QCOMPARE(blocks[i].intime, want[i].intime);
            QCOMPARE(blocks[i].outtime, want[i].outtime);
            QCOMPARE(blocks[i].test_text.split(',').size(), 3);
            QVERIFY(!blocks[i].list.isEmpty());
            for (const My_sub &s : blocks[i].list)
                QCOMPARE(s.text_list.size(), 1);
        }
        // The caller's list keeps its order, lines and boxes.
        QCOMPARE(input, before);
        for (int i = 0; i < input.size(); ++i)
            QCOMPARE(input[i].rect_list, before[i].rect_list);
        // Equal input, equal output.
        const QList<My_sub_ok> again = PostFilter::processTextV2(input);
        QCOMPARE(again.size(), blocks.size());
        for (int i = 0; i < again.size(); ++i) {
            QCOMPARE(again[i].text, blocks[i].text);
            QCOMPARE(again[i].intime, blocks[i].intime);
            QVERIFY(again[i].uuid != blocks[i].uuid);
        }
    }

    void shortAndEmptyLists_data()
    {
        QTest::addColumn<QList<My_sub>>("input");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<qint64>>("times");   // intime, outtime per block

        QTest::newRow("empty") << QList<My_sub>() << QStringList() << QList<qint64>();
        QTest::newRow("single record") << QList<My_sub>{frame(0, {"字幕"}, {kLine})} << QStringList()
                                       << QList<qint64>();
        QTest::newRow("seen twice 119 ms apart")
            << QList<My_sub>{frame(0, {"字幕"}, {kLine}), frame(119, {"字幕"}, {kLine})} << QStringList()
            << QList<qint64>();
        QTest::newRow("ends on its last frame, no tail added")
            << QList<My_sub>{frame(1000, {"字幕"}, {kLine}), frame(1500, {"字幕"}, {kLine}),
                             frame(2000, {"字幕"}, {kLine}), frame(2500, {"字幕"}, {kLine}),
                             frame(3000, {"字幕"}, {kLine})}
            << QStringList{"字幕"} << QList<qint64>{1000, 3000};
        QTest::newRow("records without lines only widen the span")
            << QList<My_sub>{frame(0, {}, {}), frame(1000, {"字幕"}, {kLine}), frame(1200, {}, {}),
                             frame(1400, {"字幕"}, {kLine}), frame(9000, {}, {})}
            << QStringList{"字幕"} << QList<qint64>{1000, 1400};

        // Twenty records are too few to strip anything: a logo on screen throughout becomes a block.
        QList<My_sub> twenty;
        for (int i = 0; i < 20; ++i)
            twenty << frame(i * 500, {"台标"}, {kLogo});
        QTest::newRow("logo in 20 records stays") << twenty << QStringList{"台标"} << QList<qint64>{0, 9500};
        QList<My_sub> many = twenty;
        for (int i = 20; i < 23; ++i)
            many << frame(i * 500, {"台标"}, {kLogo});
        QTest::newRow("logo over 11 s of 23 records is stripped") << many << QStringList() << QList<qint64>();
    }

    // Short clips with an overlay, numbered lines: every subtitle and nothing else.
    void clips_data()
    {
        QTest::addColumn<QList<My_sub>>("input");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<qint64>>("times");   // intime, outtime per block

        using scenario::Shown;
        const QStringList lines{"Where did you put the keys", "钥匙在桌子上", "Thank you so much"};
        QList<Shown> subtitles;
        QList<qint64> times;
        for (int i = 0; i < lines.size(); ++i) {
            subtitles << Shown{lines[i], 500 + i * 2500, 2400 + i * 2500, scenario::subtitleBox(lines[i])};
            times << scenario::firstSample(500 + i * 2500) << scenario::lastSample(2400 + i * 2500);
        }
        QTest::newRow("8 s with a logo")
            << scenario::sample(subtitles + QList<Shown>{Shown{"NEWS 24", 0, 8000, kLogo}}, scenario::kStep, 8000)
            << lines << times;
        QTest::newRow("8 s with a handle in the middle top")
            << scenario::sample(subtitles + QList<Shown>{Shown{"@lqx.films", 0, 8000, scenario::box(640, 40, 170, 46)}},
                                scenario::kStep, 8000)
            << lines << times;
        // The logo on screen from 1.5 s, too late to be an overlay: the layout still keeps it out.
        QTest::newRow("8 s with a logo from 1.5 s")
            << scenario::sample(subtitles + QList<Shown>{Shown{"NEWS 24", 1500, 8000, kLogo}}, scenario::kStep, 8000)
            << lines << times;

        QList<Shown> numbered;
        QStringList numberedTexts;
        QList<qint64> numberedTimes;
        for (int i = 0; i < 6; ++i) {
            const QString text = QStringLiteral("LINE %1").arg(i);
            numbered << Shown{text, i * 3000, i * 3000 + 2999, scenario::subtitleBox("LINE 0")};
            numberedTexts << text;
            numberedTimes << scenario::firstSample(i * 3000) << scenario::lastSample(i * 3000 + 2999);
        }
        QTest::newRow("look-alike numbered lines, 3 s each")
            << scenario::sample(numbered, scenario::kStep, 18000) << numberedTexts << numberedTimes;
    }

    void clips()
    {
        shortAndEmptyLists();
    }

    void shortAndEmptyLists()
    {
        QFETCH(QList<My_sub>, input);
        QFETCH(QStringList, texts);
        QFETCH(QList<qint64>, times);
        const QList<My_sub_ok> blocks = PostFilter::processTextV2(input);
        QCOMPARE(blocks.size(), texts.size());
        for (int i = 0; i < blocks.size(); ++i) {
            QCOMPARE(blocks[i].text, texts[i]);
            QCOMPARE(blocks[i].intime, times[2 * i]);
            QCOMPARE(blocks[i].outtime, times[2 * i + 1]);
        }
    }
};

QTEST_GUILESS_MAIN(TestPostFilter)
#include "tst_postfilter.moc"
