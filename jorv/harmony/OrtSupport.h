// What the model sources share about ONNX Runtime. Included only by the .cpp files that
// open sessions, so the runtime's headers stay out of every other file.
#pragma once

#include <onnxruntime_cxx_api.h>

#include <memory>

namespace jorv::harmony::ort {

// A process-wide environment logging fatal errors only under `logId`; null when the
// runtime cannot give the function table of the API version our headers were made for.
std::unique_ptr<Ort::Env> makeEnv(const char* logId);

// Session options: max(1, threads) intra-op threads, one inter-op thread, and idle
// threads that wait rather than spin.
Ort::SessionOptions sessionOptions(int threads);

} // namespace jorv::harmony::ort
