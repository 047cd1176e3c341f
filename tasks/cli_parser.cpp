#include "tasks/cli_parser.h"

#include "tasks/cli_settings.h"
#include "tasks/rest_region.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kClikey = QStringLiteral("clikey");
// How long quitting waits for a stopped REST task before it says so. A stopped run ends at the
// engine's next step; whisper looks at the stop request only between its passes, and one pass of its
// encoder takes tens of seconds for a large model on a busy machine.
constexpr int kQuitWaitMs = 20000;
// How long it waits in all. A task still running then is left to the system: the program ends at
// once, without destroying its objects under a thread that still uses them.
constexpr int kQuitGiveUpMs = 600000;

QString optionName(const QString &argument)
{
    static const QRegularExpression leadingDashes(QStringLiteral("^-+"));
    QString name = argument;
    name.remove(leadingDashes);
    // "--clikey=KEY" names the option "clikey", like "--clikey KEY".
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    return equals >= 0 ? name.left(equals) : name;
}

// What a record keeps of the request's texts: a path longer than any the system can open, or a
// language or engine name of this length, is no real one.
constexpr int kMaxPathBytes = 4096;
constexpr int kMaxNameLength = 64;

// How long a windowless start tries to take its port while another process still holds it (a
// process killed a moment ago may not have let it go yet).
constexpr int kListenRetryMs = 10000;
constexpr int kListenRetryStepMs = 100;

// The argument list as it may be logged: the access key never reaches the console.
QStringList maskedForLog(const QStringList &arguments)
{
    QStringList out;
    out.reserve(arguments.size());
    bool nextIsKey = false;
    for (const QString &a : arguments) {
        if (nextIsKey && !a.startsWith(QLatin1Char('-'))) {
            out << QStringLiteral("********");
            nextIsKey = false;
            continue;
        }
        const QString name = optionName(a);
        nextIsKey = a.startsWith(QLatin1Char('-')) && name == kClikey;
        if (a.startsWith(QLatin1Char('-')) && name.startsWith(kClikey + QLatin1Char('=')))
            out << a.left(a.indexOf(QLatin1Char('=')) + 1) + QStringLiteral("********");
        else
            out << a;
    }
    return out;
}

QString jsonString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : QString();
}

} // namespace

CliParser::CliParser(QObject *parent)
    : QObject(parent), server([this](const LocalHttpRequest &request) { return route(request); })
{
    parser.setApplicationDescription(QStringLiteral("TAVRIX Application - GUI and Command Line Mode."));
    addOptions();
    // Tasks run on a pool of their own, so that a task waiting for the recognition lock never starves
    // the global pool that recognition runs themselves may use. One at a time, in the order they were
    // submitted: each takes its turn for the recognition models after the one before it.
    taskPool = new QThreadPool(this);
    taskPool->setMaxThreadCount(1);
    recordClock.start();
    startQLocalServer();
    // Quitting the program ends its REST tasks too: a running recognition is stopped, not waited for.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (stopTasksForQuit(kQuitWaitMs) || taskPool->waitForDone(kQuitGiveUpMs - kQuitWaitMs))
                return;
            qCritical() << "[A] a REST task did not end" << kQuitGiveUpMs / 1000 << "s after the stop request: ending now";
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(1);
        });
}

CliParser::~CliParser()
{
    server.close();
    // Tasks not started yet never will be; the running one ends first.
    taskPool->clear();
    waitForTasks();
}

