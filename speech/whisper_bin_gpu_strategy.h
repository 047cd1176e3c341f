#pragma once
// The speech runner: turns the sound of one job's time range into subtitle blocks with whisper.cpp
// running in process (optionally after voice-activity detection), or with an external whisper
// executable whose SRT output is read back.
//
// The whisper context and the voice-activity model are process-wide, kept by the holder that the
// process's recognition resources install (speech/speech_models.h), and held through shared
// ownership: a runner keeps what it uses alive for the length of its run, and destroying a runner
// never frees what another runner uses. Callers serialise runs with the recognition lock.

#include <atomic>
#include <memory>
#include <vector>

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include "model/my_sub.h"
#include "speech/silero_vad.h"
#include "speech/speech_blocks.h"
#include "speech/speech_timing.h"

struct whisper_context;
struct whisper_state;

class Whisper_bin_GPU_strategy : public QThread
{
    Q_OBJECT

public:
    // The argument is not used as parent: the job owns and deletes its runner.
    explicit Whisper_bin_GPU_strategy(QObject *parent = nullptr);
    // Waits for a running recognition (asking it to end first) and ends a running external process.
    ~Whisper_bin_GPU_strategy() override;

    // Stores the run's inputs and makes sure the shared whisper context is loaded from the model
    // file named by "WhisperSetting/model_selection_name" (the built-in default when none is named).
    // stopFlag and progress belong to the job. A file that does not load leaves modelError. A
    // language code whisper does not know (empty means "auto") leaves languageError: the run fails
    // with it and the list of codes.
    void init_task(QString mediaPath, qint64 startMs, qint64 endMs, std::atomic_bool *stopFlag, float *progress,
                   QString language);
    // The same without loading anything: the run loads the model on its own thread as it starts (a
    // model of some hundred MB takes seconds, which the caller's thread, often the window's, is
    // spared). A model that does not load then fails the run with modelError.
    void prepare_task(QString mediaPath, qint64 startMs, qint64 endMs, std::atomic_bool *stopFlag, float *progress,
                      QString language);
    // Takes the shared context of the model named by modelPath, loading it when another model (or none)
    // is loaded; false with modelError (and the failed signal) when it does not load. A run with
    // detection takes it with word times from the attention of its alignment heads (whisper's own
    // timestamps come out one per window there); a run without takes it as whisper.cpp's program does.
    bool loadModel();
    bool is_model_loaded() const { return modelLoaded; }

    // Drops the process-wide reference to the whisper context; the next init_task loads the model
    // again. A run in progress keeps its own reference. Always true.
    static bool free_whisper_context();
    // Whether the process-wide context is loaded.
    static bool isWhisperContextLoaded();

    // Where the voice-activity model is looked for.
    static QString vadModelPath();

    // The prompt as handed to whisper: its last 1024 characters, UTF-8.
    static QByteArray promptForWhisper(const QString &prompt);
    // Progress is the share of the run done: the decoding pass that plans the windows takes the first
    // kDecodingShare of it, whisper's reading of the windows the rest, each window by its length.
    // Reported as it rises, never lower than before.
    static constexpr double kDecodingShare = 0.05;

    // Codes whisper accepts ("auto" first), and the code of a detected language id ("en" when unknown).
    static QStringList whisperLanguageCodes();
    static QString codeForLanguageId(int id);

    // --- external recogniser mode ---
    QList<My_sub_ok> readSrtResult(const QString &srtPath);
    static QList<My_sub_ok> splitLongText(int maxLen, int startMs, int endMs, const QString &text);
    // Writes the text's UTF-8 bytes and a newline to standard output, never as a format.
    static void printLine(const QString &text);

    QString language = QStringLiteral("auto");
    std::atomic_bool *stopFlag = nullptr;
    float *progress = nullptr;
    QString mediaPath;
    qint64 startMs = 0;
    qint64 endMs = 0;
    bool modelLoaded = false;
    bool wordTimesLoaded = false; // the context loaded times its words by attention (a run with detection)
    QString modelError;   // why the model did not load: the file, what is wrong, what fixes it
    QString languageNote; // set when an English-only model reads English instead of the language asked
    QString languageError; // set when the language asked for is none whisper knows
    std::shared_ptr<whisper_context> context;
    bool useVad = false; // the run loads the shared detector only when it asks for detection
    // Without detection a longer range is read in windows of at most this many samples, cut in its
    // pauses (SpeechTiming::planRangeWindows).
    qint64 longWindowSamples = SpeechTiming::kLongWindowSamples;
    // A range of up to this many samples is decoded once and held while whisper reads it; a longer one
    // is decoded once to plan its windows, and each window's sound again when whisper reads it.
    qint64 heldRangeSamples = SpeechTiming::kLongWindowSamples;
    QProcess *process = nullptr;
    QString gpuExePath;
    QString cpuExePath;
    QString modelPath;
    std::unique_ptr<QTemporaryDir> tempDir;
    QString outputBase;
    std::shared_ptr<SileroVad> vad; // the shared detector, held by a run with detection
    int pieceCount = 0;
    int pieceIndex = 0;

signals:
    void updateUI();
    void finished(QList<My_sub_ok> out_list);
    void failed(QString info);
    // The share of the run done (kDecodingShare): through the decoding pass, at every 30 s whisper
    // reads and after every window; always higher than the report before.
    void progress_updataSig(float out_progress);
    // What the user should know of a run that completes: it ran without the voice-activity
    // detection it was asked for, or it found no speech. Emitted before finished.
    void note(QString text);

public slots:
    void onReadyReadStandardError();
    void run_slots();
    void run_slots_del();

protected:
    void run() override;

private:
    void onProcessFinished();
    bool stopRequested() const;
    void finishExternal(const QList<My_sub_ok> &blocks);
    // Reports value when it is above what was reported before.
    void reportProgress(double value);

    static void whisperProgressCallback(whisper_context *ctx, whisper_state *state, int percent, void *userData);
    static bool whisperAbortCallback(void *userData);

    std::atomic_bool m_abort{false};
    double m_progressShown = 0; // progress never goes back, also while a window is read again
    // Where each window's share of the reading begins (in samples of all windows), and their sum.
    std::vector<qint64> m_windowBefore;
    qint64 m_windowTotal = 0;
};
