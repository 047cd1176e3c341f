#include "ocr/ort_support.h"

#include <QFile>

#include <algorithm>

#include "model/cpu_cores.h"

namespace OrtSupport {

int intraOpThreadsFor(int requested)
{
    const int cores = CpuCores::available();
    return requested <= 0 ? cores : std::min(requested, cores);
}

void configure(Ort::SessionOptions &options, int intraOpThreads)
{
    options.SetIntraOpNumThreads(intraOpThreadsFor(intraOpThreads));
    options.SetInterOpNumThreads(1);
    options.SetExecutionMode(ExecutionMode::ORT_SEQUENTIAL);
    options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    // Worker threads sleep between steps instead of spinning: the frame decoder and the interface
    // share the cores with inference, and spinning threads slowed everything down under load.
    options.AddConfigEntry("session.intra_op.allow_spinning", "0");
    // No memory plans: a plan is kept per input shape (every line width the recogniser sees, every
    // picture size the detector gets) and each concurrent call holds its planned block whole. On a
    // whole 4K frame over 8 threads that was 1.5 GB against 1.1 GB without, at the same speed.
    options.DisableMemPattern();
}

std::vector<std::string> inputNames(Ort::Session &session)
{
    Ort::AllocatorWithDefaultOptions allocator;
    std::vector<std::string> names;
    for (size_t i = 0; i < session.GetInputCount(); ++i)
        names.emplace_back(session.GetInputNameAllocated(i, allocator).get());
    return names;
}

std::vector<std::string> outputNames(Ort::Session &session)
{
    Ort::AllocatorWithDefaultOptions allocator;
    std::vector<std::string> names;
    for (size_t i = 0; i < session.GetOutputCount(); ++i)
        names.emplace_back(session.GetOutputNameAllocated(i, allocator).get());
    return names;
}

std::vector<std::vector<int64_t>> inputShapes(Ort::Session &session)
{
    std::vector<std::vector<int64_t>> shapes;
    for (size_t i = 0; i < session.GetInputCount(); ++i) {
        // The type information must outlive the view taken of it.
        Ort::TypeInfo info = session.GetInputTypeInfo(i);
        shapes.push_back(info.GetTensorTypeAndShapeInfo().GetShape());
    }
    return shapes;
}

std::vector<std::vector<int64_t>> outputShapes(Ort::Session &session)
{
    std::vector<std::vector<int64_t>> shapes;
    for (size_t i = 0; i < session.GetOutputCount(); ++i) {
        Ort::TypeInfo info = session.GetOutputTypeInfo(i);
        shapes.push_back(info.GetTensorTypeAndShapeInfo().GetShape());
    }
    return shapes;
}

std::vector<const char *> namePointers(const std::vector<std::string> &names)
{
    std::vector<const char *> pointers;
    pointers.reserve(names.size());
    for (const std::string &n : names)
        pointers.push_back(n.c_str());
    return pointers;
}

Ort::Value runFirstOutput(Ort::Session &session, const std::vector<std::string> &inputNames,
                          const std::vector<std::string> &outputNames, std::vector<float> &input,
                          const std::array<int64_t, 4> &dims, const char *model)
{
    const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtDeviceAllocator, OrtMemTypeCPU);
    Ort::Value tensor = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), dims.data(), dims.size());
    const char *inputName = inputNames.front().c_str();
    const std::vector<const char *> outputs = namePointers(outputNames);
    std::vector<Ort::Value> results =
        session.Run(Ort::RunOptions{nullptr}, &inputName, &tensor, 1, outputs.data(), outputs.size());
    if (results.empty() || !results.front().IsTensor())
        throw Ort::Exception((std::string("the ") + model + " model gave no tensor").c_str(), ORT_FAIL);
    return std::move(results.front());
}

std::basic_string<ORTCHAR_T> modelPath(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    return std::basic_string<ORTCHAR_T>(encoded.constData(), size_t(encoded.size()));
}

} // namespace OrtSupport
