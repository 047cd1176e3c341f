#include "job/get_video_thumbnail.h"

#include <QDebug>
#include <QFont>
#include <QPainter>


QImage getVideoThumbnailImage(const QString &path)
{
    return getVideoThumbnailImage(path, probeMedia(path));
}

QImage getVideoThumbnailImage(const QString &path, const MediaProbeResult &info)
{
    if (!info.opened) {
        qDebug().noquote() << "Error generating thumbnail: " << info.error;
        return QImage();
    }
    if (!info.hasVideo()) {
        qDebug().noquote() << "Error generating thumbnail: " << "no video track in" << path;
        return QImage();
    }
    QString error;
    QImage image = grabVideoFrame(path, info.durationMs / 2, &error);
    if (image.isNull())
        qDebug().noquote() << "Error generating thumbnail: " << error;
    return image;
}

QImage thumbnailFallbackImage()
{
    static const QString kResource =
        QStringLiteral(":/new/1_1image/Resource/image/iconsetUI/1.1/music.note.tv.fill.svg");
    QImage icon(kResource);
    if (!icon.isNull())
        return icon;
    // Drawn when the resource is not compiled in: a screen with a note in the accent colour.
    QImage drawn(128, 128, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x24, 0xA5, 0xDE));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(8, 20, 112, 80), 12, 12);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(56);
    p.setFont(f);
    p.drawText(QRectF(8, 20, 112, 80), Qt::AlignCenter, QString(QChar(0x266A)));
    p.end();
    return drawn;
}

GetVideoThumbnail::GetVideoThumbnail(QObject *parent) : QThread(parent) {}

GetVideoThumbnail::~GetVideoThumbnail()
{
    // The owner waits before deleting us; a last guard against destroying a running thread.
    wait();
}

void GetVideoThumbnail::run()
{
    qDebug() << "run...";
    getVideoThumbnail_macos();
}

QPixmap GetVideoThumbnail::getVideoThumbnail_macos()
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QUrl::fromPercentEncoding(url.path().toUtf8());
    QImage image = probeKnown ? getVideoThumbnailImage(path, probed) : getVideoThumbnailImage(path);
    if (image.isNull())
        image = thumbnailFallbackImage();
    image = image.scaled(kWidth, kHeight, Qt::KeepAspectRatio, Qt::FastTransformation);
    const QPixmap pixmap = QPixmap::fromImage(image);
    emit outImageSig(pixmap);
    return pixmap;
}

QPixmap GetVideoThumbnail::getVideoThumbnail()
{
    // The same picture as the platform road: the media backend is not needed for it here.
    return getVideoThumbnail_macos();
}
