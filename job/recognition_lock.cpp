#include "job/recognition_lock.h"

#include "job/recognition_resources.h"

#include <QDebug>

#include <chrono>
#include <condition_variable>
#include <mutex>

// A flag under a mutex rather than a mutex held by its owner: the run that takes the lock may give
// it back from another thread. Taking and giving back are each one step under the mutex, so a second
// release can never pass for a first one.
struct RecognitionRunLock::State
{
    mutable std::mutex mutex;
    std::condition_variable freed;
    bool held = false;
    int stray = 0;
};

RecognitionRunLock::RecognitionRunLock() : d(new State) {}

RecognitionRunLock::~RecognitionRunLock()
{
    delete d;
}

bool RecognitionRunLock::tryAcquire()
{
    std::lock_guard<std::mutex> guard(d->mutex);
    if (d->held)
        return false;
    d->held = true;
    return true;
}

bool RecognitionRunLock::acquire(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(d->mutex);
    if (timeoutMs < 0)
        d->freed.wait(guard, [this] { return !d->held; });
    else if (!d->freed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return !d->held; }))
        return false;
    d->held = true;
    return true;
}

bool RecognitionRunLock::release()
{
    {
        std::lock_guard<std::mutex> guard(d->mutex);
        if (d->held) {
            d->held = false;
            d->freed.notify_one();
            return true;
        }
        ++d->stray;
    }
    qWarning() << "recognition lock released while it was not held (a second release of one run?)";
    return false;
}

bool RecognitionRunLock::isHeld() const
{
    std::lock_guard<std::mutex> guard(d->mutex);
    return d->held;
}

int RecognitionRunLock::strayReleases() const
{
    std::lock_guard<std::mutex> guard(d->mutex);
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
