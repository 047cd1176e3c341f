#pragma once
// Seeking the editor's player. Qt 6.4's FFmpeg back end sometimes shows no frame for a seek made
// while paused once an earlier paused seek ran into the end of the stream; the picture then stays
// frozen while the position moves. When a paused seek brings no frame within a second, the seeker
// stops the player, pauses it again and repeats the seek, which brings the frame. Stopping shows an
// invalid frame first; frames are taken only when valid.

#include <QObject>
#include <QTimer>

class QMediaPlayer;
class QVideoSink;

class PlayerSeeker : public QObject
{
    Q_OBJECT

public:
    PlayerSeeker(QMediaPlayer *player, QVideoSink *sink, QObject *parent = nullptr);

    void seek(qint64 positionMs);

private:
    void repeat();

    QMediaPlayer *m_player;
    QTimer m_watch;
    qint64 m_target = 0;
};
