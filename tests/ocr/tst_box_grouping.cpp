// Subtitle box grouping: runs of frames, small-group merging, the most frequent box and the crop
// rectangle grown from it.

#include "ocr/box_grouping.h"

#include <QtTest>

using Rects = QList<QRect>;
using Frames = QList<FrameBoxes>;
using Spans = QList<QPoint>; // (firstFrame, lastFrame) per group
using Counts = QList<int>;   // entries per group

namespace {

// Frames numbered from first with one box each; a null rectangle means a frame without boxes.
Frames frames(int first, const Rects &boxes)
{
    Frames out;
    for (int i = 0; i < boxes.size(); ++i)
        out.append(FrameBoxes{first + i, boxes[i].isNull() ? Rects{} : Rects{boxes[i]}});
    return out;
}

const QRect A(100, 900, 400, 60);
const QRect A2(110, 900, 400, 60); // overlaps A by about 0.95
const QRect B(1000, 100, 200, 40); // no overlap with A

} // namespace

class TestBoxGrouping : public QObject
{
    Q_OBJECT

private slots:
    void overlaps()
    {
        QCOMPARE(iouOfRects(QRect(0, 0, 10, 10), QRect(0, 0, 10, 10)), 1.0);
        QCOMPARE(iouOfRects(QRect(0, 0, 10, 10), QRect(5, 0, 10, 10)), 50.0 / 150.0);
        QCOMPARE(iouOfRects(QRect(0, 0, 10, 10), QRect(10, 0, 10, 10)), 0.0);
        QCOMPARE(iouOfLargestBoxes({}, {}), 1.0);
        QCOMPARE(iouOfLargestBoxes({}, {A}), 0.0);
        // The largest box of each list is compared; the small one is ignored.
        QCOMPARE(iouOfLargestBoxes({QRect(0, 0, 2, 2), A}, {A}), 1.0);
        QCOMPARE(iouOfFrameBoxes(FrameBoxes{0, {A}}, FrameBoxes{1, {B}}), 0.0);
    }

    void grouping_data()
    {
        QTest::addColumn<Frames>("input");
        QTest::addColumn<int>("minCount");
        QTest::addColumn<Spans>("spans");
        QTest::addColumn<Counts>("counts");

        QTest::newRow("one frame gives nothing") << frames(0, {A}) << 3 << Spans{} << Counts{};
        // Two frames without boxes match and form one run of two; as the last group it needs more than minCount.
        QTest::newRow("two empty frames, minCount 1") << frames(0, {QRect(), QRect()}) << 1 << Spans{{0, 1}}
                                                      << Counts{2};
        QTest::newRow("ten matching frames") << frames(0, Rects(10, A)) << 3 << Spans{{0, 9}} << Counts{10};
        QTest::newRow("exactly minCount is not enough for the last group") << frames(0, {A, A, A}) << 3
                                                                           << Spans{} << Counts{};
        QTest::newRow("exactly minCount is enough for an earlier group")
            << frames(0, {A, A, A, B, B, B, B, B}) << 3 << Spans{{0, 2}, {3, 7}} << Counts{3, 5};
        QTest::newRow("mismatch first drops frame 0")
            << frames(0, {B, A, A2, A, A2, A}) << 1 << Spans{{1, 5}} << Counts{5};
        // A small group with boxes moves into the adjacent next group.
        QTest::newRow("small group merges forward")
            << frames(0, {A, A, B, B, B, B}) << 3 << Spans{{0, 5}} << Counts{6};
        // A small group without any box enters the result whatever minCount is.
        QTest::newRow("boxless small group is kept")
            << (frames(0, {QRect(), QRect()}) + frames(2, {A, A, A, A, A})) << 5 << Spans{{0, 1}}
            << Counts{2};
    }
    void grouping()
    {
        QFETCH(Frames, input);
        QFETCH(int, minCount);
        QFETCH(Spans, spans);
        QFETCH(Counts, counts);
        const QList<BoxGroup> groups = groupFrameBoxes(input, minCount, 0.6);
        Spans gotSpans;
        Counts gotCounts;
        for (const BoxGroup &g : groups) {
            gotSpans.append(QPoint(g.firstFrame, g.lastFrame));
            gotCounts.append(int(g.entries.size()));
        }
        QCOMPARE(gotSpans, spans);
        QCOMPARE(gotCounts, counts);
    }

