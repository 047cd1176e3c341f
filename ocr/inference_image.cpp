/*
 * Fits a picture into a fixed-size 32-bit buffer, maps rectangles found there back to the frame,
 * and prepares boxes and tensor input. Both mapping methods hold no stored scale: they recompute
 * the fit from sourceSize, width and height, so a change to how the constructor scales or places
 * the picture must be matched there. cropRect keeps its default origin of 0,0 until someone
 * assigns it.
 */
#include "ocr/inference_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

InferenceImage::InferenceImage(const QImage &image, int targetWidth, int targetHeight, qint64 time)
    : timestampMs(time)
    , pixelFormat(3)
    , width(qMax(0, targetWidth))
    , height(qMax(0, targetHeight))
    , sourceSize(image.size())
    , ownsData(true)
{
    bytesPerRow = width * 4;
    const qint64 total = bytesPerRow * height;
    // Negative targets were clamped to 0 above, so an empty size ends here with data still null,
    // which toQImage answers with a null QImage.
    if (total <= 0)
        return;
    data = new uchar[size_t(total)];
    std::memset(data, 0, size_t(total));
    if (image.isNull())
        return;

    // For example, 1600x900 into 640x640 becomes 640x360; the 280 rows below it stay zero.
    QImage scaled = image.scaled(int(width), int(height), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32);
    const int rows = qMin<qint64>(scaled.height(), height);
    const size_t rowBytes = size_t(qMin<qint64>(scaled.width(), width)) * 4;
    // Row by row, because the scaled picture may be narrower than the buffer and then has a
    // shorter stride.
    for (int y = 0; y < rows; ++y)
        std::memcpy(data + y * bytesPerRow, scaled.constScanLine(y), rowBytes);
}

InferenceImage::~InferenceImage()
{
    if (ownsData)
        delete[] data;
    data = nullptr;
}

QImage InferenceImage::toQImage() const
{
    if (!data || width <= 0 || height <= 0)
        return QImage();
    switch (pixelFormat) {
    case 0:
        return QImage(data, int(width), int(height), qsizetype(bytesPerRow), QImage::Format_RGB888);
    case 3:
        return QImage(data, int(width), int(height), qsizetype(bytesPerRow), QImage::Format_ARGB32);
    default:
        return QImage();
    }
}

QRect InferenceImage::mapRectToSource(const QRect &r) const
{
    // A record without a usable source size has no scale to undo: only the crop origin applies.
    if (sourceSize.width() <= 0 || sourceSize.height() <= 0)
        return r.translated(cropRect.left(), cropRect.top());
    // The picture sits at the buffer's top-left, so undoing the fit needs a division but no
    // padding offset. With 1600x900 in 640x640 both factors are 0.4: a left of 101 gives 252.5,
    // truncated to 252, and a cropRect left of 50 makes it 302.
    const QSize scaled = sourceSize.scaled(int(width), int(height), Qt::KeepAspectRatio);
    const double fx = double(scaled.width()) / sourceSize.width();
    const double fy = double(scaled.height()) / sourceSize.height();
    // A very thin picture can scale to a side of 0 (10000x1 into 640x640 gives 640x0), which would
    // divide by zero below.
    if (fx <= 0 || fy <= 0)
        return r.translated(cropRect.left(), cropRect.top());
    const int left = int(std::trunc(r.left() / fx)) + cropRect.left();
    const int top = int(std::trunc(r.top() / fy)) + cropRect.top();
    return QRect(left, top, int(std::trunc(r.width() / fx)), int(std::trunc(r.height() / fy)));
}

QRectF InferenceImage::mapRectToSourceF(const QRect &r) const
{
    const QRectF box(r.left(), r.top(), r.width(), r.height());
    if (sourceSize.width() <= 0 || sourceSize.height() <= 0)
        return box.translated(cropRect.left(), cropRect.top());
    const QSize scaled = sourceSize.scaled(int(width), int(height), Qt::KeepAspectRatio);
    const double fx = double(scaled.width()) / sourceSize.width();
    const double fy = double(scaled.height()) / sourceSize.height();
    if (fx <= 0 || fy <= 0)
        return box.translated(cropRect.left(), cropRect.top());
    // Same arithmetic as mapRectToSource without truncation: the left of 101 from its example ends
    // at 302.5.
    return QRectF(box.left() / fx + cropRect.left(), box.top() / fy + cropRect.top(), box.width() / fx,
                  box.height() / fy);
}

QRect growRectClamped(const QRect &r, double ratio)
{
    const qint64 w = r.width();
    const qint64 h = r.height();
    const qint64 perimeter = 2 * (w + h);
    // A 100x20 box with ratio 1.5 gives 2000 * 1.5 / 240 = 12.5, so d is 12. The 64-bit products
    // keep large boxes from overflowing.
    const int d = perimeter == 0 ? 0 : int(std::trunc(double(w * h) * ratio / double(perimeter)));
    const int left = qMax(0, r.left() - d);
    const int top = qMax(0, r.top() - d);
    // right() and bottom() are inclusive, matching the two-corner QRect constructor. Left 5, width
    // 100 and d 12 give corners 0 and 116, so width 117. No upper limit is applied here.
    const int right = qMax(0, r.right() + d);
    const int bottom = qMax(0, r.bottom() + d);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::vector<QRect> growRectsClamped(const std::vector<QRect> &rects, double ratio)
{
    std::vector<QRect> out;
    out.reserve(rects.size());
    for (const QRect &r : rects)
        out.push_back(growRectClamped(r, ratio));
    return out;
}

void fillPlanarTensor(const QImage &image, int tensorWidth, int tensorHeight, float *slot, const float *tables)
{
    QImage argb = image;
    // The loop reads whole QRgb words, a layout these two formats share; others are converted
    // first.
    if (argb.format() != QImage::Format_RGB32 && argb.format() != QImage::Format_ARGB32)
        argb = argb.convertToFormat(QImage::Format_ARGB32);
    const int rows = std::min(argb.height(), tensorHeight);
    const int cols = std::min(argb.width(), tensorWidth);
    const size_t plane = size_t(tensorWidth) * tensorHeight;
    const float *red = tables;
    const float *green = tables + 256;
    const float *blue = tables + 512;
    for (int y = 0; y < rows; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        // slot must hold three planes. At 320x48 a plane is 15360 floats, so pixel x 2, y 1 goes
        // to 322, 15682 and 31042.
        float *r = slot + size_t(y) * tensorWidth;
        float *g = r + plane;
        float *b = g + plane;
        for (int x = 0; x < cols; ++x) {
            const QRgb p = line[x];
            r[x] = red[qRed(p)];
            g[x] = green[qGreen(p)];
            b[x] = blue[qBlue(p)];
        }
    }
}
