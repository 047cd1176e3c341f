// Static overlay stripping and the layout statistics of the subtitles.

#include <QtTest>

#include "model/post_filter.h"
#include "scenario.h"

using PostFilter::AlignmentMode;
using PostFilter::LayoutStats;

namespace {

// Both corners belong to the rectangle, so the width is x2 - x1 + 1: the logo box is 160 by 40.
// The heights and centres expected below depend on this.
QRect corners(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }

const QRect kLogoBox = corners(1080, 30, 1239, 69);
const QRect kLineBox = corners(500, 620, 779, 659);
const QString kLogo = QStringLiteral("CCTV-6 电影频道");

// Frames every 500 ms up to span, a subtitle line in each, the logo in those from logoFrom to logoTo.
QList<My_sub> film(qint64 span, qint64 logoFrom, qint64 logoTo, QList<qint64> extraTimes = {})
{
    QList<qint64> times;
    for (qint64 t = 0; t <= span; t += 500)
        times << t;
    // Limits such as 10001 ms lie off the 500 ms grid and need a frame of their own. The times are
    // sorted afterwards, since extra ones are appended at the end.
    times << extraTimes;
    std::sort(times.begin(), times.end());
    QList<My_sub> frames;
    for (qint64 t : times) {
        My_sub f;
        f.time = t;
        // Four frames share each letter, so a subtitle line stays under 2 s and cannot be taken
        // for an overlay itself. The first four frames read "aaaaaa".
        f.text_list << QString(6, QChar('a' + int(t / 2000)));   // a new unrelated line every 2 s
        f.rect_list << kLineBox;
        if (t >= logoFrom && t <= logoTo) {
            f.text_list << kLogo;
            f.rect_list << kLogoBox;
        }
        frames << f;
    }
    return frames;
}

QList<My_sub> withoutLogo(QList<My_sub> frames)
{
    for (My_sub &f : frames) {
        // Lines and boxes are parallel lists, so the same index is taken out of both. One logo per
        // frame is assumed, as film() adds it.
        const int i = int(f.text_list.indexOf(kLogo));
        if (i >= 0) {
            f.text_list.removeAt(i);
            f.rect_list.removeAt(i);
        }
    }
    return frames;
}

// One frame of boxes; each box reads a text unlike the others, so that each is a track of its own.
My_sub boxes(qint64 t, const QList<QRect> &rects, QStringList lines = {})
{
    // There are six texts, so a call without its own lines can pass at most six boxes.
    const QStringList unlike{"ab", "cd", "ef", "gh", "ij", "kl"};
    if (lines.isEmpty())
        for (int i = 0; i < rects.size(); ++i)
            lines << unlike.at(i);
    return My_sub{t, lines, 1, rects};
}

// Tracks are built first and handed over together with the frames they were built from, because
// the statistics count tracks and not single frames.
LayoutStats statsOf(QList<My_sub> frames)
{
    const QList<LineTrack> tracks = PostFilter::subtitleTracks(frames);
    return PostFilter::computeLayoutStats(frames, tracks);
}

using scenario::Shown;

const QRect kClockBox = corners(1092, 16, 1254, 54);

QList<Shown> subtitlesOf8s()
{
    // The spans are 500-2400, 3000-4900 and 5500-7400, each followed by a pause of about 0.6 s, so
    // none comes near the length of an overlay.
    const QStringList lines{"Where did you put the keys", "钥匙在桌子上", "Thank you so much"};
    QList<Shown> shown;
    for (int i = 0; i < lines.size(); ++i)
        shown << Shown{lines[i], 500 + i * 2500, 2400 + i * 2500, scenario::subtitleBox(lines[i])};
    return shown;
}

// Readings that change every `hold` ms at one place, from `first` on: "LINE 0", "LINE 1", ...
QList<Shown> numbered(const QString &stem, int first, int count, qint64 hold, const QRect &where)
{
    // The spans start at 0 and touch without overlapping. The number is appended to the stem, so
    // "22:13:2" with 0 to 7 reads as the seconds 20 to 27.
    QList<Shown> shown;
    for (int i = 0; i < count; ++i)
        shown << Shown{stem + QString::number(first + i), i * hold, (i + 1) * hold - 1, where};
    return shown;
}

QList<My_sub> without(QList<My_sub> frames, const QStringList &gone)
{
    for (My_sub &f : frames) {
        // Walking backwards keeps the indexes of lines not yet visited valid after a removal.
        // Texts are matched exactly, so each expected misread has to be listed.
        for (int i = int(f.text_list.size()) - 1; i >= 0; --i) {
            if (!gone.contains(f.text_list[i]))
                continue;
            f.text_list.removeAt(i);
            f.rect_list.removeAt(i);
        }
    }
    return frames;
}

QStringList textsOf(const QList<Shown> &shown)
{
    QStringList texts;
    for (const Shown &s : shown)
        texts << s.text;
    return texts;
}

} // namespace

