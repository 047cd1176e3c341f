#pragma once
// The decoded frames of a time range of a video, in presentation order: what the OCR run's decoding
// thread reads. The FFmpeg source (VideoFrameSource) reads files; tests and other producers can hand
// the thread frames of their own through this interface.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

// One decoded picture, kept for cut-outs at any scale after the source has moved on. A picture of
// the FFmpeg source shares the decoder's buffer (nothing is copied); every cut-out is made from the
// decoded pixels in one step. Safe to use from several threads at once.
class FramePicture
{
public:
    virtual ~FramePicture();

    // Size as displayed (rotation applied).
    virtual QSize size() const = 0;

    // The area (displayed coordinates; parts outside the picture come out transparent black)
    // scaled to `target` with an area filter, as QImage::Format_ARGB32. Null when it cannot be made.
    virtual QImage scaled(const QRect &area, const QSize &target) const = 0;
};

// How cut-outs are scaled: with an area filter (the default), or by taking the nearest pixel (fast,
// unfiltered). Process-wide; benchmarks compare the two.
enum class CutoutScaling { Area, Nearest };
void setCutoutScaling(CutoutScaling scaling);
CutoutScaling cutoutScaling();

// A picture over a QImage (frames drawn or decoded elsewhere).
class ImageFramePicture : public FramePicture
{
public:
    explicit ImageFramePicture(QImage image);
    QSize size() const override;
    QImage scaled(const QRect &area, const QSize &target) const override;

private:
    QImage m_image;
};

// What is wrong with a frame the stream holds but that could not be decoded as it should.
enum class FrameDamage {
    None,
    Undecodable, // its data is damaged: the decoder refused it, lost it or flagged it as broken
    Missing,     // the file ends, or cannot be read any more, before the stream said it would
};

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

    // Advances to the next frame of the range, damaged frames included. False at the end of the
    // range or on a failure that ends the reading (then hasError() is true and errorString() says why).
    virtual bool next() = 0;

    // Presentation time of the current frame in milliseconds (fractional).
    virtual double currentTimeMs() const = 0;

    // The current frame cut to crop (displayed coordinates; a null rectangle is the whole frame;
    // parts outside the frame come out transparent black), as QImage::Format_ARGB32. Null for a
    // damaged frame without a picture.
    virtual QImage currentImage(const QRect &crop = QRect()) const = 0;

    // The current frame kept for later cut-outs; null for a damaged frame without a picture. The
    // default keeps a copy of currentImage().
    virtual std::shared_ptr<const FramePicture> currentPicture() const;

    // Whether the current frame is damaged, and how; a frame may be damaged and still have a picture
    // (decoded with errors). currentDamageText() says why in a few words.
    virtual FrameDamage currentDamage() const;
    virtual QString currentDamageText() const;
    // How many frame periods the current entry stands for, from currentTimeMs() on: 1 for a frame; a
    // stretch of missing frames (the file ends before its stream said it would) comes as one entry,
    // so that no claim of a file's length makes the reader queue or walk its frames one by one.
    virtual qint64 currentFrameCount() const;

    // Usual distance between two frames in milliseconds (from the stream's frame rate).
    virtual double frameDurationMs() const;

    // Only every step-th frame of the range, counting from its first, will be asked for its picture
    // (1, the default: every frame). A source may then leave out decoding what no such frame needs:
    // the other frames still come in their place, with their times, but may come without a picture.
    // Set before setRange; it holds for the ranges that follow.
    virtual void setFrameStep(qint64 step);

    // The decoding threads the source uses (0: it chooses), for the budget of a run that shares the
    // cores with other work; takes effect before the first frame is read. Default: ignored.
    virtual void setDecoderThreads(int threads);
    // Rough processor time the source spends per frame of the range in ms (with the frame step set),
    // from what the stream says of its size and data rate; 0 when unknown.
    virtual double decodeCostMs() const;
    // The data the stream spends on a pixel of a frame (its data rate over its frame rate and
    // picture size); 0 when unknown. A busy or grainy picture takes many bits.
    virtual double bitsPerPixel() const;

    virtual bool hasError() const = 0;
    virtual QString errorString() const = 0;
};

// Makes the source a run reads from; each call gives a new, unopened source.
using FrameSourceFactory = std::function<std::unique_ptr<FrameSource>()>;

// The FFmpeg source of media files.
std::unique_ptr<FrameSource> makeMediaFileSource();
