#pragma once
// Helpers shared by the ONNX Runtime model wrappers.

#include <QString>

#include <onnxruntime_cxx_api.h>

#include <array>
#include <string>
#include <vector>

namespace OrtSupport {

// Inference threads of each PaddleOCR session: one. A run recognises several frames at once, on
// threads of its own, through the one shared pair: every call then runs on its caller's thread, no
// session keeps a pool of threads, and N cores read N frames side by side.
constexpr int kPaddleIntraOpThreads = 1;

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

// Runs session on one float tensor of shape dims over input (the first input name), asking for every
// output, and returns output 0, whose data is read in place. Throws Ort::Exception, naming `model`,
// when the session gives no tensor. Calls may run side by side: everything belongs to the call.
Ort::Value runFirstOutput(Ort::Session &session, const std::vector<std::string> &inputNames,
                          const std::vector<std::string> &outputNames, std::vector<float> &input,
                          const std::array<int64_t, 4> &dims, const char *model);

// A model path in the form the runtime opens.
std::basic_string<ORTCHAR_T> modelPath(const QString &path);

} // namespace OrtSupport
