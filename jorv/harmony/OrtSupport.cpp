#include "jorv/harmony/OrtSupport.h"

#include <algorithm>
#include <exception>

namespace jorv::harmony::ort {

std::unique_ptr<Ort::Env> makeEnv(const char* logId)
{
    // The C++ wrapper asks for the headers' API version on first use and would crash on a
    // library too old to give it; ask first.
    const OrtApiBase* base = OrtGetApiBase();
    if (base == nullptr || base->GetApi(ORT_API_VERSION) == nullptr)
        return nullptr;
    try {
        return std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_FATAL, logId);
    } catch (const std::exception&) {
        return nullptr;
    }
}

Ort::SessionOptions sessionOptions(int threads)
{
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(std::max(1, threads));
    options.SetInterOpNumThreads(1);
    options.AddConfigEntry("session.intra_op.allow_spinning", "0");
    options.AddConfigEntry("session.inter_op.allow_spinning", "0");
    return options;
}

} // namespace jorv::harmony::ort