void CliParser::addOptionTable(QCommandLineParser &p, QSet<QString> &known)
{
    p.addHelpOption();
    p.addVersionOption();
    known = { QStringLiteral("input"), QStringLiteral("output"), QStringLiteral("engine_type"),
              QStringLiteral("target_lang"), QStringLiteral("region_list"), QStringLiteral("framenumber_orc"),
              kClikey, QStringLiteral("h"), QStringLiteral("help") };
    p.addOption(QCommandLineOption({ QStringLiteral("i"), QStringLiteral("input") }, QStringLiteral("输入文件"),
                                   QStringLiteral("input_path")));
    p.addOption(QCommandLineOption({ QStringLiteral("o"), QStringLiteral("output") }, QStringLiteral("输出文件"),
                                   QStringLiteral("output_path"), QStringLiteral("output.mp4")));
    p.addOption(QCommandLineOption(QStringList{ QStringLiteral("engine_type") }, QStringLiteral("识别引擎类型"),
                                   QStringLiteral("engine_type"), QStringLiteral("PPOCR")));
    p.addOption(QCommandLineOption(QStringList{ QStringLiteral("target_lang") }, QStringLiteral("目标语言"),
                                   QStringLiteral("target_lang"), QStringLiteral("auto")));
    p.addOption(QCommandLineOption(QStringList{ QStringLiteral("region_list") }, QStringLiteral("识别区"),
                                   QStringLiteral("region_list")));
    p.addOption(QCommandLineOption(QStringList{ kClikey }, QStringLiteral("cli密钥"), QStringLiteral("key")));
    p.addOption(QCommandLineOption(QStringList{ QStringLiteral("framenumber_orc") }, QStringLiteral("ocr识别间隔帧"),
                                   QStringLiteral("framenumber_orc"), QStringLiteral("4")));
}

void CliParser::addOptions()
{
    addOptionTable(parser, knownOptions);
}

QStringList CliParser::filteredArguments(const QStringList &arguments, const QSet<QString> &known)
{
    if (arguments.isEmpty())
        return arguments;
    QStringList out{ arguments.first() };
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (!a.startsWith(QLatin1Char('-')))
            continue; // never a positional argument of the program
        if (!known.contains(optionName(a)))
            continue;
        out << a;
        if (a.contains(QLatin1Char('=')))
            continue; // the value is in the argument itself
        if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-')))
            out << arguments.at(++i);
    }
    return out;
}

bool CliParser::filterArguments(const QStringList &arguments)
{
    qWarning() << "命令未过滤：" << maskedForLog(arguments);
    qWarning() << knownOptions;
    const QStringList filtered = filteredArguments(arguments, knownOptions);
    if (!arguments.isEmpty())
        qWarning() << "过滤后命令：" << maskedForLog(filtered);
    return parser.parse(filtered);
}

QString CliParser::cliAccessKey()
{
    return CliSettings::accessKey();
}

int CliParser::modeFromParsedArguments() const
{
    const QStringList values = parser.values(kClikey);
    const QString given = values.isEmpty() ? QString() : values.last();
    const QString key = cliAccessKey();
    if (!key.isEmpty() && given.compare(key, Qt::CaseSensitive) == 0)
        return 0;
    qDebug() << "验证吗错误";
    return -1;
}

CliParser::Mode CliParser::requestedMode(const QStringList &arguments)
{
    QCommandLineParser p;
    QSet<QString> known;
    addOptionTable(p, known);
    p.parse(filteredArguments(arguments, known));
    if (p.isSet(QStringLiteral("help")))
        return Mode::Help;
    const QStringList values = p.values(kClikey);
    const QString given = values.isEmpty() ? QString() : values.last();
    const QString key = cliAccessKey();
    return (!key.isEmpty() && given == key) ? Mode::Windowless : Mode::Window;
}

int CliParser::handleCommandLine()
{
    static CliParser instance;
    instance.filterArguments(QCoreApplication::arguments());
    if (instance.parser.isSet(QStringLiteral("help")))
        instance.parser.showHelp(0); // prints to standard output and ends the process
    const int mode = instance.modeFromParsedArguments();
    if (mode == 0 && !instance.listenForService())
        return 1;
    return mode;
}

bool CliParser::listenForService()
{
    // Without its interface the windowless process would serve nothing and never end: it takes its
    // port, waiting a little while the port is still held, or ends with the reason.
    QElapsedTimer waited;
    waited.start();
    while (serverPorts().isEmpty() || server.addressInUse()) {
        if (!server.addressInUse() || waited.elapsed() >= kListenRetryMs)
            break;
        QThread::msleep(kListenRetryStepMs);
        startQLocalServer();
    }
    if (!serverPorts().isEmpty())
        return true;
    const QByteArray message = QStringLiteral("LQXOCR: the REST interface cannot listen on 127.0.0.1 port %1; "
                                              "is another program using it? Exiting.\n")
                                       .arg(CliSettings::restPort())
                                       .toLocal8Bit();
    std::fputs(message.constData(), stderr);
    return false;
}

