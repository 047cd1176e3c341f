// One subtitle clip at 854x480, 1280x720, 1920x1080, 2560x1440 and 3840x2160 (white outlined lines
// at the bottom over a moving, textured background), read by a PaddleOCR job at frame interval 4
// over the whole frame and over the bottom band, on 1 core and on all cores.
//
// Prints per run: wall time, sampled frames per second, the decode share (decoding and making the
// detector's pictures alone, against the run's wall time), the process's peak RSS, how many of the
// clip's lines came back exactly (with the blocks that match no line), and how many of the sampled
// frames inside a line's time read it exactly. Each run is a process of its own, pinned to its
// cores as taskset does, so that its peak RSS is its own.
//
//   bench_resolution [--seconds N] [--nearest] [folder]
//       clips of N seconds (default 20) are made once in folder (default <build>/fixtures/bench);
//       --nearest scales the frames' cut-outs by taking the nearest pixel instead of by area (line
//       crops for the recogniser are scaled smoothly either way).
//   bench_resolution --one <clip> <cores> <band 0|1> <nearest 0|1>   one run (used by the driver)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>

#include <cstdio>
#include <set>

#include "bench/common/bench_process.h"
#include "job/my_video_suborc.h"
#include "job/video_dcode.h"
#include "media/ffmpeg_media.h"
#include "media/frame_source.h"
#include "model/prompts.h"

namespace {

constexpr double kInterval = 4;
const char *const kLines[] = {"Perfect day for a long walk", "First coffee, then the river",
                              "See you at the old bridge",   "The wind turned cold by noon",
                              "Seven boats were on the lake", "Call me when you get home"};
constexpr int kLineCount = int(std::size(kLines));
// Line i is shown from i x kSlotMs + kCueInMs for kCueMs, when the clip holds that slot.
constexpr int kSlotMs = 3000, kCueInMs = 300, kCueMs = 2400;
const QList<QSize> kSizes{{854, 480}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}};

QRect bandOf(const QSize &size)
{
    const int top = size.height() * 1700 / 2160;
    return QRect(0, top, size.width(), size.height() - top);
}

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString stamp(int ms)
{
    return QStringLiteral("%1:%2:%3.%4").arg(ms / 3600000).arg(ms / 60000 % 60, 2, 10, QChar('0'))
        .arg(ms / 1000 % 60, 2, 10, QChar('0')).arg(ms % 1000 / 10, 2, 10, QChar('0'));
}

// The clip at one size: the lines in turn, each shown 2.4 s with 0.6 s between them.
bool makeClip(const QString &folder, const QSize &size, int seconds, QString *path)
{
    *path = QStringLiteral("%1/res%2_%3s.mp4").arg(folder).arg(size.height()).arg(seconds);
    if (QFileInfo::exists(*path))
        return true;
    QDir().mkpath(folder);
    const QString ass = QStringLiteral("%1/res%2.ass").arg(folder).arg(size.height());
    QFile f(ass);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const int h = size.height();
    QString text = QStringLiteral(
        "[Script Info]\nScriptType: v4.00+\nPlayResX: %1\nPlayResY: %2\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
        "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
        "MarginR, MarginV, Encoding\n"
        "Style: Default,WenQuanYi Micro Hei,%3,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,%4,"
        "0,2,10,10,%5,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n")
        .arg(size.width()).arg(h).arg(h * 55 / 1000).arg((h + 359) / 360).arg(h * 45 / 1000);
    for (int t = 0, i = 0; t + kCueMs <= seconds * 1000; t += kSlotMs, ++i)
        text += QStringLiteral("Dialogue: 0,%1,%2,Default,,0,0,0,,%3\n")
                    .arg(stamp(t + kCueInMs), stamp(t + kCueInMs + kCueMs), QString::fromUtf8(kLines[i % kLineCount]));
    f.write(text.toUtf8());
    f.close();
    const QString filter = QStringLiteral("noise=alls=14:allf=u:all_seed=5,scale=%1:%2:flags=bicubic,subtitles=%3")
                               .arg(size.width()).arg(size.height()).arg(ass);
    const QString source = QStringLiteral(
        "mandelbrot=s=640x360:r=25:start_x=-0.743643887037158704752191506114774:"
        "start_y=-0.131825904205311970493132056385139:start_scale=0.02:end_scale=0.002:end_pts=%1").arg(seconds * 25);
    return run(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-t",
                                          QString::number(seconds), "-vf", filter, "-c:v", "libx264", "-preset",
                                          "veryfast", "-crf", "23", "-g", "25", "-pix_fmt", "yuv420p", *path});
}

// Decoding and the detector's pictures alone, as the run makes them.
double decodeOnlySeconds(const QString &path, const QRect &band)
{
    QElapsedTimer timer;
    timer.start();
    VideoFrameSource source;
    if (!source.open(path) || !source.setRange(0, -1))
        return -1;
    qint64 counter = 0;
    while (source.next()) {
        if (counter++ % qint64(kInterval) != 0)
            continue;
        const auto picture = source.currentPicture();
        if (!picture)
            continue;
        const QRect area = band.isNull() ? QRect(QPoint(0, 0), picture->size()) : band;
        const QImage cut = picture->scaled(area, VideoDcode::pictureSizeFor(area.size()));
        Q_UNUSED(cut);
    }
    return timer.elapsed() / 1000.0;
}

