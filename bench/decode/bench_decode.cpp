// A long clip at a high data rate, where decoding costs more than reading the subtitles: 10 minutes
// of 720p at about 55 Mbit/s under heavy noise (make_long_clip.sh, made once into
// build/fixtures/bench/). Side by side on all cores: the time FFmpeg alone needs to decode the whole
// file (`ffmpeg -threads 0 -i CLIP -f null -`), and a PaddleOCR job over the 1280 x 160 bottom band
// at frame interval 4 (run_mian to completedSig). Prints both wall times, their ratio, the sampled
// frames, the blocks and their character error rate against the burned-in lines, and the load
// average before and after each run. --decode-only times our frame source alone at the same
// interval instead of the job (decode, cut and scale the sampled band), with the frames it left out.
//
//   bench_decode [--runs N] [--seconds S] [--decode-only]

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>

#include <cstdio>
#include <memory>

#include "bench/common/bench_band_job.h"
#include "bench/common/bench_clips.h"
#include "bench/common/bench_process.h"
#include "job/my_video_suborc.h"
#include "job/video_dcode.h"
#include "media/ffmpeg_media.h"
#include "model/srt_time.h"
#include "ocr/inference_image.h"

namespace {

QString clipPath(int seconds)
{
    return BenchClips::folder() + QStringLiteral("/long%1_55m.mp4").arg(seconds);
}

bool makeClip(int seconds)
{
    const QString path = clipPath(seconds);
    if (QFile::exists(path))
        return true;
    std::printf("making %s (several minutes)\n", qPrintable(path));
    std::fflush(stdout);
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QStringLiteral("bash"), {QStringLiteral(LQX_BENCH_DECODE_SCRIPT), path, QString::number(seconds)});
    return script.waitForFinished(-1) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

QString referenceText()
{
    QFile file(BenchClips::folder() + QStringLiteral("/long_lines.srt"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString encoding;
    QStringList texts;
    for (const SRTEntry &entry : parseSRT(&file, encoding))
        texts << entry.text;
    return BenchClips::transcript(texts);
}

double ffmpegSeconds(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-threads", "0", "-i", path, "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
        return -1;
    return timer.elapsed() / 1000.0;
}

// Our frame source at the job's interval with every core decoding: read, cut and scale the sampled band.
double decodeOnlySeconds(const QString &path, qint64 *sampled, qint64 *leftOut)
{
    QElapsedTimer timer;
    timer.start();
    VideoFrameSource source;
    if (!source.open(path, BenchProcess::allowedCores()))
        return -1;
    source.setFrameStep(BenchClips::kInterval);
    if (!source.setRange(0, -1))
        return -1;
    qint64 counter = 0;
    *sampled = 0;
    while (source.next()) {
        if (counter++ % BenchClips::kInterval == 0) {
            const std::shared_ptr<const FramePicture> picture = source.currentPicture();
            if (picture) {
                const QSize input = VideoDcode::inputSizeFor(BenchClips::kBand.size());
                const QImage cut = picture->scaled(BenchClips::kBand, VideoDcode::pictureSizeFor(BenchClips::kBand.size()));
                InferenceImage image(cut, input.width(), input.height(), qint64(source.currentTimeMs()));
            }
            ++*sampled;
        }
    }
    *leftOut = source.framesLeftOut();
    return timer.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int runs = 1;
    int seconds = 600;
    bool decodeOnly = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size()) {
            runs = std::max(1, args[++i].toInt());
        } else if (args[i] == "--seconds" && i + 1 < args.size()) {
            seconds = std::max(6, args[++i].toInt());
        } else if (args[i] == "--decode-only") {
            decodeOnly = true;
        } else {
            std::fprintf(stderr, "usage: bench_decode [--runs N] [--seconds S] [--decode-only]\n");
            return 1;
        }
    }
    if (!makeClip(seconds)) {
        std::fprintf(stderr, "cannot make the clip\n");
        return 1;
    }
    const QString path = clipPath(seconds);
    const QString reference = referenceText();
    std::printf("%s, %.0f MB; %d cores available\n", qPrintable(path), QFileInfo(path).size() / 1e6,
                BenchProcess::allowedCores());
    std::printf("%-4s %10s %10s %7s %8s %8s %7s  %s\n", "run", "ffmpeg s", decodeOnly ? "source s" : "ours s", "ratio",
                "sampled", decodeOnly ? "left out" : "blocks", decodeOnly ? "" : "CER", "load before -> after");
    for (int run = 1; run <= runs; ++run) {
        const QString loadBefore = BenchClips::machineLoad();
        const double ffmpeg = ffmpegSeconds(path);
        double ours = -1;
        qint64 sampled = 0, column = 0;
        double cer = -1;
        if (decodeOnly) {
            ours = decodeOnlySeconds(path, &sampled, &column);
        } else {
            const std::unique_ptr<My_video_subORC> job = BenchClips::runBandJob(path, 4, &ours);
            if (!job)
                return 2;
            sampled = job->sub_list.size();
            column = job->sub_ok_list.size();
            QStringList texts;
            for (const auto &block : std::as_const(job->sub_ok_list))
                texts << block.text;
            cer = BenchClips::characterErrorRate(reference, BenchClips::transcript(texts));
        }
        std::printf("%-4d %10.1f %10.1f %7.2f %8lld %8lld %7s  %s -> %s\n", run, ffmpeg, ours, ours / ffmpeg,
                    static_cast<long long>(sampled), static_cast<long long>(column),
                    cer < 0 ? "" : qPrintable(QString::number(cer, 'f', 3)), qPrintable(loadBefore),
                    qPrintable(BenchClips::machineLoad()));
        std::fflush(stdout);
    }
    return 0;
}
