/*
 * Lets a worker thread wait for a video frame while the player is driven on the capture's own
 * thread. The static capture posts start to that thread and blocks on a future; start keeps the
 * promise and seeks, and finish fulfils it on the first valid frame or on the timeout. One request
 * is pending at a time. The shared Channel outlives the capture, and its mutex guards the pointer
 * that tells whether the capture can still be used.
 */
#include "editor/player_frame_capture.h"

#include <QTransform>
#include <QVideoFrame>
#include <QVideoSink>

PlayerFrameCapture::PlayerFrameCapture(std::function<void(qint64)> seek, QVideoSink *sink, int waitMs,
                                       QObject *parent)
    : QObject(parent),
      m_seek(std::move(seek)),
      m_sink(sink),
      m_channel(std::make_shared<Channel>())
{
    m_channel->capture = this;
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(waitMs);
    connect(&m_timeout, &QTimer::timeout, this, &PlayerFrameCapture::finish);
}

PlayerFrameCapture::~PlayerFrameCapture()
{
    shutDown();
}

void PlayerFrameCapture::shutDown()
{
    {
        // Taking the lock makes this wait for a post in progress; later callers find null and
        // return an invalid frame.
        std::lock_guard<std::mutex> guard(m_channel->mutex);
        m_channel->capture = nullptr;
    }
    disconnect(m_frameConnection);
    m_timeout.stop();
    m_seek = nullptr;
    m_sink = nullptr;
    if (m_pending) {
        m_pending->set_value(QVideoFrame());
        m_pending.reset();
    }
}

// On the capture's own thread this would block for good: get() would stop the event loop that has
// to run start.
QVideoFrame PlayerFrameCapture::capture(const std::shared_ptr<Channel> &channel, qint64 timeMs)
{
    auto promise = std::make_shared<std::promise<QVideoFrame>>();
    std::future<QVideoFrame> frame = promise->get_future();
    {
        // Posting under the lock: the capture cannot go between the check and the post. A request
        // posted to a capture that then goes is dropped with its promise, which wakes this thread.
        std::lock_guard<std::mutex> guard(channel->mutex);
        PlayerFrameCapture *target = channel->capture;
        if (!target)
            return QVideoFrame();
        QMetaObject::invokeMethod(
            target, [target, timeMs, promise] { target->start(timeMs, promise); }, Qt::QueuedConnection);
    }
    try {
        return frame.get();
    } catch (const std::future_error &) {
        return QVideoFrame();
    }
}

void PlayerFrameCapture::start(qint64 timeMs, const std::shared_ptr<std::promise<QVideoFrame>> &promise)
{
    // An unfinished earlier request is answered now with the frame on show; otherwise its promise
    // would be replaced below and its thread left waiting.
    if (m_pending)
        finish();
    // Reached when a request was posted before shutDown but runs after it.
    if (!m_seek || !m_sink) {
        promise->set_value(QVideoFrame());
        return;
    }
    m_pending = promise;
    // A seek the player has to repeat shows an invalid frame first; only a real frame counts.
    m_frameConnection = connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (frame.isValid())
            finish();
    });
    // The connection and timer are ready before the seek, so a frame that arrives during the seek
    // call is not missed.
    m_timeout.start();
    m_seek(timeMs);
}

void PlayerFrameCapture::finish()
{
    disconnect(m_frameConnection);
    m_timeout.stop();
    if (!m_pending)
        return;
    // After a timeout this is whatever the sink still shows, which may be the picture from before
    // the seek.
    m_pending->set_value(m_sink ? m_sink->videoFrame() : QVideoFrame());
    m_pending.reset();
}

QImage videoFrameImage(QVideoFrame frame, int rotation)
{
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return QImage();
    // The mapping was only a test of readability; toImage does its own.
    frame.unmap();
    QImage image = frame.toImage();
    if (rotation != 0 && !image.isNull())
        image = image.transformed(QTransform().rotate(rotation));
    return image;
}
