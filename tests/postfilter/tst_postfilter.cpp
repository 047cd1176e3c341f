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

// The frames a run sees at the given times.
QList<My_sub> sampleAt(const QList<scenario::Shown> &all, const QList<qint64> &times)
{
    QList<My_sub> list;
    for (qint64 t : times) {
        My_sub f;
        f.time = t;
        for (const scenario::Shown &s : all) {
            if (t >= s.from && t <= s.to) {
                f.text_list << s.text;
                f.rect_list << s.rect;
            }
        }
        list << f;
    }
    return list;
}

QList<qint64> every(qint64 step, qint64 span)
{
    QList<qint64> times;
    for (qint64 t = 0; t <= span; t += step)
        times << t;
    return times;
}

// The frames a Theora file keeps of 13 s of still colour bars with four subtitles: only where the
// picture changes, and now and then.
const QList<qint64> kStoredFrames{0,     480,   520,   960,   1440,  1920,  2400,  2880,  3360,  3520,
                                  3840,  4000,  4320,  4800,  5280,  5760,  6240,  6720,  7000,  7040,
                                  7200,  7520,  7680,  8160,  8640,  9120,  9600,  10080, 10520, 10560,
                                  11000, 11040, 11520, 12000, 12480, 12800, 12960};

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
        // A logo through a short run is no overlay to strip (a line of dialogue may be on screen as
        // long), but the layout keeps it out, beside one subtitle as beside three.
        QTest::newRow("3 s with a logo and one subtitle")
            << scenario::sample({Shown{"NEWS 24", 0, 3000, kLogo}, Shown{lines[0], 600, 2000, scenario::subtitleBox(lines[0])}},
                                scenario::kStep, 3000)
            << QStringList{lines[0]} << QList<qint64>{scenario::firstSample(600), scenario::lastSample(2000)};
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

        // A line of dialogue on screen through a short run is said, not an overlay; the reply under
        // it keeps its own times, and so does the line before and after it.
        const QString where = QStringLiteral("- Where were you last night?");
        const QString home = QStringLiteral("- At home, with my sister.");
        QTest::newRow("a line through a 5 s run, a reply under it")
            << scenario::sample({Shown{where, 0, 5000, scenario::subtitleBox(where, 590)},
                                 Shown{home, 1500, 3499, scenario::subtitleBox(home, 640)}},
                                scenario::kStep, 5000)
            << QStringList{where, where + "\n" + home, where} << QList<qint64>{0, 1440, 1600, 3360, 3520, 4960};
        QTest::newRow("a line through a 5 s run, two replies under it")
            << scenario::sample({Shown{where, 0, 5000, scenario::subtitleBox(where, 590)},
                                 Shown{home, 1000, 2499, scenario::subtitleBox(home, 640)},
                                 Shown{"- Alone.", 3000, 4999, scenario::subtitleBox("- Alone.", 640)}},
                                scenario::kStep, 5000)
            << QStringList{where, where + "\n" + home, where, where + "\n- Alone."}
            << QList<qint64>{0, 960, 1120, 2400, 2560, 2880, 3040, 4960};
        // The lower line found a frame later, or gone a frame earlier: one subtitle of two lines.
        QTest::newRow("two lines, the lower one found a frame later")
            << scenario::sample({Shown{where, 1000, 3999, scenario::subtitleBox(where, 590)},
                                 Shown{home, 1200, 3800, scenario::subtitleBox(home, 640)}},
                                scenario::kStep, 5000)
            << QStringList{where + "\n" + home} << QList<qint64>{1120, 3840};
        // The lower line stays while the upper one changes: each upper line goes with it.
        const QString one = QStringLiteral("- Are you coming?"), two = QStringLiteral("- Not tonight.");
        QTest::newRow("a line under two others in turn")
            << scenario::sample({Shown{one, 0, 2999, scenario::subtitleBox(one, 590)},
                                 Shown{two, 3000, 5999, scenario::subtitleBox(two, 590)},
                                 Shown{home, 0, 5999, scenario::subtitleBox(home, 640)}},
                                scenario::kStep, 6000)
            << QStringList{one + "\n" + home, two + "\n" + home} << QList<qint64>{0, 2880, 3040, 5920};
        QTest::newRow("a line alone through a 5 s run")
            << scenario::sample({Shown{where, 0, 5000, scenario::subtitleBox(where)}}, scenario::kStep, 5000)
            << QStringList{where} << QList<qint64>{0, 4960};
    }

    // However far apart the sampled frames are, every subtitle comes out with its own text and its
    // times within the time between two sampled frames.
    void everySamplingStep_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        // 25 frames a second, intervals 1, 4, 13, 25 and 50.
        for (int interval : {1, 4, 13, 25, 50})
            QTest::addRow("interval %d", interval) << every(interval * 40, 13000);
        QTest::newRow("few frames stored") << kStoredFrames;
        QList<qint64> fourth;
        for (int i = 0; i < kStoredFrames.size(); i += 4)
            fourth << kStoredFrames[i];
        QTest::newRow("few frames stored, every fourth") << fourth;
    }

    void everySamplingStep()
    {
        QFETCH(QList<qint64>, times);
        using scenario::Shown;
        const QList<Shown> cues{{"Where did you put the keys", 500, 3499, scenario::subtitleBox("Where did you put the keys")},
                                {"They are on the table", 4000, 6999, scenario::subtitleBox("They are on the table")},
                                {"Thank you so much", 7500, 10499, scenario::subtitleBox("Thank you so much")},
                                {"See you tomorrow", 11000, 12799, scenario::subtitleBox("See you tomorrow")}};
        qint64 step = 0;
        for (int i = 1; i < times.size(); ++i)
            step = std::max(step, times[i] - times[i - 1]);
        const QList<My_sub_ok> blocks = PostFilter::processTextV2(sampleAt(cues, times));
        const QString got = scenario::describe(blocks).join(" | ");
        QVERIFY2(blocks.size() == cues.size(), qPrintable(got));
        for (int i = 0; i < cues.size(); ++i) {
            QCOMPARE(blocks[i].text, cues[i].text);
            QVERIFY2(qAbs(blocks[i].intime - cues[i].from) <= step, qPrintable(got));
            QVERIFY2(qAbs(blocks[i].outtime - (cues[i].to + 1)) <= step, qPrintable(got));
        }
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
