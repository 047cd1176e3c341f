/*
 * Draws a track with two range handles and a play marker and lets the mouse drag them. Each paint
 * turns the three fractions into pixel rectangles and stores them; a press tests these rectangles
 * to choose a handle, and a move turns the mouse x back into a fraction of the same track. Hit
 * testing therefore follows the last paint. Moves and the release report the chosen handle's value
 * through its own signal.
 */
#include "editor/my_slider.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

MySlider::MySlider(QWidget *parent) : QSlider(parent) {}

// Limited by the current out value: with out at 0.4, setInValue(0.6) stores 0.4. To move a range
// from 0.2..0.4 up to 0.6..0.8, set out first; to move it back down, set in first.
void MySlider::setInValue(double x)
{
    m_inValue = std::min(x, m_outValue);
}

void MySlider::setOutValue(double x)
{
    m_outValue = std::max(m_inValue, x);
}

void MySlider::setNowValue(double x)
{
    m_nowValue = x;
}

void MySlider::paintEvent(QPaintEvent *)
{
    const int W = width();
    const int H = height();
    // Both corner points are inside the rectangle: for W = 200 the track covers x 10 to 189 and is
    // 180 wide.
    m_trackRect = QRect(QPoint(10, H - 10), QPoint(W - 11, H - 5));
    const int trackWidth = m_trackRect.width();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(150, 150, 150));
    painter.drawRoundedRect(m_trackRect, 2, 2);

    painter.setBrush(QColor(52, 123, 226));
    const int inX = m_trackRect.left() + int(trackWidth * m_inValue);
    m_inHandleRect = QRect(QPoint(inX, 6), QPoint(inX + 9, H + 5));
    painter.drawRoundedRect(QRectF(inX, 6, 10, H), 3, 3);

    // The out handle ends just left of its position while the in handle starts at its own, so
    // equal fractions put them side by side: at 0.5 on a 180 wide track, in covers 100 to 109 and
    // out covers 90 to 99.
    const int outX = m_trackRect.left() + int(trackWidth * m_outValue);
    m_outHandleRect = QRect(QPoint(outX - 10, 6), QPoint(outX - 1, H + 5));
    painter.drawRoundedRect(QRectF(outX - 10, 6, 10, H), 3, 3);

    const int a = m_inHandleRect.left();
    const int b = m_outHandleRect.right();
    const int barY = (m_trackRect.top() + m_trackRect.bottom()) / 2 - 3;
    // The bar spans from the in handle's left edge to the out handle's right edge.
    painter.drawRoundedRect(QRect((a + b) / 2 - (b - a) / 2, barY, b - a + 1, 8), 3, 3);

    const int nowX = m_trackRect.left() + int(trackWidth * m_nowValue);
    m_nowHandleRect = QRect(nowX - 4, H / 2 - (H - 1) / 2, 10, H);
    painter.setPen(QPen(QColor(255, 0, 0), 1));
    painter.drawLine(nowX, 0, nowX, H);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    painter.drawEllipse(QRect(QPoint(nowX - 5, 0), QPoint(nowX + 4, 9)));
}

void MySlider::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    m_dragHandle = NoHandle;
    // The range handles are tested first, so they win where the play marker overlaps them; when
    // locked, the same press falls through to the marker.
    if (!m_rangeLocked && m_inHandleRect.contains(p))
        m_dragHandle = InHandle;
    else if (!m_rangeLocked && m_outHandleRect.contains(p))
        m_dragHandle = OutHandle;
    else if (m_nowHandleRect.contains(p))
        m_dragHandle = NowHandle;
    QSlider::mousePressEvent(event);
}

void MySlider::mouseMoveEvent(QMouseEvent *event)
{
    const int trackWidth = m_trackRect.width();
    // Before the first paint the track is null and its width 0, so this also prevents a division
    // by zero. With the track at 10 and 180 wide, x = 100 gives 90 / 180 = 0.5.
    if (m_dragHandle != NoHandle && trackWidth > 0) {
        const int x = qRound(event->position().x());
        const double f = double(x - m_trackRect.left()) / trackWidth;
        switch (m_dragHandle) {
        case NowHandle:
            m_nowValue = std::clamp(f, 0.0, 1.0);
            break;
        case OutHandle:
            // A handle dragged past the other one stops at it; it neither pushes it along nor
            // swaps with it.
            m_outValue = std::clamp(std::max(f, m_inValue), 0.0, 1.0);
            break;
        case InHandle:
            m_inValue = std::clamp(std::min(f, m_outValue), 0.0, 1.0);
            break;
        default:
            break;
        }
        update();
        emitDragged();
    }
    QSlider::mouseMoveEvent(event);
}

void MySlider::mouseReleaseEvent(QMouseEvent *event)
{
    // Reports the final value once more, even if the mouse never moved; a press that hit no handle
    // reports nothing.
    emitDragged();
    QSlider::mouseReleaseEvent(event);
}

void MySlider::emitDragged()
{
    switch (m_dragHandle) {
    case NowHandle:
        emit nowTimeUpdate(m_nowValue);
        break;
    case OutHandle:
        emit outTimeUpdate(m_outValue);
        break;
    case InHandle:
        emit inTimeUpdate(m_inValue);
        break;
    default:
        break;
    }
}
