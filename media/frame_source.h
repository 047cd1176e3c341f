#pragma once
// The decoded frames of a time range of a video, in presentation order: what the OCR run's decoding
// thread reads. The FFmpeg source (VideoFrameSource) reads files; tests and other producers can hand
// the thread frames of their own through this interface.

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class FrameSource
{
public:
    virtual ~FrameSource();

    // Opens the media. False with errorString() when it holds no video that can be decoded.
    // decoderThreads 0 lets the source choose.
    virtual bool open(const QString &path, int decoderThreads = 0) = 0;

    // The frames read are those whose presentation time t satisfies
    // floor(startSec) <= t < ceil(endSec); an end below zero means the end of the media.
    // False with errorString() when the range cannot be reached.
    virtual bool setRange(double startSec, double endSec) = 0;

    // Advances to the next frame of the range. False at the end of the range or on a failure (then
    // hasError() is true and errorString() says why).
    virtual bool next() = 0;

    // Presentation time of the current frame in milliseconds (fractional).
    virtual double currentTimeMs() const = 0;

    // The current frame cut to crop (displayed coordinates; a null rectangle is the whole frame;
    // parts outside the frame come out transparent black), as QImage::Format_ARGB32.
    virtual QImage currentImage(const QRect &crop = QRect()) const = 0;

    virtual bool hasError() const = 0;
    virtual QString errorString() const = 0;
};

// Makes the source a run reads from; each call gives a new, unopened source.
using FrameSourceFactory = std::function<std::unique_ptr<FrameSource>()>;

// The FFmpeg source of media files.
std::unique_ptr<FrameSource> makeMediaFileSource();
