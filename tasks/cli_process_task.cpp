#include "tasks/cli_parser.h"

#include "job/my_video_suborc.h"
#include "media/media_path.h"
#include "model/global_constants.h"
#include "tasks/rest_region.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QRect>
#include <QSettings>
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

QString cancelledAtQuit()
{
    return QStringLiteral("the task was cancelled: the program is quitting");
}

// Why an input path cannot be recognised at all; empty when it names a readable file.
QString inputProblem(const QString &input)
{
    if (input.isEmpty())
        return QStringLiteral("no input file given (\"input\" is empty)");
    if (!mediaPathProblem(input).isEmpty())
        return QStringLiteral("input is not a local file (URLs and protocols are not accepted): %1").arg(input);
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

QString CliParser::taskLanguage(const MyIdentification_engine &engines, int mode, const QString &sent)
{
    if (!sent.isEmpty())
        return sent;
    // What a job of this mode starts with when it chooses its engine itself: speech takes the speech
    // language setting (finding the language out when there is none), the system text recognition
    // the user's language, PaddleOCR its model's own.
    const MyWhisperUtils *descriptor = RecognitionMode::isOptical(mode) ? engines.engine(mode) : nullptr;
    if (!descriptor) {
        const QSettings settings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
        const QString stored = settings.value(GlobalConstants::WHISPER_MODEL_SELECTION_LANGUAGE_KEY).toString();
        return stored.isEmpty() ? QStringLiteral("auto") : stored;
    }
    if (mode == RecognitionMode::SystemOcr)
        return descriptor->codeForNumber(descriptor->defaultLanguageIndex());
    return descriptor->languages.isEmpty() ? QStringLiteral("auto") : descriptor->languages.first().code;
}

void CliParser::runProcessTask(const QString &taskId)
{
    {
        QMutexLocker locker(&tasksLock);
        --waitingCount;
    }
    CliTaskRecord record;
    if (!taskRecord(taskId, &record))
        return;

    const QString problem = record.refused.isEmpty() ? inputProblem(record.input) : record.refused;
    if (!problem.isEmpty()) {
        qDebug() << "[A] task" << taskId << "failed:" << problem;
        finishTask(taskId, false, QString(), QString(), problem);
        return;
    }

    // The job belongs to this pool thread: it is made, configured, run, waited for and deleted here.
    auto job = std::make_unique<My_video_subORC>(QUrl::fromLocalFile(record.input));
    // Quitting the program stops the run (queued onto this thread, where the job waits in its loop).
    connect(this, &CliParser::quittingSig, job.get(), &My_video_subORC::stop_slots);
    // The media information is read here at once, not behind the window's pictures.
    job->ensureMediaInfo();

    // Configure the job only once its media information is known.
    if (job->status == JobStatus::Unknown) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(job.get(), &My_video_subORC::loadThumbnail_ok, &loop, &QEventLoop::quit);
        connect(job.get(), &My_video_subORC::err, &loop, &QEventLoop::quit);
        connect(this, &CliParser::quittingSig, &loop, &QEventLoop::quit);
        timeout.start(kMediaInfoTimeoutMs);
        while (job->status == JobStatus::Unknown && timeout.isActive() && !m_quitting)
            loop.exec();
    }
    if (m_quitting) {
        finishTask(taskId, false, QString(), QString(), cancelledAtQuit());
        return;
    }
    if (job->status != JobStatus::Waiting) {
        // The job's own reason when it has one; otherwise what really happened: no answer in time.
        const QString why = !job->info.isEmpty() ? job->info
                : job->status == JobStatus::Unknown
                        ? QStringLiteral("the media information of %1 was not read within %2 s")
                                  .arg(record.input)
                                  .arg(kMediaInfoTimeoutMs / 1000)
                        : QStringLiteral("the media information of %1 could not be read").arg(record.input);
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

    const RestRegion region = RestRegion::fromList(record.region_list);
    if (RecognitionMode::isOptical(mode) && region.found) {
        if (!region.error.isEmpty()) {
            finishTask(taskId, false, QString(), QString(), region.error);
            return;
        }
        const QRect frame = job->cropRect;
        const QRect inside = region.insideFrame(frame.isValid() ? frame.size() : QSize());
        if (inside.isEmpty()) {
            const auto n = [](double v) { return QString::number(v, 'f', 0); };
            const QString why = QStringLiteral("the subtitle region %1,%2 %3x%4 lies outside the %5x%6 video frame")
                                        .arg(n(region.x), n(region.y), n(region.width), n(region.height))
                                        .arg(frame.width()).arg(frame.height());
            finishTask(taskId, false, QString(), QString(), why);
            return;
        }
        job->setCropRect(inside);
    }
    job->setFrameNumber_orc(record.frame_number);
    job->setLanguage(taskLanguage(job->engine, mode, record.target_lang));
    if (mode == RecognitionMode::RestWhisper)
        job->isVAD = record.vad;

    connect(job.get(), &My_video_subORC::progress_updata, job.get(),
            [this, taskId](float fraction) { onProcessTaskProgress(taskId, fraction); }, Qt::DirectConnection);

    // The run waits in line for the recognition lock inside this loop (behind runs of the window that
    // asked before it); the tasks themselves come here one at a time, in the order they were sent.
    if (m_quitting) { // the stop came before the run could be stopped
        finishTask(taskId, false, QString(), QString(), cancelledAtQuit());
        return;
    }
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
    // A completed task's info holds what a client should know of its result: what the run could not
    // read (a warning), or that nothing was kept.
    QString why = success ? job->info
                          : (job->info.isEmpty() ? QStringLiteral("recognition did not complete (status %1)")
                                                           .arg(job->status)
                                                 : job->info);
    if (job->status == JobStatus::Cancelled)
        why = m_quitting ? cancelledAtQuit() : QStringLiteral("the task was cancelled");
    job.reset(); // its workers have finished once it is gone

    if (!success)
        qDebug() << "[A] task" << taskId << "failed:" << why;
    finishTask(taskId, success, srt, text, why);
}
