#include "jorv/stretch/IStretcher.h"
#include "jorv/stretch/ResampleStretcher.h"

namespace jorv {

std::unique_ptr<IStretcher> makeStretcher(unsigned outputRate, const StretchParams& params)
{
    if (params.engine == StretchEngine::Pitch)
        return std::make_unique<ResampleStretcher>(outputRate, params);
    StretchParams spectral = params;
    spectral.engine = StretchEngine::Signalsmith;
    // STAND-IN until the spectral engine is in: every other engine plays through the resampler.
    return std::make_unique<ResampleStretcher>(outputRate, spectral);
}

} // namespace jorv
