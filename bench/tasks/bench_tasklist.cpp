// The batch page with many tasks, rendered offscreen.
//
// Prints: adding N tasks (the call, the time until every task has its picture and media
// information, the most threads alive meanwhile), rebuilding the rows, the frame time while
// scrolling the whole list, saving and opening a project of N tasks with about 25 MB of results, one
// progress report against a redraw of every row, the batch runner's overhead per job against the
// same jobs started and awaited directly (alone and among N tasks), and the automatic save's share
// of a batch over the N-task project.
//
//   bench_tasklist [tasks]        default 1000; media made under <build>/fixtures/bench/

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "media/media_backend.h"
#include "model/global_constants.h"
#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "tasks/task_custom_item.h"
#include "tasks/task_list_obj.h"
#include "tasks/task_list_widgets_class.h"
#include "tasks/task_qlist_widget.h"

namespace {

constexpr int kRunnerJobs = 10;

QString benchMedia(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../fixtures/bench/" + name);
}

bool makeVideo(const QString &path, const QString &size, int seconds)
{
    if (QFileInfo::exists(path))
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            QString("testsrc=s=%1:r=25:d=%2").arg(size).arg(seconds), "-c:v", "libx264", "-preset",
                            "ultrafast", "-pix_fmt", "yuv420p", path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

// A number from /proc/self/status ("Threads:", "VmRSS:" in kB); -1 when it cannot be read.
double processStatus(const char *field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble();
    return -1;
}

int threadCount()
{
    return int(processStatus("Threads:"));
}

double residentMb()
{
    return processStatus("VmRSS:") / 1024.0;
}

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// Runs the event loop until every job has its picture and media information; the most threads seen.
int waitAllReady(const QList<My_video_subORC *> &jobs, double *elapsedMs)
{
    QElapsedTimer timer;
    timer.start();
    int most = threadCount();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        most = std::max(most, threadCount());
        if (std::all_of(jobs.begin(), jobs.end(), [](My_video_subORC *j) { return j->thumbnail_loaded; }))
            loop.quit();
    });
    poll.start();
    loop.exec();
    *elapsedMs = ms(timer);
    return most;
}

// Fills a job with results: blocks with their frames and the raw frames, about `bytes` when saved.
void fillResults(My_video_subORC *job, int bytes)
{
    job->status = JobStatus::Completed;
    const QString line = QStringLiteral("这是一行测试字幕 with some English words in it, number ");
    int written = 0;
    for (int i = 0; written < bytes; ++i) {
        My_sub frame;
        frame.time = i * 1000;
        frame.text_list = QStringList{line + QString::number(i)};
        frame.rect_list = QList<QRect>{QRect(10, 600, 1200, 60)};
        job->sub_list << frame;
        job->sub_ok_list << My_sub_ok(i * 1000, i * 1000 + 900, line + QString::number(i), {frame});
        written += 3 * (line.size() * 2 + 60);
    }
}

// One short job run started and awaited directly.
double bareRun(My_video_subORC *job)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    bool ended = false;
    QObject::connect(job, &My_video_subORC::completedSig, &loop, [&] {
        ended = true;
        loop.quit();
    });
    job->run_mian();
    if (!ended)
        loop.exec();
    return ms(timer);
}

void prepareShort(My_video_subORC *job)
{
    job->reset();
    job->setEngine(RecognitionMode::PaddleOcr);
    job->setFrameNumber_orc(50);
}

} // namespace

