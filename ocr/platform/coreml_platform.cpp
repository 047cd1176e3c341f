/*
 * Answers the GPU model interface with fixed refusals: both availability checks are false, loading
 * gives null and prediction gives nullopt, the last two with a reason when the caller passes an
 * error string.
 */
#include "ocr/platform/coreml_platform.h"

namespace CoreMLPlatform {

struct Model
{
};

bool systemVersionSupported()
{
    return false;
}

bool requestClassAvailable()
{
    return false;
}

ModelRef loadModel(const std::string &path, std::string *error)
{
    if (error)
        *error = "compiled GPU models cannot be loaded on this system: " + path;
    return nullptr;
}

std::optional<std::vector<Output>> predictBatch(const ModelRef &model, const std::vector<InferenceImage *> &,
                                                std::string *error)
{
    if (error)
        *error = model ? "prediction is not available on this system" : "no model";
    return std::nullopt;
}

} // namespace CoreMLPlatform
