// Detection post-processing on hand-made probability maps, and the rectangle operations around it.

#include "ocr/detection_postprocess.h"
#include "ocr/detection_regions.h"

#include <QImage>
#include <opencv2/imgproc.hpp>
#include <QtTest>

#include <cmath>
#include <vector>

namespace {

// A probability map stored row by row, as extractTextBoxes expects it: the value at (x, y) is at y
// * cols + x. It starts as all background.
struct Map
{
    int rows, cols;
    std::vector<float> values;
    Map(int r, int c) : rows(r), cols(c), values(size_t(r) * c, 0.0f) {}
    // Overwrites the values inside r, so where blocks overlap the later call wins. There is no
    // range check: r must lie within the map. QRect's bottom() and right() are inclusive, hence
    // the <= in both loops.
    void fill(const QRect &r, float p)
    {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                values[size_t(y) * cols + x] = p;
    }
    std::vector<QRect> boxes() const { return extractTextBoxes(values.data(), rows, cols); }
};

using Rects = QList<QRect>;

} // namespace

class TestDetectionPostprocess : public QObject
{
    Q_OBJECT

private slots:
    void blocksAndThresholds_data()
    {
        QTest::addColumn<Rects>("blocks");
        QTest::addColumn<float>("probability");
        QTest::addColumn<int>("expected");
        QTest::newRow("probability exactly 0.3 is background") << Rects{QRect(100, 100, 60, 20)} << 0.3f << 0;
        // This row and the one before both expect 0, for different reasons: there no pixel is
        // text, here the block is found and then dropped for its score. thresholdIsStrict tells
        // the two apart.
        QTest::newRow("0.30001 is text (score below 0.6 drops it)") << Rects{QRect(100, 100, 60, 20)} << 0.30001f << 0;
        QTest::newRow("a confident block") << Rects{QRect(100, 100, 60, 20)} << 0.9f << 1;
        // Together with the next row this brackets the minimum size: two more columns are enough
        // to keep the block.
        QTest::newRow("5x5 block is too small") << Rects{QRect(100, 100, 5, 5)} << 0.9f << 0;
        QTest::newRow("7x5 block is big enough") << Rects{QRect(100, 100, 7, 5)} << 0.9f << 1;
        // 0.55 is above the pixel threshold of 0.3, so the block is found, but its mean misses
        // 0.6.
        QTest::newRow("mean probability below 0.6") << Rects{QRect(100, 100, 60, 20)} << 0.55f << 0;
        // The words end at x = 139 and 189 and the next begin at 150 and 200, leaving 10
        // background columns in each gap.
        QTest::newRow("three words of one line become one box")
            << Rects{QRect(100, 100, 40, 20), QRect(150, 100, 40, 20), QRect(200, 100, 40, 20)} << 0.9f << 1;
        // The 60 pixels are from top to top; 40 background rows lie between. Each box grows by
        // about 0.95 * 200 * 20 / 220 = 17 on each side, so the two still do not meet.
        QTest::newRow("two lines 60 pixels apart stay two")
            << Rects{QRect(100, 100, 200, 20), QRect(100, 160, 200, 20)} << 0.9f << 2;
    }
    void blocksAndThresholds()
    {
        QFETCH(Rects, blocks);
        QFETCH(float, probability);
        QFETCH(int, expected);
        Map map(768, 960);
        for (const QRect &b : blocks)
            map.fill(b, probability);
        QCOMPARE(int(map.boxes().size()), expected);
    }

    void thresholdIsStrict()
    {
        // 0.30001 turns the pixels into text; with a high-probability core the block passes the score.
        Map map(200, 300);
        // The order matters: the core has to be filled after the rim, or the rim would overwrite
        // it. The mean is then (1536 * 0.95 + 464 * 0.30001) / 2000, about 0.8, well over the 0.6
        // needed.
        map.fill(QRect(50, 50, 100, 20), 0.30001f);
        map.fill(QRect(52, 52, 96, 16), 0.95f);
        QCOMPARE(int(map.boxes().size()), 1);
        Map background(200, 300);
        background.fill(QRect(50, 50, 100, 20), 0.3f);
        background.fill(QRect(52, 52, 96, 16), 0.95f);
        // At exactly 0.3 the rim is background: the box hugs the core instead.
        const auto rim = map.boxes().front();
        // The core starts two pixels inside the rim on each side, 96 wide against 100, and a
        // smaller block also grows by less.
        const auto core = background.boxes().front();
        QVERIFY(rim.width() > core.width());
    }

