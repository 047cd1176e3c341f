#include "tasks/task_list_obj.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include "job/my_video_suborc.h"
#include "job/task_list_stream.h"
#include "media/ffmpeg_media.h"
#include "job/video_dcode.h"
#include "speech/whisper_bin_gpu_strategy.h"

namespace {
constexpr int kThreadPollMs = 20;

QList<QThread *> jobThreads(const My_video_subORC *job)
{
    QList<QThread *> threads;
    if (job->decoder)
        threads << job->decoder;
    if (job->whisperRunner)
        threads << job->whisperRunner;
    return threads;
}

bool anyThreadRunning(const My_video_subORC *job)
{
    for (QThread *thread : jobThreads(job))
        if (thread->isRunning())
            return true;
    return false;
}
} // namespace

TaskListOBJ::TaskListOBJ(QObject *parent) : QObject(parent) {}

TaskListOBJ::~TaskListOBJ() = default;

bool TaskListOBJ::addFile(const QUrl &url)
{
    auto *job = new My_video_subORC(url);
    tasks.append(job);
    qDebug() << "添加文件" << url.toLocalFile() << job->raw_path;
    return true;
}

void TaskListOBJ::addTask(My_video_subORC *job)
{
    tasks.append(job);
}

bool TaskListOBJ::removeAt(int index)
{
    if (index < 0 || index >= tasks.size())
        return false;
    My_video_subORC *job = tasks.at(index);
    if (isBusy(job)) {
        qWarning() << "the running task is not removed:" << job->raw_path;
        return false;
    }
    tasks.removeAt(index);
    delete job;
    return true;
}

bool TaskListOBJ::isBusy(const My_video_subORC *job) const
{
    if (!job)
        return false;
    // A job whose threads are only finishing may go: its destructor waits for them.
    return job == m_current.data() || job->status == JobStatus::Identifying;
}

bool TaskListOBJ::isMediaReadable(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).isFile())
        return false;
    return isReadableMedia(probeLocalMedia(path));
}

bool TaskListOBJ::isReadableMedia(const MediaProbeResult &media)
{
    return media.opened && media.durationMs != 0 && (media.hasVideo() || media.hasAudio());
}

QString TaskListOBJ::unreadableReason(const MediaProbeResult &media)
{
    if (!media.opened)
        return media.error.isEmpty() ? tr("文件无法打开") : media.error;
    if (!media.hasVideo() && !media.hasAudio())
        return tr("文件中没有视频或音频轨道");
    if (media.durationMs == 0)
        return tr("文件的时长为0");
    return QString();
}

bool TaskListOBJ::stopRequested()
{
    QMutexLocker locker(&stopLock);
    return stop;
}

void TaskListOBJ::stopTasks()
{
    QMutexLocker locker(&stopLock);
    stop = true;
    emit stopSig();
}

