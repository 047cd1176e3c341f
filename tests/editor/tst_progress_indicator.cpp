// The busy indicator: what it paints where, and its timer.
#include <QImage>
#include <QPainter>
#include <QTimerEvent>
#include <QtTest>

#include "editor/q_progress_indicator.h"

namespace {

QImage paint(QProgressIndicator &w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The box that holds every pixel that is not transparent; a null rect when nothing is painted.
QRect paintedBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Counts the timer events the widget receives while the event loop runs for `ms`.
class TickCounter : public QObject
{
public:
    int ticks = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Timer)
            ++ticks;
        return false;
    }
};

} // namespace

class ProgressIndicatorTest : public QObject
{
    Q_OBJECT
private slots:
    void stoppedPaintsNothing()
    {
        QProgressIndicator w;
        w.resize(20, 20);
        w.show();
        QVERIFY(paintedBox(paint(w)).isNull());
        w.setDisplayedWhenStopped(true);
        QVERIFY(!paintedBox(paint(w)).isNull());
    }

    // At the size hint the first capsule is the rectangle (-1,-9,2,6) around the centre (9,9),
    // fully opaque, pointing up at angle 0.
    void firstCapsuleAtSizeHint()
    {
        QProgressIndicator w;
        QCOMPARE(w.sizeHint(), QSize(20, 20));
        QCOMPARE(w.heightForWidth(37), 37);
        w.resize(w.sizeHint());
        w.setColor(Qt::red);
        w.startAnimation();
        const QImage image = paint(w);
        // Inside capsule 0: x 8..9, y 0..5, opaque red.
        const QColor inside = image.pixelColor(8, 2);
        QCOMPARE(inside.alpha(), 255);
        QCOMPARE(inside.red(), 255);
        // Nothing of capsule 0 reaches below its 6 pixels (the centre stays empty).
        QCOMPARE(qAlpha(image.pixel(9, 9)), 0);
        QCOMPARE(qAlpha(image.pixel(8, 7)), 0);
        // Capsule 6 points down, half transparent.
        const int alphaDown = qAlpha(image.pixel(9, 16));
        QVERIFY2(alphaDown > 90 && alphaDown < 150, qPrintable(QString::number(alphaDown)));
    }

    void capsuleWidthFactor_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("capsuleWidth");
        // side 32: radius 15, inner 5, height 10, width 10 x 0.35 = 3; side 33: radius 16, inner 6,
        // height 10, width 10 x 0.23 = 2.
        QTest::newRow("32 px: 0.35") << 32 << 3;
        QTest::newRow("33 px: 0.23") << 33 << 2;
        QTest::newRow("100 px: 0.23") << 100 << int(int(49 - int(49 * 0.38)) * 0.23);
    }
    void capsuleWidthFactor()
    {
        QFETCH(int, side);
        QFETCH(int, capsuleWidth);
        QProgressIndicator w;
        w.resize(side, side);
        w.startAnimation();
        const QImage image = paint(w);
        // Capsule 0 at angle 0: the painted columns in its top rows are its width.
        const int centreX = (side - 1) / 2;
        int left = side, right = -1;
        for (int x = qMax(0, centreX - 4); x <= qMin(side - 1, centreX + 4); ++x)
            if (qAlpha(image.pixel(x, 2)) > 128) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        QVERIFY(right >= left);
        QCOMPARE(right - left + 1, capsuleWidth);
        QVERIFY(qAbs((left + right) / 2 - centreX) <= 1);
    }

    void nonSquareStaysCentred()
    {
        QProgressIndicator w;
        w.resize(60, 20);
        w.startAnimation();
        const QRect box = paintedBox(paint(w));
        QVERIFY(!box.isNull());
        QVERIFY(box.width() <= 20 && box.height() <= 20);
        QVERIFY(qAbs(box.center().x() - (60 - 1) / 2) <= 1);
    }

    void onePixelDoesNotFail()
    {
        QProgressIndicator w;
        w.resize(1, 1);
        w.startAnimation();
        paint(w);
        QVERIFY(w.isAnimated());
    }

    void timer()
    {
        QProgressIndicator w;
        TickCounter counter;
        w.installEventFilter(&counter);
        w.setAnimationDelay(100); // stopped: only stored
        QVERIFY(!w.isAnimated());
        QCOMPARE(w.animationDelay(), 100);
        w.startAnimation();
        QTRY_VERIFY_WITH_TIMEOUT(w.angle() != 0, 60000);
        w.startAnimation(); // a second start resets the angle and starts no second timer
        QCOMPARE(w.angle(), 0);
        counter.ticks = 0;
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(counter.ticks >= 5, 60000);
        // One timer at 100 ms ticks at most once per 100 ms (a busy machine gives fewer, never more);
        // two timers would give twice as many.
        const int ticks = counter.ticks;
        QVERIFY2(ticks <= clock.elapsed() / 100 + 2, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(clock.elapsed())));
        QCOMPARE(w.angle(), (counter.ticks * 30) % 360);
        w.stopAnimation();
        const int stoppedAt = w.angle();
        QTest::qWait(250);
        QCOMPARE(w.angle(), stoppedAt);
        QVERIFY(!w.isAnimated());
    }
};

QTEST_MAIN(ProgressIndicatorTest)
#include "tst_progress_indicator.moc"
