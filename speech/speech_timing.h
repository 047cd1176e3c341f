#pragma once
// Where the speech in a recording lies, and the windows whisper reads it in. How the words become
// blocks: speech/speech_blocks.h.

#include <QtGlobal>

#include <cstdint>
#include <vector>

#include "speech/silero_vad.h"

namespace SpeechTiming {

constexpr int kSampleRate = 16000;

// Threads whisper runs on: the general thread-count setting, limited to the cores this process may
// use; every such core when the setting holds no count.
int threadCount();

// The loudness of a 16 kHz recording in frames of 20 ms: what finding its loud stretches and weighing
// its pauses takes, without its samples (an hour is 1.4 MB). Built a stretch of samples at a time.
class SoundLevels
{
public:
    SoundLevels() = default;
    explicit SoundLevels(const std::vector<int16_t> &samples) { add(samples.data(), qint64(samples.size())); }

    void add(const int16_t *samples, qint64 count);
    qint64 sampleCount() const { return m_count; }
    // Whole frames so far.
    qint64 frameCount() const;
    // The mean power (full scale 1) of the samples [from, to): exact where both lie on frame edges
    // or at the end, a frame they cut counted by the share they take of it.
    double meanPower(qint64 from, qint64 to) const;

private:
    std::vector<double> m_energy; // each frame's sum of squares (exact: whole numbers), the last one maybe partial
    qint64 m_count = 0;
};

// The stretches of a 16 kHz recording whose loudness stands out from its quiet parts: frames of
// 20 ms above a level between the recording's floor and its loud parts, joined across gaps shorter
// than a second, stretches under 100 ms dropped. Empty for silence. Used where no voice-activity
// detection runs, to keep text out of the pauses.
std::vector<SpeechSegment> loudStretches(const std::vector<int16_t> &samples);
std::vector<SpeechSegment> loudStretches(const SoundLevels &levels);

// The parts of the detector's spans that are loud stretches too: the detector's spans run on for a
// few hundred ms after the speech and can hold two sentences with a short pause between them; the
// loud stretches inside them lie on the speech. Loud stretches outside every span (noise, music)
// are no speech.
std::vector<SpeechSegment> loudPartsOf(const std::vector<SpeechSegment> &spans, const std::vector<SpeechSegment> &loud);

// One window handed to whisper: neighbouring speech spans joined, each window at most maxSamples
// long (a longer span is a window of its own), with a margin of kWindowMargin samples on both sides
// where the recording has it.
struct Window
{
    qint64 audioStart = 0; // first sample handed to whisper
    qint64 audioEnd = 0;   // one past the last one
    int firstSpan = 0;     // the spans it holds: [firstSpan, firstSpan + spanCount)
    int spanCount = 0;
};
constexpr qint64 kWindowMargin = 320;
constexpr qint64 kWhisperWindowSamples = 30 * kSampleRate;
std::vector<Window> planWindows(const std::vector<SpeechSegment> &spans, qint64 sampleCount,
                                qint64 maxSamples = kWhisperWindowSamples);

// Without detection whisper reads the whole range, pauses and all, in windows of at most maxSamples
// (a long range at once would have whisper hold the whole of it, and its spectrum, in memory): a
// range up to the limit is one window; a longer one is cut at the quietest pause between two loud
// stretches in the last quarter of the limit (the latest pause within the limit when that quarter
// has none), in the middle of the pause; only where no pause lies within the limit is it cut at the
// limit, and the loud stretch there is parted in two. Windows follow each other without a gap; one
// without a loud stretch is left out (it holds nothing to read).
constexpr qint64 kLongWindowSamples = 5 * 60 * kSampleRate;
struct RangePlan
{
    std::vector<SpeechSegment> spans; // the loud stretches, parted where a window ends inside one
    std::vector<Window> windows;
};
RangePlan planRangeWindows(const std::vector<SpeechSegment> &loud, const std::vector<int16_t> &samples,
                           qint64 maxSamples = kLongWindowSamples);
RangePlan planRangeWindows(const std::vector<SpeechSegment> &loud, const SoundLevels &levels,
                           qint64 maxSamples = kLongWindowSamples);

} // namespace SpeechTiming