int measureOne(const QString &path, int cores, bool band, bool nearest)
{
    BenchProcess::pinToCores(cores);
    Prompts::setNonInteractive(true);
    registerJobMetaTypes();
    if (nearest)
        setCutoutScaling(CutoutScaling::Nearest);
    My_video_subORC job{QUrl::fromLocalFile(path)};
    QSignalSpy ready(&job, &My_video_subORC::loadThumbnail_ok);
    if (!ready.wait(60000))
        return 2;
    const QRect area = band ? bandOf(job.resolution) : QRect();
    if (band)
        job.setCropRect(area);
    job.setFrameNumber_orc(kInterval);
    job.setEngine(RecognitionMode::PaddleOcr);
    QSignalSpy done(&job, &My_video_subORC::completedSig);
    QElapsedTimer timer;
    timer.start();
    job.run_mian();
    while (done.isEmpty())
        done.wait(600000);
    const double wall = timer.elapsed() / 1000.0;
    const long rss = BenchProcess::peakRssKb();
    if (job.status != JobStatus::Completed) {
        std::fprintf(stderr, "run failed: %s\n", qPrintable(job.info));
        return 3;
    }
    std::set<QString> expected;
    for (const char *line : kLines)
        expected.insert(QString::fromUtf8(line));
    int phantom = 0; // a block that is no line, or a line's second block
    std::set<QString> found;
    for (const My_sub_ok &block : std::as_const(job.sub_ok_list)) {
        const QString text = block.text.simplified();
        if (!expected.count(text) || !found.insert(text).second) {
            ++phantom;
            std::fprintf(stderr, "phantom %s-%s: %s\n", qPrintable(QString::number(block.intime)),
                         qPrintable(QString::number(block.outtime)), qPrintable(text));
        }
    }
    // Sampled frames inside a line's time (its first and last 200 ms left out, where a frame may
    // show the change) and how many of them read that line exactly: the recogniser's own rate,
    // before the post-filter's majority hides or shows a misreading.
    int cueFrames = 0, cueExact = 0;
    for (const My_sub &sub : std::as_const(job.sub_list)) {
        const int line = int(sub.time / kSlotMs);
        const qint64 start = qint64(line) * kSlotMs + kCueInMs;
        if (sub.time < start + 200 || sub.time > start + kCueMs - 200 || line >= kLineCount
            || qint64(line) * kSlotMs + kCueMs > job.duration)
            continue;
        ++cueFrames;
        const QString want = QString::fromUtf8(kLines[line]);
        for (const QString &text : sub.text_list)
            if (text.simplified() == want) {
                ++cueExact;
                break;
            }
    }
    const int exact = int(found.size());
    const double decode = decodeOnlySeconds(path, area);
    std::printf("RESULT %d %.3f %.3f %ld %d %d %d %d\n", int(job.sub_list.size()), wall, decode, rss, exact, phantom,
                cueExact, cueFrames);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 5 && args.first() == QLatin1String("--one")) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return measureOne(args[1], args[2].toInt(), args[3] == QLatin1String("1"), args[4] == QLatin1String("1"));
    }
    int seconds = 20;
    bool nearest = false;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--seconds") && !args.isEmpty())
            seconds = std::max(3, args.takeFirst().toInt());
        else if (option == QLatin1String("--nearest"))
            nearest = true;
    }
    const QString folder = args.isEmpty()
        ? QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../fixtures/bench"))
        : args.first();

    const int all = BenchProcess::allowedCores();
    const int shown = std::min(kLineCount, (seconds * 1000 - kCueMs) / kSlotMs + 1);
    std::printf("%d s clips, PaddleOCR, interval %.0f, cut-outs scaled %s\n", seconds, kInterval,
                nearest ? "by nearest pixel" : "by area");
    std::printf("%-10s %-6s %5s %8s %8s %9s %9s %9s %11s %9s %s\n", "size", "area", "cores", "frames", "wall s",
                "frames/s", "decode %", "peak MB", "exact", "phantoms", "frames read exactly");
    for (const QSize &size : kSizes) {
        QString clip;
        if (!makeClip(folder, size, seconds, &clip)) {
            std::printf("cannot make the %dx%d clip\n", size.width(), size.height());
            return 1;
        }
        for (const bool band : {false, true}) {
            for (const int cores : {1, all}) {
                QProcess child;
                child.start(QCoreApplication::applicationFilePath(),
                            {"--one", clip, QString::number(cores), band ? "1" : "0", nearest ? "1" : "0"});
                child.waitForFinished(-1);
                const QString out = QString::fromUtf8(child.readAllStandardOutput());
                const int at = out.indexOf(QLatin1String("RESULT "));
                const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
                if (child.exitCode() != 0 || at < 0) {
                    std::printf("%-10s %-6s %5d failed: %s\n", qPrintable(name), band ? "band" : "whole", cores,
                                qPrintable(QString::fromUtf8(child.readAllStandardError()).right(300)));
                    continue;
                }
                const QStringList f = out.mid(at).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
                const int frames = f.value(1).toInt();
                const double wall = f.value(2).toDouble();
                const double decode = f.value(3).toDouble();
                std::printf("%-10s %-6s %5d %8d %8.2f %9.1f %8.0f%% %9.0f %5d of %-3d %9d %d of %d\n",
                            qPrintable(name), band ? "band" : "whole", cores, frames, wall, frames / wall,
                            100.0 * decode / wall, f.value(4).toDouble() / 1024.0, f.value(5).toInt(), shown,
                            f.value(6).toInt(), f.value(7).toInt(), f.value(8).toInt());
                std::fflush(stdout);
                if (all == 1)
                    break;
            }
        }
    }
    return 0;
}
