#pragma once
// Finding where a video's burned-in subtitles sit: 40 frames spread over the duration with a random
// jitter, text boxes detected in each, grouped over the samples; the most frequent box grown 2.5
// times about its centre and cut to the frame. Runs on a pool thread; the frames come from the GUI
// side through the capture hook, the boxes from the detection hook.

#include <QImage>
#include <QList>
#include <QRect>

#include <functional>

namespace SubtitlePositionAnalysis {

constexpr int kSamples = 40;
constexpr int kFrameWaitMs = 500;
constexpr int kDetectorWidth = 960;
constexpr int kDetectorHeight = 768;
constexpr int kSmallestJitter = 10;
constexpr int kMinRun = 3;
constexpr double kOverlap = 0.6;
constexpr int kTolerance = 5;
constexpr double kGrowth = 2.5;

struct Hooks
{
    // The frame at a time (ms), upright; a null image when none could be had.
    std::function<QImage(qint64 timeMs)> capture;
    // Text boxes of a frame in frame pixels; false when there is no result for it (no detector,
    // or the analysis was cancelled while it waited for the recognition lock).
    std::function<bool(const QImage &frame, QList<QRect> *boxes)> detect;
    // A uniform integer in [low, high].
    std::function<int(int low, int high)> random;
};

// The sampling interval for a duration, and the jitter half-range for an interval.
int sampleInterval(qint64 durationMs);
int jitterHalfRange(int interval);
// The progress percentage reported before sample i.
int progressBefore(int sample);

// The analysis; cancelled is asked before each sample, progress gets percentages (the last one 100).
// The result is in frame pixels, or a null rectangle when nothing was found.
QRect analyze(qint64 durationMs, const std::function<bool()> &cancelled, const std::function<void(int)> &progress,
              const Hooks &hooks);

} // namespace SubtitlePositionAnalysis
