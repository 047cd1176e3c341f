#pragma once
// The small picture of a job's media file, made on a thread of its own.

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QThread>
#include <QUrl>

#include "media/ffmpeg_media.h"

// A frame of the video at half its duration, upright, in QImage::Format_RGBA8888; a null image when
// the file has no video (the reason is logged as "Error generating thumbnail: ..."). The second form
// takes what a probe of the file already found instead of probing it again.
QImage getVideoThumbnailImage(const QString &path);
QImage getVideoThumbnailImage(const QString &path, const MediaProbeResult &info);

// The picture used for files without a video picture (audio files).
QImage thumbnailFallbackImage();

class GetVideoThumbnail : public QThread
{
    Q_OBJECT
public:
    static constexpr int kWidth = 112;
    static constexpr int kHeight = 63;

    explicit GetVideoThumbnail(QObject *parent = nullptr);
    ~GetVideoThumbnail() override;

    QUrl url; // set before start()
    // What the owner's probe of the file found, when it has one (set before start()): the thread then
    // opens the file only to take its picture.
    MediaProbeResult probed;
    bool probeKnown = false;

signals:
    void outImageSig(QPixmap image);

public slots:
    // Not called by the program; the picture through the player would need a media backend here.
    QPixmap getVideoThumbnail();
    QPixmap getVideoThumbnail_macos();

protected:
    void run() override;
};
