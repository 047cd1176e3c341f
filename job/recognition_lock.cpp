#include "ocr/recognition_lock.h"

#include <QSemaphore>

namespace {
// A semaphore rather than a mutex: the run that takes it may give it back from another thread.
QSemaphore &semaphore()
{
    static QSemaphore s(1);
    return s;
}
} // namespace

namespace RecognitionLock {

bool tryAcquire()
{
    return semaphore().tryAcquire(1);
}

bool acquire(int timeoutMs)
{
    if (timeoutMs < 0) {
        semaphore().acquire(1);
        return true;
    }
    return semaphore().tryAcquire(1, timeoutMs);
}

void release()
{
    // A stray second release must not let two runs in at once.
    if (semaphore().available() == 0)
        semaphore().release(1);
}

bool isHeld()
{
    return semaphore().available() == 0;
}

} // namespace RecognitionLock

RecognitionLockGuard::RecognitionLockGuard(bool blocking, int timeoutMs)
    : m_owns(blocking ? RecognitionLock::acquire(timeoutMs) : RecognitionLock::tryAcquire())
{
}

RecognitionLockGuard::~RecognitionLockGuard()
{
    if (m_owns)
        RecognitionLock::release();
}