void TaskListOBJ::runTasks()
{
    {
        QMutexLocker locker(&stopLock);
        stop = false;
    }
    if (m_batchRunning) {
        qWarning() << "a batch is already running";
        return;
    }
    m_batchRunning = true;
    QPointer<My_video_subORC> last;
    // The jobs met so far, by pointer: rows added, deleted or refused while the batch waits neither
    // skip nor repeat a job. A deleted job's entry turns null, so a new job at its address is new.
    QList<QPointer<My_video_subORC>> visited;
    auto firstUnvisited = [&]() -> My_video_subORC * {
        for (My_video_subORC *candidate : std::as_const(tasks)) {
            bool seen = false;
            for (const QPointer<My_video_subORC> &v : std::as_const(visited))
                if (v.data() == candidate) {
                    seen = true;
                    break;
                }
            if (!seen)
                return candidate;
        }
        return nullptr;
    };
    while (My_video_subORC *job = firstUnvisited()) {
        visited << job;
        // A task whose source is missing waits until it is relinked; its path is never opened.
        if (job->file_missing)
            continue;
        // A task whose media information is still on its way is waited for here, in the event loop
        // (the file is read in the background); it may be refused and go meanwhile, and the stop
        // button ends the wait.
        if (!job->hasMediaInfo()) {
            QPointer<My_video_subORC> waited(job);
            waitForMediaInfo({waited}, this, SIGNAL(stopSig()));
            if (stopRequested())
                break;
            if (!waited)
                continue;
        }
        if (job->status != JobStatus::Waiting)
            continue;
        if (job->mode == RecognitionMode::PlayThrough) {
            // A play-through recognises nothing and has no end of its own: it is left waiting.
            qDebug() << "play-through task passed over" << job->raw_path;
            continue;
        }
        last = job;
        runOne(job);
        const bool stopped = stopRequested();
        const int row = tasks.indexOf(job);
        emit taskEndedSig(row);
        if (!stopped)
            emit completeOneSig(row);
        if (stopped || stopRequested())
            break;
    }
    if (last) {
        // Until its threads have ended the last job stays the batch's own (a stop lets it finish).
        m_current = last.data();
        waitForJobThreads(last);
    }
    m_current = nullptr;
    m_batchRunning = false;
    emit completedSig();
}

void TaskListOBJ::runOne(My_video_subORC *job)
{
    m_current = job;
    QEventLoop loop;
    bool ended = false;
    // Only the completion of the run started here ends the wait: it comes after run_mian, and the
    // first one is taken (a cancelled OCR run signals a second time when its decoder finishes).
    const QMetaObject::Connection stopLink = connect(this, &TaskListOBJ::stopSig, job, &My_video_subORC::stop_slots);
    const QMetaObject::Connection progressLink =
        connect(job, &My_video_subORC::progress_updata, this, [this, job](float) {
            emit progress_updataSig(tasks.indexOf(job));
        });
    const QMetaObject::Connection endLink = connect(job, &My_video_subORC::completedSig, &loop, [&ended, &loop] {
        ended = true;
        loop.quit();
    });
    // A job deleted behind the runner's back (never by this program) must not leave it waiting.
    const QMetaObject::Connection goneLink = connect(job, &QObject::destroyed, &loop, [&ended, &loop] {
        ended = true;
        loop.quit();
    });
    job->run_mian();
    if (!ended)
        loop.exec();
    disconnect(stopLink);
    disconnect(progressLink);
    disconnect(endLink);
    disconnect(goneLink);
    m_current = nullptr;
}

void TaskListOBJ::waitForJobThreads(My_video_subORC *job)
{
    if (!job || !anyThreadRunning(job))
        return;
    QPointer<My_video_subORC> guard(job);
    QEventLoop loop;
    auto check = [&] {
        if (!guard || !anyThreadRunning(guard))
            loop.quit();
    };
    for (QThread *thread : jobThreads(job))
        connect(thread, &QThread::finished, &loop, check, Qt::QueuedConnection);
    // isRunning() turns false only after finished() was emitted: a short poll closes that gap.
    QTimer poll;
    poll.setInterval(kThreadPollMs);
    connect(&poll, &QTimer::timeout, &loop, check);
    connect(job, &QObject::destroyed, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
}

QDataStream &operator<<(QDataStream &out, const TaskListOBJ &list)
{
    writeTaskList(out, list.formatVersion, list.platformTag, list.tasks);
    return out;
}

QDataStream &operator>>(QDataStream &in, TaskListOBJ &list)
{
    TaskListHeader header;
    QList<My_video_subORC *> jobs;
    const bool complete = readTaskList(in, header, jobs);
    list.formatVersion = header.formatVersion;
    list.platformTag = header.platformTag;
    list.readCount = header.count;
    if (!complete) {
        qDeleteAll(jobs);
        if (in.status() == QDataStream::Ok)
            in.setStatus(QDataStream::ReadPastEnd);
        return in;
    }
    for (My_video_subORC *job : std::as_const(jobs))
        list.addTask(job);
    return in;
}