// The tests run from the coarse to the fine: which lines stripStaticOverlays takes out of the
// frames, then which figures computeLayoutStats draws from the tracks. Stripping works in place
// and keeps every frame, even one left without lines.
class TestOverlayStats : public QObject
{
    Q_OBJECT

private slots:
    void strip_data()
    {
        QTest::addColumn<QList<My_sub>>("frames");
        QTest::addColumn<bool>("stripped");
        // The duration has to exceed 10000 ms; exactly 10000 is not enough, although it is two
        // thirds of the list.
        QTest::newRow("10000 ms stays") << film(15000, 0, 10000) << false;
        QTest::newRow("10001 ms in a 15 s list goes") << film(15000, 0, 10001, {10001}) << true;
        // The second condition is more than half of the list: 10001 is exactly half of 20002, so
        // the logo stays. One millisecond less in total makes it more than half, and it goes.
        QTest::newRow("10001 ms in a 20002 ms list stays") << film(20002, 0, 10001, {10001, 20002}) << false;
        QTest::newRow("10001 ms in a 20001 ms list goes") << film(20001, 0, 10001, {10001, 20001}) << true;
        // Long enough at 12 s, but 40% of the list; in the next row the same 12 s are 60%.
        QTest::newRow("12 s in 30 s stays") << film(30000, 0, 12000) << false;
        QTest::newRow("12 s in 20 s goes") << film(20000, 0, 12000) << true;
        QTest::newRow("in every frame goes") << film(30000, 0, 30000) << true;
    }

    void strip()
    {
        QFETCH(QList<My_sub>, frames);
        QFETCH(bool, stripped);
        QList<My_sub> list = frames;
        PostFilter::stripStaticOverlays(list);
        // Either the logo is gone from every frame with its box, or nothing has changed. The
        // subtitle lines and their boxes must be untouched in both cases.
        const QList<My_sub> want = stripped ? withoutLogo(frames) : frames;
        QCOMPARE(list.size(), want.size());
        for (int i = 0; i < list.size(); ++i) {
            QCOMPARE(list[i].text_list, want[i].text_list);
            QCOMPARE(list[i].rect_list, want[i].rect_list);
        }
    }

    void similarLinesGoFromEveryFrame()
    {
        // The logo covers 12 of 20 s and qualifies; the last frame and the one at 1500 ms are then
        // altered to see what goes along with it.
        QList<My_sub> frames = film(20000, 0, 12000);
        // Outside the logo's time: a misread of it without a box, after a subtitle line with one.
        frames.last().text_list = QStringList{"字幕", "CCTV-6 电影频遣"};
        // Two lines but one box: removing the second line must neither reach past the end of the
        // box list nor take the subtitle's box.
        frames.last().rect_list = {kLineBox};
        // An unrelated line stays, a literal marker text goes with its box.
        frames[3].text_list << "[FILTERED]" << "别的";
        frames[3].rect_list << corners(0, 0, 9, 9) << corners(0, 20, 9, 29);
        PostFilter::stripStaticOverlays(frames);
        for (const My_sub &f : frames)
            QVERIFY(!f.text_list.join('|').contains("CCTV"));
        QCOMPARE(frames.last().text_list, QStringList{"字幕"});
        QCOMPARE(frames.last().rect_list, QList<QRect>{kLineBox});
        // The frame held four lines, and the second and third are gone. The remaining boxes must
        // still belong to the remaining lines, so the last box moves up with its text.
        QCOMPARE(frames[3].text_list, (QStringList{"aaaaaa", "别的"}));
        QCOMPARE(frames[3].rect_list, (QList<QRect>{kLineBox, corners(0, 20, 9, 29)}));
    }