    void searchingWithAZeroMarginEqualsTheCanvas()
    {
        // A 100 x 40 map whose text touches its right and bottom edges, inside the 768 x 960 canvas
        // and with only a two-pixel zero margin: the same boxes.
        Map canvas(768, 960);
        canvas.fill(QRect(60, 25, 40, 15), 0.9f);
        canvas.fill(QRect(5, 5, 30, 12), 0.8f);
        // 40 + 2 rows and 100 + 2 columns. The text ends at column 99 and row 39, so two zero
        // columns and two zero rows remain beyond it.
        Map margin(42, 102);
        margin.fill(QRect(60, 25, 40, 15), 0.9f);
        margin.fill(QRect(5, 5, 30, 12), 0.8f);
        const std::vector<QRect> expected = canvas.boxes();
        QCOMPARE(int(expected.size()), 2);
        // Compares positions, sizes and order, so the boxes must also be found in the same
        // sequence in both maps.
        QCOMPARE(margin.boxes(), expected);
    }

    void grownBoxOfARectangle()
    {
        // A 100 x 20 block (102 x 20 after dilation) grows by 0.95*w*h/(w+h) on each side.
        Map map(300, 400);
        map.fill(QRect(100, 100, 100, 20), 0.9f);
        const std::vector<QRect> boxes = map.boxes();
        QCOMPARE(int(boxes.size()), 1);
        // Between pixel centres a run of 102 pixels measures 101, and one of 20 measures 19. That
        // gives d = 0.95 * 101 * 19 / 120, about 15.2, and a box of about 131 x 49. The tolerance
        // of 3 takes up rounding to whole pixels.
        const double w = 101, h = 19; // corners of the rotated rectangle are pixel centres
        const double d = 0.95 * w * h / (w + h);
        const QRect box = boxes.front();
        QVERIFY2(std::abs(box.width() - (w + 2 * d)) <= 3, qPrintable(QDebug::toString(box)));
        QVERIFY2(std::abs(box.height() - (h + 2 * d)) <= 3, qPrintable(QDebug::toString(box)));
        QVERIFY(std::abs(box.center().x() - 150) <= 2 && std::abs(box.center().y() - 110) <= 2);
    }

    void unclipMovesEverySideOutward()
    {
        // Corners run from the bottom left clockwise as seen on screen, where y points down.
        const std::vector<cv::Point2f> box{{0, 20}, {0, 0}, {100, 0}, {100, 20}};
        const std::vector<cv::Point2f> grown = unclipPolygon(box);
        QCOMPARE(int(grown.size()), 4);
        const cv::Rect bounds = cv::boundingRect(grown);
        // The distance is 0.95 times area over half the perimeter. Each side moves out by it, so
        // the bounds become about 131.7 x 51.7.
        const double d = 0.95 * 100 * 20 / 120.0; // about 15.83
        QVERIFY(std::abs(bounds.width - (100 + 2 * d)) <= 2);
        QVERIFY(std::abs(bounds.height - (20 + 2 * d)) <= 2);
        // Degenerate boxes are dropped.
        QVERIFY(unclipPolygon({{5, 5}, {5, 5}, {5, 5}, {5, 5}}).empty());
        // Four different points on one line have a length but no area, whereas the coinciding
        // points above have neither.
        QVERIFY(unclipPolygon({{0, 0}, {10, 0}, {20, 0}, {30, 0}}).empty());
    }

