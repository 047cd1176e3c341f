#pragma once
// Frames of the editor's player for a pool thread. The pool thread asks for the frame at a time and
// waits; the GUI side seeks the player and waits, without blocking its event loop, for the video
// sink's next frame or 500 ms, then hands back the frame shown (invalid when there is none); the
// pool thread converts it to a picture. It never touches the player or the sink. When the capture
// goes (the editor closes), every waiting and later request gets an invalid frame.

#include <QImage>
#include <QVideoFrame>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <functional>
#include <future>
#include <memory>
#include <mutex>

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

    // seek moves the player.
    PlayerFrameCapture(std::function<void(qint64)> seek, QVideoSink *sink, int waitMs, QObject *parent);
    ~PlayerFrameCapture() override;

    std::shared_ptr<Channel> channel() const { return m_channel; }
    // Ends every request now and later with an invalid frame (the player is about to go).
    void shutDown();

    // Any thread but the capture's: the frame at timeMs.
    static QVideoFrame capture(const std::shared_ptr<Channel> &channel, qint64 timeMs);

private:
    void start(qint64 timeMs, const std::shared_ptr<std::promise<QVideoFrame>> &promise);
    void finish();

    std::function<void(qint64)> m_seek;
    QVideoSink *m_sink;
    std::shared_ptr<Channel> m_channel;
    std::shared_ptr<std::promise<QVideoFrame>> m_pending;
    QMetaObject::Connection m_frameConnection;
    QTimer m_timeout;
};

// A frame as a picture turned by the given clockwise degrees (the player shows frames as stored);
// null when the frame is invalid or cannot be mapped for reading. Any thread.
QImage videoFrameImage(QVideoFrame frame, int rotation);
