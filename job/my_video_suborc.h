#pragma once
// The recognition job: one media file, the settings of its recognition, its state and its results.

#include <atomic>

#include <QByteArray>
#include <QDataStream>
#include <QDebug>
#include <QJsonObject>
#include <QList>
#include <QMediaMetaData>
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "model/my_sub.h"
#include "media/ffmpeg_media.h"
#include "ocr/identification_engine.h"

class QMediaPlayer;
class QThread;
class QVideoSink;
class Whisper_bin_GPU_strategy;
class PPOCR_onnx_strategy;
class VideoDcode;

// Status of a job (stored in My_video_subORC::status and in project files).
namespace JobStatus {
enum Value : int {
    Unknown = 0,     // media information not read yet
    Waiting = 1,     // ready to run; only waiting jobs run
    Identifying = 2, // a run is in progress
    Completed = 3,   // the result is in sub_ok_list
    Failed = 4,      // the error text is in info
    Cancelled = 5,   // stopped; an OCR run keeps its reported position in resume_position
};
}

// How a job recognises its file (stored in My_video_subORC::mode and in project files).
// 0, 1 and 4 are the engine ids of the same engines.
namespace RecognitionMode {
enum Value : int {
    SystemOcr = 0,   // system text recognition of frames
    Whisper = 1,     // whisper speech recognition
    PlayThrough = 2, // plays the media at rate frameNumber_orc; a new job's mode
    RestWhisper = 3, // whisper chosen through the REST interface or the command line; acts as 1
    PaddleOcr = 4,   // PaddleOCR recognition of frames
};
inline bool isOptical(int mode) { return mode == SystemOcr || mode == PaddleOcr; }
inline bool isAcoustic(int mode) { return mode == Whisper || mode == RestWhisper; }
inline bool isKnown(int mode) { return mode >= SystemOcr && mode <= PaddleOcr; }
}

// Layout of the subtitle text output (My_video_subORC::srt_layout); other values act as SourceOnly.
namespace SrtLayout {
enum Value : int {
    SourceOnly = 0,
    TranslationOnly = 1,
    SourceOverTranslation = 2,
    TranslationOverSource = 3,
};
}

// Announces changes of a job (My_video_subORC::markChanged). An object of its own, so that the job's
// signals and slots keep their places in its meta-object.
class JobChanges : public QObject
{
    Q_OBJECT

signals:
    void changedSig();
};

class My_video_subORC : public QObject
{
    Q_OBJECT

public:
    explicit My_video_subORC(QObject *parent = nullptr);
    // A job for a media file (no parent): bookmark, frame interval from the settings, setFile.
    explicit My_video_subORC(const QUrl &url);
    // The same for a job whose engine its maker has chosen (a REST or command-line task): the media
    // information keeps `mode` instead of choosing one, and a speech job loads no text recognition
    // models, also for a video.
    My_video_subORC(const QUrl &url, int chosenMode);
    ~My_video_subORC() override;

    // Media set-up. The media information is read synchronously from the file itself.
    int setBookmark(const QUrl &url);          // 0 when a bookmark was made, -1 when not
    // Binds the file: its picture and media information are read in the background (a small shared
    // pool of threads), after which readMediaInfo runs and loadThumbnail_ok follows.
    void setFile(const QString &path);
    void readMediaInfo();
    // Reads the media information now, on the calling thread, when the background read has not
    // brought it yet, and runs the media step of readMediaInfo once for the bound file. For whatever
    // needs it at once: a run, a copy of the settings, the editor, a REST task.
    void ensureMediaInfo();
    // True once the media information of the bound file is known (or there is no file to read).
    bool hasMediaInfo() const;
    // Someone waits for the media information: the background read of this file goes first.
    void hurryMediaInfo();
    void checkTracks();
    void chooseEngine();
    void chooseEngineAndLanguage();            // chooseEngine, make it current, PaddleOCR's first language
    int setEngine(int mode);
    void reset();
    void reloadFile(const QUrl &url);
    // Announces that what a project file keeps of the job (its settings or its subtitle blocks) was
    // changed outside a run, by an edit in the editor, a reset or pasted settings: the job's
    // changes() object emits changedSig.
    void markChanged();
    // The object that announces those changes. Whoever keeps the unsaved state of the list, and an
    // editor open on the job, connect to its changedSig.
    JobChanges *changes() { return &m_changes; }
    // What the last readMediaInfo found in the file.
    const MediaProbeResult &mediaInfo() const;
    // The job's player on its file, made (with its sink) on the first call.
    QMediaPlayer *mediaPlayer();

