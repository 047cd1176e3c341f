#pragma once
// The one lock that serialises every use of the process-wide recognition resources (the PaddleOCR
// model pair, the whisper context, the voice-activity model; job/recognition_resources.h, which
// holds the lock).
//
// It belongs to a run, not to a thread: a run takes it before it starts and gives it back when its
// worker threads have really finished, possibly from another thread. Code on the GUI thread never
// blocks on it: it uses tryAcquire() or waits in the event loop with a RecognitionTurn. Pool threads
// may block in acquire().
//
// The lock is fair: whoever waits for it (a RecognitionTurn or a blocking acquire()) gets it in the
// order in which they asked, and release() hands it straight to the first of them, so nobody who
// arrives later, not even tryAcquire(), can overtake a waiting run.

#include <QObject>

struct RecognitionLockState;

// Notices that a lock was taken or became free, for windows that lock their controls while a run
// holds the models. A notice reaches each receiver on its own thread, queued when the change
// happened on another thread: by then the lock may have changed again, so a receiver reads
// isHeld() when the notice arrives. A hand-over from one holder to the next changes nothing.
class RecognitionLockWatch : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void heldChanged();
};

// The lock as one object: recognitionLock(), held by the recognition resources.
class RecognitionRunLock
{
public:
    RecognitionRunLock();
    ~RecognitionRunLock();
    RecognitionRunLock(const RecognitionRunLock &) = delete;
    RecognitionRunLock &operator=(const RecognitionRunLock &) = delete;

    // Takes the lock if it is free and nobody waits for it; never waits.
    bool tryAcquire();
    // Waits in line up to timeoutMs (-1: for ever) for the lock; true when it was taken.
    bool acquire(int timeoutMs = -1);
    // Gives the lock back, to the first in line when someone waits; true when it was held. Checking
    // and giving back are one step: a second release of one acquisition (even at the same moment
    // from another thread) changes nothing, is logged and counted, and returns false.
    bool release();
    // True while some run holds the lock.
    bool isHeld() const;
    // How many turns and blocking callers wait in line.
    int waitingCount() const;
    // Releases of a lock nobody held, since the process started.
    int strayReleases() const;
    // Tells when the lock is taken or becomes free.
    RecognitionLockWatch *watch() const;

private:
    friend struct RecognitionLockState;
    RecognitionLockState *d;
};

// The process-wide recognition lock.
RecognitionRunLock &recognitionLock();

// The same lock through free functions.
namespace RecognitionLock {

// Takes the lock if it is free and nobody waits for it; never waits.
bool tryAcquire();

// Waits in line up to timeoutMs (-1: for ever) for the lock; true when it was taken.
bool acquire(int timeoutMs = -1);

// Gives the lock back, to the first in line when someone waits. Must be called exactly once for
// every successful acquire; a release of a free lock changes nothing, is reported and gives false.
bool release();

// True while some run holds the lock.
bool isHeld();

// How many turns and blocking callers wait in line.
int waitingCount();

// Releases of a lock nobody held, since the process started.
int strayReleases();

// Tells when the lock is taken or becomes free.
RecognitionLockWatch *watch();

} // namespace RecognitionLock

// One place in the line for the lock, for code that waits inside its thread's event loop (a job's
// run on the GUI thread or on a REST task's thread). Belongs to that thread.
class RecognitionTurn : public QObject
{
    Q_OBJECT

public:
    explicit RecognitionTurn(QObject *parent = nullptr);
    // Leaves the line (see cancel()).
    ~RecognitionTurn() override;

    // Asks for the lock. True when it was free: the caller holds it now and no signal follows.
    // Otherwise the turn waits in line, and granted() follows on this object's thread once the lock
    // has been handed to it. A turn that already waits keeps its place.
    bool request();

    // Leaves the line. A lock already handed to this turn whose granted() has not been delivered yet
    // goes on to the next in line. Does nothing once granted() has been delivered: then the caller
    // holds the lock and gives it back with RecognitionLock::release().
    void cancel();

    // True from request() until granted() is delivered or the turn is cancelled.
    bool isWaiting() const;

signals:
    // The lock is this turn's caller's now.
    void granted();

private:
    friend struct RecognitionLockState;
    void deliver();

    enum class State { Idle, Waiting, Granted };
    State m_state = State::Idle; // guarded by the lock's own mutex
    quint64 m_ticket = 0;
};

// Holds the lock for the lifetime of a scope (synchronous users: previews, model reloads).
class RecognitionLockGuard
{
public:
    // blocking: wait for the lock; otherwise only try. owns() tells whether it was taken.
    explicit RecognitionLockGuard(bool blocking, int timeoutMs = -1);
    ~RecognitionLockGuard();
    RecognitionLockGuard(const RecognitionLockGuard &) = delete;
    RecognitionLockGuard &operator=(const RecognitionLockGuard &) = delete;

    bool owns() const { return m_owns; }

private:
    bool m_owns = false;
};
