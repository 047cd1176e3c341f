// The crop rectangle, the range slider and the crop geometry: their numbers, drags, clamps and
// signals, driven through real mouse events.
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include "editor/crop_geometry.h"
#include "editor/crop_item.h"
#include "editor/my_slider.h"

namespace {

// A scene shown 1:1 from its origin, so that scene and viewport coordinates agree.
struct CropScene
{
    // Declared before the view because the view's initialiser takes its address; members are also
    // destroyed in reverse order, so the view goes before the scene it shows.
    QGraphicsScene scene{0, 0, 800, 600};
    QGraphicsView view{&scene};
    // Has no parent here: addItem in the constructor hands it to the scene, which then owns and
    // deletes it, so it must not be deleted by hand.
    CropItem *item = new CropItem;

    explicit CropScene(const QRectF &rect)
    {
        // The view is 20 pixels larger than the scene each way. With Qt's default centring, the
        // scene would start at 10,10 in the viewport; aligned to the top left, and without frame
        // or scroll bars, it starts at 0,0.
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(820, 620);
        item->setRect(rect);
        scene.addItem(item);
        // The red handle squares are drawn only for a selected item, so a test that looks for them
        // relies on this.
        item->setSelected(true);
        view.show();
        // The item takes its handle squares from its last painting, and presses are matched
        // against them. Painting once here lets a test press right away, without waiting for the
        // window system to paint the view.
        paint();
    }
    QImage paint()
    {
        QImage image(800, 600, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Source and target rectangles are equal, so a scene coordinate is also the pixel
        // coordinate in the returned image.
        scene.render(&painter, QRectF(0, 0, 800, 600), QRectF(0, 0, 800, 600));
        return image;
    }
    QWidget *viewport() { return view.viewport(); }
    // Mouse events go to the viewport, not to the view, so points given in scene coordinates are
    // mapped to the viewport first.
    QPoint at(QPoint scenePoint) { return view.mapFromScene(scenePoint); }
    void press(QPoint p) { QTest::mousePress(viewport(), Qt::LeftButton, {}, at(p)); }
    void move(QPoint p) { QTest::mouseMove(viewport(), at(p)); }
    void release(QPoint p) { QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at(p)); }
};

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

// Each channel may differ from 52, 123, 226 by at most 5, so a pixel blended noticeably with the
// white background does not count as the bar.
bool isBarBlue(QRgb pixel)
{
    return qAbs(qRed(pixel) - 52) < 6 && qAbs(qGreen(pixel) - 123) < 6 && qAbs(qBlue(pixel) - 226) < 6;
}

// The slider of the editor's form: range 0..1000, horizontal.
struct Slider
{
    MySlider slider;
    // At the default width of 420 the track has 400 pixels from x 10, so a value v sits at x = 10
    // + 400 * v: 0.25 at 110, 0.5 at 210 and 0.75 at 310. The numbers in the slider tests rest on
    // this size.
    Slider(int width = 420, int height = 20)
    {
        slider.setRange(0, 1000);
        slider.setOrientation(Qt::Horizontal);
        slider.setFixedSize(width, height);
    }
    // Rendering runs the slider's paint code without showing the widget. That also sets the handle
    // rectangles that a later press is matched against, so tests call this before dragging even
    // when they ignore the image.
    QImage paint()
    {
        QImage image(slider.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        slider.render(&image);
        return image;
    }
    // Presses at the first point, visits each move in turn and releases at the last one. With no
    // moves the release happens where the press was, which makes it a plain click.
    void drag(QPoint from, const QList<QPoint> &moves)
    {
        QTest::mousePress(&slider, Qt::LeftButton, {}, from);
        for (const QPoint &p : moves)
            QTest::mouseMove(&slider, p);
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, moves.isEmpty() ? from : moves.last());
    }
};

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data", so the two names must stay paired. Each test builds its own scene or slider, so no
// test depends on the order of the others.
class EditorWidgetsTest : public QObject
{
    Q_OBJECT

private slots:
    // ---- Crop rectangle ----

