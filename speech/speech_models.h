#pragma once
// Where the process keeps the speech models its runners share: the whisper context and the
// voice-activity model.
//
// This layer keeps no models for the process itself: the owner of the process's recognition
// resources installs a SharedSpeechModels, and Whisper_bin_GPU_strategy takes, publishes and
// releases the shared models through it. Without one, every run loads the models it needs itself.

#include <functional>
#include <memory>
#include <string>

struct whisper_context;
class SileroVad;

class SharedSpeechModels
{
public:
    virtual ~SharedSpeechModels();

    // The published whisper context when it was loaded from `modelFile`; otherwise the one `load`
    // makes, published in place of the other when not null (a run that holds the other keeps it
    // until it ends). Loads one at a time.
    using ContextLoader = std::function<std::shared_ptr<whisper_context>()>;
    virtual std::shared_ptr<whisper_context> obtainWhisperContext(const std::string &modelFile,
                                                                  const ContextLoader &load) = 0;
    virtual bool whisperContextLoaded() = 0;
    // Drops the process's reference; a run that holds the context keeps it until it ends.
    virtual void releaseWhisperContext() = 0;

    // The published voice-activity model; when none is, the one `load` makes, published when it
    // loaded.
    using VadLoader = std::function<std::shared_ptr<SileroVad>()>;
    virtual std::shared_ptr<SileroVad> obtainVoiceActivityModel(const VadLoader &load) = 0;
};

// The process's holder; null until its owner installs one. Not owned.
void setSharedSpeechModels(SharedSpeechModels *holder);
SharedSpeechModels *sharedSpeechModels();
