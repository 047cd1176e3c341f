// Side by side on the same clips, the same frames (every 4th) and the same band: the plain pipeline a
// Linux user would script (peer_pipeline.sh: ffmpeg writes the band of every 4th frame as a picture,
// the tesseract command reads them on all cores, equal neighbours join into blocks) against a
// LQXOCR run with PaddleOCR and with the system OCR (Tesseract through its library), on all cores.
//
// Each road runs as a whole process, timed from its start to its end (ours: loading the models,
// reading the media information and the run; theirs: the whole script), and its blocks are read
// against the clip's known subtitles: the character error rate of the transcript (the blocks' texts
// in time order, one per line) and the number of blocks (20 expected). Repeated; medians printed.
//
//   bench_peer [--runs N] [--clip plain|textured|both]
//   bench_peer --ours ENGINE VIDEO      one run of ours, printing its blocks (used by the driver)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "bench/common/bench_band_job.h"
#include "job/my_video_suborc.h"
#include "job/video_dcode.h"

namespace {

using BenchClips::kInterval;

// One run of ours; prints "BLOCK <text>" per block.
int runOurs(int engine, const QString &video)
{
    const std::unique_ptr<My_video_subORC> job = BenchClips::runBandJob(video, engine);
    if (!job)
        return 3;
    for (const My_sub_ok &block : std::as_const(job->sub_ok_list))
        std::printf("BLOCK %s\n", qPrintable(block.text.simplified()));
    if (const VideoDcode *decoder = job->decoder; decoder && engine == 4)
        std::printf("FRAMES %d read, %d reused, %d detected\n", decoder->framesRead, decoder->framesReused,
                    decoder->detectionsRun);
    return 0;
}

struct Outcome
{
    bool ok = false;
    double seconds = 0;
    QStringList blocks;
    QString frames; // what our PaddleOCR run did with its frames
};

Outcome timed(const QString &program, const QStringList &arguments, const QString &srtOut)
{
    Outcome outcome;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    outcome.seconds = timer.elapsed() / 1000.0;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::printf("      %s failed (%d): %s\n", qPrintable(program), process.exitCode(),
                    qPrintable(QString::fromUtf8(process.readAllStandardError()).right(400)));
        return outcome;
    }
    outcome.ok = true;
    if (srtOut.isEmpty()) {
        for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
            if (line.startsWith(QStringLiteral("BLOCK ")))
                outcome.blocks << line.mid(6);
            else if (line.startsWith(QStringLiteral("FRAMES ")))
                outcome.frames = line.mid(7);
    } else {
        QFile file(srtOut);
        if (file.open(QIODevice::ReadOnly)) {
            QString encoding;
            for (const SRTEntry &entry : parseSRT(&file, encoding))
                outcome.blocks << entry.text;
        }
    }
    return outcome;
}

void compare(const QString &clip, int runs)
{
    const QString video = BenchClips::videoPath(clip);
    const QString reference = BenchClips::referenceTranscript();
    const QString script = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("peer_pipeline.sh"));
    QTemporaryDir work;
    const QRect band = BenchClips::kBand;
    struct Road
    {
        QString name;
        QString program;
        QStringList arguments;
        QString srt;
    };
    const QList<Road> roads{
        {QStringLiteral("ffmpeg + tesseract command"), script,
         {video, QString::number(band.x()), QString::number(band.y()), QString::number(band.width()),
          QString::number(band.height()), QString::number(kInterval), QStringLiteral("eng"), work.filePath("peer.srt")},
         work.filePath("peer.srt")},
        {QStringLiteral("LQXOCR, PaddleOCR"), QCoreApplication::applicationFilePath(), {"--ours", "4", video}, QString()},
        {QStringLiteral("LQXOCR, system OCR (Tesseract)"), QCoreApplication::applicationFilePath(), {"--ours", "0", video},
         QString()},
    };
    std::printf("\nclip %s (%s): every %dth frame, band %dx%d at y %d, %d runs, all cores\n", qPrintable(clip),
                qPrintable(video), kInterval, band.width(), band.height(), band.y(), runs);
    std::printf("%-32s %10s %9s %8s %7s  %s\n", "road", "wall s", "(min-max)", "CER", "blocks", "load avg before");
    std::vector<double> medians;
    for (const Road &road : roads) {
        medians.push_back(0);
        const QString load = BenchClips::machineLoad();
        std::vector<double> seconds;
        Outcome last;
        for (int r = 0; r < runs; ++r) {
            const Outcome outcome = timed(road.program, road.arguments, road.srt);
            if (!outcome.ok)
                continue;
            seconds.push_back(outcome.seconds);
            last = outcome;
        }
        if (seconds.empty()) {
            std::printf("%-32s failed\n", qPrintable(road.name));
            continue;
        }
        medians.back() = BenchClips::median(seconds);
        const double cer = BenchClips::characterErrorRate(reference, BenchClips::transcript(last.blocks));
        std::printf("%-32s %10.2f %4.1f-%-4.1f %7.1f%% %7lld  %s\n", qPrintable(road.name), BenchClips::median(seconds),
                    *std::min_element(seconds.begin(), seconds.end()), *std::max_element(seconds.begin(), seconds.end()),
                    cer * 100.0, static_cast<long long>(last.blocks.size()), qPrintable(load));
        if (!last.frames.isEmpty())
            std::printf("%-32s frames with text: %s\n", "", qPrintable(last.frames));
        std::fflush(stdout);
    }
    if (medians.size() >= 2 && medians[0] > 0 && medians[1] > 0)
        std::printf("LQXOCR with PaddleOCR is %.1fx faster than the plain pipeline (target: at least 8x)\n",
                    medians[0] / medians[1]);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == "--ours") {
        qSetMessagePattern("");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return runOurs(args[1].toInt(), args[2]);
    }
    int runs = 3;
    QStringList clips = BenchClips::names();
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size()) {
            runs = std::max(1, args[++i].toInt());
        } else if (args[i] == "--clip" && i + 1 < args.size()) {
            if (args[++i] != "both")
                clips = QStringList{args[i]};
        } else {
            std::fprintf(stderr, "usage: bench_peer [--runs N] [--clip plain|textured|both]\n");
            return 1;
        }
    }
    if (QProcess::execute(QStringLiteral("sh"), {"-c", "command -v tesseract >/dev/null"}) != 0) {
        std::fprintf(stderr, "the tesseract command is missing (Debian package tesseract-ocr; scripts/setup installs it)\n");
        return 1;
    }
    std::printf("load average %s at the start\n", qPrintable(BenchClips::machineLoad()));
    for (const QString &clip : std::as_const(clips)) {
        if (!BenchClips::make(clip)) {
            std::fprintf(stderr, "cannot make the %s clip\n", qPrintable(clip));
            return 1;
        }
        compare(clip, runs);
    }
    return 0;
}