    // Run control: the two run starts (called by run_mian), the completion step, post-processing.
    void run_ocr();
    void run_whisper();
    void onRunFinished();
    void postProcess();
    QList<My_sub_ok> process_text_v2(QList<My_sub> frames) const;
    // The "not configured" prompts; they go through the prompts interface.
    void showWhisperNotConfigured();
    void showPPOCRNotConfigured();
    void promptPaddleOCRSetup() { showPPOCRNotConfigured(); }

    // A preview in steps, for callers that recognise off the GUI thread. previewCrop cuts a frame to
    // a crop rectangle on any thread (null when nothing is left; reportNoPreviewImage then gives the
    // job's info text and err, on the job's thread); previewEngineReady checks the engine on the
    // job's thread and shows the PaddleOCR prompt when its model is missing; recognizePreview reads
    // the crop on any thread while the caller holds the recognition lock: the lines each followed by
    // "\n", and the crop with the found boxes drawn; false with the reason in error.
    static QImage previewCrop(const QImage &frame, const QRect &crop);
    void reportNoPreviewImage();
    bool previewEngineReady();
    static bool recognizePreview(PPOCR_onnx_strategy *strategy, int mode, const QStringList &languages,
                                 QImage *image, QString *outText, QString *error);
    // The text a preview gives while a run holds the recognition lock.
    static QString busyText();

    // Text output (layout srt_layout, translation language = first of translation_languages).
    QString getSRTText() const;
    QString getTXTText() const;
    QString getSubtitleText(int txt) const; // 0: SRT, anything else: plain text
    void setSRTLayout(int layout);
    QString infoText() const; // summary of range, language, engine and, for OCR, frame settings
    QPixmap thumbnail() const;

    // Translation exchange.
    void setTranslationLanguage(const QString &code);
    QString translationPreview() const;
    QJsonObject toTranslationJson() const;
    void fromTranslationJson(const QString &lang, const QJsonObject &json);

    // Development aids. The position filter judges the lines of blocks by the position and height of
    // their boxes against this job's frame width (the job's list is not changed); runPositionFilter
    // runs it over a copy of sub_ok_list and drops the result. The raw frames of a run go to a file
    // (an empty path becomes ~/Documents/LQXOCR_Debug/debug_raw_sub.dat) and come back from it; the
    // offline test runs the post-filter over that file and returns the blocks (none without data).
    QList<My_sub_ok> positionFilter(const QList<My_sub_ok> &blocks) const;
    void runPositionFilter();
    bool saveRawSubData(const QList<My_sub> &frames, QString &path);
    QList<My_sub> loadRawSubData(QString &path);
    QList<My_sub_ok> offlineTestPostFilter();

    // A frame interval below 1 (or not a number) is taken as 1 wherever it enters a job.
    static double sanitizedFrameInterval(double interval);

