#include "job/media_info_pool.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <future>

#include "job/get_video_thumbnail.h"

struct MediaInfoRequest::State
{
    QMutex mutex;
    QObject *receiver = nullptr; // null once cancelled
    QString path;
    std::function<void(const MediaInfoPool::Result &)> deliver;
    // The file is probed once, by whoever asks first: the pool's task or the job that cannot wait
    // for it. The other one waits for that result instead of reading the file a second time.
    enum class Probe { NotStarted, Running, Done } probe = Probe::NotStarted;
    MediaProbeResult media;
    QWaitCondition probed;
    QRunnable *task = nullptr; // the pool's task while it waits in line; null once it has begun
    bool hurried = false;
};

namespace {

QThreadPool &pool()
{
    static QThreadPool threads;
    static const bool sized = [] {
        threads.setMaxThreadCount(MediaInfoPool::maxThreads());
        threads.setExpiryTimeout(2000);
        // The reads use Qt's image classes: none may outlive the application object. Reads not
        // begun are dropped, the ones in progress end first.
        qAddPostRoutine([] {
            threads.clear();
            threads.waitForDone();
        });
        return true;
    }();
    Q_UNUSED(sized);
    return threads;
}

bool cancelled(const std::shared_ptr<MediaInfoRequest::State> &state)
{
    QMutexLocker locker(&state->mutex);
    return state->receiver == nullptr;
}

MediaProbeResult probeOnce(MediaInfoRequest::State &state)
{
    using Probe = MediaInfoRequest::State::Probe;
    QMutexLocker locker(&state.mutex);
    if (state.probe == Probe::NotStarted) {
        state.probe = Probe::Running;
        locker.unlock();
        const MediaProbeResult media = probeLocalMedia(state.path);
        locker.relock();
        state.media = media;
        state.probe = Probe::Done;
        state.probed.wakeAll();
    }
    while (state.probe != Probe::Done)
        state.probed.wait(&state.mutex);
    return state.media;
}

} // namespace

namespace MediaInfoPool {

int maxThreads()
{
    return std::clamp(QThread::idealThreadCount() / 2, 1, 2);
}

QImage thumbnailOf(const QString &path, const MediaProbeResult &media)
{
    QImage image;
    // A video whose picture size could not even be read has no picture to show: it is not read again.
    if (media.opened && media.hasVideo() && media.frameSize.isValid()) {
        QString error;
        image = grabVideoFrame(path, media.durationMs / 2, &error);
        if (image.isNull())
            qDebug().noquote() << "Error generating thumbnail: " << error;
    }
    if (image.isNull())
        image = thumbnailFallbackImage();
    return image.scaled(GetVideoThumbnail::kWidth, GetVideoThumbnail::kHeight, Qt::KeepAspectRatio,
                        Qt::FastTransformation);
}

std::shared_ptr<MediaInfoRequest> request(QObject *receiver, const QString &path,
                                          std::function<void(const Result &)> deliver,
                                          std::function<void(const MediaProbeResult &)> prepare)
{
    auto handle = std::shared_ptr<MediaInfoRequest>(new MediaInfoRequest);
    auto state = std::make_shared<MediaInfoRequest::State>();
    state->receiver = receiver;
    state->path = path;
    state->deliver = std::move(deliver);
    handle->m_state = state;
    QRunnable *task = QRunnable::create([state, prepare = std::move(prepare)] {
        {
            QMutexLocker locker(&state->mutex);
            state->task = nullptr; // begun: no longer in line
        }
        if (cancelled(state))
            return; // the job went away while its request waited
        Result result;
        result.media = probeOnce(*state);
        if (cancelled(state))
            return;
        // What the receiver needs for this file is made beside the picture (the first video's models
        // load meanwhile); the future waits for it whatever happens to the request.
        std::future<void> prepared;
        if (prepare)
            prepared = std::async(std::launch::async, prepare, result.media);
        result.thumbnail = thumbnailOf(state->path, result.media);
        if (prepared.valid())
            prepared.wait();
        QMutexLocker locker(&state->mutex);
        if (!state->receiver)
            return;
        // Posted under the lock: a receiver being destroyed waits for it in cancel(), and its
        // destruction then drops the posted call.
        QMetaObject::invokeMethod(
            state->receiver,
            [state, result] {
                std::function<void(const Result &)> deliver;
                {
                    QMutexLocker inner(&state->mutex);
                    if (!state->receiver)
                        return;
                    deliver = state->deliver;
                }
                deliver(result);
            },
            Qt::QueuedConnection);
    });
    {
        QMutexLocker locker(&state->mutex);
        state->task = task;
    }
    pool().start(task);
    return handle;
}

} // namespace MediaInfoPool

MediaInfoRequest::~MediaInfoRequest()
{
    cancel();
}

void MediaInfoRequest::cancel()
{
    if (!m_state)
        return;
    QMutexLocker locker(&m_state->mutex);
    m_state->receiver = nullptr;
    m_state->deliver = nullptr;
}

MediaProbeResult MediaInfoRequest::probe()
{
    return probeOnce(*m_state);
}

void MediaInfoRequest::hurry()
{
    if (!m_state)
        return;
    QMutexLocker locker(&m_state->mutex);
    // The task is still in line while it has not cleared its own pointer (under this lock), so the
    // pointer is valid here; once taken out of the line it belongs to us until it is started again.
    if (!m_state->task || m_state->hurried || !m_state->receiver)
        return;
    if (pool().tryTake(m_state->task)) {
        m_state->hurried = true;
        pool().start(m_state->task, 1);
    }
}

bool MediaInfoRequest::isCancelled() const
{
    return !m_state || cancelled(m_state);
}
