/*
 * Holds the job's basic parts: the media player made on demand, teardown, and the setters for
 * range, crop, frame interval and layout. Setters store plain values that a later run reads;
 * changing either end of the range also drops results tied to the old one.
 */
#include "job/my_video_suborc.h"

#include <cmath>

#include <QMediaPlayer>
#include <QVideoSink>

#include "model/srt_time.h"
#include "media/media_path.h"

My_video_subORC::My_video_subORC(QObject *parent)
    : QObject(parent)
{
}

// An empty or rejected path still returns the player, with its source left as it was.
QMediaPlayer *My_video_subORC::mediaPlayer()
{
    if (!player) {
        player = new QMediaPlayer();
        sink = new QVideoSink();
        player->setVideoOutput(sink);
    }
    // The player follows the job's file (a relink binds another one).
    const QUrl source = QUrl::fromLocalFile(raw_path);
    // Only a local file reaches it: a path written as a URL would make it read from elsewhere.
    if (!raw_path.isEmpty() && mediaPathProblem(raw_path).isEmpty() && player->source() != source)
        player->setSource(source);
    return player;
}

My_video_subORC::~My_video_subORC()
{
    qDebug() << "释放对象" << raw_path;
    // Must precede releaseWorkers, which waits for the decoder thread to notice this flag.
    isStop.store(true, std::memory_order_relaxed);
    releaseWorkers();
    // The player goes before the sink it outputs to.
    delete player;
    player = nullptr;
    delete sink;
    sink = nullptr;
}

double My_video_subORC::sanitizedFrameInterval(double interval)
{
    // Infinity and NaN also give 1.0; 0.5 becomes 1.0, 2.5 stays.
    return (std::isfinite(interval) && interval >= 1.0) ? interval : 1.0;
}

void My_video_subORC::setVideoPosition(qint64 time)
{
    mediaPlayer()->setPosition(time);
}

void My_video_subORC::setCropRect(QRect _cropRect)
{
    cropRect = _cropRect;
}

void My_video_subORC::setInTimeRange(qint64 in)
{
    timeRange_in = in;
    // Raw frames and resume position belong to the old range; finished blocks in sub_ok_list stay.
    sub_list.clear();
    resume_position = 0;
}

void My_video_subORC::setoutTimeRange(qint64 out)
{
    timeRange_out = out;
    sub_list.clear();
    resume_position = 0;
}

void My_video_subORC::setFrameNumber_orc(double Num)
{
    frameNumber_orc = sanitizedFrameInterval(Num);
}

void My_video_subORC::setSRTLayout(int layout)
{
    srt_layout = layout;
}

QPixmap My_video_subORC::thumbnail() const
{
    return thumbnail_pixmap;
}

void registerJobMetaTypes()
{
    registerSubtitleMetaTypes();
    registerSrtTimeMetaType();
    qRegisterMetaType<My_video_subORC *>("My_video_subORC*");
}
