#pragma once
// The rectangle the user drags and resizes over the video picture to mark where the subtitles are.
// While selected it draws eight red handle squares; a press inside moves the whole rectangle, a
// press on a handle moves its edges; each mouse release reports the rectangle through cropUpdate.
// The item stays at the scene origin, so its rect is in scene coordinates. It knows nothing of
// videos or jobs: the editor maps its rectangle to video pixels.

#include <QGraphicsRectItem>
#include <QObject>
#include <QPoint>
#include <QRect>

class CropItem : public QObject, public QGraphicsRectItem
{
    Q_OBJECT

public:
    // Handle codes, clockwise from the bottom-left corner; 0 moves the whole rectangle.
    enum HandleCode {
        MoveAll = 0,
        BottomLeft = 10,
        Left = 20,
        TopLeft = 30,
        Top = 40,
        TopRight = 50,
        Right = 60,
        BottomRight = 70,
        Bottom = 80,
    };
    enum { Type = UserType + 1 };

    CropItem();

    int type() const override { return Type; }

    // The 10 x 10 square of a handle as the last paint while selected left it (null before).
    QRect handleRect(int code) const;
    // The handle a point falls on (codes tested in ascending order), 0 when none.
    int handleAt(const QPoint &point) const;
    int dragHandle() const { return m_dragHandle; }

signals:
    void cropUpdate(QRect Rect);

protected:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    void computeHandles();

    QRect m_handles[8];
    int m_dragHandle = 0;
    QRect m_pressRect;
    QPoint m_pressPos;
    QPoint m_pressTopLeft;
};
