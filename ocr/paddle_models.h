#pragma once
// The PaddleOCR model pair and where the process keeps the pair its strategies share.
//
// This layer keeps no models for the process itself: the owner of the process's recognition
// resources installs a SharedPaddleModels, and PPOCR_onnx_strategy publishes, reuses and releases
// the shared pair through it. Without one, every strategy loads and keeps a pair of its own.

#include <functional>
#include <memory>

class TextDetector;
class TextRecognizer;

// A detector and recogniser loaded from one model folder.
struct PaddleModelPair
{
    std::shared_ptr<TextDetector> detector;
    std::shared_ptr<TextRecognizer> recognizer;

    bool isSet() const { return detector && recognizer; }
};

class SharedPaddleModels
{
public:
    virtual ~SharedPaddleModels();

    // The published pair (reused: true); when none is published, the pair `load` makes (reused:
    // false), published when `load` says so. Loads one at a time: a second caller waits for the
    // first load and then reuses its pair.
    using Loader = std::function<PaddleModelPair(bool *publish)>;
    virtual PaddleModelPair obtainPair(const Loader &load, bool *reused) = 0;

    // The published pair; empty when none is.
    virtual PaddleModelPair publishedPair() = 0;

    // Drops the process's reference to the published pair (and to whatever was made from it); users
    // that hold the pair keep it until they let go.
    virtual void releasePair() = 0;
};

// The process's holder; null until its owner installs one. Not owned.
void setSharedPaddleModels(SharedPaddleModels *holder);
SharedPaddleModels *sharedPaddleModels();
