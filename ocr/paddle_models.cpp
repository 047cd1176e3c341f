/*
 * Keeps the process's holder pointer in an atomic, so threads can install and fetch it without a
 * lock.
 */
#include "ocr/paddle_models.h"

#include <atomic>

namespace {
std::atomic<SharedPaddleModels *> g_holder{nullptr};
}

SharedPaddleModels::~SharedPaddleModels() = default;

void setSharedPaddleModels(SharedPaddleModels *holder)
{
    g_holder.store(holder);
}

SharedPaddleModels *sharedPaddleModels()
{
    return g_holder.load();
}
