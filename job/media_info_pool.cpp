#include "job/media_info_pool.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

#include "job/get_video_thumbnail.h"

struct MediaInfoRequest::State
{
    QMutex mutex;
    QObject *receiver = nullptr; // null once cancelled
    QString path;
    std::function<void(const MediaInfoPool::Result &)> deliver;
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

} // namespace

namespace MediaInfoPool {

int maxThreads()
{
    return std::clamp(QThread::idealThreadCount() / 2, 1, 2);
}

QImage thumbnailOf(const QString &path, const MediaProbeResult &media)
{
    QImage image;
    if (media.opened && media.hasVideo()) {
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
                                          std::function<void(const Result &)> deliver)
{
    auto handle = std::shared_ptr<MediaInfoRequest>(new MediaInfoRequest);
    auto state = std::make_shared<MediaInfoRequest::State>();
    state->receiver = receiver;
    state->path = path;
    state->deliver = std::move(deliver);
    handle->m_state = state;
    pool().start(QRunnable::create([state] {
        if (cancelled(state))
            return; // the job went away while its request waited
        Result result;
        result.media = probeLocalMedia(state->path);
        if (cancelled(state))
            return;
        result.thumbnail = thumbnailOf(state->path, result.media);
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
    }));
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

bool MediaInfoRequest::isCancelled() const
{
    return !m_state || cancelled(m_state);
}
