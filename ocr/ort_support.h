#pragma once
// Helpers shared by the ONNX Runtime model wrappers.

#include <QString>

#include <onnxruntime_cxx_api.h>

#include <string>
#include <vector>

namespace OrtSupport {

// Number of processor cores this process may run on (its CPU affinity), at least 1.
int availableCores();

// Intra-op threads for new sessions: the requested count, limited to the available cores.
// 0 (the default) means every available core.
void setIntraOpThreads(int threads);
int intraOpThreads();

// Session options every PaddleOCR session uses: intra-op threads never above the available cores,
// one inter-op thread, sequential execution.
void configure(Ort::SessionOptions &options);

// Input and output names of a session, copied out of the runtime's allocator.
std::vector<std::string> inputNames(Ort::Session &session);
std::vector<std::string> outputNames(Ort::Session &session);
std::vector<std::vector<int64_t>> inputShapes(Ort::Session &session);
std::vector<std::vector<int64_t>> outputShapes(Ort::Session &session);

// Pointers into a list of names, for Session::Run.
std::vector<const char *> namePointers(const std::vector<std::string> &names);

// A model path in the form the runtime opens.
std::basic_string<ORTCHAR_T> modelPath(const QString &path);

} // namespace OrtSupport
