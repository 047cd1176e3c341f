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
    const MediaProbeResult media = probeLocalMedia(path);
    return media.opened && media.durationMs != 0 && (media.hasVideo() || media.hasAudio());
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
    int next = 0;
    while (next < tasks.size()) {
        My_video_subORC *job = tasks.at(next);
        // A task whose source is missing waits until it is relinked; its path is never opened.
        if (job->file_missing) {
            ++next;
            continue;
        }
        // A task whose media information is still on its way gets it now.
        if (job->status == JobStatus::Unknown)
            job->ensureMediaInfo();
        if (job->status != JobStatus::Waiting) {
            ++next;
            continue;
        }
        if (job->mode == RecognitionMode::PlayThrough) {
            // A play-through recognises nothing and has no end of its own: it is left waiting.
            qDebug() << "play-through task passed over" << job->raw_path;
            ++next;
            continue;
        }
        last = job;
        runOne(job);
        const bool stopped = stopRequested();
        const int row = tasks.indexOf(job);
        if (!stopped)
            emit completeOneSig(row);
        if (stopped || stopRequested())
            break;
        // The job is still in the list (the running job is never removed); go on after it wherever
        // it stands now.
        next = row + 1;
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
