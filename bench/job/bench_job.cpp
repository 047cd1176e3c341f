// The OCR road of a job (PaddleOCR, frame interval 4, the 1280 x 160 band) over the two 60 s 720p
// clips of bench/common/bench_clips.h, on 1, 2, 4 and 8 cores.
//
// Every measurement runs in a child process pinned to the first N cores (as taskset does) before
// anything starts threads, and is repeated: the figures are medians. Per clip and core count it
// prints sampled frames per second of the run (run_mian to completedSig; models loaded before),
// the child's peak resident memory, the speed-up over one core, whether every run reported the same
// frames with the same texts and boxes in the same order as the first one-core run, the character
// error rate of its blocks against the clip's subtitles, the processor time of the whole child per
// frame, the share of its cores that other work of the machine took meanwhile ("others", from
// /proc/stat), the frames per second per core that other work left free ("fr/s/free": flat across
// the rows when the run scales with the processor time it gets), and the load average before and
// after the row, and what the run did with the sampled frames that show text ("read/reuse/det": read by
// the recogniser, given the readings of an earlier frame whose text had not changed, and the frames
// that ran the detector). Other work slows every figure: on a shared machine read the speed-ups with the
// "others" column.
//
//   bench_job [--runs N] [--cores 1,2,4,8] [--clip plain|textured|both]
//   bench_job --decode-only            decode, cut and scale the sampled frames only, per core count
//   bench_job --child CORES VIDEO      one measurement (used by the driver above)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>

#include "bench/common/bench_band_job.h"
#include "bench/common/bench_process.h"
#include "job/my_video_suborc.h"
#include "job/video_dcode.h"
#include "media/ffmpeg_media.h"
#include "ocr/inference_image.h"

namespace {

using BenchClips::kInterval;
using BenchProcess::peakRssKb;
using BenchProcess::pinToCores;

// The producer's share of a run: decode everything, cut and scale every 4th frame.
int decodeOnly(const QString &path, int cores)
{
    pinToCores(cores);
    QElapsedTimer timer;
    timer.start();
    VideoFrameSource source;
    if (!source.open(path) || !source.setRange(0, 60))
        return 2;
    int counter = 0;
    int frames = 0;
    while (source.next()) {
        if (counter++ % kInterval == 0) {
            const QImage cut = source.currentImage(BenchClips::kBand);
            const QSize size = VideoDcode::inputSizeFor(cut.size());
            InferenceImage image(cut, size.width(), size.height(), qint64(source.currentTimeMs()));
            ++frames;
        }
    }
    std::printf("RESULT %d %d %.3f %ld\n", cores, frames, timer.elapsed() / 1000.0, peakRssKb());
    return 0;
}

int measure(const QString &path, int cores)
{
    pinToCores(cores);
    double wall = 0;
    const std::unique_ptr<My_video_subORC> run = BenchClips::runBandJob(path, 4, &wall);
    if (!run)
        return 3;
    const My_video_subORC &job = *run;
    // A fingerprint of the frames reported, in order, with their texts and boxes.
    QByteArray all;
    for (const My_sub &sub : std::as_const(job.sub_list)) {
        all += QByteArray::number(sub.time) + ':' + sub.text_list.join('|').toUtf8();
        for (const QRect &r : sub.rect_list)
            all += ' ' + QByteArray::number(r.x()) + ',' + QByteArray::number(r.y()) + ','
                   + QByteArray::number(r.width()) + ',' + QByteArray::number(r.height());
        all += '\n';
    }
    QStringList texts;
    for (const My_sub_ok &block : std::as_const(job.sub_ok_list))
        texts << block.text;
    const double cer = BenchClips::characterErrorRate(BenchClips::referenceTranscript(), BenchClips::transcript(texts));
    const VideoDcode *decoder = job.decoder;
    std::printf("RESULT %d %d %.3f %ld %016zx %lld %.4f %d %d %d\n", cores, int(job.sub_list.size()), wall, peakRssKb(),
                qHash(all), static_cast<long long>(job.sub_ok_list.size()), cer, decoder ? decoder->framesRead : -1,
                decoder ? decoder->framesReused : -1, decoder ? decoder->detectionsRun : -1);
    return 0;
}

// Busy time of each processor so far, in seconds (everything but idle and I/O wait, steal included).
std::vector<double> processorBusySeconds()
{
    std::vector<double> busy;
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return busy;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.startsWith("cpu") || line.startsWith("cpu "))
            continue;
        const QList<QByteArray> f = line.simplified().split(' ');
        const int cpu = f[0].mid(3).toInt();
        if (int(busy.size()) <= cpu)
            busy.resize(size_t(cpu) + 1, 0.0);
        double jiffies = 0;
        for (int i : {1, 2, 3, 6, 7, 8}) // user nice system irq softirq steal
            jiffies += f.value(i).toDouble();
        busy[size_t(cpu)] = jiffies / tick;
    }
    return busy;
}

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// What one child took: its processor time, and the share of its processors that other work of the
// machine used meanwhile.
struct ChildCost
{
    double cpuSeconds = 0;
    double othersShare = 0;
};

