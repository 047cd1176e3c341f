#include "job/my_video_suborc.h"

#include <cmath>

#include <QMediaPlayer>
#include <QVideoSink>

#include "model/srt_time.h"

My_video_subORC::My_video_subORC(QObject *parent)
    : QObject(parent)
{
    player = new QMediaPlayer();
    sink = new QVideoSink();
}

My_video_subORC::~My_video_subORC()
{
    qDebug() << "释放对象" << raw_path;
    isStop.store(true, std::memory_order_relaxed);
    releaseWorkers();
    delete player;
    player = nullptr;
    delete sink;
    sink = nullptr;
}

double My_video_subORC::sanitizedFrameInterval(double interval)
{
    return (std::isfinite(interval) && interval >= 1.0) ? interval : 1.0;
}

void My_video_subORC::bindPlayer()
{
    const QUrl source = QUrl::fromLocalFile(raw_path);
    if (!player || raw_path.isEmpty() || player->source() == source)
        return;
    player->setSource(source);
    player->setVideoOutput(sink);
}

void My_video_subORC::setVideoPosition(qint64 time)
{
    bindPlayer();
    player->setPosition(time);
}

void My_video_subORC::setCropRect(QRect _cropRect)
{
    cropRect = _cropRect;
}

void My_video_subORC::setInTimeRange(qint64 in)
{
    timeRange_in = in;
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
