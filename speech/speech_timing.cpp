/*
 * Measures a recording's loudness in 20 ms frames, derives the loud stretches from it and plans
 * the windows whisper reads. SoundLevels takes the samples piece by piece; loudStretches and
 * planRangeWindows work from its frame sums alone, and their overloads for raw samples build one
 * first. With voice detection the path is loudPartsOf, then planWindows; without it loudStretches,
 * then planRangeWindows. Positions are sample indices with exclusive ends, and every span list has
 * to be in time order.
 */
#include "speech/speech_timing.h"

#include <algorithm>
#include <cmath>

#include <QSettings>

#include "model/cpu_cores.h"
#include "model/global_constants.h"

namespace SpeechTiming {

namespace {

constexpr int kFrameSamples = kSampleRate / 50;        // 20 ms
constexpr int kJoinGapFrames = 50;                     // gaps under a second do not part stretches
constexpr int kMinStretchFrames = 5;                   // 100 ms
constexpr double kQuietDb = -70.0;                     // loud parts below this: silence
constexpr double kNoLevelDb = -120.0;

// Works on its own copy because nth_element reorders it, while the caller still needs the levels
// in time order. The values must not be empty. With 200 values and a share of 0.10, k is 20, the
// 21st smallest.
double percentile(std::vector<double> values, double share)
{
    const size_t k = std::min(values.size() - 1, size_t(share * double(values.size())));
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[k];
}

// The mean power, full scale 1, of count 16-bit samples whose squares sum to energy.
double powerOf(double energy, qint64 count)
{
    return count <= 0 ? 0 : energy / (double(count) * 32768.0 * 32768.0);
}

} // namespace

int threadCount()
{
    const int cores = CpuCores::available();
    const int setting = QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME)
                            .value(GlobalConstants::PPOCR_MAX_THREAD_COUNT_KEY, 0)
                            .toInt();
    return setting > 0 ? std::min(setting, cores) : cores;
}

// The pieces may have any size, since m_count alone says how full the open frame is. After 200
// samples, adding 500 puts 120 into frame 0, 320 into frame 1 and 60 into a new frame 2.
void SoundLevels::add(const int16_t *samples, qint64 count)
{
    while (count > 0) {
        const qint64 inFrame = m_count % kFrameSamples;
        // A remainder of zero means the last frame is full or none exists yet, so back() below is
        // always the frame being filled.
        if (inFrame == 0)
            m_energy.push_back(0.0);
        const qint64 n = std::min<qint64>(count, kFrameSamples - inFrame);
        double sum = 0;
        for (qint64 i = 0; i < n; ++i) {
            const double v = double(samples[i]);
            sum += v * v;
        }
        m_energy.back() += sum;
        m_count += n;
        samples += n;
        count -= n;
    }
}

qint64 SoundLevels::frameCount() const
{
    return m_count / kFrameSamples;
}

double SoundLevels::meanPower(qint64 from, qint64 to) const
{
    from = std::max<qint64>(0, from);
    to = std::min(to, m_count);
    if (to <= from)
        return 0;
    double sum = 0;
    for (qint64 f = from / kFrameSamples; f * kFrameSamples < to; ++f) {
        const qint64 frameStart = f * kFrameSamples;
        // The last frame may be partial, so its share is taken of the samples it really holds. For
        // [160, 480) half the energy of frame 0 and half of frame 1 are spread over 320 samples.
        const qint64 frameEnd = std::min(frameStart + kFrameSamples, m_count);
        const qint64 share = std::min(to, frameEnd) - std::max(from, frameStart);
        sum += share == frameEnd - frameStart ? m_energy[size_t(f)]
                                              : m_energy[size_t(f)] * double(share) / double(frameEnd - frameStart);
    }
    return powerOf(sum, to - from);
}

std::vector<SpeechSegment> loudStretches(const std::vector<int16_t> &samples)
{
    return loudStretches(SoundLevels(samples));
}

std::vector<SpeechSegment> loudStretches(const SoundLevels &levels)
{
    std::vector<SpeechSegment> stretches;
    const size_t frames = size_t(levels.frameCount());
    if (frames == 0)
        return stretches;
    std::vector<double> level(frames);
    for (size_t f = 0; f < frames; ++f) {
        const double power = levels.meanPower(qint64(f) * kFrameSamples, qint64(f + 1) * kFrameSamples);
        level[f] = power > 1e-12 ? 10.0 * std::log10(power) : kNoLevelDb;
    }
    const double floor = percentile(level, 0.10);
    const double loud = percentile(level, 0.95);
    if (loud < kQuietDb)
        return stretches;
    // The highest of three limits wins. A floor of -60 dB and a loud level of -20 give -46 from
    // the first; a floor of -90 gives -65 from the second, which keeps a very quiet floor from
    // pulling the threshold too low. In steady sound, floor -30 and loud -29, the third gives -27,
    // so small ripples do not count as loud.
    const double threshold = std::max({floor + 0.35 * (loud - floor), loud - 45.0, floor + 3.0});

    qint64 runStart = -1, lastLoud = -1;
    auto close = [&] {
        // lastLoud is inclusive, so quiet frames after it stay out. Frames 10 to 14 are just long
        // enough and become samples 3200 to 4800.
        if (runStart >= 0 && lastLoud - runStart + 1 >= kMinStretchFrames)
            stretches.emplace_back(int(runStart * kFrameSamples), int((lastLoud + 1) * kFrameSamples));
        runStart = -1;
    };
    for (size_t f = 0; f < frames; ++f) {
        if (level[f] < threshold)
            continue;
        // A distance of 50 means 49 quiet frames and still joins; at 51 the run ends.
        if (runStart >= 0 && qint64(f) - lastLoud > kJoinGapFrames)
            close();
        if (runStart < 0)
            runStart = qint64(f);
        lastLoud = qint64(f);
    }
    close();
    // Samples after the last whole frame have no level of their own, so a stretch that reaches
    // that frame takes them in. With 1000 samples, an end of 960 becomes 1000.
    if (!stretches.empty() && stretches.back().end + kFrameSamples > int(levels.sampleCount()))
        stretches.back().end = int(levels.sampleCount());
    return stretches;
}