int main(int argc, char **argv)
{
    AppPaths::selectMediaBackend();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerJobMetaTypes();
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    Prompts::setNonInteractive(true);
    QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
        .setValue(GlobalConstants::GENERAL_IS_AUTO_SAVE_PROJECT_KEY, true);
    const int count = argc > 1 ? QString(argv[1]).toInt() : 1000;
    const QString media = benchMedia("tasklist_small.mp4");
    const QString tiny = benchMedia("tasklist_tiny.mp4");
    if (!makeVideo(media, "640x360", 3) || !makeVideo(tiny, "320x180", 2)) {
        std::fprintf(stderr, "cannot make the benchmark media\n");
        return 1;
    }
    QTemporaryDir dir;
    std::printf("bench_tasklist: %d tasks, offscreen\n", count);

    TaskListWidgetsClass panel;
    panel.resize(805, 505);
    panel.show();
    QCoreApplication::processEvents();

    // Adding.
    const int threadsBefore = threadCount();
    QElapsedTimer timer;
    timer.start();
    panel.addFiles(QStringList(count, media));
    const double addMs = ms(timer);
    double readyMs = 0;
    const int mostThreads = waitAllReady(panel.tasks->tasks, &readyMs);
    std::printf("add %d files: addFiles returns after %.0f ms; every task ready %.0f ms later; "
                "threads %d before, at most %d meanwhile; RSS %.0f MB\n",
                count, addMs, readyMs, threadsBefore, mostThreads, residentMb());

    // Rebuilding the rows.
    QList<double> rebuilds;
    for (int i = 0; i < 3; ++i) {
        timer.restart();
        panel.listView()->rebuildRows();
        rebuilds << ms(timer);
    }
    std::printf("rebuild %d rows: %.0f ms (median of 3)\n", count, median(rebuilds));

    // Scrolling the whole list, half a page per frame.
    TaskQListWidget *view = panel.listView();
    QScrollBar *bar = view->verticalScrollBar();
    const int step = std::max(1, bar->pageStep() / 2);
    view->viewport()->repaint(); // the list as the user first sees it

    QList<double> frames;
    for (int value = 0; value <= bar->maximum(); value += step) {
        timer.restart();
        bar->setValue(value);
        view->viewport()->repaint();
        frames << ms(timer);
    }
    std::sort(frames.begin(), frames.end());
    std::printf("scroll through %d rows: %lld frames, median %.2f ms, 95th percentile %.2f ms, worst %.2f ms\n",
                count, qlonglong(frames.size()), median(frames), frames.value(int(frames.size() * 0.95)),
                frames.isEmpty() ? 0 : frames.last());

    // One progress report against a redraw of every row.
    const int row = view->indexAt(QPoint(10, 10)).row();
    QList<double> one, all;
    for (int i = 0; i < 20; ++i) {
        timer.restart();
        emit panel.tasks->progress_updataSig(row);
        view->viewport()->repaint();
        one << ms(timer);
        timer.restart();
        view->updateRows();
        view->viewport()->repaint();
        all << ms(timer);
    }
    std::printf("one progress report: %.3f ms (redraw of every row: %.1f ms)\n", median(one), median(all));

    // Saving and opening a project with about 25 MB of results.
    const int perTask = 25 * 1000 * 1000 / count;
    for (My_video_subORC *job : std::as_const(panel.tasks->tasks))
        fillResults(job, perTask);
    const QString project = dir.filePath("bench.wlqxocr");
    panel.projectPath = project;
    QList<double> saves;
    for (int i = 0; i < 3; ++i) {
        timer.restart();
        panel.saveProject(false);
        saves << ms(timer);
    }
    const double saveMs = median(saves);
    std::printf("save %d tasks, %.1f MB: %.0f ms (median of 3)\n", count, QFileInfo(project).size() / 1e6, saveMs);
    timer.restart();
    panel.readProject(project);
    const double openMs = ms(timer);
    double openReadyMs = 0;
    const int openThreads = waitAllReady(panel.tasks->tasks, &openReadyMs);
    std::printf("open that project: %.0f ms; every task ready %.0f ms later; at most %d threads; RSS %.0f MB\n",
                openMs, openReadyMs, openThreads, residentMb());

    // The runner against the bare run of the same short jobs. A job's own time runs from its start
    // (its first progress report, made inside run_mian) to its completion signal; what a batch takes
    // beyond the sum of those is the runner's overhead.
    QList<My_video_subORC *> shortJobs;
    for (int i = 0; i < kRunnerJobs; ++i)
        shortJobs << new My_video_subORC(QUrl::fromLocalFile(tiny));
    double unused = 0;
    waitAllReady(shortJobs, &unused);
    QElapsedTimer clock;
    clock.start();
    QHash<My_video_subORC *, qint64> started;
    QHash<My_video_subORC *, qint64> startedAt; // the last start of each job
    qint64 ownNs = 0;
    for (My_video_subORC *job : std::as_const(shortJobs)) {
        QObject::connect(job, &My_video_subORC::progress_updata, job, [&started, &startedAt, &clock, job](float f) {
            if (f <= 0.011f && !started.contains(job)) {
                started[job] = clock.nsecsElapsed();
                startedAt[job] = started[job];
            }
        });
        QObject::connect(job, &My_video_subORC::completedSig, job, [&started, &clock, &ownNs, job] {
            if (started.contains(job))
                ownNs += clock.nsecsElapsed() - started.take(job);
        });
    }
    auto batchOverheadMs = [&](TaskListOBJ &list) {
        ownNs = 0;
        started.clear();
        const qint64 begin = clock.nsecsElapsed();
        list.runTasks();
        return (clock.nsecsElapsed() - begin - ownNs) / 1e6 / kRunnerJobs;
    };
    QList<double> bare, bareSetup, alone, among;
    for (int round = 0; round < 5; ++round) {
        double total = 0;
        double setup = 0;
        for (My_video_subORC *job : std::as_const(shortJobs)) {
            prepareShort(job);
            started.clear();
            const qint64 call = clock.nsecsElapsed();
            total += bareRun(job);
            setup += (startedAt.value(job) - call) / 1e6;
        }
        started.clear();
        bare << total / kRunnerJobs;
        bareSetup << setup / kRunnerJobs;

        TaskListOBJ list;
        for (My_video_subORC *job : std::as_const(shortJobs)) {
            prepareShort(job);
            list.addTask(job);
        }
        alone << batchOverheadMs(list);

        // The same jobs spread over the N-task list, whose other tasks are completed.
        TaskListOBJ big;
        big.tasks = panel.tasks->tasks;
        const qsizetype spacing = big.tasks.size() / kRunnerJobs + 1;
        for (int i = 0; i < kRunnerJobs; ++i) {
            prepareShort(shortJobs.at(i));
            big.tasks.insert(std::min(big.tasks.size(), i * spacing + i), shortJobs.at(i));
        }
        among << batchOverheadMs(big);
        big.tasks.clear();
        list.tasks.clear();
    }
    const double bareMs = median(bare);
    const double setupMs = median(bareSetup);
    std::printf("runner: a short job takes %.1f ms started and awaited directly (%.2f ms of it before its first "
                "report); the runner adds %.3f ms per job in a list of %d, %.3f ms per job spread over a list of "
                "%d (median of 5)\n",
                bareMs, setupMs, median(alone) - setupMs, kRunnerJobs, median(among) - setupMs, count + kRunnerJobs);

    // The automatic save after each finished task of a batch over the N-task project.
    std::printf("automatic save of the %d-task project after each short job: %.0f ms against %.1f ms of work, "
                "%.0f %% of the batch\n",
                count, saveMs, bareMs, 100.0 * saveMs / (saveMs + bareMs));
    qDeleteAll(shortJobs);
    return 0;
}
