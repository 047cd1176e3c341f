#pragma once
// Pictures of text drawn in memory: white letters centred on black.
#include <QFont>
#include <QImage>
#include <QPainter>

namespace TestPictures {

inline QImage drawnText(const QSize &size, const QString &text, int pixelSize = 44)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, text);
    painter.end();
    return picture;
}

} // namespace TestPictures
