/*
 * Finds stretches of speech in 16-bit samples with an ONNX voice activity model and cuts audio
 * along them. detect() runs begin(), feed() and end(); a caller with audio in pieces makes these
 * calls in that order, repeating feed(). feed() slices the input into fixed windows, scoreWindow()
 * runs the model on each, and advance() turns the probabilities into segments in m_found, which
 * keepSpeech() and removeSpeech() read. Positions are sample indexes counted from begin().
 */
#include "speech/silero_vad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QDebug>

#include "media/sound_decoder.h"

namespace {
const char *const kInputNames[] = {"input", "state", "sr"};
const char *const kOutputNames[] = {"output", "stateN"};
constexpr size_t kStateSize = 2 * 1 * 128;
} // namespace

std::string SpeechSegment::toText() const
{
    char text[64];
    std::snprintf(text, sizeof text, "{start:%08d,end:%08d}", start, end);
    return text;
}

SileroVad::SileroVad(const std::wstring &modelPath, int sampleRate, int windowMs, float threshold, int minSilenceMs,
                     int speechPadMs, int minSpeechMs, float maxSpeechSeconds)
    : m_env(ORT_LOGGING_LEVEL_WARNING, ""),
      m_memoryInfo(Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault))
{
    openModel(modelPath);
    m_sampleRate = sampleRate;
    m_samplesPerMs = sampleRate / 1000;
    m_threshold = threshold;
    m_windowSamples = int64_t(windowMs) * m_samplesPerMs;
    m_minSilenceSamples = m_samplesPerMs * minSilenceMs;
    m_silenceAtMaxSpeech = m_samplesPerMs * 98;
    m_minSpeechSamples = m_samplesPerMs * minSpeechMs;
    m_speechPadSamples = m_samplesPerMs * speechPadMs;
    // The window and the padding on both sides are taken off the limit. At 16000 Hz with 32 ms
    // windows, 30 ms padding and 10 seconds, that is 160000 - 512 - 960 = 158528 samples.
    m_maxSpeechSamples = float(double(sampleRate) * maxSpeechSeconds - double(m_windowSamples)
                               - 2.0 * m_speechPadSamples);
    m_window.assign(size_t(m_windowSamples), 0.0f);
    m_state.assign(kStateSize, 0.0f);
    m_rate = {int64_t(sampleRate)};
    m_inputShape[1] = m_windowSamples;
}

void SileroVad::openModel(const std::wstring &modelPath)
{
    const QString path = QString::fromStdWString(modelPath);
    try {
        m_sessionOptions.SetIntraOpNumThreads(1);
        m_sessionOptions.SetInterOpNumThreads(1);
        m_sessionOptions.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
        m_session = std::make_shared<Ort::Session>(m_env, path.toUtf8().constData(), m_sessionOptions);
        m_statusText.clear();
    } catch (const std::exception &e) {
        m_session.reset();
        m_statusText = QStringLiteral("voice activity model %1 could not be loaded: %2").arg(path, QString::fromUtf8(e.what()));
        qWarning().noquote() << m_statusText;
    }
}

void SileroVad::clearState()
{
    std::fill(m_state.begin(), m_state.end(), 0.0f);
    m_inSpeech = false;
    m_silenceStart = 0;
    m_samplePos = 0;
    m_possibleEnd = 0;
    m_nextStart = 0;
    m_found.clear();
    m_openSegment = SpeechSegment(-1, -1);
}

bool SileroVad::detect(const std::vector<int16_t> &samples)
{
    return begin() && feed(samples.data(), int64_t(samples.size())) && end();
}

bool SileroVad::begin()
{
    clearState();
    m_audioLength = 0;
    m_pending.clear();
    m_feeding = m_session != nullptr;
    return m_feeding;
}

bool SileroVad::feed(const int16_t *samples, int64_t count)
{
    if (!m_feeding)
        return false;
    m_audioLength += int(count);
    try {
        // Between calls m_pending holds less than one window. With 512-sample windows, a piece of
        // 700 scores one window and keeps 188; a next piece of 400 gives 324 to complete that
        // window and leaves 76.
        if (!m_pending.empty()) {
            const int64_t take = std::min<int64_t>(count, m_windowSamples - int64_t(m_pending.size()));
            m_pending.insert(m_pending.end(), samples, samples + take);
            samples += take;
            count -= take;
            if (int64_t(m_pending.size()) < m_windowSamples)
                return true;
            scoreWindow(m_pending.data());
            m_pending.clear();
        }
        for (; count >= m_windowSamples; samples += m_windowSamples, count -= m_windowSamples)
            scoreWindow(samples);
        m_pending.assign(samples, samples + count);
    } catch (const std::exception &e) {
        m_statusText = QStringLiteral("voice activity detection failed: %1").arg(QString::fromUtf8(e.what()));
        qWarning().noquote() << m_statusText;
        // Drops the segments found so far; feed() and end() then return false until begin()
        // succeeds again.
        clearState();
        m_feeding = false;
        return false;
    }
    return true;
}

bool SileroVad::end()
{
    if (!m_feeding)
        return false;
    m_feeding = false;
    // A last partial window is never scored, but m_audioLength includes it, so a segment still
    // open ends at the true end of the audio.
    m_pending.clear();
    if (m_audioLength > 0)
        finish(m_audioLength);
    return true;
}

void SileroVad::finish(int audioLength)
{
    if (m_openSegment.start >= 0) {
        m_openSegment.end = audioLength;
        m_found.push_back(m_openSegment);
        m_openSegment = SpeechSegment(-1, -1);
        m_possibleEnd = 0;
        m_nextStart = 0;
        m_silenceStart = 0;
        m_inSpeech = false;
    }
}

