/*
 * Draws a crop rectangle that the mouse can move or resize by eight square handles, and emits the
 * result when the button is released. Painting the selected item computes the handles, and
 * hovering and pressing test against them. A press fixes the handle and the starting rectangle,
 * and moves then reshape that rectangle. Moves mix item and scene coordinates, so the item's
 * position must stay at the scene's origin.
 */
#include "editor/crop_item.h"

#include <QCursor>
#include <QDebug>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>

namespace {
constexpr int kHandleSize = 10;

// Handle codes go up in tens: 10 gives slot 0 and 80 gives slot 7. Codes from -19 to 9 give -1 or
// less, which handleRect() turns into an empty rectangle.
int slotOf(int code)
{
    return code / 10 - 1;
}

QRect square(int x, int y)
{
    // Both corners belong to the QRect, hence the -1: x 0 to 9 is 10 pixels wide.
    return QRect(QPoint(x, y), QPoint(x + kHandleSize - 1, y + kHandleSize - 1));
}

Qt::CursorShape cursorFor(int code)
{
    switch (code) {
    case CropItem::BottomLeft:
    case CropItem::TopRight:
        return Qt::SizeBDiagCursor;
    case CropItem::TopLeft:
    case CropItem::BottomRight:
        return Qt::SizeFDiagCursor;
    case CropItem::Left:
    case CropItem::Right:
        return Qt::SizeHorCursor;
    case CropItem::Top:
    case CropItem::Bottom:
        return Qt::SizeVerCursor;
    default:
        return Qt::OpenHandCursor;
    }
}
} // namespace

CropItem::CropItem()
{
    QPen pen = this->pen();
    pen.setWidth(2);
    pen.setColor(QColor(0, 160, 230));
    setPen(pen);
    setFlags(ItemIsMovable | ItemIsSelectable);
    setAcceptHoverEvents(true);
}

QRect CropItem::handleRect(int code) const
{
    const int slot = slotOf(code);
    return slot >= 0 && slot < 8 ? m_handles[slot] : QRect();
}

int CropItem::handleAt(const QPoint &point) const
{
    // Where squares overlap on a small rectangle, the lowest code wins.
    for (int code = BottomLeft; code <= Bottom; code += 10) {
        if (m_handles[slotOf(code)].contains(point))
            return code;
    }
    return MoveAll;
}

void CropItem::computeHandles()
{
    const QRectF r = rect();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const QRect topLeft = square(int(x), int(y));
    const QRect topRight = square(int(x + w - 10), int(y));
    const QRect bottomLeft = square(int(x), int(y + h - 10));
    const QRect bottomRight = square(int(x + w - 10), int(y + h - 10));
    m_handles[slotOf(TopLeft)] = topLeft;
    m_handles[slotOf(TopRight)] = topRight;
    m_handles[slotOf(BottomLeft)] = bottomLeft;
    m_handles[slotOf(BottomRight)] = bottomRight;
    // The edge handles are centred on their edge and lie inside it: a rectangle at 0,0 of 200 by
    // 100 has its left handle at y 45 and its top handle at x 95.
    m_handles[slotOf(Left)] = square(topLeft.left(), int(h * 0.5 + topLeft.top() - 5));
    m_handles[slotOf(Top)] = square(int(w * 0.5 + topLeft.left() - 5), topLeft.top());
    m_handles[slotOf(Right)] = square(topRight.left(), int(h * 0.5 + topRight.top() - 5));
    m_handles[slotOf(Bottom)] = square(int(w * 0.5 + bottomLeft.left() - 5), bottomLeft.top());
}

void CropItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (isSelected()) {
        // The handles are refreshed only here, so hit tests use the squares of the last paint
        // while selected.
        computeHandles();
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(Qt::red, Qt::SolidPattern));
        for (int code : {TopLeft, TopRight, BottomLeft, BottomRight, Left, Top, Right, Bottom})
            painter->drawRect(m_handles[slotOf(code)]);
        painter->restore();
    }
    QGraphicsRectItem::paint(painter, option, widget);
}

void CropItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_pressPos = event->pos().toPoint();
    // This copy is what the moves change; m_pressTopLeft keeps the original corner.
    m_pressRect = rect().toRect();
    m_pressTopLeft = m_pressRect.topLeft();
    qDebug() << "位置：" << m_pressPos << m_handles[slotOf(TopLeft)];
    m_dragHandle = handleAt(m_pressPos);
}

void CropItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const QPoint p = event->scenePos().toPoint();
    QRect &r = m_pressRect;
    switch (m_dragHandle) {
    case BottomLeft:
        r.setLeft(p.x());
        r.setBottom(p.y());
        break;
    case Left:
        r.setLeft(p.x());
        break;
    case TopLeft:
        r.setLeft(p.x());
        r.setTop(p.y());
        break;
    case Top:
        r.setTop(p.y());
        break;
    case TopRight:
        r.setTop(p.y());
        r.setRight(p.x());
        break;
    case Right:
        r.setRight(p.x());
        break;
    case BottomRight:
        r.setRight(p.x());
        r.setBottom(p.y());
        break;
    case Bottom:
        r.setBottom(p.y());
        break;
    default:
        // Measured from the press and not from the last move, so steps do not add up: pressed at
        // 50,50 with the corner at 20,30, a pointer at 60,45 puts the corner at 30,25.
        r.moveTopLeft(p - m_pressPos + m_pressTopLeft);
        break;
    }
    // right() is left + width - 1, so 1 is added back. An edge dragged past its opposite gives a
    // negative size: left 30 and right 20 make a width of -9.
    setRect(QRectF(r.left(), r.top(), r.right() - r.left() + 1, r.bottom() - r.top() + 1));
}

void CropItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Sent on each release, even after a click that moved nothing.
    emit cropUpdate(rect().toRect());
    m_dragHandle = -1;
    QGraphicsRectItem::mouseReleaseEvent(event);
}

void CropItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    setCursor(cursorFor(handleAt(event->pos().toPoint())));
}
