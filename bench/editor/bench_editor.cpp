// The editor at scale and its work off the GUI thread.
//
// Prints:
//  - a block list of 5,000 blocks (and of 500, to compare): rebuild time and memory, scrolling
//    through all rows (mean and worst step), a find across all rows, a replace-all until its last
//    replacement, and the list's play-head tracking per position report;
//  - the subtitle position analysis of a 60 s 720p video: total time, and per sample the wait for
//    the frame against the detection;
//  - a preview: from the click to the text;
//  - the longest stall of the GUI thread's event loop (a 5 ms heartbeat) during the analysis and
//    the preview.
//
//   bench_editor [video]   the video defaults to <build>/fixtures/bench/editor60.mp4 (made here)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "editor/srt_find_vc.h"
#include "editor/srt_qlist_widget.h"
#include "editor/video_qt_widgets.h"
#include "media/media_backend.h"
#include "job/my_video_suborc.h"
#include "model/prompts.h"

namespace {

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// What returning to the event loop does: pending events, then the objects let go meanwhile.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop until the condition holds (or the time is up).
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// The longest gap between ticks of a 5 ms timer while it runs.
class Heartbeat
{
public:
    Heartbeat()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestAt = m_last;
            }
            m_last = now;
        });
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return m_longest;
    }
    // When the longest stall began, in ms after the start.
    qint64 longestAt() const { return m_longestAt; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestAt = 0;
};

class SilentPrompts : public PromptHandler
{
public:
    bool ask(const PromptRequest &) override { return true; }
    QStringList choosePaths(const FileRequest &) override { return {}; }
};

void blockList(int count)
{
    My_video_subORC job;
    job.status = JobStatus::Completed;
    for (int i = 0; i < count; ++i) {
        My_sub_ok block;
        block.intime = i * 2000;
        block.outtime = i * 2000 + 1500;
        block.text = QStringLiteral("Subtitle line number %1 of the film").arg(i);
        job.sub_ok_list.append(block);
    }
    SRTQListWidget list;
    list.setTask(&job, nullptr);
    list.resize(487, 560);
    list.show();
    QCoreApplication::processEvents();
    const double before = residentMiB();
    QElapsedTimer timer;
    timer.start();
    list.refreshList();
    settle();
    const double rebuildMs = timer.nsecsElapsed() / 1e6;
    const double afterRebuild = residentMiB();
    std::printf("%5d blocks: rebuild %.1f ms, memory +%.1f MiB, row widgets %d\n", count, rebuildMs,
                afterRebuild - before, list.rowWidgetCount());

    // Scrolling from the first row to the last, one scroll-bar step at a time, painted each time.
    QScrollBar *bar = list.verticalScrollBar();
    double total = 0, worst = 0;
    int steps = 0, mostWidgets = 0;
    for (int value = bar->minimum(); value <= bar->maximum(); value += bar->singleStep()) {
        timer.restart();
        bar->setValue(value);
        list.viewport()->repaint();
        settle();
        const double ms = timer.nsecsElapsed() / 1e6;
        total += ms;
        worst = std::max(worst, ms);
        mostWidgets = std::max(mostWidgets, list.rowWidgetCount());
        ++steps;
    }
    std::printf("       scrolling %d steps: mean %.2f ms, worst %.2f ms, at most %d row widgets, memory +%.1f MiB\n",
                steps, total / std::max(steps, 1), worst, mostWidgets, residentMiB() - before);

    // The play head moving through the film, one position report every 40 ms of media.
    const qint64 end = qint64(count) * 2000;
    total = 0, worst = 0, steps = 0;
    for (qint64 t = 0; t < end; t += 40 * std::max<qint64>(1, count / 500)) {
        timer.restart();
        list.nowTime(t);
        settle();
        const double ms = timer.nsecsElapsed() / 1e6;
        total += ms;
        worst = std::max(worst, ms);
        ++steps;
    }
    std::printf("       play-head tracking over %d reports: mean %.3f ms, worst %.3f ms\n", steps,
                total / std::max(steps, 1), worst);

    // Find across all rows, then replace-all until the last replacement is stored.
    auto *find = new SrtFindVC;
    find->setListWidget(&list);
    find->show();
    find->findChild<QRadioButton *>(QStringLiteral("replace_radioButton"))->click();
    find->findChild<QLineEdit *>(QStringLiteral("find_lineEdit"))->setText(QStringLiteral("number \\d*7 "));
    find->findChild<QLineEdit *>(QStringLiteral("replace_lineEdit"))->setText(QStringLiteral("No. 7 "));
    timer.restart();
    find->findChild<QPushButton *>(QStringLiteral("search_pushButton"))->click();
    const double findMs = timer.nsecsElapsed() / 1e6;
    const int matched = int(find->matchedRows().size());
    const int last = find->matchedRows().isEmpty() ? 0 : find->matchedRows().last();
    timer.restart();
    find->findChild<QPushButton *>(QStringLiteral("replace_all_pushButton"))->click();
    waitFor([&] { return job.sub_ok_list.at(last).text.contains(QStringLiteral("No. 7")); }, 600000);
    const double replaceMs = timer.nsecsElapsed() / 1e6;
    std::printf("       find: %d matching rows in %.1f ms; replace-all until the last replacement %.1f ms; "
                "memory +%.1f MiB\n",
                matched, findMs, replaceMs, residentMiB() - before);
    find->close();
    delete find;
}

QString defaultVideo()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../fixtures/bench/editor60.mp4"));
}