    qint16 version = 5;                 // record format version written into project files
    // The player is made only where something plays (a play-through, setVideoPosition): recognition
    // and the media information read the file directly. Owned, no QObject parent; null until then.
    QMediaPlayer *player = nullptr;
    QMediaMetaData metaData;
    QVideoSink *sink = nullptr;         // owned; the player's video output, made with it
    QString raw_path;                   // local path of the media file
    QString file_name;
    qint64 timeRange_in = -1;           // ms; -1 unset
    qint64 timeRange_out = -1;          // ms; -1 unset
    qint64 resume_position = 0;         // ms, reported by a cancelled OCR run
    float progress = 0.0f;              // 0 to 1
    QString out_path;
    qint64 duration = 0;                // ms
    int status = JobStatus::Unknown;
    double frameNumber_orc = 4.0;       // recognise every N-th decoded frame
    QString info;                       // last error or status text; after a completed run, what it could not read
    QStringList languages{QStringLiteral("en")};
    QRect cropRect;                     // source-frame pixels
    QSize resolution{-1, -1};
    QList<My_sub> sub_list;             // raw frames of the last OCR run
    QList<My_sub_ok> sub_ok_list;       // the subtitle blocks
    std::atomic<bool> isStop{false};    // read by the workers through a pointer
    int mode = RecognitionMode::PlayThrough;
    MyIdentification_engine engine{this}; // offered engines, current engine and language
    Whisper_bin_GPU_strategy *whisperRunner = nullptr; // owned; made by the first speech run
    PPOCR_onnx_strategy *ocrStrategy = nullptr;        // process-wide, not owned
    VideoDcode *decoder = nullptr;                     // owned; made by the first OCR run
    bool isShowTranslation = false;
    QString source_language{QStringLiteral("auto")};
    QStringList translation_languages;  // first is the output's translation language
    int srt_layout = SrtLayout::SourceOnly;
    QByteArray bookmark;                // the media file's bookmark
    bool isVAD = false;
    bool isProcessTextV2 = true;
    QPixmap thumbnail_pixmap;
    bool thumbnail_loaded = false;
    bool loaded_from_project = false;   // keeps stored status, range, crop and mode on media set-up
    bool file_missing = false;

signals:
    void err(QString errinfo);
    void test_info(QString errinfo);
    void progress_updata(float f);
    void completedSig();
    void loadThumbnail_ok();

public slots:
    void run_mian();
    void stop_slots();
    bool preview_ORC(qint64 time, QString *outText, QImage *outimage);
    bool preview_ORC_V2(QImage *rawimage, QString *outText, QImage *outimage);
    void setVideoPosition(qint64 time);
    void setCropRect(QRect _cropRect);
    void setInTimeRange(qint64 timeRange_in);
    void setoutTimeRange(qint64 timeRange_out);
    bool setLanguage(QString language);
    void setFrameNumber_orc(double Num);

private slots:
    void onThumbnailReady(QPixmap image);
    void onDecodeProgress(float value);
    void onDecodeText(My_sub sub);
    void onDecodeCompleted();
    void onDecodeCancelled(qint64 position);
    void onDecodeFailed(QString reason);
    void onDecodeWarning(QString text);
    void onWhisperProgress(float value);
    void onWhisperFailed(QString text);
    void onWhisperFinished(QList<My_sub_ok> list);

private:
    // The speech runner, made on first use.
    Whisper_bin_GPU_strategy *speechRunner();
    // Text of one block in the current layout and translation language.
    QString blockText(const My_sub_ok &block) const;
    // True when the media step leaves the engine mode as it is (a stored task, or one whose maker
    // chose its engine, with a known mode).
    bool keepsMode() const;
    // Whether a file with this media information may have its text read from pictures by this job
    // (what the text recognition models are loaded for): not a sound file, nor a job its maker made
    // for speech.
    bool mayReadPictures(const MediaProbeResult &media) const;
    // Stops and frees the worker threads; none of them may be destroyed while it runs.
    void releaseWorkers();

    // Run-control state that callers never see (lock ownership, play-through, media information).
    struct RunState;
    RunState *runState();
    void failStart(const QString &reason, int promptKind);
    void startWhenLocked(QThread *worker);
    void onLockGranted();
    void cancelWaitForLock();
    void startPlayThrough();
    void finishPlayThrough(int newStatus, const QString &text);
    RunState *m_runState = nullptr;
    JobChanges m_changes;
    bool m_modeChosen = false; // the maker chose the engine (My_video_subORC(url, chosenMode))
};

Q_DECLARE_METATYPE(My_video_subORC *)

// Waits in a local event loop (the loop keeps running: the window never freezes) until every job of
// the list knows its media information or is gone; their background reads go first meanwhile. For
// whatever needs the information on the GUI thread, where no file is ever read. A signal of the
// stopper (SIGNAL() form), when given, ends the wait early.
void waitForMediaInfo(const QList<QPointer<My_video_subORC>> &jobs, const QObject *stopper = nullptr,
                      const char *stopSignal = nullptr);

// One project record of the job (the task record): version 5 written, versions 1 to 5 read.
QDataStream &operator<<(QDataStream &out, const My_video_subORC &job);
QDataStream &operator>>(QDataStream &in, My_video_subORC &job);
QDebug operator<<(QDebug dbg, const My_video_subORC &job);

// Registers the job, the subtitle records and subtitle times with the meta-type system. Idempotent.
void registerJobMetaTypes();