    void smallGroupEntriesGoAheadInReverse()
    {
        // Frames 0-1 (A) form a small run; frames 2-6 (B) the next. The small run's entries end up
        // ahead of the next group's own entries, in reverse order, and the group starts at frame 0.
        const QList<BoxGroup> groups = groupFrameBoxes(frames(0, {A, A, B, B, B, B, B}), 3, 0.6);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].firstFrame, 0);
        QCOMPARE(groups[0].lastFrame, 6);
        QList<int> order;
        for (const FrameBoxes &f : groups[0].entries)
            order.append(f.frameIndex);
        QCOMPARE(order, QList<int>({1, 0, 2, 3, 4, 5, 6}));
        // The merged group's chosen boxes stay those of its own entries.
        QCOMPARE(groups[0].boxes, Rects{B});
    }

    void smallGroupFarFromTheNextIsDropped()
    {
        Frames input = frames(0, {A, A});
        input += frames(5, {B, B, B, B, B});
        input[1].boxes = {A};
        const QList<BoxGroup> groups = groupFrameBoxes(input, 3, 0.6);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].firstFrame, 5);
    }

    void chosenBoxesAreTheLargestLastEntry()
    {
        const QRect small(100, 900, 390, 60);
        Frames input = frames(0, {small, A, small, A, small});
        const QList<BoxGroup> groups = groupFrameBoxes(input, 3, 0.6);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].boxes, Rects{A});
    }

    void mostFrequent()
    {
        BoxGroup g1;
        g1.boxes = {QRect(100, 900, 400, 60), QRect(500, 100, 50, 20)};
        BoxGroup g2;
        g2.boxes = {QRect(103, 902, 398, 61)};
        QCOMPARE(mostFrequentRect({g1, g2}, 5), QRect(100, 900, 400, 60));
        // Ties go to the earlier cluster.
        BoxGroup g3;
        g3.boxes = {QRect(500, 100, 50, 20), QRect(10, 10, 10, 10)};
        QCOMPARE(mostFrequentRect({g3}, 5), QRect(500, 100, 50, 20));
        QVERIFY(mostFrequentRect({}, 5).isNull());
    }

    void inflating_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QSize>("bounds");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("subtitle line in 1080p") << QRect(100, 900, 400, 60) << QSize(1920, 1080)
                                                << QRect(0, 855, 1000, 150);
        QTest::newRow("centred") << QRect(800, 500, 200, 40) << QSize(1920, 1080) << QRect(650, 470, 500, 100);
        QTest::newRow("cut at the bottom right") << QRect(1800, 1050, 100, 20) << QSize(1920, 1080)
                                                 << QRect(1725, 1035, 195, 45);
        QTest::newRow("null rectangle") << QRect() << QSize(1920, 1080) << QRect();
        QTest::newRow("empty bounds") << QRect(0, 0, 10, 10) << QSize(0, 1080) << QRect();
    }
    void inflating()
    {
        QFETCH(QRect, rect);
        QFETCH(QSize, bounds);
        QFETCH(QRect, expected);
        if (expected.isNull())
            QTest::ignoreMessage(QtWarningMsg, "inflateAndClampRect: Invalid input rect or boundary size.");
        QCOMPARE(inflateAndClampRect(rect, bounds, 2.5), expected);
    }

    void growing()
    {
        QCOMPARE(growRect(QRect(0, 0, 10, 10), 1.5), QRect(QPoint(-3, -3), QPoint(12, 12)));
    }
};

QTEST_GUILESS_MAIN(TestBoxGrouping)
#include "tst_box_grouping.moc"
