#include "job/recognition_lock.h"

#include "job/recognition_resources.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <algorithm>
#include <deque>

// The lock's state behind one mutex. Not a mutex itself: the run that takes the lock may give it
// back from another thread.
struct RecognitionLockState
{
    struct Waiter
    {
        quint64 ticket = 0;
        RecognitionTurn *turn = nullptr; // null: a caller blocked in acquire()
    };

    QMutex mutex;
    QWaitCondition handedOver;
    bool held = false;
    int stray = 0;
    quint64 handedTo = 0; // ticket of the blocked caller the lock was last handed to
    quint64 nextTicket = 1;
    std::deque<Waiter> line;

    static RecognitionLockState &instance() { return *recognitionLock().d; }

    bool takeIfFree()
    {
        if (held || !line.empty())
            return false;
        held = true;
        return true;
    }

    void remove(quint64 ticket)
    {
        line.erase(std::remove_if(line.begin(), line.end(), [ticket](const Waiter &w) { return w.ticket == ticket; }),
                   line.end());
    }

    // With the mutex held: the lock goes to the first in line, or becomes free.
    void handOver()
    {
        if (line.empty()) {
            held = false;
            return;
        }
        const Waiter next = line.front();
        line.pop_front();
        held = true;
        if (!next.turn) {
            handedTo = next.ticket;
            handedOver.wakeAll();
            return;
        }
        RecognitionTurn *turn = next.turn;
        turn->m_state = RecognitionTurn::State::Granted;
        // Delivered on the turn's thread; dropped with the turn if it goes first (its destructor
        // then passes the lock on).
        QMetaObject::invokeMethod(turn, [turn] { turn->deliver(); }, Qt::QueuedConnection);
    }
};

RecognitionRunLock::RecognitionRunLock() : d(new RecognitionLockState) {}

RecognitionRunLock::~RecognitionRunLock()
{
    delete d;
}

bool RecognitionRunLock::tryAcquire()
{
    QMutexLocker locker(&d->mutex);
    return d->takeIfFree();
}

bool RecognitionRunLock::acquire(int timeoutMs)
{
    RecognitionLockState &s = *d;
    QMutexLocker locker(&s.mutex);
    if (s.takeIfFree())
        return true;
    if (timeoutMs == 0)
        return false;
    const quint64 ticket = s.nextTicket++;
    s.line.push_back({ ticket, nullptr });
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                  : QDeadlineTimer(timeoutMs);
    while (s.handedTo != ticket) {
        if (!s.handedOver.wait(&s.mutex, deadline) && s.handedTo != ticket) {
            s.remove(ticket);
            return false;
        }
    }
    s.handedTo = 0;
    return true;
}

bool RecognitionRunLock::release()
{
    {
        QMutexLocker locker(&d->mutex);
        if (d->held) {
            d->handOver();
            return true;
        }
        ++d->stray;
    }
    qWarning() << "recognition lock: released while nobody held it";
    return false;
}

bool RecognitionRunLock::isHeld() const
{
    QMutexLocker locker(&d->mutex);
    return d->held;
}

int RecognitionRunLock::waitingCount() const
{
    QMutexLocker locker(&d->mutex);
    return int(d->line.size());
}

int RecognitionRunLock::strayReleases() const
{
    QMutexLocker locker(&d->mutex);
    return d->stray;
}

RecognitionRunLock &recognitionLock()
{
    return RecognitionResources::instance().lock();
}

namespace RecognitionLock {

bool tryAcquire()
{
    return recognitionLock().tryAcquire();
}

bool acquire(int timeoutMs)
{
    return recognitionLock().acquire(timeoutMs);
}

bool release()
{
    return recognitionLock().release();
}

bool isHeld()
{
    return recognitionLock().isHeld();
}

int waitingCount()
{
    return recognitionLock().waitingCount();
}

int strayReleases()
{
    return recognitionLock().strayReleases();
}

} // namespace RecognitionLock

RecognitionTurn::RecognitionTurn(QObject *parent)
    : QObject(parent)
{
}

RecognitionTurn::~RecognitionTurn()
{
    cancel();
}

bool RecognitionTurn::request()
{
    RecognitionLockState &s = RecognitionLockState::instance();
    QMutexLocker locker(&s.mutex);
    if (m_state != State::Idle)
        return false;
    if (s.takeIfFree())
        return true;
    m_ticket = s.nextTicket++;
    m_state = State::Waiting;
    s.line.push_back({ m_ticket, this });
    return false;
}

void RecognitionTurn::cancel()
{
    RecognitionLockState &s = RecognitionLockState::instance();
    QMutexLocker locker(&s.mutex);
    if (m_state == State::Waiting)
        s.remove(m_ticket);
    else if (m_state == State::Granted)
        s.handOver(); // handed over but never taken: the next in line gets it
    m_state = State::Idle;
}

bool RecognitionTurn::isWaiting() const
{
    RecognitionLockState &s = RecognitionLockState::instance();
    QMutexLocker locker(&s.mutex);
    return m_state != State::Idle;
}

void RecognitionTurn::deliver()
{
    {
        RecognitionLockState &s = RecognitionLockState::instance();
        QMutexLocker locker(&s.mutex);
        if (m_state != State::Granted)
            return; // cancelled after the hand-over
        m_state = State::Idle;
    }
    emit granted();
}

RecognitionLockGuard::RecognitionLockGuard(bool blocking, int timeoutMs)
    : m_owns(blocking ? RecognitionLock::acquire(timeoutMs) : RecognitionLock::tryAcquire())
{
}

RecognitionLockGuard::~RecognitionLockGuard()
{
    if (m_owns)
        RecognitionLock::release();
}
