#include "editor/player_frame_capture.h"

#include <QVideoFrame>
#include <QVideoSink>

PlayerFrameCapture::PlayerFrameCapture(std::function<void(qint64)> seek, QVideoSink *sink,
                                       std::function<QImage()> currentFrame, int waitMs, QObject *parent)
    : QObject(parent),
      m_seek(std::move(seek)),
      m_sink(sink),
      m_currentFrame(std::move(currentFrame)),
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
        std::lock_guard<std::mutex> guard(m_channel->mutex);
        m_channel->capture = nullptr;
    }
    disconnect(m_frameConnection);
    m_timeout.stop();
    m_seek = nullptr;
    m_sink = nullptr;
    if (m_pending) {
        m_pending->set_value(QImage());
        m_pending.reset();
    }
}

QImage PlayerFrameCapture::capture(const std::shared_ptr<Channel> &channel, qint64 timeMs)
{
    auto promise = std::make_shared<std::promise<QImage>>();
    std::future<QImage> frame = promise->get_future();
    {
        // Posting under the lock: the capture cannot go between the check and the post. A request
        // posted to a capture that then goes is dropped with its promise, which wakes this thread.
        std::lock_guard<std::mutex> guard(channel->mutex);
        PlayerFrameCapture *target = channel->capture;
        if (!target)
            return QImage();
        QMetaObject::invokeMethod(
            target, [target, timeMs, promise] { target->start(timeMs, promise); }, Qt::QueuedConnection);
    }
    try {
        return frame.get();
    } catch (const std::future_error &) {
        return QImage();
    }
}

void PlayerFrameCapture::start(qint64 timeMs, const std::shared_ptr<std::promise<QImage>> &promise)
{
    if (m_pending)
        finish();
    if (!m_seek || !m_sink) {
        promise->set_value(QImage());
        return;
    }
    m_pending = promise;
    // A seek the player has to repeat shows an invalid frame first; only a real frame counts.
    m_frameConnection = connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (frame.isValid())
            finish();
    });
    m_timeout.start();
    m_seek(timeMs);
}

void PlayerFrameCapture::finish()
{
    disconnect(m_frameConnection);
    m_timeout.stop();
    if (!m_pending)
        return;
    const QImage frame = m_sink ? m_currentFrame() : QImage();
    m_pending->set_value(frame);
    m_pending.reset();
}
