/*
 * Holds one process-wide pointer in an atomic, so threads can install and read it without a lock.
 */
#include "speech/speech_models.h"

#include <atomic>

namespace {
std::atomic<SharedSpeechModels *> g_holder{nullptr};
}

SharedSpeechModels::~SharedSpeechModels() = default;

void setSharedSpeechModels(SharedSpeechModels *holder)
{
    g_holder.store(holder);
}

SharedSpeechModels *sharedSpeechModels()
{
    return g_holder.load();
}