void SileroVad::scoreWindow(const int16_t *window)
{
    std::transform(window, window + m_windowSamples, m_window.begin(), soundSampleToFloat);
    // The tensors wrap these member buffers without copying, so the buffers must stay in place
    // until Run() returns.
    Ort::Value inputs[3] = {
        Ort::Value::CreateTensor<float>(m_memoryInfo, m_window.data(), m_window.size(), m_inputShape, 2),
        Ort::Value::CreateTensor<float>(m_memoryInfo, m_state.data(), m_state.size(), m_stateShape, 3),
        Ort::Value::CreateTensor<int64_t>(m_memoryInfo, m_rate.data(), m_rate.size(), m_rateShape, 1),
    };
    auto outputs = m_session->Run(Ort::RunOptions{nullptr}, kInputNames, inputs, 3, kOutputNames, 2);
    const float probability = outputs[0].GetTensorData<float>()[0];
    const float *newState = outputs[1].GetTensorData<float>();
    // The state feeds the next run, so windows must be scored in order and once each.
    std::copy(newState, newState + kStateSize, m_state.begin());
    advance(probability);
}

void SileroVad::advance(float p)
{
    const uint32_t old = m_samplePos;
    m_samplePos += uint32_t(m_windowSamples);

    if (p >= m_threshold) {
        // Speech is back before the silence was long enough to close the segment. m_possibleEnd is
        // kept as a place to split, and m_nextStart notes where speech resumed after it.
        if (m_silenceStart != 0) {
            m_silenceStart = 0;
            if (m_nextStart < m_possibleEnd)
                m_nextStart = int(old);
        }
        if (!m_inSpeech) {
            m_inSpeech = true;
            m_openSegment.start = int(old);
        }
        return;
    }

    // Reached only for a window below the threshold, so an overlong segment is cut at the first
    // such window, not in the midst of confident speech.
    if (m_inSpeech && float(m_samplePos - uint32_t(m_openSegment.start)) > m_maxSpeechSamples) {
        if (m_possibleEnd > 0) {
            m_openSegment.end = m_possibleEnd;
            m_found.push_back(m_openSegment);
            m_openSegment = SpeechSegment(-1, -1);
            // m_nextStart below m_possibleEnd means that speech has not resumed since that
            // silence. Otherwise a new segment opens at once: with 5000 and 7000, one ends at 5000
            // and the next starts at 7000.
            if (m_nextStart < m_possibleEnd)
                m_inSpeech = false;
            else
                m_openSegment.start = m_nextStart;
            m_possibleEnd = m_nextStart = 0;
            m_silenceStart = 0;
        } else {
            m_openSegment.end = int(m_samplePos);
            m_found.push_back(m_openSegment);
            m_openSegment = SpeechSegment(-1, -1);
            m_possibleEnd = m_nextStart = 0;
            m_silenceStart = 0;
            m_inSpeech = false;
        }
        return;
    }

    // Hysteresis: with a threshold of 0.5, probabilities from 0.35 up to 0.5 neither start speech
    // nor count as silence, so small wavering does not split a segment.
    if (double(p) >= double(m_threshold) - 0.15)
        return;

    if (!m_inSpeech)
        return;
    // Silence is dated from the end of the first quiet window. At 16 samples per ms and 512-sample
    // windows, the 98 ms mark is 1568 samples, first exceeded by the fifth quiet window in a row
    // (2048).
    if (m_silenceStart == 0)
        m_silenceStart = m_samplePos;
    if (m_samplePos - m_silenceStart > uint32_t(m_silenceAtMaxSpeech))
        m_possibleEnd = int(m_silenceStart);
    if (m_samplePos - m_silenceStart < uint32_t(m_minSilenceSamples))
        return;
    m_openSegment.end = int(m_silenceStart);
    if (m_openSegment.end - m_openSegment.start > m_minSpeechSamples) {
        m_found.push_back(m_openSegment);
        m_openSegment = SpeechSegment(-1, -1);
        m_possibleEnd = m_nextStart = 0;
        m_silenceStart = 0;
        m_inSpeech = false;
    }
}

void SileroVad::keepSpeech(const std::vector<int16_t> &samples, std::vector<int16_t> &out) const
{
    // `out` must be a different vector from `samples`, since it is emptied before the copy.
    out.clear();
    for (const SpeechSegment &s : m_found) {
        const size_t a = size_t(std::max(0, s.start));
        const size_t b = std::min(samples.size(), size_t(std::max(0, s.end)));
        if (a < b)
            out.insert(out.end(), samples.begin() + long(a), samples.begin() + long(b));
    }
}

bool SileroVad::detectAndKeep(const std::vector<int16_t> &samples, std::vector<int16_t> &out)
{
    const bool ok = detect(samples);
    // After a failed detect() m_found is empty, so `out` ends up empty too.
    keepSpeech(samples, out);
    return ok;
}

void SileroVad::removeSpeech(const std::vector<int16_t> &samples, std::vector<int16_t> &out) const
{
    out.clear();
    size_t from = 0;
    for (const SpeechSegment &s : m_found) {
        const size_t a = std::min(samples.size(), size_t(std::max(0, s.start)));
        if (from < a)
            out.insert(out.end(), samples.begin() + long(from), samples.begin() + long(a));
        // Copies the gaps between segments; taking the maximum keeps `from` from moving back. For
        // 1000 samples with speech at 200 to 400 and 600 to 800, the output is 0 to 200, 400 to
        // 600 and 800 to 1000.
        from = std::max(from, std::min(samples.size(), size_t(std::max(0, s.end))));
    }
    if (from < samples.size())
        out.insert(out.end(), samples.begin() + long(from), samples.end());
}
