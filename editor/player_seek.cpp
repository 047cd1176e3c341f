#include "editor/player_seek.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

namespace {
// A paused seek normally shows its frame within a few tens of milliseconds, and on a busy machine
// within a few hundred; only a seek that brings none for much longer is repeated.
constexpr int kFrameWaitMs = 1000;
} // namespace

PlayerSeeker::PlayerSeeker(QMediaPlayer *player, QVideoSink *sink, QObject *parent)
    : QObject(parent), m_player(player)
{
    m_watch.setSingleShot(true);
    m_watch.setInterval(kFrameWaitMs);
    connect(&m_watch, &QTimer::timeout, this, &PlayerSeeker::repeat);
    if (sink) {
        connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            if (frame.isValid())
                m_watch.stop();
        });
    }
    connect(player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState)
            m_watch.stop();
    });
}

void PlayerSeeker::seek(qint64 positionMs)
{
    m_target = positionMs;
    m_player->setPosition(positionMs);
    if (m_player->playbackState() == QMediaPlayer::PausedState && m_player->hasVideo())
        m_watch.start();
}

void PlayerSeeker::repeat()
{
    if (m_player->playbackState() != QMediaPlayer::PausedState)
        return;
    QElapsedTimer timer;
    timer.start();
    m_player->stop();
    m_player->pause();
    m_player->setPosition(m_target);
    qDebug() << "paused seek to" << m_target << "showed no frame: repeated in" << timer.elapsed() << "ms";
}
