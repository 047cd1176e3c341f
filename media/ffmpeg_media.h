#pragma once
// Media access over FFmpeg's libraries: what a file holds, a still picture of it, and a forward
// frame source for the OCR run. Nothing here touches Qt Multimedia; every call is synchronous and
// may run on any thread.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

#include "media/frame_source.h"
#include "media/media_path.h"

// What one probe of a media file tells.
struct MediaProbeResult
{
    bool opened = false;      // the container could be read
    QString error;            // why not, when opened is false
    qint64 durationMs = 0;    // container duration (longest stream when the container has none)
    int videoTracks = 0;      // real video streams (cover pictures do not count)
    int audioTracks = 0;
    QSize frameSize{-1, -1};  // first video track, as displayed (rotation applied); (-1, -1) without video
    QSize codedSize{-1, -1};  // the same before rotation
    int rotation = 0;         // clockwise degrees the picture is turned for display: 0, 90, 180 or 270
    double frameRate = 0.0;   // frames per second of the first video track; 0 when unknown
    // Where the first video and the first audio track end, in ms from the start of the media, as the
    // file says (the track's own duration, or found from its packets); -1 when it does not say.
    qint64 videoEndMs = -1;
    qint64 audioEndMs = -1;
    bool durationFromPackets = false; // the container stores no duration: it was found from the packets
    QString lengthUnknown; // why the length of a stream without a stored duration could not be found

    bool hasVideo() const { return videoTracks > 0; }
    bool hasAudio() const { return audioTracks > 0; }
    bool isAudioOnly() const { return videoTracks == 0 && audioTracks > 0; }
};

// Reading what a file holds waits for the file: seconds on a slow disk or mount, longer on a stalled
// one. Every probe, sound-track check and picture read is announced to the observer, on the thread
// that reads and before it reads (what: "probe", "sound track check" or "picture"). The application
// reports reads on its GUI thread, where none may happen. An empty function (the default) removes it.
using MediaReadObserver = std::function<void(const char *what, const QString &path)>;
void setMediaReadObserver(MediaReadObserver observer);

// Opens the file, reads its stream information and closes it again. A container that stores no
// duration (raw streams, files written through a pipe) has its packets read to the end (no decoding).
MediaProbeResult probeMedia(const QString &path);

// probeMedia for a regular local file only: anything else (a URL, a folder, a pipe, a device) is not
// opened and gives the reason, so that no thread waits on a pipe nobody writes to.
MediaProbeResult probeLocalMedia(const QString &path);

// The picture of the first video track at the given time (the first frame at or after it, or the
// last frame when the time lies beyond the end), upright as the file asks it to be shown, in
// QImage::Format_RGBA8888. A null image when the file has no decodable video; errorOut gets the reason.
QImage grabVideoFrame(const QString &path, qint64 timeMs, QString *errorOut = nullptr);

// Why the file's sound cannot be decoded: it is no local file, it does not open, its streams cannot be
// read, or it holds no sound track. Empty when it holds one. Lets the sound decoder refuse at once a
// file it would wait on.
QString audioTrackProblem(const QString &path);

// The sound track of a file: why it cannot be decoded (as audioTrackProblem) and, when it can, where
// it ends by what the file says (ms, -1 when the file does not say).
struct AudioTrackInfo
{
    QString problem;
    qint64 endMs = -1;
};
AudioTrackInfo audioTrackInfo(const QString &path);

// Reads the decoded frames of a whole-second range of a file's first video track, in presentation
// order. Frames are decoded forward from the key frame before the range start; frames outside the
// range are dropped unconverted. Only the frames the caller asks for are converted to pixels, and a
// kept picture shares the decoder's buffer.
//
// Frames the stream holds but that cannot be decoded are handed out too, as damaged frames in their
// place: packets the decoder refuses or loses, frames it flags as broken, and the frames the stream
// says it has after the file ends early or stops being readable (those as one entry for the whole
// stretch, currentFrameCount()). A read error is never taken for the end of the file.
class VideoFrameSource : public FrameSource
{
public:
    VideoFrameSource();
    ~VideoFrameSource() override;
    VideoFrameSource(const VideoFrameSource &) = delete;
    VideoFrameSource &operator=(const VideoFrameSource &) = delete;

    // Opens the file and its first video track. False with errorString() when there is none or the
    // decoder cannot be made. decoderThreads 0 lets FFmpeg choose.
    bool open(const QString &path, int decoderThreads = 0) override;
    void close();
    bool isOpen() const;

    // The frames read are those whose presentation time t satisfies
    // floor(startSec) <= t < ceil(endSec); an end below zero means the end of the media.
    // Seeks to the start. False when seeking is impossible and decoding from the start fails too.
    bool setRange(double startSec, double endSec) override;
    double rangeStartSec() const;
    double rangeEndSec() const;

    // Advances to the next frame of the range. False at the end of the range or on a decoding
    // failure (then hasError() is true and errorString() says why).
    bool next() override;

    // Presentation time of the current frame in milliseconds (fractional). A stream without
    // timestamps (raw video) is timed from its frame rate, from 0 at its first frame.
    double currentTimeMs() const override;

    // Converts the current frame, cut to crop (displayed coordinates; a null rectangle is the whole
    // frame; parts outside the frame come out transparent black), to 32-bit ARGB words
    // (QImage::Format_ARGB32). Only this area is converted where the pixel layout allows it.
    QImage currentImage(const QRect &crop = QRect()) const override;
    // The current frame, sharing the decoder's buffer; its cut-outs are converted and scaled in one
    // step from the decoded pixels.
    std::shared_ptr<const FramePicture> currentPicture() const override;
    FrameDamage currentDamage() const override;
    QString currentDamageText() const override;
    qint64 currentFrameCount() const override;
    double frameDurationMs() const override;
    // Frames that no frame refers to are left out of decoding when the frame step leaves them out
    // (FFmpeg's non-reference frame skipping); their places are found from the packets' timestamps,
    // read ahead of decoding. Streams without timestamps or with field pictures decode everything.
    void setFrameStep(qint64 step) override;
    // Makes the decoder anew with this many threads (0: FFmpeg chooses); the next setRange starts
    // the reading again.
    void setDecoderThreads(int threads) override;
    double decodeCostMs() const override;
    double bitsPerPixel() const override;
    qint64 framesLeftOut() const; // frames handed out without decoding since setRange

    QSize frameSize() const;  // displayed
    int rotation() const;
    qint64 framesDecoded() const; // frames handed out by next() since setRange, damaged ones included
    bool hasError() const override;
    QString errorString() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