    void sameLineMerging_data()
    {
        QTest::addColumn<Rects>("boxes");
        QTest::addColumn<int>("expected");
        // Heights 80 and 16, same centre, the second 11 wide and 20 pixels to the right: joined.
        QTest::newRow("narrow low box joins") << Rects{QRect(0, 100, 100, 80), QRect(119, 132, 11, 16)} << 1;
        // Heights 80 and 76, centres 2 apart, gap 100: joined.
        QTest::newRow("similar heights, gap 100") << Rects{QRect(0, 100, 100, 80), QRect(200, 104, 100, 76)} << 1;
        // Heights 80 and 60, same centre: not joined.
        QTest::newRow("different heights") << Rects{QRect(0, 100, 100, 80), QRect(120, 110, 100, 60)} << 2;
        // Gap exactly 2 x the larger height still joins; one more pixel does not.
        QTest::newRow("gap exactly 2h") << Rects{QRect(0, 0, 10, 20), QRect(49, 0, 10, 20)} << 1;
        // The gap is left() of the second box minus right() of the first, and right() is
        // inclusive: 49 - 9 = 40 is exactly 2 x 20, while 50 - 9 = 41 is over it.
        QTest::newRow("gap above 2h") << Rects{QRect(0, 0, 10, 20), QRect(50, 0, 10, 20)} << 2;
        // Height ratio exactly 0.4 is not below 0.4.
        QTest::newRow("ratio exactly 0.4") << Rects{QRect(0, 0, 100, 50), QRect(110, 15, 10, 20)} << 2;
        // Centres more than 0.1 x the smaller height apart.
        QTest::newRow("centres apart") << Rects{QRect(0, 0, 100, 20), QRect(110, 3, 100, 20)} << 2;
    }
    void sameLineMerging()
    {
        QFETCH(Rects, boxes);
        QFETCH(int, expected);
        const std::vector<QRect> merged = mergeSameLineBoxes(std::vector<QRect>(boxes.begin(), boxes.end()));
        QCOMPARE(int(merged.size()), expected);
        // A joined box must be the bounding rectangle of its parts. The null rectangle is a valid
        // start, since united() with it returns the other one.
        if (expected == 1) {
            QRect all;
            for (const QRect &b : boxes)
                all = all.united(b);
            QCOMPARE(merged.front(), all);
        }
    }

    void intersectingRects_data()
    {
        QTest::addColumn<Rects>("input");
        QTest::addColumn<Rects>("expected");
        // The third rectangle misses the first but shares pixel (14, 14) with the second, so all
        // three end up in one rectangle.
        QTest::newRow("chain reaches the third")
            << Rects{QRect(0, 0, 10, 10), QRect(5, 5, 10, 10), QRect(14, 14, 5, 5)} << Rects{QRect(0, 0, 19, 19)};
        // The first covers x = 0 to 9 and the second starts at 10: they share no pixel, so they do
        // not intersect.
        QTest::newRow("touching edges stay apart")
            << Rects{QRect(0, 0, 10, 10), QRect(10, 0, 10, 10)} << Rects{QRect(0, 0, 10, 10), QRect(10, 0, 10, 10)};
        // The merged rectangle takes the place of its first member, and the one that meets no
        // other keeps its position.
        QTest::newRow("order of survivors kept")
            << Rects{QRect(100, 0, 5, 5), QRect(0, 0, 10, 10), QRect(3, 3, 10, 10)}
            << Rects{QRect(100, 0, 5, 5), QRect(0, 0, 13, 13)};
        QTest::newRow("empty") << Rects{} << Rects{};
    }
    void intersectingRects()
    {
        QFETCH(Rects, input);
        QFETCH(Rects, expected);
        QCOMPARE(mergeIntersectingRects(input), expected);
    }

    void regionOperations()
    {
        // unclipRect of a 10 x 10 rectangle at ratio 2 grows it by 5 on every side.
        QCOMPARE(unclipRect(QRect(20, 20, 10, 10), 2.0), QRect(15, 15, 20, 20));
        // From a 960 x 960 canvas back to 1920 x 1080: every coordinate and size doubles.
        QCOMPARE(unletterboxRects({QRect(10, 20, 30, 40)}, 960, 960, 1920, 1080), Rects{QRect(20, 40, 60, 80)});
        // A picture that was not shrunk keeps its rectangles.
        QCOMPARE(unletterboxRects({QRect(10, 20, 30, 40)}, 960, 960, 640, 480), Rects{QRect(10, 20, 30, 40)});
        // The axes scale separately: from 100 to 50 halves x and width, from 100 to 200 doubles y
        // and height.
        QCOMPARE(scaleRects({QRect(10, 20, 30, 40)}, 100, 100, 50, 200), Rects{QRect(5, 40, 15, 80)});
        QRect a(0, 0, 10, 10);
        // On false the first argument must stay unchanged; the 14 x 14 union checked below relies
        // on it still being 10 x 10.
        QVERIFY(!mergeIfIntersecting(a, QRect(10, 10, 5, 5)));
        QVERIFY(mergeIfIntersecting(a, QRect(9, 9, 5, 5)));
        QCOMPARE(a, QRect(0, 0, 14, 14));
    }

