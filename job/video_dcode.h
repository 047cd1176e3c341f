#pragma once
// The worker thread of an OCR run: reads the decoded frames of a range, keeps every N-th one, cuts
// out the crop rectangle, scales it for the engine, recognises it and reports one My_sub per kept
// frame, in frame order.

#include <QRect>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

#include "media/frame_source.h"
#include "model/my_sub.h"

class PPOCR_onnx_strategy;

class VideoDcode : public QThread
{
    Q_OBJECT

public:
    explicit VideoDcode(QObject *parent = nullptr);
    ~VideoDcode() override; // raises nothing itself: the owner raises the stop flag; waits for run() to end

    // Set by the job before every run.
    int engineId = 4;                          // 0 system text recognition, 4 PaddleOCR
    PPOCR_onnx_strategy *strategy = nullptr;   // not owned
    qint64 startMs = 0, endMs = 0;             // the job's in and out points
    std::atomic<bool> *stopFlag = nullptr;     // the job's stop flag, not owned
    QStringList ocrLanguages;                  // languages of the system text recognition

    // Recognition threads working side by side on consecutive frames (0: one per available core, up
    // to 8). PaddleOCR threads all run the job strategy's one model pair; system text recognition
    // gets one engine per thread. Frames are reported in order whatever the count.
    int recognitionThreads = 0;

    // Makes the source of the frames (by default the FFmpeg source of media files); set it before
    // setVideoSource to read frames from elsewhere.
    FrameSourceFactory frameSourceFactory = makeMediaFileSource;

    // path, crop (null or empty: the whole frame) and the frame interval (nearest whole number,
    // at least 1). Opens the file's video track, which the next run reads (a file is opened once per
    // run); false with errorText when there is none that can be decoded.
    bool setVideoSource(const QString &path, const QRect &crop, double frameInterval);
    // Closes the file setVideoSource opened when the run will not happen (stopped before it began).
    void releaseSource();

    // The run on the calling thread (what run() does on the thread's own): the same signals, emitted
    // from the caller.
    void decode();

    QString videoPath;
    QRect cropRect;
    QString errorText;   // why the last run or setVideoSource failed; empty otherwise
    QString warningText; // what the last completed run could not read; empty when it read everything
    int frameStep = 3;
    // What the last PaddleOCR run did with its sampled frames that show text: read them, or reuse
    // the readings of an earlier frame whose text had not changed; and how many frames ran the
    // detector (the others reused the detection of an unchanged picture).
    int framesRead = 0;
    int framesReused = 0;
    int detectionsRun = 0;

    // True when the environment variable LQXOCR_READ_EVERY_FRAME is set to a number other than 0:
    // PaddleOCR runs then detect and read every sampled frame, reusing nothing. Tests and benchmarks
    // compare the two; a run with reuse has to give the blocks of one without.
    static bool readEveryFrame();

    // The engine input for a cut-out of this size (no GPU detector here): the cut-out fitted into
    // 960 x 768 keeping its aspect ratio, the height taken to the nearest multiple of 32 (padded by
    // at most 16 rows or shrunk by at most 16: shrinking a thin band much loses its small text,
    // padding it much made the detector miss short lines over busy backgrounds).
    static QSize inputSizeFor(const QSize &cutout);
    // The picture the detector gets, made in one scaling step: the cut-out fitted into that input,
    // keeping its aspect ratio; the input holds it at its top left.
    static QSize pictureSizeFor(const QSize &cutout);

    // How a run shares its cores: threads that decode (1: the reading thread decodes itself) and
    // threads that recognise, together no more than the cores (at least one of each). Split so that
    // neither side holds the other back, by the estimated work per sampled frame: decodeMsPerSample
    // for decoding the frames up to it, and recognition by the engine input's size (about half of it
    // when unchanged text is reused, more on a busy or grainy picture, which the stream's
    // bitsPerPixel tells). A fixed recognitionThreads count takes its share first.
    // With one decoding thread and reuse (PaddleOCR, whose detections and readings take permits),
    // the reading thread takes a permit while it decodes a frame instead of keeping a core to itself:
    // readerShares, and recognition may use every core while the reader waits.
    struct ThreadBudget
    {
        int decoding = 1;
        int recognition = 1;
        bool readerShares = false;
    };
    static ThreadBudget threadBudget(int cores, double decodeMsPerSample, const QSize &input, int recognitionThreads = 0,
                                     bool reuse = false, double bitsPerPixel = 0);

    // A run fails when damaged or unreadable frames touch more than this share of its sampled
    // frames, or when one damaged stretch lasts this long; less completes with a warning.
    static constexpr double kDamagedShareLimit = 0.01;
    static constexpr double kDamagedStretchLimitMs = 2000.0;

signals:
    void randSignal();
    void progress_updataSig(float out_progress);
    void addTextSig(My_sub now_sub);
    void completedSig();
    void cancelSig(qint64 position);
    // The run could not read or recognise its file; completedSig follows.
    void failedSig(QString reason);
    // The run read its range, but a small part of it could not be read or recognised (below the
    // limits above): the text says how much and where; completedSig follows.
    void warningSig(QString text);

protected:
    void run() override;

private:
    bool stopRequested() const;
    void runBatched();

    // The source setVideoSource opened for the next run; the run takes it.
    std::unique_ptr<FrameSource> m_openedSource;
    QString m_openedPath;
};
