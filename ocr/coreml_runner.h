#pragma once
// Runner of the compiled PaddleOCR models on the GPU. Its platform layer reports itself unavailable
// here, so the detector and recogniser always run through ONNX Runtime; the runner's own logic
// (dictionary, index decoding, half floats) is still what a GPU path would use.

#include "ocr/platform/coreml_platform.h"

#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

struct InferenceImage;

// Whether the PaddleOCR models may run as compiled GPU models; logs the reason when not.
bool isAppleCoreMLAvailable();

// IEEE 754 binary16 to binary32.
float halfToFloat(uint16_t half);

// Greedy CTC decoding of a sequence of class indexes: zeros (blank) and repeats are skipped, class k
// is dictionary entry k - 1. Indexes outside the dictionary are skipped.
std::string decodeClassIndices(const std::vector<float> &indices, const std::vector<std::string> &keys);

class PPOCR_AppleCoreML
{
public:
    PPOCR_AppleCoreML();
    ~PPOCR_AppleCoreML();
    PPOCR_AppleCoreML(const PPOCR_AppleCoreML &) = delete;
    PPOCR_AppleCoreML &operator=(const PPOCR_AppleCoreML &) = delete;

    // 0 on success, -1 on failure (the reason appended to errorText).
    static int loadModel(const std::string &path, CoreMLPlatform::ModelRef &model, std::string &errorText);
    int loadDetModel(const std::string &path);
    int loadRecModel(const std::string &path, const std::string &keysPath);

    // The dictionary: every line (without a trailing carriage return, empty lines kept) and then " ".
    // An unreadable file gives an empty list.
    static std::vector<std::string> readKeys(const std::string &path);

    std::vector<std::vector<QRect>> detectBatch(const std::vector<InferenceImage *> &images);
    std::vector<std::string> recognizeBatch(const std::vector<InferenceImage *> &images);
    void recPredictions(const std::vector<InferenceImage *> &images, std::vector<std::vector<float>> &out);

    CoreMLPlatform::ModelRef detModel;
    CoreMLPlatform::ModelRef recModel;
    std::vector<std::string> keys;
    std::string errorLog;
};