bool CliParser::startQLocalServer()
{
    // No login guards this interface, so it is reachable from this machine only, and not from the
    // web pages its browsers show.
    if (!server.listen(CliSettings::restPort())) {
        qDebug() << "启动 HTTP 服务失败: 端口可能被占用或权限不足";
        return false;
    }
    qDebug() << "【A 已启动 HTTP REST 服务】监听端口：" << serverPorts();
    return true;
}

QList<quint16> CliParser::serverPorts() const
{
    return server.serverPorts();
}

QHttpServerResponse CliParser::route(const LocalHttpRequest &request)
{
    static const QString progressPrefix = QStringLiteral("/progress/");
    const auto wrongMethod = [](const QByteArray &allowed) {
        QHttpServerResponse response(QHttpServerResponder::StatusCode::MethodNotAllowed);
        response.setHeader("Allow", allowed);
        return response;
    };
    if (request.path == QLatin1String("/process"))
        return request.method == "POST" ? handleProcess(request.body) : wrongMethod("POST");
    if (request.path.startsWith(progressPrefix)) {
        const QString taskId = request.path.mid(progressPrefix.size());
        if (!taskId.isEmpty() && !taskId.contains(QLatin1Char('/'))) {
            if (request.method == "GET" || request.method == "HEAD")
                return handleProgress(taskId);
            return wrongMethod("GET, HEAD");
        }
    }
    if (request.path == QLatin1String("/hello"))
        return QHttpServerResponse(handleHello());
    return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
}

QHttpServerResponse CliParser::handleProcess(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonObject request = doc.isObject() ? doc.object() : QJsonObject();

    CliTaskRecord record;
    record.input = jsonString(request, QStringLiteral("input"));
    if (record.input.toUtf8().size() > kMaxPathBytes) {
        // No such file can exist; the record keeps only its beginning.
        record.refused = QStringLiteral("the input path is longer than %1 bytes").arg(kMaxPathBytes);
        record.input = record.input.left(80) + QStringLiteral("…");
    }
    record.output = record.input + QStringLiteral(".out.mp4");
    record.engine_type = jsonString(request, QStringLiteral("engine_type")).left(kMaxNameLength);
    record.target_lang = jsonString(request, QStringLiteral("target_lang")).left(kMaxNameLength);
    record.vad = request.value(QStringLiteral("vad")).toBool(false);
    const QJsonValue frame = request.value(QStringLiteral("frame_number"));
    if (frame.isDouble())
        record.frame_number = frame.toInt(4);
    if (record.frame_number < 1)
        record.frame_number = 1;
    const QJsonValue regions = request.value(QStringLiteral("region_list"));
    if (regions.isString()) {
        // A region list that cannot be read fails its task with the reason: reading the whole frame
        // instead would return a result for another area than the one asked for.
        QJsonParseError parseError{};
        const QJsonDocument regionDoc = QJsonDocument::fromJson(regions.toString().toUtf8(), &parseError);
        if (regionDoc.isArray())
            record.region_list = RestRegion::keptList(regionDoc.array());
        else if (record.refused.isEmpty())
            record.refused = parseError.error != QJsonParseError::NoError
                    ? QStringLiteral("\"region_list\" is not valid JSON (%1 at offset %2)")
                              .arg(parseError.errorString())
                              .arg(parseError.offset)
                    : QStringLiteral("\"region_list\" is not a JSON array of regions");
    }

    const QString taskId = QUuid::createUuid().toString();
    {
        QMutexLocker locker(&tasksLock);
        dropOldRecords();
        // The line of tasks not begun has a bound, and with it the memory they hold: a client that
        // floods the interface is told to come back later instead of growing the process.
        if (waitingCount >= kMaxWaitingTasks) {
            locker.unlock();
            QHttpServerResponse busy(
                    QJsonObject{ { QStringLiteral("status"), QStringLiteral("refused") },
                                 { QStringLiteral("outinfo"),
                                   QStringLiteral("%1 tasks are waiting already; submit again once some have finished")
                                           .arg(kMaxWaitingTasks) } },
                    QHttpServerResponder::StatusCode::ServiceUnavailable);
            return busy;
        }
        ++waitingCount;
        tasks.insert(taskId, record);
    }
    qDebug() << "[A] 新任务创建 taskId =" << taskId;
    qDebug() << record.input;

    taskPool->start([this, taskId]() { runProcessTask(taskId); });

    return QHttpServerResponse(QJsonObject{ { QStringLiteral("task_id"), taskId },
                                            { QStringLiteral("status"), QStringLiteral("started") } });
}

