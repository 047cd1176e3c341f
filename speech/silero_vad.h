#pragma once
// Voice-activity detection with the Silero VAD model (v5: inputs "input", "state", "sr") through
// ONNX Runtime: finds the spans of a 16 kHz mono recording in which somebody speaks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include <onnxruntime_cxx_api.h>

// A span of speech in sample indexes of the recording: [start, end). {-1, -1} is "no open span".
struct SpeechSegment
{
    SpeechSegment() = default;
    SpeechSegment(int s, int e) : start(s), end(e) {}

    int start = -1;
    int end = -1;

    bool operator==(const SpeechSegment &other) const { return start == other.start && end == other.end; }
    bool operator!=(const SpeechSegment &other) const { return !(*this == other); }

    // "{start:%08d,end:%08d}"
    std::string toText() const;
};

class SileroVad
{
public:
    // Loads the model; a model that cannot be loaded leaves isLoaded() false with the reason in
    // statusText() (nothing is thrown).
    SileroVad(const std::wstring &modelPath, int sampleRate, int windowMs, float threshold, int minSilenceMs,
              int speechPadMs, int minSpeechMs, float maxSpeechSeconds);

    bool isLoaded() const { return m_session != nullptr; }
    QString statusText() const { return m_statusText; }

    // Runs the detection over one recording of 16-bit samples (each window is converted to float on
    // its own; the recording is never copied whole); read the result with segments(). False when the
    // model is not loaded or failed while running (the reason is then in statusText()).
    bool detect(const std::vector<int16_t> &samples);
    std::vector<SpeechSegment> segments() const { return m_found; }

    // The same detection over a recording that comes a stretch at a time: begin(), feed() every
    // stretch in order, end(); the segments are those detect() finds over the whole. A feed that
    // fails ends the detection (false, the reason in statusText()); so does one without a model.
    bool begin();
    bool feed(const int16_t *samples, int64_t count);
    bool end();

    void keepSpeech(const std::vector<int16_t> &samples, std::vector<int16_t> &out) const;
    bool detectAndKeep(const std::vector<int16_t> &samples, std::vector<int16_t> &out);
    void removeSpeech(const std::vector<int16_t> &samples, std::vector<int16_t> &out) const;

    // Feeds one window's speech probability into the segment state machine (scoreWindow without
    // the model run). Exposed so that the state machine can be checked with chosen probabilities.
    void advance(float probability);
    void clearState();
    // Closes a segment still open at the end of the recording.
    void finish(int audioLength);

    int64_t windowSamples() const { return m_windowSamples; }

private:
    void openModel(const std::wstring &modelPath);
    void scoreWindow(const int16_t *window);

    Ort::Env m_env;
    Ort::SessionOptions m_sessionOptions;
    std::shared_ptr<Ort::Session> m_session;
    Ort::AllocatorWithDefaultOptions m_allocator;
    Ort::MemoryInfo m_memoryInfo;

    int64_t m_windowSamples = 512;
    int m_sampleRate = 16000;
    int m_samplesPerMs = 16;
    float m_threshold = 0.5f;
    int m_minSilenceSamples = 24000;
    int m_silenceAtMaxSpeech = 1568;
    int m_minSpeechSamples = 4000;
    float m_maxSpeechSamples = 0;
    int m_speechPadSamples = 6400;

    int m_audioLength = 0;
    bool m_feeding = false;          // between begin() and end(), while no feed has failed
    std::vector<int16_t> m_pending;  // the start of a window not yet scored
    bool m_inSpeech = false;
    uint32_t m_silenceStart = 0;
    uint32_t m_samplePos = 0;
    int m_possibleEnd = 0;
    int m_nextStart = 0;
    std::vector<SpeechSegment> m_found;
    SpeechSegment m_openSegment;

    std::vector<float> m_window;
    std::vector<float> m_state;
    std::vector<int64_t> m_rate;
    int64_t m_inputShape[2] = {1, 512};
    int64_t m_stateShape[3] = {2, 1, 128};
    int64_t m_rateShape[1] = {1};
    QString m_statusText;
};