// Runs one child measurement; the fields after "RESULT", empty when it failed.
QStringList runChild(const QStringList &arguments, int cores = 0, ChildCost *cost = nullptr)
{
    const std::vector<double> busyBefore = processorBusySeconds();
    const double cpuBefore = childrenCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    if (cost) {
        const double seconds = wall.elapsed() / 1000.0;
        const std::vector<double> busyAfter = processorBusySeconds();
        cost->cpuSeconds = childrenCpuSeconds() - cpuBefore;
        double busy = 0;
        for (int i = 0; i < cores && size_t(i) < busyAfter.size() && size_t(i) < busyBefore.size(); ++i)
            busy += busyAfter[size_t(i)] - busyBefore[size_t(i)];
        cost->othersShare = seconds > 0 && cores > 0 ? std::clamp((busy - cost->cpuSeconds) / (seconds * cores), 0.0, 1.0) : 0;
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype at = out.indexOf(QStringLiteral("RESULT "));
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || at < 0) {
        std::printf("      child %s failed (%d): %s\n", qPrintable(arguments.join(' ')), child.exitCode(),
                    qPrintable(QString::fromUtf8(child.readAllStandardError()).right(400)));
        return {};
    }
    return out.mid(at).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' ')).mid(1);
}

struct Row
{
    int cores = 0;
    std::vector<double> fps, rssMb, walls, cpuPerFrame, othersShare;
    int frames = 0;
    bool sameFrames = true;
    QString blocks, cer;
    QString reads; // frames with text read / reused, detections run
    QString loadBefore, loadAfter;
};

void benchClip(const QString &name, const QList<int> &coreCounts, int runs)
{
    const QString path = BenchClips::videoPath(name);
    std::printf("\nclip %s (%s), PaddleOCR, interval %d, band %dx%d, %d runs per row\n", qPrintable(name),
                qPrintable(path), kInterval, BenchClips::kBand.width(), BenchClips::kBand.height(), runs);
    std::printf("%5s %7s %10s %11s %12s %8s %6s %6s %6s %10s %8s %10s %14s  %s\n", "cores", "frames", "frames/s", "(min-max)",
                "peak RSS MB", "speedup", "same", "blocks", "CER", "cpu ms/fr", "others", "fr/s/free", "read/reuse/det",
                "load avg before -> after");
    std::fflush(stdout);
    QString referencePrint;
    double oneCoreFps = 0;
    std::map<int, double> medianFps;
    std::map<int, double> medianRss;
    for (int cores : coreCounts) {
        Row row;
        row.cores = cores;
        row.loadBefore = BenchClips::machineLoad();
        for (int r = 0; r < runs; ++r) {
            ChildCost cost;
            const QStringList f = runChild({"--child", QString::number(cores), path}, cores, &cost);
            if (f.size() < 7) {
                row.sameFrames = false;
                continue;
            }
            row.frames = f[1].toInt();
            const double wall = f[2].toDouble();
            row.walls.push_back(wall);
            row.fps.push_back(wall > 0 ? row.frames / wall : 0);
            row.rssMb.push_back(f[3].toDouble() / 1024.0);
            row.cpuPerFrame.push_back(row.frames > 0 ? 1000.0 * cost.cpuSeconds / row.frames : 0);
            row.othersShare.push_back(100.0 * cost.othersShare);
            if (referencePrint.isEmpty())
                referencePrint = f[4];
            row.sameFrames = row.sameFrames && f[4] == referencePrint;
            row.blocks = f[5];
            row.cer = QString::number(f[6].toDouble() * 100.0, 'f', 1) + '%';
            if (f.size() >= 10)
                row.reads = f[7] + '/' + f[8] + '/' + f[9];
        }
        row.loadAfter = BenchClips::machineLoad();
        const double fps = BenchClips::median(row.fps);
        const double rss = BenchClips::median(row.rssMb);
        medianFps[cores] = fps;
        medianRss[cores] = rss;
        if (cores == 1)
            oneCoreFps = fps;
        const auto [lo, hi] = row.fps.empty() ? std::pair<double, double>(0, 0)
                                              : std::pair<double, double>(*std::min_element(row.fps.begin(), row.fps.end()),
                                                                          *std::max_element(row.fps.begin(), row.fps.end()));
        const QString speedup = oneCoreFps > 0 ? QString::number(fps / oneCoreFps, 'f', 2) + 'x' : QStringLiteral("-");
        // Frames per second per core that other work left free: what each core we really had gave.
        const double others = BenchClips::median(row.othersShare);
        const double freeCores = cores * (1.0 - others / 100.0);
        std::printf("%5d %7d %10.2f %5.1f-%-5.1f %12.0f %8s %6s %6s %6s %10.0f %7.0f%% %10.2f %14s  %s -> %s\n", cores,
                    row.frames, fps, lo, hi, rss, qPrintable(speedup), row.sameFrames ? "yes" : "NO",
                    qPrintable(row.blocks), qPrintable(row.cer), BenchClips::median(row.cpuPerFrame), others,
                    freeCores > 0 ? fps / freeCores : 0.0, qPrintable(row.reads), qPrintable(row.loadBefore),
                    qPrintable(row.loadAfter));
        std::fflush(stdout);
    }
    auto fpsAt = [&](int n) { return medianFps.count(n) ? medianFps[n] : 0.0; };
    if (fpsAt(1) > 0 && fpsAt(2) > 0 && fpsAt(4) > 0 && fpsAt(8) > 0)
        std::printf("targets: 8 cores / 4 cores %.2f (at least 1), 8 cores / 1 core %.2fx (at least 5.5x), "
                    "2 cores / 1 core %.2fx (at least 1.8x), peak RSS on 8 cores %.0f MB (under 600)\n",
                    fpsAt(8) / fpsAt(4), fpsAt(8) / fpsAt(1), fpsAt(2) / fpsAt(1), medianRss[8]);
}