    // Overlays: one text that stays for more than 10 s and more than half the run, misreads of it
    // included, and running clocks beside subtitles; runs of changing texts at one place stay, and so
    // does a text through a short run: a logo there is left to the layout, a line of dialogue is said.
    void overlays_data()
    {
        QTest::addColumn<QList<My_sub>>("frames");
        QTest::addColumn<QStringList>("gone");

        // At 8 s the logo stays below the 10 s limit, so its full presence does not suffice to
        // strip it.
        const Shown logo{kLogo, 0, 8000, kLogoBox};
        QTest::newRow("logo throughout 8 s stays for the layout")
            << scenario::sample(QList<Shown>{logo} + subtitlesOf8s(), 300, 8000) << QStringList();
        QTest::newRow("logo throughout 11 frames stays for the layout")
            << scenario::sample({logo, Shown{"Hello there", 600, 2000, scenario::subtitleBox("Hello there")}}, 300, 3000)
            << QStringList();
        // A spoken line can fill a whole short run too. Its box is centred at 590, above the
        // reply, so the two never share a place.
        const QString where = QStringLiteral("- Where were you last night?");
        QTest::newRow("a line through 5 s beside a reply stays")
            << scenario::sample({Shown{where, 0, 5000, scenario::subtitleBox(where, 590)},
                                 Shown{"- At home.", 1500, 3499, scenario::subtitleBox("- At home.")}},
                                160, 5000)
            << QStringList();
        QList<My_sub> misread = scenario::sample(QList<Shown>{Shown{"NEWS 24", 0, 12000, kLogoBox}}
                                                     + subtitlesOf8s(),
                                                 300, 12000);
        // Every third frame, 14 of 41, gets the other reading, so no reading lasts more than two
        // frames in a row before it is interrupted. The logo reaches its 12 s only if both
        // readings are taken as one text. Index 0 relies on the logo being listed first in each
        // frame.
        for (int i = 0; i < misread.size(); i += 3)
            misread[i].text_list.replace(0, "NEWS24");
        QTest::newRow("logo over 12 s misread now and then goes with its misreads")
            << misread << QStringList{"NEWS 24", "NEWS24"};
        // It runs from 1200 to 8000, which is 6800 of 8000 ms.
        QTest::newRow("logo on 85% of the run stays for the audit")
            << scenario::sample(QList<Shown>{Shown{kLogo, 1200, 8000, kLogoBox}} + subtitlesOf8s(), 300, 8000)
            << QStringList();
        // With nothing beside it, the text may be the subtitle itself and has to stay.
        QTest::newRow("logo alone stays") << scenario::sample({logo}, 300, 8000) << QStringList();
        // Two texts with the same span: time cannot tell which one is the overlay, so neither
        // goes.
        QTest::newRow("logo and one subtitle throughout both stay")
            << scenario::sample({logo, Shown{"Hello there", 0, 8000, scenario::subtitleBox("Hello there")}}, 300, 8000)
            << QStringList();

        // Look-alike lines ("LINE 0" and "LINE 1" are 0.83 alike) 3 s each: subtitles, not a title.
        const QList<Shown> lines = numbered("LINE ", 0, 6, 3000, scenario::subtitleBox("LINE 0"));
        // Together the six lines fill 18 s at one place, well past both limits, but each reading
        // lasts 3 s. Joining them by likeness would delete real dialogue.
        QTest::newRow("numbered lines stay") << scenario::sample(lines, 160, 18000) << QStringList();
        // The same lines must not shield a real overlay: the logo stands for the full 18 s and
        // goes alone.
        QTest::newRow("numbered lines beside a logo: the logo goes")
            << scenario::sample(lines + QList<Shown>{Shown{kLogo, 0, 18000, kLogoBox}}, 160, 18000) << QStringList{kLogo};
        // The place is the clock's, but the reading holds for 3 s instead of 1 s, so a corner
        // position is not enough to call it a clock.
        QTest::newRow("counter changing every 3 s beside subtitles stays")
            << scenario::sample(numbered("Score ", 10, 6, 3000, kClockBox)
                                    + QList<Shown>{Shown{"Hello there", 4000, 6000, scenario::subtitleBox("Hello there")}},
                                160, 18000)
            << QStringList();

        // A clock ticking every second in the corner.
        const QList<Shown> clock = numbered("22:13:2", 0, 8, 1000, kClockBox);
        // The clock goes although the run is 8 s long and each reading lasts 1 s, so it falls
        // under a rule other than the 10 s limit. All eight readings have to disappear.
        QTest::newRow("running clock goes") << scenario::sample(clock + subtitlesOf8s(), 300, 8000) << textsOf(clock);
        // The same clock without subtitles is kept; the rule needs other text beside it.
        QTest::newRow("running clock alone stays") << scenario::sample(clock, 300, 8000) << QStringList();
    }

    void overlays()
    {
        QFETCH(QList<My_sub>, frames);
        QFETCH(QStringList, gone);
        QList<My_sub> list = frames;
        PostFilter::stripStaticOverlays(list);
        const QList<My_sub> want = without(frames, gone);
        for (int i = 0; i < list.size(); ++i) {
            QCOMPARE(list[i].text_list, want[i].text_list);
            QCOMPARE(list[i].rect_list, want[i].rect_list);
        }
    }