// A 60 s 720p video with a line of text in the bottom band every 3 s.
bool makeVideo(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList filters;
    for (int i = 0; i < 20; ++i)
        filters << QStringLiteral("drawtext=fontfile=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc:fontsize=44:"
                                  "fontcolor=white:borderw=2:bordercolor=black:x=(w-text_w)/2:y=612:"
                                  "text='Line %1 of the evening programme':enable='between(t,%2,%3)'")
                       .arg(i + 1)
                       .arg(i * 3)
                       .arg(i * 3 + 2.5);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=0x203040:s=1280x720:r=25:d=60",
                  "-vf", filters.join(','), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g",
                  "50", path});
    return ffmpeg.waitForFinished(600000) && ffmpeg.exitCode() == 0;
}

void analysisAndPreview(const QString &video)
{
    auto job = std::make_unique<My_video_subORC>(QUrl::fromLocalFile(video));
    QSignalSpy ready(job.get(), &My_video_subORC::loadThumbnail_ok);
    if (!ready.wait(30000)) {
        std::printf("the video's media information never arrived\n");
        return;
    }
    job->setEngine(RecognitionMode::PaddleOcr);
    auto *editor = new VideoQtWidgets(nullptr);
    editor->loadTask(job.get());
    editor->resize(1398, 584);
    editor->show();
    if (!waitFor([editor] { return editor->isFirstStopDone() && editor->playerPosition() == 0; }, 30000)) {
        std::printf("the editor never reached its first stop\n");
        return;
    }

    std::mutex mutex;
    QList<double> waits, detections;
    editor->setAnalysisHookDecorator([&](SubtitlePositionAnalysis::Hooks hooks) {
        auto capture = hooks.capture;
        auto detect = hooks.detect;
        hooks.capture = [&, capture](qint64 t, qint64 *shown) {
            QElapsedTimer timer;
            timer.start();
            QImage frame = capture(t, shown);
            std::lock_guard<std::mutex> guard(mutex);
            waits << timer.nsecsElapsed() / 1e6;
            return frame;
        };
        hooks.detect = [&, detect](const QImage &frame, QList<QRect> *boxes) {
            QElapsedTimer timer;
            timer.start();
            const bool found = detect(frame, boxes);
            std::lock_guard<std::mutex> guard(mutex);
            detections << timer.nsecsElapsed() / 1e6;
            return found;
        };
        return hooks;
    });
    Heartbeat heartbeat;
    QSignalSpy analysed(editor, &VideoQtWidgets::analysisFinished);
    QElapsedTimer timer;
    timer.start();
    heartbeat.start();
    editor->findChild<QPushButton *>(QStringLiteral("pushButton_analyzepos"))->click();
    waitFor([&] { return !analysed.isEmpty(); }, 600000);
    const double totalMs = timer.nsecsElapsed() / 1e6;
    const qint64 analysisStall = heartbeat.stop();
    const qint64 analysisStallAt = heartbeat.longestAt();
    const auto mean = [](const QList<double> &v) {
        double s = 0;
        for (double x : v)
            s += x;
        return v.isEmpty() ? 0.0 : s / v.size();
    };
    const QRect found = job->cropRect;
    std::printf("analysis of a 60 s 720p video: %.0f ms in all, %lld frames taken; frame wait %.1f ms (worst "
                "%.1f), detection per sample %.1f ms (worst %.1f); band %d,%d %dx%d\n",
                totalMs, static_cast<long long>(waits.size()), mean(waits),
                waits.isEmpty() ? 0.0 : *std::max_element(waits.begin(), waits.end()), mean(detections),
                detections.isEmpty() ? 0.0 : *std::max_element(detections.begin(), detections.end()), found.x(),
                found.y(), found.width(), found.height());

    // A preview of a line: from the click to the text.
    editor->seekTo(1000);
    waitFor([&] { return !editor->currentFrame().isNull() && editor->playerPosition() == 1000; }, 10000);
    QTest::qWait(200);
    QSignalSpy previewed(editor, &VideoQtWidgets::previewFinished);
    heartbeat.start();
    timer.restart();
    editor->findChild<QPushButton *>(QStringLiteral("Preview_pushButton"))->click();
    waitFor([&] { return !previewed.isEmpty(); }, 120000);
    const double previewMs = timer.nsecsElapsed() / 1e6;
    const qint64 previewStall = heartbeat.stop();
    std::printf("preview: %.0f ms from the click to the text\n", previewMs);
    std::printf("longest GUI stall: %lld ms during the analysis (from %lld ms), %lld ms during the preview (from %lld "
                "ms) (target 33 ms)\n",
                static_cast<long long>(analysisStall), static_cast<long long>(analysisStallAt),
                static_cast<long long>(previewStall), static_cast<long long>(heartbeat.longestAt()));
    editor->close();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    AppPaths::selectMediaBackend();
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type >= QtWarningMsg && !message.contains(QStringLiteral("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    registerJobMetaTypes();
    SilentPrompts prompts;
    Prompts::setHandler(&prompts);

    // Inside the event loop, as in the application: widgets let go are deleted as they would be there.
    int status = 0;
    QTimer::singleShot(0, &app, [&] {
        blockList(500);
        blockList(5000);
        const QString video = argc > 1 ? QString::fromLocal8Bit(argv[1]) : defaultVideo();
        if (!makeVideo(video)) {
            std::printf("cannot make %s\n", qPrintable(video));
            status = 1;
        } else {
            analysisAndPreview(video);
        }
        app.quit();
    });
    app.exec();
    return status;
}
