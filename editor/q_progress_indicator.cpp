/*
 * Animates a ring of fading capsules with a plain QObject timer. Each tick advances m_angle and
 * requests a repaint, and the paint draws everything from that angle and the current size.
 * m_timerId doubles as the running flag: -1 means stopped.
 */
#include "editor/q_progress_indicator.h"

#include <QPainter>

QProgressIndicator::QProgressIndicator(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void QProgressIndicator::startAnimation()
{
    m_angle = 0;
    // A second start only resets the angle; starting another timer would lose the id of the first,
    // which could then not be killed.
    if (m_timerId == -1)
        m_timerId = startTimer(m_delay, Qt::CoarseTimer);
}

void QProgressIndicator::stopAnimation()
{
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = -1;
    // The last repaint clears the ring, or leaves it standing still if it is displayed when
    // stopped.
    update();
}

void QProgressIndicator::setAnimationDelay(int delay)
{
    // A running timer cannot change its interval, so it is replaced. The old id stays in m_timerId
    // meanwhile, so the second test still knows that it was running.
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_delay = delay;
    if (m_timerId != -1)
        m_timerId = startTimer(m_delay, Qt::CoarseTimer);
}

void QProgressIndicator::setDisplayedWhenStopped(bool state)
{
    m_displayedWhenStopped = state;
    update();
}

void QProgressIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize QProgressIndicator::sizeHint() const
{
    return QSize(20, 20);
}

int QProgressIndicator::heightForWidth(int w) const
{
    return w;
}

void QProgressIndicator::timerEvent(QTimerEvent *)
{
    // One step is one capsule's place: twelve ticks make a turn, 480 ms at the default delay of 40
    // ms.
    m_angle = (m_angle + 30) % 360;
    update();
}

void QProgressIndicator::paintEvent(QPaintEvent *)
{
    if (!m_displayedWhenStopped && !isAnimated())
        return;

    const int side = qMin(width(), height());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // For side 20: outer radius 9, inner radius 3, capsule height 6, width 2 and corner radius 1.
    const int outerRadius = int((side - 1) * 0.5);
    const int innerRadius = int((side - 1) * 0.5 * 0.38);
    const int capsuleHeight = outerRadius - innerRadius;
    const int capsuleWidth = side > 32 ? int(capsuleHeight * 0.23) : int(capsuleHeight * 0.35);
    const int capsuleRadius = capsuleWidth / 2;

    for (int i = 0; i < 12; ++i) {
        QColor color = m_color;
        color.setAlphaF(1.0f - float(i) / 12.0f);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.save();
        p.translate(rect().center());
        // Capsule 0 is opaque and leads at m_angle; each following one lies 30 degrees further
        // back and is fainter, down to 1/12 opacity, which forms the tail.
        p.rotate(m_angle - i * 30.0);
        p.drawRoundedRect(int(-capsuleWidth * 0.5), -outerRadius, capsuleWidth, capsuleHeight,
                          capsuleRadius, capsuleRadius, Qt::AbsoluteSize);
        p.restore();
    }
}
