#pragma once
// The one lock that serialises every use of the process-wide recognition resources (the PaddleOCR
// model pair, the whisper context, the voice-activity model; job/recognition_resources.h).
//
// It belongs to a run, not to a thread: a run takes it before it starts and gives it back when its
// worker threads have really finished, possibly from another thread. Code on the GUI thread never
// blocks on it: it uses tryAcquire() and tells the user the engine is busy. Pool threads may block.

class RecognitionRunLock
{
public:
    // Takes the lock if it is free; never waits.
    bool tryAcquire();
    // Waits up to timeoutMs (-1: for ever) for the lock; true when it was taken.
    bool acquire(int timeoutMs = -1);
    // Gives the lock back; true when it was held. A release of a lock that is not held (a second
    // release of one acquisition) changes nothing, is logged and counted, and returns false: it can
    // never let two runs in at once.
    bool release();
    // True while some run holds the lock.
    bool isHeld() const;
    // Releases of a lock that was not held since the process started.
    int strayReleases() const;

    RecognitionRunLock();
    ~RecognitionRunLock();
    RecognitionRunLock(const RecognitionRunLock &) = delete;
    RecognitionRunLock &operator=(const RecognitionRunLock &) = delete;

private:
    struct State;
    State *d;
};

// The process-wide recognition lock.
RecognitionRunLock &recognitionLock();

// The same lock through free functions.
namespace RecognitionLock {

bool tryAcquire();
bool acquire(int timeoutMs = -1);
bool release();
bool isHeld();

} // namespace RecognitionLock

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
