// Times the subtitle model's text and stream work on a long film's worth of subtitles:
// SRT and plain-text output, reading the SRT back, and writing and reading the job's project record.
#include <QGuiApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QTextStream>

#include "media/media_backend.h"
#include "job/my_video_suborc.h"
#include "model/srt_time.h"

namespace {

// Returns the fastest round in milliseconds, since other work on the machine can only lengthen a
// round. The callable runs in full each time, so whatever it builds and destroys inside is timed
// too.
template <typename F>
double bestMs(int rounds, F &&work)
{
    // Larger than a real timing, so the first round replaces it; with no rounds it would be
    // returned as is.
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    AppPaths::selectMediaBackend();
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    // An argument that is not a number becomes 0 and gives an empty job.
    const int blocks = argc > 1 ? QString(argv[1]).toInt() : 20000;
    const int rounds = 5;

    My_video_subORC job;
    for (int i = 0; i < blocks; ++i) {
        // Ten frames 100 ms apart inside each block: block 3 runs from 6000 to 7800 ms, with
        // frames at 6000 to 6900.
        QList<My_sub> frames;
        for (int f = 0; f < 10; ++f)
            frames.append(My_sub{i * 2000 + f * 100, {QStringLiteral("第%1行字幕文字").arg(i)}, 1,
                                 {QRect(100, 600, 800, 60)}});
        My_sub_ok block(i * 2000, i * 2000 + 1800, QStringLiteral("第%1行字幕文字\nsecond line").arg(i), frames);
        block.translations.insert(QStringLiteral("en"), QStringLiteral("subtitle line %1").arg(i));
        job.sub_ok_list.append(block);
        // The job also gets the frames in one flat list, so 20000 blocks make 200000 frames.
        job.sub_list.append(frames);
    }
    job.translation_languages = {QStringLiteral("en")};
    job.setSRTLayout(SrtLayout::SourceOverTranslation);

    QString srt;
    const double srtMs = bestMs(rounds, [&] { srt = job.getSRTText(); });
    QString txt;
    const double txtMs = bestMs(rounds, [&] { txt = job.getTXTText(); });
    QByteArray srtBytes = srt.toUtf8();
    size_t parsed = 0;
    const double parseMs = bestMs(rounds, [&] {
        // A new buffer each round starts reading at the first byte again.
        QBuffer buffer(&srtBytes);
        buffer.open(QIODevice::ReadOnly);
        QString encoding;
        parsed = parseSRT(&buffer, encoding).size();
    });
    QByteArray record;
    const double writeMs = bestMs(rounds, [&] {
        // Emptied so that each round grows the record from nothing and it ends up holding one job.
        record.clear();
        QDataStream stream(&record, QIODevice::WriteOnly);
        stream << job;
    });
    const double readMs = bestMs(rounds, [&] {
        QDataStream stream(record);
        My_video_subORC read;
        stream >> read;
    });

    out << "blocks: " << blocks << " (" << job.sub_list.size() << " frames)\n"
        << "getSRTText: " << srtMs << " ms (" << srtBytes.size() / 1024 << " KiB)\n"
        << "getTXTText: " << txtMs << " ms\n"
        << "parseSRT: " << parseMs << " ms (" << parsed << " entries)\n"
        << "task record write: " << writeMs << " ms (" << record.size() / 1024 << " KiB)\n"
        << "task record read: " << readMs << " ms\n";
    // Fails the run when the SRT does not read back as one entry per block.
    return parsed == size_t(blocks) ? 0 : 1;
}
