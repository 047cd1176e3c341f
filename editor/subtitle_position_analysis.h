#pragma once
// Finding where a video's burned-in subtitles sit: 40 frames spread over the duration with a random
// jitter, the text boxes of each detected and read, and read again in the frame a moment later. The
// texts that stayed (read alike in both frames) vote for the line they are on, as the post-filter's
// lane does: the line where the most unlike texts stayed (two at least) is the subtitles' band, so
// that a counter or a timecode (never the same a moment later), a clock or a logo (one text however
// often it is seen) and the debris of a busy picture never win. Its boxes, with the other line of
// two-line subtitles, grown 2.5 times about their centre and cut to the frame, are the result. Runs
// on a pool thread; the frames come from the GUI side through the capture hook, boxes and texts from
// the detection and reading hooks.

#include <QImage>
#include <QList>
#include <QRect>
#include <QStringList>

#include <functional>

namespace SubtitlePositionAnalysis {

constexpr int kSamples = 40;
constexpr int kFrameWaitMs = 500;
constexpr int kDetectorWidth = 960;
constexpr int kDetectorHeight = 768;
constexpr int kSmallestJitter = 10;
constexpr double kGrowth = 2.5;
// The second frame of a sample, this long after the first (before it near the end): a subtitle is
// still there, a counter, a timecode or a ticker has changed.
constexpr int kSecondLookMs = 250;
// Unlike texts that must have stayed on the subtitles' line.
constexpr int kLeastTexts = 2;

struct Hooks
{
    // The frame at a time (ms), upright; a null image when none could be had. shownMs receives the
    // time of the frame the player showed (-1 when unknown).
    std::function<QImage(qint64 timeMs, qint64 *shownMs)> capture;
    // Text boxes of a frame in frame pixels; false when there is no result for it (no detector,
    // or the analysis was cancelled while it waited for the recognition lock).
    std::function<bool(const QImage &frame, QList<QRect> *boxes)> detect;
    // The text in each box of a frame, one per box; an empty list when there is no reading.
    std::function<QStringList(const QImage &frame, const QList<QRect> &boxes)> read;
    // A uniform integer in [low, high].
    std::function<int(int low, int high)> random;
};

// The sampling interval for a duration, and the jitter half-range for an interval.
int sampleInterval(qint64 durationMs);
int jitterHalfRange(int interval);
// The progress percentage reported before sample i.
int progressBefore(int sample);

// The analysis; cancelled is asked before each sample, progress gets percentages (the last one 100).
// The result is in frame pixels, or a null rectangle when nothing was found or the analysis was
// cancelled.
QRect analyze(qint64 durationMs, const std::function<bool()> &cancelled, const std::function<void(int)> &progress,
              const Hooks &hooks);

} // namespace SubtitlePositionAnalysis