    void cropHandlesOfARect_data()
    {
        // The squares are 10 x 10 and lie inside the rectangle 100,200 300x50. The right ones
        // start at 400 - 10 = 390 and the bottom ones at 250 - 10 = 240; the middle ones are
        // centred, at x 100 + 150 - 5 = 245 and y 200 + 25 - 5 = 220.
        QTest::addColumn<int>("code");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("30 top-left") << 30 << QPoint(100, 200);
        QTest::newRow("50 top-right") << 50 << QPoint(390, 200);
        QTest::newRow("10 bottom-left") << 10 << QPoint(100, 240);
        QTest::newRow("70 bottom-right") << 70 << QPoint(390, 240);
        QTest::newRow("20 left") << 20 << QPoint(100, 220);
        QTest::newRow("40 top") << 40 << QPoint(245, 200);
        QTest::newRow("60 right") << 60 << QPoint(390, 220);
        QTest::newRow("80 bottom") << 80 << QPoint(245, 240);
    }
    void cropHandlesOfARect()
    {
        QFETCH(int, code);
        QFETCH(QPoint, topLeft);
        CropScene s(QRectF(100, 200, 300, 50));
        QCOMPARE(s.item->type(), QGraphicsItem::UserType + 1);
        QCOMPARE(s.item->handleRect(code), QRect(topLeft, QSize(10, 10)));
        // Drawn as a red square; its inside is not covered by the blue outline.
        const QImage image = s.paint();
        QVERIFY(isRed(image.pixel(topLeft + QPoint(4, 4))));
    }

