// The OCR road of a job over a 60 s 720p video: PaddleOCR, frame interval 4, a 1280 x 160 band.
//
// Prints, for 1 core up to all cores (the process pins itself to the first N cores, as taskset
// does, before anything starts threads): sampled frames per second of the whole run, its wall time
// against the decode-only time of the same frames (decode, cut the band, build the engine inputs),
// and whether the frames reported and their order are the same as on one core.
//
//   bench_job [video]            the video defaults to <build>/fixtures/bench/subs60.mp4 (made here)
//   bench_job --cores N [video]  one measurement pinned to N cores (used by the driver above)

#include <QGuiApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTextStream>

#include <sched.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "job/my_video_suborc.h"
#include "model/prompts.h"
#include "ocr/inference_image.h"
#include "media/ffmpeg_media.h"
#include "job/video_dcode.h"

namespace {

const QRect kBand(0, 560, 1280, 160);
constexpr double kInterval = 4;

QString defaultVideo()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../fixtures/bench/subs60.mp4");
}

bool makeVideo(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Twenty different lines, a new one every 3 s, each shown for 2.5 s.
    static const char *const kLines[] = {
        "The morning train left the station early", "Nobody noticed the letter on the table",
        "She counted the steps down to the river", "We will meet again before the winter",
        "His old radio still played the same song", "Bring the lantern and close the door",
        "The market opens when the bells ring", "Every window in the street was open",
        "They painted the boat a bright yellow", "Keep the map dry until we reach the hills",
        "A quiet dog slept under the bench", "The baker sold out of bread by noon",
        "Turn left at the tower and walk on", "Rain fell softly on the garden wall",
        "He wrote the numbers in a small notebook", "The bridge was closed for the night",
        "Our guests arrived with flowers and tea", "Listen to the wind across the field",
        "The clock in the hall stopped at nine", "Thank you for watching this film"};
    const QString srtPath = QFileInfo(path).absolutePath() + "/subs60.srt";
    QFile srt(srtPath);
    if (!srt.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    auto stamp = [](int ms) {
        return QString("%1:%2:%3,%4").arg(ms / 3600000, 2, 10, QChar('0')).arg(ms / 60000 % 60, 2, 10, QChar('0'))
            .arg(ms / 1000 % 60, 2, 10, QChar('0')).arg(ms % 1000, 3, 10, QChar('0'));
    };
    for (int i = 0; i < 20; ++i)
        srt.write(QString("%1\n%2 --> %3\n%4\n\n").arg(i + 1).arg(stamp(i * 3000), stamp(i * 3000 + 2500),
                                                           QString::fromUtf8(kLines[i])).toUtf8());
    srt.close();
    const QString filter = QString("subtitles=%1:force_style='FontName=WenQuanYi Micro Hei,FontSize=24,Outline=2'")
                               .arg(srtPath);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=0x203040:s=1280x720:r=25:d=60", "-vf", filter, "-c:v", "libx264", "-preset",
                            "ultrafast", "-pix_fmt", "yuv420p", "-g", "50", path});
    return ffmpeg.waitForFinished(600000) && ffmpeg.exitCode() == 0;
}

void pinToCores(int n)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < n; ++i)
        CPU_SET(i, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

// The producer's share of a run: decode everything, cut and scale every 4th frame.
double decodeOnlySeconds(const QString &path, int *frames)
{
    QElapsedTimer timer;
    timer.start();
    VideoFrameSource source;
    if (!source.open(path) || !source.setRange(0, 60))
        return -1;
    int counter = 0;
    *frames = 0;
    while (source.next()) {
        if (counter++ % int(kInterval) == 0) {
            const QImage cut = source.currentImage(kBand);
            const QSize size = VideoDcode::inputSizeFor(cut.size());
            InferenceImage image(cut, size.width(), size.height(), qint64(source.currentTimeMs()));
            ++*frames;
        }
    }
    return timer.elapsed() / 1000.0;
}

int measure(const QString &path, int cores)
{
    pinToCores(cores);
    Prompts::setNonInteractive(true);
    registerJobMetaTypes();
    int decodedFrames = 0;
    const double decodeSeconds = decodeOnlySeconds(path, &decodedFrames);

    My_video_subORC job{QUrl::fromLocalFile(path)};
    QSignalSpy ready(&job, &My_video_subORC::loadThumbnail_ok);
    if (!ready.wait(60000))
        return 2;
    job.setCropRect(kBand);
    job.setFrameNumber_orc(kInterval);
    job.setEngine(4);
    job.setLanguage("other");
    QSignalSpy done(&job, &My_video_subORC::completedSig);
    QElapsedTimer timer;
    timer.start();
    job.run_mian();
    while (done.isEmpty())
        done.wait(600000);
    const double wall = timer.elapsed() / 1000.0;
    if (job.status != 3) {
        std::fprintf(stderr, "run failed: %s\n", qPrintable(job.info));
        return 3;
    }
    // A fingerprint of the frames reported, in order.
    QByteArray all;
    for (const My_sub &sub : std::as_const(job.sub_list))
        all += QByteArray::number(sub.time) + ':' + sub.text_list.join('|').toUtf8() + '\n';
    std::printf("RESULT %d %d %.3f %d %.3f %08x %lld\n", cores, int(job.sub_list.size()), wall, decodedFrames,
                decodeSeconds, qHash(all), static_cast<long long>(job.sub_ok_list.size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int cores = 0;
    if (args.size() >= 2 && args.first() == "--cores") {
        cores = args.at(1).toInt();
        args = args.mid(2);
    }
    const QString path = args.isEmpty() ? defaultVideo() : args.first();
    if (cores > 0) {
        qSetMessagePattern("");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return measure(path, cores);
    }

    if (!makeVideo(path)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
        return 1;
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof(allowed), &allowed);
    const int all = std::max(1, CPU_COUNT(&allowed));
    QList<int> counts{1};
    for (int n = 2; n < all; n *= 2)
        counts << n;
    if (all > 1)
        counts << all;
    std::printf("video %s, PaddleOCR, interval %.0f, band %dx%d\n", qPrintable(path), kInterval, kBand.width(),
                kBand.height());
    std::printf("%5s %8s %9s %9s %10s %12s %8s %s\n", "cores", "frames", "wall s", "frames/s", "decode s",
                "decode/wall", "speedup", "same frames");
    double oneCoreWall = 0;
    QString oneCorePrint;
    for (int n : counts) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--cores", QString::number(n), path});
        child.waitForFinished(-1);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const int at = out.indexOf("RESULT ");
        if (child.exitCode() != 0 || at < 0) {
            std::printf("%5d failed (%d): %s\n", n, child.exitCode(), qPrintable(QString::fromUtf8(child.readAllStandardError())));
            continue;
        }
        const QStringList f = out.mid(at).section('\n', 0, 0).split(' ');
        const int frames = f.value(2).toInt();
        const double wall = f.value(3).toDouble();
        const double decode = f.value(5).toDouble();
        const QString print = f.value(6);
        if (n == 1) {
            oneCoreWall = wall;
            oneCorePrint = print;
        }
        std::printf("%5d %8d %9.2f %9.1f %10.2f %11.0f%% %7.2fx %s (%s blocks)\n", n, frames, wall, frames / wall,
                    decode, 100.0 * decode / wall, oneCoreWall > 0 ? oneCoreWall / wall : 0.0,
                    oneCorePrint.isEmpty() ? "-" : (print == oneCorePrint ? "yes" : "NO"), qPrintable(f.value(7)));
        std::fflush(stdout);
    }
    return 0;
}