int CliParser::waitingTasks() const
{
    QMutexLocker locker(&tasksLock);
    return waitingCount;
}

QHttpServerResponse CliParser::handleProgress(const QString &taskId)
{
    CliTaskRecord r;
    if (!taskRecord(taskId, &r))
        return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
    return QHttpServerResponse(QJsonObject{
            { QStringLiteral("progress"), double(r.progress) },
            { QStringLiteral("finished"), r.finished },
            { QStringLiteral("success"), r.success },
            { QStringLiteral("srtResult"), r.srtResult },
            { QStringLiteral("textResult"), r.textResult },
            { QStringLiteral("outinfo"), r.outinfo } });
}

QString CliParser::handleHello()
{
    return QStringLiteral("Hello from LQXOCR!");
}

void CliParser::onProcessTaskProgress(const QString &taskId, float fraction)
{
    QMutexLocker locker(&tasksLock);
    auto it = tasks.find(taskId);
    // A client sees its task advance: the first sampled frame may report less than the start mark.
    if (it != tasks.end() && fraction > it->progress)
        it->progress = qMin(fraction, 1.0f);
}

bool CliParser::taskRecord(const QString &taskId, CliTaskRecord *out) const
{
    QMutexLocker locker(&tasksLock);
    dropOldRecords();
    auto it = tasks.constFind(taskId);
    if (it == tasks.constEnd())
        return false;
    if (out)
        *out = *it;
    return true;
}

void CliParser::finishTask(const QString &taskId, bool success, const QString &srt, const QString &text,
                           const QString &info)
{
    QMutexLocker locker(&tasksLock);
    auto it = tasks.find(taskId);
    if (it == tasks.end())
        return;
    it->srtResult = srt;
    it->textResult = text;
    it->outinfo = info;
    it->success = success;
    if (success)
        it->progress = 1.0f; // a completed task is done, whatever its job's last report said
    it->finished = true;
    finishedOrder.push_back({ taskId, recordClock.elapsed() });
    dropOldRecords();
}

void CliParser::dropOldRecords() const
{
    // Finished records go after a while, the oldest first, and never more than the count is kept:
    // a service that runs for months holds no result of long ago.
    const qint64 now = recordClock.elapsed();
    while (!finishedOrder.empty()
           && (int(finishedOrder.size()) > keepFinishedCount || now - finishedOrder.front().second >= keepFinishedMs)) {
        tasks.remove(finishedOrder.front().first);
        finishedOrder.pop_front();
    }
}

void CliParser::setFinishedRecordLimits(int count, qint64 ms)
{
    QMutexLocker locker(&tasksLock);
    keepFinishedCount = count;
    keepFinishedMs = ms;
    dropOldRecords();
}

void CliParser::waitForTasks()
{
    if (taskPool)
        taskPool->waitForDone();
}

bool CliParser::stopTasksForQuit(int timeoutMs)
{
    m_quitting = true;
    taskPool->clear();
    emit quittingSig();
    const bool ended = taskPool->waitForDone(timeoutMs);
    if (!ended)
        qWarning() << "[A] a REST task is still ending after the stop request";
    return ended;
}
