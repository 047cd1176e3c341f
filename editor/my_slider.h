#pragma once
// The range slider under the editor's picture: the in and out points of the recognition range as two
// handles with a bar between them, and the play position as a red line with a dot. All three are
// fractions 0..1 of the media duration; dragging one reports it through its signal. The slider
// draws itself completely and ignores the QSlider value.

#include <QRect>
#include <QSlider>

class MySlider : public QSlider
{
    Q_OBJECT

public:
    explicit MySlider(QWidget *parent = nullptr);

    // in = min(x, out); out = max(in, x); now = x. No clamping to 0..1, no repaint, no signal.
    void setInValue(double x);
    void setOutValue(double x);
    void setNowValue(double x);

    double inValue() const { return m_inValue; }
    double outValue() const { return m_outValue; }
    double nowValue() const { return m_nowValue; }

    // Hit areas and the track, as the last paint left them (null before the first paint).
    QRect inHandleRect() const { return m_inHandleRect; }
    QRect outHandleRect() const { return m_outHandleRect; }
    QRect nowHandleRect() const { return m_nowHandleRect; }
    QRect trackRect() const { return m_trackRect; }

    // While locked, presses grab only the play position: the range cannot be dragged.
    void setRangeLocked(bool locked) { m_rangeLocked = locked; }
    bool isRangeLocked() const { return m_rangeLocked; }

signals:
    void inTimeUpdate(double in_time_bl);
    void outTimeUpdate(double out_time_bl);
    void nowTimeUpdate(double now_time_bl);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum Handle : char { NoHandle = 0, InHandle = 10, OutHandle = 20, NowHandle = 30 };
    void emitDragged();

    double m_inValue = 0.0;
    double m_outValue = 1.0;
    double m_nowValue = 0.0;
    QRect m_inHandleRect;
    QRect m_outHandleRect;
    QRect m_nowHandleRect;
    QRect m_trackRect;
    char m_dragHandle = NoHandle;
    bool m_rangeLocked = false;
};
