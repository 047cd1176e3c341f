#pragma once
// The GPU model runtime the PaddleOCR runner would use. This platform has none: loading reports why,
// and predictions give nothing. Everything above this layer is platform-free.

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct InferenceImage;

namespace CoreMLPlatform {

// A loaded compiled model; opaque to the runner.
struct Model;
using ModelRef = std::shared_ptr<Model>;

// One prediction output: the raw values of the "preds" feature, widened to float. Detection models
// deliver half floats (kept here as raw 16-bit words in halfValues), recognition models int32 indexes.
struct Output
{
    std::vector<uint16_t> halfValues;
    std::vector<float> values;
};

// Whether the operating system offers the model runtime and its vision requests at all.
bool systemVersionSupported();
bool requestClassAvailable();

// Loads a compiled model; on failure returns null and a readable description in error.
ModelRef loadModel(const std::string &path, std::string *error);

// Runs one batch prediction; nullopt on failure (description in error).
std::optional<std::vector<Output>> predictBatch(const ModelRef &model,
                                                const std::vector<InferenceImage *> &images,
                                                std::string *error);

} // namespace CoreMLPlatform
