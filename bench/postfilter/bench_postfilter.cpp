// Time of the subtitle post-filters over a two-hour film sampled every 4th frame at 25 fps
// (about 45,000 frames): a channel logo throughout, a few hundred subtitles (some on two lines,
// some frames misread), and stray boxes.
//
// usage: bench_postfilter [runs] [hours]   (default 3 runs of a 2-hour film; the best and the median
// run are printed)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/post_filter.h"

namespace {

// Builds one synthetic film as a list of per-frame texts and boxes, then times the post-filters on
// that same list in three passes. The first pass runs processTextV2 with debug messages going to a
// handler that drops them, the second repeats it with the debug category off, and the third runs
// processText. The random generator has a fixed seed, so a given number of hours yields the same
// frames on each run and timings can be compared between builds.
QRect centred(int cx, int cy, int w, int h) { return QRect(cx - w / 2, cy - h / 2, w, h); }

QString sentence(QRandomGenerator &rng, int chars)
{
    QString s;
    for (int i = 0; i < chars; ++i)
        s += QChar(char16_t(0x4E00 + rng.bounded(0x9FA5 - 0x4E00)));
    return s;
}

// Takes the string by value, so the caller's text stays intact; it must not be empty, since a
// position is drawn from its length.
QString misread(QRandomGenerator &rng, QString s)
{
    s[int(rng.bounded(int(s.size())))] = QChar(char16_t(0x4E00 + rng.bounded(0x9FA5 - 0x4E00)));
    return s;
}

// Times are in milliseconds, and film() treats both ends as inclusive.
struct Shown
{
    qint64 from, to;
    QString text;
    QRect box;
};

QList<My_sub> film(int hours, int *subtitleCount)
{
    QRandomGenerator rng(42);
    const qint64 step = 160;            // every 4th frame at 25 fps
    const qint64 length = qint64(hours) * 3600 * 1000;
    const QString logo = QStringLiteral("CCTV-6 电影频道");
    const QRect logoBox(1080, 30, 160, 40);

    // Subtitles: 1.5 to 5 s each, 1 to 20 s apart; one in five on two lines.
    std::vector<Shown> shown;
    int count = 0;
    // Stopping 6 s before the end leaves room for the longest subtitle, 4999 ms, so none is cut
    // off.
    for (qint64 t = 2000; t < length - 6000;) {
        const qint64 dur = 1500 + rng.bounded(3500);
        const int chars = 6 + int(rng.bounded(12));
        if (rng.bounded(5) == 0) {
            // Both lines share their times and count as one subtitle; 40 px high and centred 50 px
            // apart, they leave a 10 px gap.
            shown.push_back({t, t + dur, sentence(rng, chars), centred(640, 590, chars * 40, 40)});
            shown.push_back({t, t + dur, sentence(rng, chars), centred(640, 640, chars * 40, 40)});
        } else {
            shown.push_back({t, t + dur, sentence(rng, chars), centred(640, 640, chars * 40, 40)});
        }
        ++count;
        // The pause of at least 1 s keeps subtitles in time order without overlap, which the
        // cursor in the frame loop relies on.
        t += dur + 1000 + rng.bounded(19000);
    }
    *subtitleCount = count;

    QList<My_sub> frames;
    size_t next = 0;
    // Both ends are included, so two hours give 7,200,000 / 160 + 1 = 45,001 frames.
    for (qint64 t = 0; t <= length; t += step) {
        My_sub f;
        f.time = t;
        // Each text is appended together with its box, so equal indexes in the two lists belong
        // together.
        f.text_list << (rng.bounded(50) == 0 ? misread(rng, logo) : logo);
        f.rect_list << logoBox.translated(int(rng.bounded(3)) - 1, 0);
        // Time only moves forward, so finished subtitles are passed once and not scanned again for
        // later frames.
        while (next < shown.size() && shown[next].to < t)
            ++next;
        for (size_t i = next; i < shown.size() && shown[i].from <= t; ++i) {
            if (shown[i].to < t)
                continue;
            f.text_list << (rng.bounded(20) == 0 ? misread(rng, shown[i].text) : shown[i].text);
            f.rect_list << shown[i].box.translated(int(rng.bounded(5)) - 2, int(rng.bounded(3)) - 1);
        }
        if (rng.bounded(30) == 0) {   // a stray box
            f.text_list << sentence(rng, 1 + int(rng.bounded(2)));
            f.rect_list << centred(int(rng.bounded(1280)), int(rng.bounded(720)), 20, 10 + int(rng.bounded(30)));
        }
        frames << f;
    }
    return frames;
}

// Returns the times sorted, so the front is the best; callers need at least one run.
template <typename F>
std::vector<double> timeRuns(int runs, F &&run)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

void silent(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int hours = argc > 2 ? std::max(1, atoi(argv[2])) : 2;
    int subtitles = 0;
    const QList<My_sub> frames = film(hours, &subtitles);
    qsizetype lines = 0;
    for (const My_sub &f : frames)
        lines += f.text_list.size();
    std::printf("frames: %lld, lines: %lld, subtitles shown: %d\n", (long long)frames.size(), (long long)lines,
                subtitles);

    // Diagnostics are formatted as in a real run but not printed.
    qInstallMessageHandler(silent);
    QList<My_sub_ok> blocks;
    const auto v2 = timeRuns(runs, [&] { blocks = PostFilter::processTextV2(frames); });
    std::printf("processTextV2: %lld blocks, best %.1f ms, median %.1f ms\n", (long long)blocks.size(), v2.front(),
                v2[v2.size() / 2]);

    // The rule stays in force, so the processText pass below also runs with this category's debug
    // messages off.
    QLoggingCategory::setFilterRules(QStringLiteral("lqx.postfilter.debug=false"));
    const auto quiet = timeRuns(runs, [&] { blocks = PostFilter::processTextV2(frames); });
    std::printf("processTextV2 without diagnostics: best %.1f ms, median %.1f ms\n", quiet.front(),
                quiet[quiet.size() / 2]);

    const auto v1 = timeRuns(runs, [&] { blocks = PostFilter::processText(frames); });
    std::printf("processText (older filter): %lld blocks, best %.1f ms, median %.1f ms\n", (long long)blocks.size(),
                v1.front(), v1[v1.size() / 2]);
    return 0;
}