    void componentRectsOfWhitePixels_data()
    {
        QTest::addColumn<Rects>("white");
        QTest::addColumn<Rects>("expected");
        QTest::newRow("single pixel") << Rects{QRect(10, 10, 1, 1)} << Rects{};
        // Results are widened by 7 pixels to the left and right and not at all in height: x = 20
        // to 23 becomes 13 to 30, 18 wide.
        QTest::newRow("line of 4 x 1") << Rects{QRect(20, 10, 4, 1)} << Rects{QRect(13, 10, 18, 1)};
        // Nine pixels are dropped although the line of four above is kept, so the pixel count
        // alone does not decide.
        QTest::newRow("3 x 3 is too small") << Rects{QRect(20, 10, 3, 3)} << Rects{};
        // The two squares touch only at a corner, so diagonal neighbours count as connected.
        QTest::newRow("diagonal neighbours connect")
            << Rects{QRect(20, 10, 2, 2), QRect(22, 12, 2, 2)} << Rects{QRect(13, 10, 18, 4)};
        // The same 4 x 1 line is kept when alone, so the limit depends on the other components in
        // the picture.
        QTest::newRow("a tiny component beside a large one is dropped")
            << Rects{QRect(20, 10, 60, 20), QRect(20, 50, 4, 1)} << Rects{QRect(13, 10, 74, 20)};
        QTest::newRow("nothing") << Rects{} << Rects{};
    }
    void componentRectsOfWhitePixels()
    {
        QFETCH(Rects, white);
        QFETCH(Rects, expected);
        QImage image(100, 80, QImage::Format_Grayscale8);
        // A new QImage has undefined contents; without this, stray white pixels could form
        // components.
        image.fill(0);
        for (const QRect &r : white)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    image.scanLine(y)[x] = 255;
        // Grey that is not pure white is background.
        image.scanLine(70)[90] = 254;
        QCOMPARE(componentRects(image), expected);
    }

    void regionsOfAMap()
    {
        Map map(50, 100);
        map.fill(QRect(10, 10, 30, 10), 0.5f);
        map.fill(QRect(60, 30, 3, 3), 0.5f);
        const std::vector<QRect> regions = growRegions(map.values.data(), map.rows, map.cols);
        QCOMPARE(int(regions.size()), 1);
        // The 30 x 10 block at x = 10 to 39 grows by 7 on the left and right, as in
        // componentRects, and keeps its rows. The 3 x 3 block is dropped.
        QCOMPARE(regions.front(), QRect(QPoint(3, 10), QPoint(46, 19)));
        QVERIFY(growRegions(nullptr, 0, 0).empty());
    }

    void labelledRegionsAreDrawn()
    {
        QImage mask(40, 20, QImage::Format_Grayscale8);
        mask.fill(0);
        for (int x = 5; x < 15; ++x)
            for (int y = 5; y < 10; ++y)
                mask.scanLine(y)[x] = 255;
        const QImage drawn = labelAndDrawRegions(mask, 1);
        QCOMPARE(drawn.size(), mask.size());
        // Both points checked for red lie on the top row of the region, so they say nothing about
        // its interior. The black point lies well outside.
        QCOMPARE(drawn.pixelColor(5, 5), QColor(Qt::red));
        QCOMPARE(drawn.pixelColor(10, 5), QColor(Qt::red));
        QCOMPARE(drawn.pixelColor(30, 15), QColor(Qt::black));
        // The second argument divides the size of the output: 40 x 20 becomes 20 x 10.
        QCOMPARE(labelAndDrawRegions(mask, 2).size(), QSize(20, 10));
    }
};

// QImage works without a QGuiApplication, so the picture tests need no display either.
QTEST_GUILESS_MAIN(TestDetectionPostprocess)
#include "tst_detection_postprocess.moc"
