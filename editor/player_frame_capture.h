#pragma once
// Frames of the editor's player for a pool thread. The pool thread asks for the frame at a time and
// waits; the GUI side seeks the player and waits, without blocking its event loop, for the video
// sink's next frame or 500 ms, then hands back the frame shown (null when there is none). The pool
// thread never touches the player or the sink. When the capture goes (the editor closes), every
// waiting and later request gets a null image.

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <functional>
#include <future>
#include <memory>
#include <mutex>

class QVideoFrame;
class QVideoSink;

class PlayerFrameCapture : public QObject
{
    Q_OBJECT

public:
    // What pool threads hold: the capture while it lives.
    struct Channel
    {
        std::mutex mutex;
        PlayerFrameCapture *capture = nullptr;
    };

    // seek moves the player; currentFrame gives the frame the sink shows, upright.
    PlayerFrameCapture(std::function<void(qint64)> seek, QVideoSink *sink, std::function<QImage()> currentFrame,
                       int waitMs, QObject *parent);
    ~PlayerFrameCapture() override;

    std::shared_ptr<Channel> channel() const { return m_channel; }
    // Ends every request now and later with a null image (the player is about to go).
    void shutDown();

    // Any thread but the capture's: the frame at timeMs.
    static QImage capture(const std::shared_ptr<Channel> &channel, qint64 timeMs);

private:
    void start(qint64 timeMs, const std::shared_ptr<std::promise<QImage>> &promise);
    void finish();

    std::function<void(qint64)> m_seek;
    QVideoSink *m_sink;
    std::function<QImage()> m_currentFrame;
    std::shared_ptr<Channel> m_channel;
    std::shared_ptr<std::promise<QImage>> m_pending;
    QMetaObject::Connection m_frameConnection;
    QTimer m_timeout;
};
