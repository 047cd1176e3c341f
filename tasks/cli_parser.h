#pragma once
// The command line and the local REST interface.
//
// CliParser owns the option table, the filter that cleans the process arguments before they are
// parsed, and the HTTP server through which other programs submit media files, poll their progress
// and collect the SRT and text results. The server listens on the loopback interface only; its port
// is the setting "rest/port". With the access key on the command line the application runs without
// a window and serves only this interface.

#include "tasks/local_http_server.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <utility>
#include <atomic>

class QThreadPool;
class MyIdentification_engine;

// One task submitted through "/process".
struct CliTaskRecord
{
    QString input;        // local media file, as sent
    QString output;       // input + ".out.mp4"; kept, read by nobody
    QString engine_type;  // "PPOCR", "APPLEOCR", anything else: speech recognition
    QString target_lang;  // recognition language code, as sent
    QJsonArray region_list; // the subtitle region the task uses (of the regions sent)
    int frame_number = 4; // every N-th frame is recognised
    bool vad = false;     // speech: recognise only the spans where the voice-activity model hears speech
    float progress = 0.0f;
    bool finished = false;
    bool success = false;
    QString srtResult;
    QString textResult;
    QString outinfo;      // why a task failed; for a completed one, what its result lacks
    QString refused;      // why the request cannot run at all (set when it arrives); empty when it can
};

class CliParser : public QObject
{
    Q_OBJECT
public:
    // How the process is to run, decided from the command line alone.
    enum class Mode { Window, Windowless, Help };

    explicit CliParser(QObject *parent = nullptr);
    ~CliParser() override;

    // Called once by main after the application object exists: makes the one parser (which starts the
    // REST interface), filters and parses the process arguments, prints the help and ends the process
    // with exit code 0 when it is asked for. Returns 0 for the windowless mode, -1 for window mode,
    // and 1 when the windowless mode cannot serve because its port cannot be taken (the reason is
    // on standard error; the process should end with that status).
    static int handleCommandLine();

    // The mode the arguments ask for, usable before the application object exists (main picks the
    // offscreen platform for the windowless mode and the help text). Reads the access key setting.
    static Mode requestedMode(const QStringList &arguments);

    // The access key the "clikey" option must carry: setting "cli/accessKey".
    static QString cliAccessKey();

    // The arguments that survive the filter: the program path, then every known option (with its
    // value when the next argument does not begin with "-"). Stray arguments and unknown options go.
    static QStringList filteredArguments(const QStringList &arguments, const QSet<QString> &known);

    // Filters, then parses; returns the parser's result (parse errors are not reported).
    bool filterArguments(const QStringList &arguments);
    // Adds the program's options to the parser and fills the set of known option names.
    void addOptions();
    // 0 when the parsed "clikey" equals the access key, otherwise -1 (logs the mismatch).
    int modeFromParsedArguments() const;

    QCommandLineParser &commandLine() { return parser; }
    const QSet<QString> &knownOptionNames() const { return knownOptions; }

    // Listens on the loopback interface; true when listening.
    bool startQLocalServer();
    // The windowless start: listens, trying again for a few seconds while the port is still held by
    // another socket; false with the reason on standard error when it cannot.
    bool listenForService();
    // The ports the REST interface listens on (empty when it could not listen).
    QList<quint16> serverPorts() const;

    // The routes: POST "/process", GET "/progress/<task id>", "/hello" by any method; anything else
    // is not found (GUI thread).
    QHttpServerResponse route(const LocalHttpRequest &request);
    // Route handlers (GUI thread).
    QHttpServerResponse handleProcess(const QByteArray &body);
    QHttpServerResponse handleProgress(const QString &taskId);
    static QString handleHello();

    // Body of one task on a pool thread: builds the job, runs it, stores the results.
    void runProcessTask(const QString &taskId);
    // Tasks accepted and not begun yet: beyond this many, "/process" answers 503 with the reason.
    static constexpr int kMaxWaitingTasks = 1000;
    int waitingTasks() const;
    // The recognition language a task gives its job: the code sent, or without one the language a
    // job of this mode starts with ("auto" for speech, the user's language for the system text
    // recognition, the model's own for PaddleOCR).
    static QString taskLanguage(const MyIdentification_engine &engines, int mode, const QString &sent);
    // Progress of one task's job (any thread).
    void onProcessTaskProgress(const QString &taskId, float fraction);

    // A copy of one record; false when the id is unknown.
    bool taskRecord(const QString &taskId, CliTaskRecord *out) const;
    // Waits until every submitted task has ended (tests and shutdown).
    void waitForTasks();
    // How long a finished record stays readable and how many of the latest are kept (by default one
    // hour and 1000).
    void setFinishedRecordLimits(int count, qint64 ms);
    // The program is quitting: tasks not begun never will, the running one is stopped (its job ends
    // Cancelled), and this waits up to timeoutMs for it to end; true when none runs any more. Called
    // when the application's event loop is about to end.
    bool stopTasksForQuit(int timeoutMs);

signals:
    // Reaches the job of the running task on its own thread: stop.
    void quittingSig();

private:
    static void addOptionTable(QCommandLineParser &parser, QSet<QString> &known);
    void finishTask(const QString &taskId, bool success, const QString &srt, const QString &text,
                    const QString &info);
    // Drops the finished records past their time or count (under tasksLock; readers drop them too).
    void dropOldRecords() const;

    mutable QMutex tasksLock; // guards tasks and what follows up to the parser
    mutable QMap<QString, CliTaskRecord> tasks;
    mutable std::deque<std::pair<QString, qint64>> finishedOrder; // finished ids, oldest first, with when
    int waitingCount = 0; // tasks accepted and not begun
    QElapsedTimer recordClock;
    int keepFinishedCount = 1000;
    qint64 keepFinishedMs = 60 * 60 * 1000;
    QCommandLineParser parser;
    QSet<QString> knownOptions;
    LocalHttpServer server;
    QThreadPool *taskPool = nullptr; // one thread: tasks run in the order they were submitted
    std::atomic<bool> m_quitting{false};
};
