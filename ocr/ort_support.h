#pragma once
// Helpers shared by the ONNX Runtime model wrappers.

#include <QString>

#include <onnxruntime_cxx_api.h>

#include <string>
#include <vector>

namespace OrtSupport {

// Number of processor cores this process may run on (its CPU affinity), at least 1.
int availableCores();

// The intra-op thread count a session gets for a requested count: the request, limited to the
// available cores; 0 (or less) means every available core.
int intraOpThreadsFor(int requested);

// Session options every PaddleOCR session uses: the intra-op threads of the request (see
// intraOpThreadsFor), one inter-op thread, sequential execution. Each session passes its own count:
// sessions loaded side by side never see each other's.
void configure(Ort::SessionOptions &options, int intraOpThreads = 0);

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
