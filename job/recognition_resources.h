#pragma once
// The one owner of the recognition models the whole process shares: the PaddleOCR pair (whose
// sessions a run's recognition threads use side by side), the system text recognition engines of
// each language set, the whisper context and the voice-activity model.
//
// Everything is held through shared ownership: a run keeps what it uses alive; a release only drops
// this owner's references, so what no run uses any more is freed at once and the rest when its last
// run ends; the next use loads again. Destroying a job, its strategy or its speech runner releases
// nothing that others use. The engine layers reach the shared models through the holders this
// object installs (ocr/paddle_models.h, speech/speech_models.h), so PPOCR_onnx_strategy::loadModel,
// del_PPOCR_instance, Whisper_bin_GPU_strategy::init_task and free_whisper_context all act here.
//
// Users of the models serialise their recognitions with the recognition lock it holds
// (recognitionLock(), job/recognition_lock.h).

#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "job/recognition_lock.h"
#include "ocr/paddle_models.h"
#include "speech/speech_models.h"

class PPOCR_onnx_strategy;

class RecognitionResources : public SharedPaddleModels, public SharedSpeechModels
{
public:
    // The process's owner, installed as the engines' holder the first time it is asked for (and when
    // a program that links the job layer starts). Never destroyed.
    static RecognitionResources &instance();

    // --- PaddleOCR ---
    // The strategy every job shares; made and loaded by the first call.
    PPOCR_onnx_strategy *jobStrategy();
    // Whether PaddleOCR runs here: the models of the settings loaded.
    bool paddleOcrAvailable();
    // Strategies whose system text recognition reads the given languages, one per recognition thread;
    // kept per language set (the last few sets used), so their engines load the languages once.
    std::vector<std::shared_ptr<PPOCR_onnx_strategy>> systemOcrStrategies(const QStringList &languages, int count);

    // --- releases (made under the recognition lock, so that no run is using what goes) ---
    // The PaddleOCR pair (PPOCR_onnx_strategy::del_PPOCR_instance).
    void releasePaddleModels();
    // The whisper context (Whisper_bin_GPU_strategy::free_whisper_context).
    void releaseWhisperContext() override;
    // Every model this owner holds: both of the above, the system text recognition engines and the
    // voice-activity model.
    void releaseAll();

    // The recognition lock that serialises every use of these models.
    RecognitionRunLock &lock() { return m_lock; }

    // What this owner holds now (for diagnostics and tests).
    struct Holdings
    {
        bool paddlePair = false;
        int systemOcrEngines = 0;
        bool whisperContext = false;
        bool voiceActivityModel = false;
    };
    Holdings holdings();

    // SharedPaddleModels
    PaddleModelPair obtainPair(const Loader &load, bool *reused) override;
    PaddleModelPair publishedPair() override;
    void releasePair() override;

    // SharedSpeechModels
    std::shared_ptr<whisper_context> obtainWhisperContext(const std::string &modelFile,
                                                          const ContextLoader &load) override;
    bool whisperContextLoaded() override;
    std::shared_ptr<SileroVad> obtainVoiceActivityModel(const VadLoader &load) override;

private:
    RecognitionResources();
    ~RecognitionResources() override;

    // The model in slot; when there is none, the one `load` makes, kept in slot when not null. One
    // load at a time (loadMutex); slot is read and written under m_mutex.
    template <typename T>
    std::shared_ptr<T> obtainOnce(std::mutex &loadMutex, std::shared_ptr<T> &slot,
                                  const std::function<std::shared_ptr<T>()> &load);

    // Loads happen under their own mutexes, so that a slow load of one model never holds up the
    // others or a question about what is held.
    struct SystemOcrSet
    {
        std::vector<std::shared_ptr<PPOCR_onnx_strategy>> strategies;
        quint64 lastUse = 0;
    };

    std::mutex m_mutex;              // the fields below
    std::mutex m_jobStrategyMutex;   // the making of the job strategy
    std::mutex m_paddleLoadMutex;    // one PaddleOCR pair load at a time
    std::mutex m_whisperLoadMutex;   // one whisper load at a time
    std::mutex m_vadLoadMutex;       // one voice-activity model load at a time

    RecognitionRunLock m_lock;
    PaddleModelPair m_paddlePair;
    std::unique_ptr<PPOCR_onnx_strategy> m_jobStrategy;
    bool m_jobStrategyLoaded = false;
    std::map<QString, SystemOcrSet> m_systemOcr;
    quint64 m_systemOcrUses = 0;
    std::shared_ptr<whisper_context> m_whisperContext;
    std::string m_whisperModelFile; // what m_whisperContext was loaded from
    std::shared_ptr<SileroVad> m_vad;
};