void benchDecodeOnly(const QString &name, const QList<int> &coreCounts, int runs)
{
    const QString path = BenchClips::videoPath(name);
    std::printf("\nclip %s: decode, cut the band and build the engine inputs of every 4th frame, no recognition\n",
                qPrintable(name));
    std::printf("%5s %7s %10s %14s  %s\n", "cores", "frames", "seconds", "frames/s", "load avg before");
    for (int cores : coreCounts) {
        const QString load = BenchClips::machineLoad();
        std::vector<double> seconds;
        int frames = 0;
        for (int r = 0; r < runs; ++r) {
            const QStringList f = runChild({"--decode-child", QString::number(cores), path});
            if (f.size() < 3)
                continue;
            frames = f[1].toInt();
            seconds.push_back(f[2].toDouble());
        }
        const double s = BenchClips::median(seconds);
        std::printf("%5d %7d %10.2f %14.1f  %s\n", cores, frames, s, s > 0 ? frames / s : 0.0, qPrintable(load));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 3 && (args[0] == "--child" || args[0] == "--decode-child")) {
        qSetMessagePattern("");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return args[0] == "--child" ? measure(args[2], args[1].toInt()) : decodeOnly(args[2], args[1].toInt());
    }

    int runs = 3;
    QList<int> coreCounts{1, 2, 4, 8};
    QStringList clips = BenchClips::names();
    bool decode = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size()) {
            runs = std::max(1, args[++i].toInt());
        } else if (args[i] == "--cores" && i + 1 < args.size()) {
            coreCounts.clear();
            for (const QString &n : args[++i].split(','))
                coreCounts << n.toInt();
        } else if (args[i] == "--clip" && i + 1 < args.size()) {
            const QString clip = args[++i];
            if (clip != "both")
                clips = QStringList{clip};
        } else if (args[i] == "--decode-only") {
            decode = true;
        } else {
            std::fprintf(stderr, "usage: bench_job [--runs N] [--cores 1,2,4,8] [--clip plain|textured|both] "
                                 "[--decode-only]\n");
            return 1;
        }
    }
    const int all = BenchProcess::allowedCores();
    QList<int> usable;
    for (int n : std::as_const(coreCounts))
        if (n >= 1 && n <= all)
            usable << n;
    std::printf("%d cores available; load average %s at the start\n", all, qPrintable(BenchClips::machineLoad()));
    for (const QString &clip : std::as_const(clips)) {
        if (!BenchClips::make(clip)) {
            std::fprintf(stderr, "cannot make the %s clip\n", qPrintable(clip));
            return 1;
        }
        if (decode)
            benchDecodeOnly(clip, usable, runs);
        else
            benchClip(clip, usable, runs);
    }
    return 0;
}