std::vector<SpeechSegment> loudPartsOf(const std::vector<SpeechSegment> &spans, const std::vector<SpeechSegment> &loud)
{
    std::vector<SpeechSegment> parts;
    size_t j = 0;
    for (const SpeechSegment &span : spans) {
        while (j < loud.size() && loud[j].end <= span.start)
            ++j;
        // j stays put here because one loud stretch can reach into the next span too.
        for (size_t k = j; k < loud.size() && loud[k].start < span.end; ++k) {
            const SpeechSegment part(std::max(span.start, loud[k].start), std::min(span.end, loud[k].end));
            if (part.end - part.start >= kMinStretchFrames * kFrameSamples)
                parts.push_back(part);
        }
    }
    return parts;
}

std::vector<Window> planWindows(const std::vector<SpeechSegment> &spans, qint64 sampleCount, qint64 maxSamples)
{
    std::vector<Window> windows;
    // Room for both margins is set aside first: 480000 samples leave 479360 for the spans.
    const qint64 inner = std::max<qint64>(1, maxSamples - 2 * kWindowMargin);
    for (int i = 0; i < int(spans.size());) {
        Window w;
        w.firstSpan = i;
        const qint64 start = spans[size_t(i)].start;
        // The first span is taken whatever its length, so each pass moves on.
        int j = i + 1;
        while (j < int(spans.size()) && spans[size_t(j)].end - start <= inner)
            ++j;
        w.spanCount = j - i;
        w.audioStart = std::clamp<qint64>(start - kWindowMargin, 0, sampleCount);
        w.audioEnd = std::clamp<qint64>(qint64(spans[size_t(j - 1)].end) + kWindowMargin, w.audioStart, sampleCount);
        windows.push_back(w);
        i = j;
    }
    return windows;
}

RangePlan planRangeWindows(const std::vector<SpeechSegment> &loud, const std::vector<int16_t> &samples,
                           qint64 maxSamples)
{
    return planRangeWindows(loud, SoundLevels(samples), maxSamples);
}

RangePlan planRangeWindows(const std::vector<SpeechSegment> &loud, const SoundLevels &levels, qint64 maxSamples)
{
    RangePlan plan;
    plan.spans = loud;
    std::vector<SpeechSegment> &spans = plan.spans;
    const qint64 count = levels.sampleCount();
    // The lower limit of one second also keeps every window longer than zero, which the loop needs
    // to end.
    maxSamples = std::max<qint64>(kSampleRate, maxSamples);
    size_t next = 0; // the first span at or after the window start
    for (qint64 start = 0; start < count;) {
        const qint64 limit = start + maxSamples;
        qint64 cut = count;
        if (count > limit) {
            // The pauses that begin in the window: before each loud stretch, and after the last one.
            qint64 best = -1, latest = -1;
            double bestPower = 0;
            const qint64 near = start + maxSamples * 3 / 4;
            for (size_t k = next; k <= spans.size(); ++k) {
                const qint64 from = k == 0 ? 0 : qint64(spans[k - 1].end);
                const qint64 to = k == spans.size() ? count : qint64(spans[k].start);
                if (from >= limit)
                    break;
                if (from < start || to <= from)
                    continue;
                // A pause running past the limit may have its middle beyond it. With a limit of
                // 4800000, a pause from 4700000 to 5000000 is cut at 4800000, not 4850000.
                const qint64 at = std::min((from + to) / 2, limit);
                if (at <= start)
                    continue;
                latest = at;
                if (at < near)
                    continue;
                const double power = levels.meanPower(from, std::min(to, limit));
                // Of equally quiet pauses the later one wins, which makes the window longer.
                if (best < 0 || power <= bestPower) {
                    best = at;
                    bestPower = power;
                }
            }
            cut = best >= 0 ? best : (latest >= 0 ? latest : limit);
            if (best < 0 && latest < 0) {
                // No pause: the loud stretch over the limit is parted there.
                for (size_t k = next; k < spans.size() && spans[k].start < limit; ++k) {
                    if (spans[k].end > limit) {
                        // The second part is inserted while spans[k] still has its old end;
                        // shortening it first would lose the rest of the stretch.
                        spans.insert(spans.begin() + qptrdiff(k) + 1, SpeechSegment(int(limit), spans[k].end));
                        spans[k].end = int(limit);
                        break;
                    }
                }
            }
        }
        Window w;
        w.audioStart = start;
        w.audioEnd = cut;
        w.firstSpan = int(next);
        // A cut lies in a pause or where a stretch was just parted, so no span crosses it. The
        // indices count in plan.spans, not in the caller's list.
        while (next < spans.size() && spans[next].end <= cut)
            ++next;
        w.spanCount = int(next) - w.firstSpan;
        if (w.spanCount > 0)
            plan.windows.push_back(w);
        start = cut;
    }
    return plan;
}

} // namespace SpeechTiming