    // The dragged edge jumps to the pointer and the distance from press to edge is dropped:
    // pressed at x 105 and moved to 90, the left edge becomes 90, not 85. Right and bottom follow
    // QRect's inclusive edges, so a bottom dragged to y 260 from a top of 200 gives a height of
    // 61. In the overlapping row the press at 5,8 lies in several squares at once, and code 10 is
    // expected.
    void cropDrags_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<int>("handle");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("bottom-left corner") << QRectF(100, 200, 300, 50) << QPoint(105, 245) << QPoint(90, 260) << 10
                                            << QRect(90, 200, 310, 61);
        // Handle 0 stands for the inside of the rectangle. Here the distance moved counts, not the
        // pointer's place: 10,10 is added to the top left and the size stays.
        QTest::newRow("inside moves all") << QRectF(100, 200, 300, 50) << QPoint(200, 220) << QPoint(210, 230) << 0
                                          << QRect(110, 210, 300, 50);
        QTest::newRow("top edge") << QRectF(100, 200, 300, 50) << QPoint(250, 203) << QPoint(250, 150) << 40
                                  << QRect(100, 150, 300, 100);
        QTest::newRow("right edge") << QRectF(100, 200, 300, 50) << QPoint(395, 225) << QPoint(500, 225) << 60
                                    << QRect(100, 200, 401, 50);
        // The right edge stays at 399 while the left one becomes 500, so the width is 399 - 500 +
        // 1 = -100. The item keeps and reports such a rectangle as it is;
        // CropGeometry::cutToPicture is what normalises one.
        QTest::newRow("left edge past the right edge") << QRectF(100, 200, 300, 50) << QPoint(102, 222)
                                                       << QPoint(500, 222) << 20 << QRect(500, 200, -100, 50);
        // On a rectangle smaller than two handles the squares overlap: the lowest code wins.
        QTest::newRow("overlapping handles") << QRectF(0, 0, 15, 15) << QPoint(5, 8) << QPoint(2, 12) << 10
                                             << QRect(2, 0, 13, 13);
    }
    void cropDrags()
    {
        QFETCH(QRectF, rect);
        QFETCH(QPoint, press);
        QFETCH(QPoint, to);
        QFETCH(int, handle);
        QFETCH(QRect, expected);
        CropScene s(rect);
        QSignalSpy updates(s.item, &CropItem::cropUpdate);
        s.press(press);
        // The handle is chosen at the press and kept for the whole drag; after the release it is
        // back to -1, meaning no drag.
        QCOMPARE(s.item->dragHandle(), handle);
        s.move(to);
        QCOMPARE(s.item->rect().toRect(), expected);
        // The rectangle already follows the pointer during the move, but the signal waits for the
        // release, so a receiver gets one final rectangle per drag.
        QVERIFY(updates.isEmpty());
        s.release(to);
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.at(0).at(0).toRect(), expected);
        QCOMPARE(s.item->dragHandle(), -1);
        // A drag changes the item's rectangle and never its position. If the position moved too,
        // rect() would no longer be in scene coordinates and the reported crop would be off by
        // that amount.
        QCOMPARE(s.item->pos(), QPointF(0, 0));
    }

    // A release reports even when nothing changed, so receivers must accept a rectangle equal to
    // the one they have.
    void cropClickWithoutMovingReportsTheRect()
    {
        CropScene s(QRectF(100, 200, 300, 50));
        QSignalSpy updates(s.item, &CropItem::cropUpdate);
        s.press(QPoint(200, 220));
        s.release(QPoint(200, 220));
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.at(0).at(0).toRect(), QRect(100, 200, 300, 50));
    }

    void cropUnselectedDrawsNoHandlesButStillResizes()
    {
        CropScene s(QRectF(100, 200, 300, 50));
        s.scene.clearSelection();
        // This paints the item again without selection; the point 104,204 lies inside the top left
        // square, which would be red if it were drawn.
        QVERIFY(!isRed(s.paint().pixel(104, 204)));
        // The squares of the last paint still grab.
        s.press(QPoint(105, 245));
        QCOMPARE(s.item->dragHandle(), 10);
        s.move(QPoint(90, 260));
        s.release(QPoint(90, 260));
        QCOMPARE(s.item->rect().toRect(), QRect(90, 200, 310, 61));
    }

    void cropHoverCursors_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("shape");
        // The points lie 4 pixels into each handle square. Opposite corners share a diagonal
        // cursor, and opposite edges share a straight one.
        QTest::newRow("bottom-left") << QPoint(104, 244) << int(Qt::SizeBDiagCursor);
        QTest::newRow("left") << QPoint(104, 224) << int(Qt::SizeHorCursor);
        QTest::newRow("top-left") << QPoint(104, 204) << int(Qt::SizeFDiagCursor);
        QTest::newRow("top") << QPoint(249, 204) << int(Qt::SizeVerCursor);
        QTest::newRow("top-right") << QPoint(394, 204) << int(Qt::SizeBDiagCursor);
        QTest::newRow("right") << QPoint(394, 224) << int(Qt::SizeHorCursor);
        QTest::newRow("bottom-right") << QPoint(394, 244) << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom") << QPoint(249, 244) << int(Qt::SizeVerCursor);
        QTest::newRow("inside") << QPoint(200, 225) << int(Qt::OpenHandCursor);
    }
    void cropHoverCursors()
    {
        QFETCH(QPoint, at);
        QFETCH(int, shape);
        CropScene s(QRectF(100, 200, 300, 50));
        // Starts well outside the rectangle so that the next move enters the item, whatever the
        // pointer's place was before.
        QTest::mouseMove(s.viewport(), s.at(QPoint(600, 500)));
        QTest::mouseMove(s.viewport(), s.at(at));
        QCOMPARE(int(s.item->cursor().shape()), shape);
    }

    // ---- Crop geometry ----

    void cropGeometryBothWays_data()
    {
        QTest::addColumn<QSize>("resolution");
        QTest::addColumn<QRect>("videoRect");
        QTest::addColumn<QRect>("job");
        QTest::addColumn<QRect>("scene");
        // A job rectangle is in video pixels, a scene rectangle in shown ones: scale by shown size
        // over resolution, then add the picture's corner. Here the factor is 960 / 1920 = 0.5, so
        // y 900 becomes 20 + 450 = 470 and the height 180 becomes 90.
        QTest::newRow("1920x1080 at half size") << QSize(1920, 1080) << QRect(10, 20, 960, 540)
                                                << QRect(0, 900, 1920, 180) << QRect(10, 470, 960, 90);
        QTest::newRow("letterboxed 1280x720") << QSize(1280, 720) << QRect(0, 105, 640, 360)
                                              << QRect(0, 560, 1280, 160) << QRect(0, 385, 640, 80);
        QTest::newRow("portrait upright") << QSize(360, 640) << QRect(245, 0, 270, 480) << QRect(0, 500, 360, 100)
                                          << QRect(245, 375, 270, 75);
        // A size of 0 or below is unknown: the factor is 1, never negative.
        QTest::newRow("unknown resolution") << QSize(-1, -1) << QRect(10, 20, 960, 540) << QRect(0, 50, 100, 20)
                                            << QRect(10, 70, 100, 20);
        // An empty picture also gives the factor 1, so nothing is divided by zero and the
        // rectangle passes unchanged both ways.
        QTest::newRow("no picture yet") << QSize(1280, 720) << QRect(0, 0, 0, 0) << QRect(0, 50, 100, 20)
                                        << QRect(0, 50, 100, 20);
    }
    void cropGeometryBothWays()
    {
        QFETCH(QSize, resolution);
        QFETCH(QRect, videoRect);
        QFETCH(QRect, job);
        QFETCH(QRect, scene);
        // The rows use numbers that scale without a remainder, so the way back gives exactly the
        // same rectangle. A row that needs rounding could fail in one direction.
        QCOMPARE(CropGeometry::jobToScene(job, resolution, videoRect), scene);
        QCOMPARE(CropGeometry::sceneToJob(scene, resolution, videoRect), job);
    }

    // The cut of 500,400 -200x300 first becomes 300,400 200x300; the picture ends at y 20 + 540 =
    // 560, which leaves a height of 160.
    void cropGeometryRescaleAndCut()
    {
        // Two resizes scale from the same stored pair: no rounding accumulates.
        const QRect stored(10, 470, 960, 90), video(10, 20, 960, 540);
        const QRect bigger(15, 15, 1280, 720);
        // The factor is 1280 / 960 = 4/3 and offsets count from the picture's corner: y is 15 +
        // (470 - 20) * 4/3 = 615 and the height 90 * 4/3 = 120.
        QCOMPARE(CropGeometry::rescale(stored, video, bigger), QRect(15, 615, 1280, 120));
        QCOMPARE(CropGeometry::rescale(stored, video, video), stored);
        // Compared with Qt's own conversion instead of fixed numbers, since the halves are where
        // another way of rounding would differ.
        QCOMPARE(CropGeometry::integerForm(QRectF(0.5, 20.4, 959.6, 540.5)), QRectF(0.5, 20.4, 959.6, 540.5).toRect());
        // A drag is normalised and cut to the picture; one beside the picture is refused.
        QCOMPARE(CropGeometry::cutToPicture(QRect(500, 400, -200, 300), video).value_or(QRect()),
                 QRect(300, 400, 200, 160));
        QCOMPARE(CropGeometry::cutToPicture(QRect(0, 0, 2000, 2000), video).value_or(QRect()), video);
        // The picture covers x 10..969 and y 20..559, so this rectangle shares no pixel with it
        // and the result is empty rather than a rectangle of size zero.
        QVERIFY(!CropGeometry::cutToPicture(QRect(1000, 600, 50, 50), video));
    }

    // ---- Range slider ----

    void sliderPaintsThePartsNumbers()
    {
        Slider s;
        // The out value goes first because each setter clamps against the other value: the in
        // value is then limited by the intended 0.75.
        s.slider.setOutValue(0.75);
        s.slider.setInValue(0.25);
        s.slider.setNowValue(0.5);
        const QImage image = s.paint();
        QCOMPARE(s.slider.trackRect(), QRect(QPoint(10, 10), QPoint(409, 15)));
        // The in handle begins at its value's x, 110, while the out handle ends just before its
        // own, 310. Both therefore lie inside the chosen range.
        QCOMPARE(s.slider.inHandleRect(), QRect(QPoint(110, 6), QPoint(119, 25)));
        QCOMPARE(s.slider.outHandleRect(), QRect(QPoint(300, 6), QPoint(309, 25)));
        QCOMPARE(s.slider.nowHandleRect(), QRect(206, 1, 10, 20));
        // The range bar: x 110..309, y 9..16.
        QVERIFY(isBarBlue(image.pixel(160, 9)));
        QVERIFY(isBarBlue(image.pixel(160, 16)));
        QVERIFY(!isBarBlue(image.pixel(160, 8)));
        QVERIFY(!isBarBlue(image.pixel(160, 17)));
        QVERIFY(!isBarBlue(image.pixel(320, 12)));
        // The play position: a red line at x 210 and a dot at its top.
        const auto reddish = [&](int x) { return qRed(image.pixel(x, 18)) > 200 && qGreen(image.pixel(x, 18)) < 200; };
        // Row 18 is below the track and the bar, so only the line shows there. Either column is
        // accepted, and the limit on green is loose, because a smoothed line may spread over two
        // pixels.
        QVERIFY(reddish(210) || reddish(209));
        QVERIFY(!reddish(205) && !reddish(215));
        QVERIFY(isRed(image.pixel(210, 4)));
    }

    void sliderEqualHandlesTouch()
    {
        Slider s;
        s.slider.setInValue(0.5);
        s.slider.setOutValue(0.5);
        s.paint();
        // At the same value, x 210, the out handle ends at 209 and the in handle starts at 210:
        // they sit side by side and both can still be grabbed.
        QCOMPARE(s.slider.inHandleRect().left(), s.slider.outHandleRect().right() + 1);
    }

    void sliderSetters_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::addColumn<bool>("inFirst");
        QTest::addColumn<double>("expectedIn");
        QTest::addColumn<double>("expectedOut");
        // The value set last gives way: an in of 0.9 is cut to the out of 0.5, and in the next row
        // an out of -1.0 is raised to the in of 0.2. The other value is left alone.
        QTest::newRow("in above out") << 0.9 << 0.5 << false << 0.5 << 0.5;
        QTest::newRow("out below in") << 0.2 << -1.0 << true << 0.2 << 0.2;
        QTest::newRow("no clamping to 0..1") << -0.5 << 1.5 << true << -0.5 << 1.5;
    }
    void sliderSetters()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QFETCH(bool, inFirst);
        QFETCH(double, expectedIn);
        QFETCH(double, expectedOut);
        MySlider slider;
        if (inFirst) {
            slider.setInValue(in);
            slider.setOutValue(out);
        } else {
            slider.setOutValue(out);
            slider.setInValue(in);
        }
        QCOMPARE(slider.inValue(), expectedIn);
        QCOMPARE(slider.outValue(), expectedOut);
    }

    void sliderDrags_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QList<QPoint>>("moves");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QList<double>>("emitted");
        // in 0.25 (x 110), out 0.75 (handle 300..309), now 0.5 (x 210) on a 420 x 20 slider.
        QTest::newRow("in handle") << QPoint(112, 10) << QList<QPoint>{{150, 10}, {210, 10}} << "in"
                                   << QList<double>{0.35, 0.5, 0.5};
        // Pointer x 400 would be (400 - 10) / 400 = 0.975, which is limited to the out value 0.75.
        QTest::newRow("in beyond out stops at out") << QPoint(112, 10) << QList<QPoint>{{400, 10}} << "in"
                                                    << QList<double>{0.75, 0.75};
        QTest::newRow("out below in stops at in") << QPoint(305, 10) << QList<QPoint>{{20, 10}} << "out"
                                                  << QList<double>{0.25, 0.25};
        // The play position is limited by the track's ends, not by the range: it reaches 0.0
        // although the in value is 0.25. The press at y 3 is above the in and out handles, which
        // start at y 6.
        QTest::newRow("now left of the track") << QPoint(211, 3) << QList<QPoint>{{-30, 3}} << "now"
                                               << QList<double>{0.0, 0.0};
        QTest::newRow("now right of the track") << QPoint(211, 3) << QList<QPoint>{{130, 3}, {600, 3}} << "now"
                                                << QList<double>{0.3, 1.0, 1.0};
    }
    void sliderDrags()
    {
        QFETCH(QPoint, press);
        QFETCH(QList<QPoint>, moves);
        QFETCH(QString, signal);
        QFETCH(QList<double>, emitted);
        Slider s;
        s.slider.setOutValue(0.75);
        s.slider.setInValue(0.25);
        s.slider.setNowValue(0.5);
        s.paint();
        QSignalSpy in(&s.slider, &MySlider::inTimeUpdate);
        QSignalSpy out(&s.slider, &MySlider::outTimeUpdate);
        QSignalSpy now(&s.slider, &MySlider::nowTimeUpdate);
        s.drag(press, moves);
        QSignalSpy &spy = signal == "in" ? in : signal == "out" ? out : now;
        // The sum equals the expected spy's count only if the other two signals stayed silent.
        QCOMPARE(in.size() + out.size() + now.size(), spy.size());
        // One signal per move and the final value once more on release.
        QCOMPARE(spy.size(), emitted.size());
        for (int i = 0; i < emitted.size(); ++i)
            QCOMPARE(spy.at(i).at(0).toDouble(), emitted.at(i));
    }

    void sliderPressBeforeFirstPaintHitsNothing()
    {
        Slider s;
        QSignalSpy in(&s.slider, &MySlider::inTimeUpdate);
        QSignalSpy out(&s.slider, &MySlider::outTimeUpdate);
        QSignalSpy now(&s.slider, &MySlider::nowTimeUpdate);
        // The in value is 0.0, so a painted in handle would cover x 10..19 and this press would
        // grab it; without a paint there is no handle rectangle to hit.
        s.drag(QPoint(12, 10), {QPoint(100, 10)});
        QCOMPARE(in.size() + out.size() + now.size(), 0);
        QCOMPARE(s.slider.inValue(), 0.0);
    }

    void sliderRangeLockedDragsOnlyThePlayPosition()
    {
        Slider s;
        s.slider.setOutValue(0.75);
        s.slider.setInValue(0.25);
        s.slider.setNowValue(0.5);
        s.paint();
        // Locked after the paint, so the in handle has its rectangle and only the lock can keep
        // the press from dragging it.
        s.slider.setRangeLocked(true);
        QSignalSpy in(&s.slider, &MySlider::inTimeUpdate);
        QSignalSpy now(&s.slider, &MySlider::nowTimeUpdate);
        s.drag(QPoint(112, 10), {QPoint(150, 10)});
        QCOMPARE(in.size(), 0);
        QCOMPARE(s.slider.inValue(), 0.25);
        s.drag(QPoint(211, 3), {QPoint(250, 3)});
        // One signal for the move and one for the release. The spy also covers the first drag, so
        // the count shows that pressing a locked handle does not move the play position instead.
        QCOMPARE(now.size(), 2);
    }
};

QTEST_MAIN(EditorWidgetsTest)
#include "tst_editor_widgets.moc"
