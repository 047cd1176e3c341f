#pragma once
// The picture record handed to every OCR engine, and the small rectangle helpers around it.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QtGlobal>

#include <memory>
#include <vector>

#include "media/frame_source.h"

// One picture, already scaled to the size an engine wants, plus what is needed to map what the
// engine finds back into the coordinates of the whole video frame.
//
// Pixel layout codes (pixelFormat):
//   0  24-bit RGB bytes (red, green, blue)
//   2  32-bit BGRA bytes (blue, green, red, alpha)
//   3  32-bit ARGB words, one 0xAARRGGBB word per pixel in the processor's byte order
//      (QImage::Format_ARGB32); every record built from a QImage has this code.
//
// Ownership: a record built from a QImage owns its buffer (ownsData) and frees it when the record is
// deleted; deleting the record is all its creator has to do. A record may also describe memory it
// does not own (ownsData false). Records are not copied; the engines never keep a pointer to one
// after their call returns.
struct InferenceImage
{
    uchar *data = nullptr;
    qint64 timestampMs = -1;
    quint8 pixelFormat = 3;
    qint64 bytesPerRow = 0;
    qint64 width = 0;
    qint64 height = 0;
    QSize sourceSize;
    QRect cropRect;
    qint64 reserved = 0;
    bool ownsData = false;
    // The full-resolution picture the record was scaled from (sourceSize is the size of its cut-out
    // at cropRect): the recogniser's line crops are taken from it rather than from the scaled buffer.
    // Null when the record is all there is.
    std::shared_ptr<const FramePicture> source;

    InferenceImage() = default;
    // Scales image into width x height keeping its aspect ratio (smooth), converts it to 32-bit ARGB
    // and copies it to the top-left corner of a zero-filled buffer of width x height pixels.
    InferenceImage(const QImage &image, int width, int height, qint64 timestampMs);
    ~InferenceImage();

    InferenceImage(const InferenceImage &) = delete;
    InferenceImage &operator=(const InferenceImage &) = delete;

    // A QImage viewing the buffer without copying (code 0: RGB888, code 3: ARGB32); a null QImage
    // for an empty record or any other code. Valid only while the buffer lives.
    QImage toQImage() const;

    // Maps a rectangle found in the buffer back to whole-frame coordinates (adds cropRect's origin).
    QRect mapRectToSource(const QRect &r) const;

    // A rectangle of the buffer as a QRectF of the whole frame, unrounded (where the line crops of
    // the full-resolution picture are cut).
    QRectF mapRectToSourceF(const QRect &r) const;
};

// Grows a rectangle by the box-expansion distance of DB text detection,
// d = trunc(W*H*ratio / (2*(W+H))); corner coordinates below 1 become 0.
QRect growRectClamped(const QRect &r, double ratio);
std::vector<QRect> growRectsClamped(const std::vector<QRect> &rects, double ratio);

// Writes a picture into one planar float tensor slot (red, green, blue planes of
// tensorWidth x tensorHeight): each byte goes through its channel's table, `tables` holding 256
// values for red, then green, then blue. Where the picture is smaller the slot is left as it was.
void fillPlanarTensor(const QImage &image, int tensorWidth, int tensorHeight, float *slot, const float *tables);
