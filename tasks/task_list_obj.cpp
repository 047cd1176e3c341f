#include "tasks/task_list_obj.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <cstring>

#include "job/my_video_suborc.h"
#include "job/task_list_stream.h"
#include "media/ffmpeg_media.h"
#include "job/video_dcode.h"
#include "speech/whisper_bin_gpu_strategy.h"
#include "tasks/task_results.h"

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

namespace {
// How many bytes of a file its signature needs (an MPEG transport stream: two packets of 188).
constexpr qint64 kSignatureBytes = 189;

// True when the first bytes of a file are those of an audio or video container or stream: a file
// that starts so but cannot be read as one was cut short (an interrupted download or copy) or damaged.
bool startsLikeMedia(const QByteArray &head)
{
    auto at = [&head](int offset, const char *bytes, int length) {
        return head.size() >= offset + length && std::memcmp(head.constData() + offset, bytes, size_t(length)) == 0;
    };
    auto byte = [&head](int offset) { return offset < head.size() ? quint8(head.at(offset)) : 0; };
    // ISO media (MP4, MOV, M4A, 3GP): a box type at offset 4.
    for (const char *box : {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"})
        if (at(4, box, 4))
            return true;
    if (at(0, "\x1a\x45\xdf\xa3", 4)                                   // Matroska, WebM
        || (at(0, "RIFF", 4) && (at(8, "AVI ", 4) || at(8, "WAVE", 4))) // AVI, WAV
        || (at(0, "FORM", 4) && (at(8, "AIFF", 4) || at(8, "AIFC", 4))) // AIFF
        || at(0, "OggS", 4) || at(0, "fLaC", 4) || at(0, "FLV", 3) || at(0, "ID3", 3) || at(0, "#!AMR", 5)
        || at(0, ".RMF", 4) || at(0, "caff", 4)
        || at(0, "\x30\x26\xb2\x75\x8e\x66\xcf\x11", 8)              // ASF, WMV, WMA
        || at(0, "\x00\x00\x01\xba", 4) || at(0, "\x00\x00\x01\xb3", 4)) // MPEG program stream, MPEG video
        return true;
    // MPEG transport stream: a sync byte at the start of two packets.
    if (byte(0) == 0x47 && head.size() > 188 && byte(188) == 0x47)
        return true;
    // MPEG audio (MP3) and ADTS (AAC): a frame sync.
    return byte(0) == 0xff && (byte(1) & 0xe0) == 0xe0;
}
} // namespace

QString TaskListOBJ::unreadableReason(const MediaProbeResult &media, const QString &path)
{
    if (!path.isEmpty() && !(media.opened && media.durationMs != 0 && (media.hasVideo() || media.hasAudio()))) {
        // What is wrong with the file itself, in words a user can act on.
        const QFileInfo info(path);
        if (!info.exists())
            return tr("文件不存在");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return tr("无法读取文件：%1").arg(file.errorString());
        if (file.size() == 0)
            return tr("文件是空的");
        const QByteArray head = file.read(kSignatureBytes);
        if (head.isEmpty() && file.error() != QFileDevice::NoError)
            return tr("无法读取文件：%1").arg(file.errorString());
        if (!media.opened)
            return startsLikeMedia(head) ? tr("文件不完整或已损坏，可能没有下载或复制完") : tr("不是音频或视频文件");
    }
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
        if (confirmRerun && TaskResults::blocksEdited(job)) {
            // Its blocks were edited since they were made: a new run replaces them only when the user
            // says so. The question may take a while: the task may go or change meanwhile.
            QPointer<My_video_subORC> asked(job);
            const bool again = confirmRerun(job);
            if (stopRequested())
                break;
            if (!again || !asked || asked->status != JobStatus::Waiting)
                continue;
        }
        last = job;
        runOne(job);
        // Only a completed run replaces the blocks: a cancelled or failed one leaves them as they were.
        if (last && last->status == JobStatus::Completed)
            TaskResults::rememberRun(last);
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
