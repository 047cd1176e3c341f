#include "tasks/cli_parser.h"

#include "model/my_video_suborc.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QRect>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// How long a task waits for the media information of its file before it gives up.
constexpr int kMediaInfoTimeoutMs = 120000;

int modeForEngine(const QString &engineType)
{
    if (engineType == QLatin1String("PPOCR"))
        return RecognitionMode::PaddleOcr;
    if (engineType == QLatin1String("APPLEOCR"))
        return RecognitionMode::SystemOcr;
    return RecognitionMode::RestWhisper;
}

// The first region of type "subtitle" (its time members are not used); false when there is none.
bool subtitleRegion(const QJsonArray &regions, QRect *rect)
{
    for (const QJsonValue &v : regions) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("regionType")).toString() != QLatin1String("subtitle"))
            continue;
        *rect = QRect(o.value(QStringLiteral("x")).toInt(0), o.value(QStringLiteral("y")).toInt(0),
                      o.value(QStringLiteral("width")).toInt(0), o.value(QStringLiteral("height")).toInt(0));
        return true;
    }
    return false;
}

// Why an input path cannot be recognised at all; empty when it names a readable file.
QString inputProblem(const QString &input)
{
    if (input.isEmpty())
        return QStringLiteral("no input file given (\"input\" is empty)");
    const QFileInfo file(input);
    if (!file.exists())
        return QStringLiteral("input file not found: %1").arg(input);
    if (!file.isFile())
        return QStringLiteral("input is not a file: %1").arg(input);
    if (!file.isReadable())
        return QStringLiteral("input file is not readable: %1").arg(input);
    return QString();
}

} // namespace

void CliParser::runProcessTask(const QString &taskId)
{
    CliTaskRecord record;
    if (!taskRecord(taskId, &record))
        return;

    const QString problem = inputProblem(record.input);
    if (!problem.isEmpty()) {
        qDebug() << "[A] task" << taskId << "failed:" << problem;
        finishTask(taskId, false, QString(), QString(), problem);
        return;
    }

    // The job belongs to this pool thread: it is made, configured, run, waited for and deleted here.
    auto job = std::make_unique<My_video_subORC>(QUrl::fromLocalFile(record.input));

    // Configure the job only once its media information is known.
    if (job->status == JobStatus::Unknown) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(job.get(), &My_video_subORC::loadThumbnail_ok, &loop, &QEventLoop::quit);
        connect(job.get(), &My_video_subORC::err, &loop, &QEventLoop::quit);
        timeout.start(kMediaInfoTimeoutMs);
        while (job->status == JobStatus::Unknown && timeout.isActive())
            loop.exec();
    }
    if (job->status != JobStatus::Waiting) {
        const QString why = job->info.isEmpty()
                ? QStringLiteral("the media information of %1 could not be read").arg(record.input)
                : job->info;
        qDebug() << "[A] task" << taskId << "failed:" << why;
        finishTask(taskId, false, QString(), QString(), why);
        return;
    }

    const int mode = modeForEngine(record.engine_type);
    job->setEngine(mode);
    if (mode == RecognitionMode::RestWhisper) {
        // No engine carries this mode: the speech engine becomes current, so that the run ends with
        // its speech results and no optical post-filter replaces them.
        job->engine.setCurrentEngine(EngineId::Whisper);
    }

    QRect region;
    if (RecognitionMode::isOptical(mode) && subtitleRegion(record.region_list, &region)) {
        const QRect frame = job->cropRect;
        const QRect inside = frame.isValid() ? region.intersected(frame) : region;
        if (!inside.isValid() || inside.isEmpty()) {
            const QString why = QStringLiteral("the subtitle region %1,%2 %3x%4 lies outside the %5x%6 video frame")
                                        .arg(region.x()).arg(region.y()).arg(region.width()).arg(region.height())
                                        .arg(frame.width()).arg(frame.height());
            finishTask(taskId, false, QString(), QString(), why);
            return;
        }
        job->setCropRect(inside);
    }
    job->setFrameNumber_orc(record.frame_number);
    // No language sent: speech finds it out itself; text recognition keeps the engine's default.
    if (!record.target_lang.isEmpty())
        job->setLanguage(record.target_lang);
    else if (mode == RecognitionMode::RestWhisper)
        job->setLanguage(QStringLiteral("auto"));

    connect(job.get(), &My_video_subORC::progress_updata, job.get(),
            [this, taskId](float fraction) { onProcessTaskProgress(taskId, fraction); }, Qt::DirectConnection);

    // The run takes the recognition lock itself and waits for it inside this loop, so concurrent
    // tasks run one after another.
    bool completed = false;
    {
        QEventLoop loop;
        connect(job.get(), &My_video_subORC::completedSig, &loop, [&completed, &loop]() {
            completed = true;
            loop.quit();
        });
        job->run_mian();
        if (job->status != JobStatus::Waiting) {
            while (!completed)
                loop.exec();
        }
    }

    if (job->status == JobStatus::Completed
        && (record.engine_type == QLatin1String("PPOCR") || record.engine_type == QLatin1String("APPLEOCR")))
        job->postProcess();

    const bool success = job->status == JobStatus::Completed;
    const QString srt = job->getSRTText();
    const QString text = job->getTXTText();
    // A completed task's info holds what a client should know of its result (nothing kept, say).
    const QString why = success ? job->info
                                : (job->info.isEmpty() ? QStringLiteral("recognition did not complete (status %1)")
                                                                 .arg(job->status)
                                                       : job->info);
    job.reset(); // its workers have finished once it is gone

    if (!success)
        qDebug() << "[A] task" << taskId << "failed:" << why;
    finishTask(taskId, success, srt, text, why);
}