    void shortListsAreLeftAlone_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("touched");
        // The limit lies between 20 and 21 records, whatever time they span.
        QTest::newRow("20 records") << 20 << false;
        QTest::newRow("21 records") << 21 << true;
    }

    void shortListsAreLeftAlone()
    {
        QFETCH(int, count);
        QFETCH(bool, touched);
        QList<My_sub> frames;
        // The marker text goes without any measuring of time, so it shows directly whether the
        // list was processed: 21 records span just 3.2 s.
        for (int i = 0; i < count; ++i)
            frames << My_sub{i * 160, {"[FILTERED]"}, 1, {kLineBox}};
        PostFilter::stripStaticOverlays(frames);
        // The records themselves remain; only their lines and boxes are emptied.
        QCOMPARE(frames.size(), count);
        QCOMPARE(frames.first().text_list.isEmpty(), touched);
        QCOMPARE(frames.first().rect_list.isEmpty(), touched);
    }

    // The expected columns are medianH, centerMedian, vCenterY, the alignment as a number and the
    // votes. Medians of an even count take the upper of the two middle values. Without measurable
    // boxes the height falls back to 40 and the centres to 0.
    void stats_data()
    {
        QTest::addColumn<QList<My_sub>>("frames");
        QTest::addColumn<int>("medianH");
        QTest::addColumn<int>("centerMedian");
        QTest::addColumn<int>("vCenterY");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QList<int>>("votes");   // left, centre, right

        QTest::newRow("empty") << QList<My_sub>() << 40 << 0 << 0 << int(AlignmentMode::Center)
                               << QList<int>{0, 0, 0};
        // Heights 10, 12 and 14 have the median 12. The vertical centres are 4, 5 and 6, rounded
        // down, hence 5.
        QTest::newRow("all heights under 20: median of all")
            << QList<My_sub>{boxes(0, {corners(0, 0, 9, 9), corners(0, 0, 9, 11), corners(0, 0, 9, 13)})} << 12 << 4
            << 5 << int(AlignmentMode::Center) << QList<int>{3, 3, 3};
        // The height of 10 is left out, and of 30 and 40 the upper one is taken. The vertical
        // centres of these two are 14 and 19, and again the upper one wins.
        QTest::newRow("heights of 20 and more win; upper middle")
            << QList<My_sub>{boxes(0, {corners(0, 0, 9, 9), corners(0, 0, 9, 29), corners(0, 0, 9, 39)})} << 40
            << 4 << 19 << int(AlignmentMode::Center) << QList<int>{3, 3, 3};
        // The box is 4 high. It adds nothing to the medians yet still votes: its left edge at 0
        // gives the one left vote, which decides the alignment.
        QTest::newRow("boxes under 5 high are not measured")
            << QList<My_sub>{boxes(0, {corners(0, 100, 99, 103)})} << 40 << 0 << 0 << int(AlignmentMode::Left)
            << QList<int>{1, 0, 0};
        QTest::newRow("boxes without lines are not measured")
            << QList<My_sub>{My_sub{0, {}, 1, {kLineBox, kLineBox}}} << 40 << 0 << 0 << int(AlignmentMode::Center)
            << QList<int>{0, 0, 0};
        // medianH 40: heights within 12 of it are normal; 52 is not.
        QTest::newRow("vertical centre of normal heights")
            << QList<My_sub>{boxes(0, {corners(0, 600, 99, 639), corners(0, 100, 99, 150), corners(0, 0, 99, 51),
                                       corners(0, 0, 99, 39)})}
            << 51 << 49 << 125 << int(AlignmentMode::Center) << QList<int>{4, 4, 4};
        // The centres 200, 215 and 230 lie within 20 of their median, while the right edges 300,
        // 330 and 360 are 30 apart and leave one vote. With left and centre at three each, centre
        // is chosen.
        QTest::newRow("left and centre tie above right")
            << QList<My_sub>{boxes(0, {corners(100, 600, 300, 639), corners(100, 600, 330, 639),
                                       corners(100, 600, 360, 639)})}
            << 40 << 215 << 619 << int(AlignmentMode::Center) << QList<int>{3, 3, 1};
        // The centres 200, 250 and 300 are now too far apart, so just the middle box votes for
        // centre and the common left edge wins.
        QTest::newRow("left above both")
            << QList<My_sub>{boxes(0, {corners(100, 600, 300, 639), corners(100, 600, 400, 639),
                                       corners(100, 600, 500, 639)})}
            << 40 << 250 << 619 << int(AlignmentMode::Left) << QList<int>{3, 1, 1};
        // The mirror image: a common right edge at 900, with left edges 200 and centres 100 apart.
        QTest::newRow("right above both")
            << QList<My_sub>{boxes(0, {corners(300, 600, 900, 639), corners(500, 600, 900, 639),
                                       corners(700, 600, 900, 639)})}
            << 40 << 700 << 619 << int(AlignmentMode::Right) << QList<int>{1, 1, 3};
        // Vote tolerance: medianH / 2 when at least 21, else 20.
        QTest::newRow("medianH 50: tolerance 25")
            << QList<My_sub>{boxes(0, {corners(76, 0, 1076, 49), corners(100, 0, 1100, 49), corners(125, 0, 1125, 49)})}
            << 50 << 600 << 24 << int(AlignmentMode::Center) << QList<int>{2, 2, 2};
        // 41 / 2 is 20 in whole numbers. The outer boxes are exactly 20 from the median and do not
        // vote, so a distance must be below the tolerance. In the row above, 24 of 25 still counts
        // and 25 does not.
        QTest::newRow("medianH 41: tolerance 20")
            << QList<My_sub>{boxes(0, {corners(80, 0, 1080, 40), corners(100, 0, 1100, 40), corners(120, 0, 1120, 40)})}
            << 41 << 600 << 20 << int(AlignmentMode::Center) << QList<int>{1, 1, 1};
    }

    void stats()
    {
        QFETCH(QList<My_sub>, frames);
        QFETCH(int, medianH);
        QFETCH(int, centerMedian);
        QFETCH(int, vCenterY);
        QFETCH(int, alignment);
        QFETCH(QList<int>, votes);
        const LayoutStats s = statsOf(frames);
        QCOMPARE(s.medianH, medianH);
        QCOMPARE(s.centerMedian, centerMedian);
        QCOMPARE(s.vCenterY, vCenterY);
        QCOMPARE(int(s.alignment), alignment);
        // The extra parentheses are needed: the preprocessor would otherwise split the braced list
        // at its commas into several macro arguments.
        QCOMPARE((QList<int>{s.leftVotes, s.centerVotes, s.rightVotes}), votes);
    }

    // A text on screen throughout counts once, like each subtitle: it does not outvote them.
    void aTextThroughoutCountsOnce()
    {
        // The logo is seen in 27 sampled frames and the three subtitles together in 20. Counted by
        // frame, the logo at centre 1159 would set the medians; counted once each, the subtitles
        // win three to one.
        QList<My_sub> frames = scenario::sample(QList<Shown>{Shown{kLogo, 0, 8000, kLogoBox}} + subtitlesOf8s(), 300, 8000);
        const LayoutStats s = statsOf(frames);
        QCOMPARE(s.vCenterY, 639);
        QCOMPARE(s.centerMedian, 639);
        QCOMPARE(s.medianH, 48);
        QCOMPARE(int(s.alignment), int(AlignmentMode::Center));
        // The logo votes for neither the common centre nor the subtitles' edges. The subtitles
        // differ in width, so left and right get one vote each.
        QCOMPARE((QList<int>{s.leftVotes, s.centerVotes, s.rightVotes}), (QList<int>{1, 3, 1}));
    }

    void bandsHoldDistinctTrimmedLines()
    {
        // " 甲 " and "甲" must become one entry, and the 3 pixel high box with "丙" and the line "丁"
        // without a box must leave no trace. An empty text with a proper box is kept as an entry.
        const QList<My_sub> frames{
            boxes(0, {corners(0, 620, 99, 659), corners(0, 620, 99, 659), corners(0, 640, 99, 642)}, {" 甲 ", "乙", "丙"}),
            boxes(160, {corners(0, 620, 99, 659), corners(0, 0, 99, 19)}, {"甲", ""}),
            My_sub{320, {"丁"}, 1, {}},
        };
        const LayoutStats s = statsOf(frames);
        // Two keys remain: 31 for the boxes from 620 to 659 and 0 for the box at the top. The low
        // box from 640 to 642 adds no band of its own.
        QCOMPARE(s.bandTexts.keys(), (QList<int>{0, 31}));
        QCOMPARE(s.bandTexts.value(31), (QSet<QString>{"甲", "乙"}));
        QCOMPARE(s.bandTexts.value(0), (QSet<QString>{""}));
        QCOMPARE(s.leftMedian, 0);
        QCOMPARE(s.rightMedian, 99);
    }
};

// No widget or window is used, so a QCoreApplication suffices here too.
QTEST_GUILESS_MAIN(TestOverlayStats)
#include "tst_overlaystats.moc"
