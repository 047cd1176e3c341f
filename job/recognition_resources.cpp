#include "job/recognition_resources.h"

#include <QDebug>


#include "ocr/ppocr_onnx_strategy.h"
#include "ocr/text_detector.h"
#include "speech/silero_vad.h"

namespace {
// Language sets whose system text recognition engines are kept.
constexpr size_t kKeptLanguageSets = 4;

// Programs that link the job layer share their models from the start, before any job exists.
void installAtLoad()
{
    RecognitionResources::instance();
}
Q_CONSTRUCTOR_FUNCTION(installAtLoad)
} // namespace

RecognitionResources &RecognitionResources::instance()
{
    // Never destroyed: runs on other threads may still hold what it hands out when the process ends.
    static RecognitionResources *const resources = [] {
        auto *made = new RecognitionResources;
        setSharedPaddleModels(made);
        setSharedSpeechModels(made);
        return made;
    }();
    return *resources;
}

RecognitionResources::RecognitionResources() = default;
RecognitionResources::~RecognitionResources() = default;

template <typename T>
std::shared_ptr<T> RecognitionResources::obtainOnce(std::mutex &loadMutex, std::shared_ptr<T> &slot,
                                                    const std::function<std::shared_ptr<T>()> &load)
{
    std::lock_guard<std::mutex> loading(loadMutex);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (slot)
            return slot;
    }
    std::shared_ptr<T> made = load();
    if (made) {
        std::lock_guard<std::mutex> guard(m_mutex);
        slot = made;
    }
    return made;
}

PPOCR_onnx_strategy *RecognitionResources::jobStrategy()
{
    std::lock_guard<std::mutex> guard(m_jobStrategyMutex);
    if (!m_jobStrategy) {
        auto strategy = std::make_unique<PPOCR_onnx_strategy>(nullptr);
        const bool loaded = strategy->loadModel();
        std::lock_guard<std::mutex> fields(m_mutex);
        m_jobStrategy = std::move(strategy);
        m_jobStrategyLoaded = loaded;
    }
    return m_jobStrategy.get();
}

bool RecognitionResources::paddleOcrAvailable()
{
    jobStrategy();
    std::lock_guard<std::mutex> guard(m_mutex);
    // A release since the job strategy's load does not change the answer: the same models load again.
    return m_paddlePair.isSet() || m_jobStrategyLoaded;
}

std::vector<std::shared_ptr<PPOCR_onnx_strategy>> RecognitionResources::systemOcrStrategies(const QStringList &languages,
                                                                                            int count)
{
    const QString key = languages.join(QLatin1Char('+'));
    std::vector<std::shared_ptr<PPOCR_onnx_strategy>> evicted;
    std::lock_guard<std::mutex> guard(m_mutex);
    SystemOcrSet &set = m_systemOcr[key];
    set.lastUse = ++m_systemOcrUses;
    while (set.strategies.size() < size_t(std::max(count, 0))) {
        auto strategy = std::make_shared<PPOCR_onnx_strategy>(nullptr);
        strategy->setAppleOCRLanguages(languages);
        set.strategies.push_back(std::move(strategy));
    }
    std::vector<std::shared_ptr<PPOCR_onnx_strategy>> list(
        set.strategies.begin(), set.strategies.begin() + std::min<size_t>(set.strategies.size(), size_t(std::max(count, 0))));
    while (m_systemOcr.size() > kKeptLanguageSets) {
        auto oldest = m_systemOcr.begin();
        for (auto it = m_systemOcr.begin(); it != m_systemOcr.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        evicted.insert(evicted.end(), oldest->second.strategies.begin(), oldest->second.strategies.end());
        m_systemOcr.erase(oldest);
    }
    return list;
}

PaddleModelPair RecognitionResources::obtainPair(const Loader &load, bool *reused)
{
    std::lock_guard<std::mutex> loading(m_paddleLoadMutex);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_paddlePair.isSet()) {
            *reused = true;
            return m_paddlePair;
        }
    }
    *reused = false;
    bool publish = false;
    PaddleModelPair pair = load(&publish);
    if (publish && pair.isSet()) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_paddlePair = pair;
    }
    return pair;
}

PaddleModelPair RecognitionResources::publishedPair()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_paddlePair;
}

void RecognitionResources::releasePair()
{
    PaddleModelPair pair;
    PPOCR_onnx_strategy *jobStrategy = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::swap(pair, m_paddlePair);
        jobStrategy = m_jobStrategy.get();
    }
    // The job strategy lets go of the pair too; it takes the next one before its next recognition.
    // (Outside this owner's mutex: a recognition that loads holds the strategy's mutex, then this one.)
    if (jobStrategy)
        jobStrategy->dropPair();
    // What no run holds any more is freed here.
}

void RecognitionResources::releasePaddleModels()
{
    releasePair();
}

std::shared_ptr<whisper_context> RecognitionResources::obtainWhisperContext(const std::string &modelFile,
                                                                            const ContextLoader &load)
{
    std::lock_guard<std::mutex> loading(m_whisperLoadMutex);
    std::shared_ptr<whisper_context> other;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_whisperContext && m_whisperModelFile == modelFile)
            return m_whisperContext;
        // Another model was chosen since: the one loaded goes (unless a run still holds it) before
        // the next one takes its memory.
        std::swap(other, m_whisperContext);
        m_whisperModelFile.clear();
    }
    other.reset();
    std::shared_ptr<whisper_context> made = load();
    if (made) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_whisperContext = made;
        m_whisperModelFile = modelFile;
    }
    return made;
}

bool RecognitionResources::whisperContextLoaded()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return bool(m_whisperContext);
}

void RecognitionResources::releaseWhisperContext()
{
    std::shared_ptr<whisper_context> context;
    std::lock_guard<std::mutex> guard(m_mutex);
    std::swap(context, m_whisperContext);
    m_whisperModelFile.clear();
}

std::shared_ptr<SileroVad> RecognitionResources::obtainVoiceActivityModel(const VadLoader &load)
{
    return obtainOnce(m_vadLoadMutex, m_vad, load);
}

void RecognitionResources::releaseAll()
{
    releasePaddleModels();
    releaseWhisperContext();
    std::map<QString, SystemOcrSet> systemOcr;
    std::shared_ptr<SileroVad> vad;
    std::lock_guard<std::mutex> guard(m_mutex);
    systemOcr.swap(m_systemOcr);
    std::swap(vad, m_vad);
}

RecognitionResources::Holdings RecognitionResources::holdings()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Holdings h;
    h.paddlePair = m_paddlePair.isSet();
    for (const auto &entry : m_systemOcr)
        h.systemOcrEngines += int(entry.second.strategies.size());
    h.whisperContext = bool(m_whisperContext);
    h.voiceActivityModel = bool(m_vad);
    return h;
}
