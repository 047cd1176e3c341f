#include "job/recognition_lock.h"

#include "job/recognition_resources.h"

#include <QCoreApplication>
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
    RecognitionLockWatch watch;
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

    // With the mutex held: the lock goes to the first in line, or becomes free (true).
    bool handOver()
    {
        if (line.empty()) {
            held = false;
            return true;
        }
        const Waiter next = line.front();
        line.pop_front();
        held = true;
        if (!next.turn) {
            handedTo = next.ticket;
            handedOver.wakeAll();
            return false;
        }
        RecognitionTurn *turn = next.turn;
        turn->m_state = RecognitionTurn::State::Granted;
        // Delivered on the turn's thread; dropped with the turn if it goes first (its destructor
        // then passes the lock on).
        QMetaObject::invokeMethod(turn, [turn] { turn->deliver(); }, Qt::QueuedConnection);
        return false;
    }

    // Tells the watchers that the lock was taken or became free; called without the mutex held. Once
    // the application is going, nobody is told: its windows may be gone while a run still ends.
    void announce()
    {
        if (!QCoreApplication::closingDown())
            emit watch.heldChanged();
    }
};

RecognitionRunLock::RecognitionRunLock() : d(new RecognitionLockState) {}

RecognitionRunLock::~RecognitionRunLock()
{
    delete d;
}

bool RecognitionRunLock::tryAcquire()
{
    bool taken = false;
    {
        QMutexLocker locker(&d->mutex);
        taken = d->takeIfFree();
    }
    if (taken)
        d->announce();
    return taken;
}

bool RecognitionRunLock::acquire(int timeoutMs)
{
    RecognitionLockState &s = *d;
    QMutexLocker locker(&s.mutex);
    if (s.takeIfFree()) {
        locker.unlock();
        s.announce();
        return true;
    }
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
            const bool freed = d->handOver();
            locker.unlock();
            if (freed)
                d->announce();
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

RecognitionLockWatch *RecognitionRunLock::watch() const
{
    return &d->watch;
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

RecognitionLockWatch *watch()
{
    return recognitionLock().watch();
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
    if (s.takeIfFree()) {
        locker.unlock();
        s.announce();
        return true;
    }
    m_ticket = s.nextTicket++;
    m_state = State::Waiting;
    s.line.push_back({ m_ticket, this });
    return false;
}

void RecognitionTurn::cancel()
{
    RecognitionLockState &s = RecognitionLockState::instance();
    QMutexLocker locker(&s.mutex);
    bool freed = false;
    if (m_state == State::Waiting)
        s.remove(m_ticket);
    else if (m_state == State::Granted)
        freed = s.handOver(); // handed over but never taken: the next in line gets it
    m_state = State::Idle;
    locker.unlock();
    if (freed)
        s.announce();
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
