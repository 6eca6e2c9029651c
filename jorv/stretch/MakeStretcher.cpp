#include "jorv/stretch/ResampleStretcher.h"
#include "jorv/stretch/SignalsmithStretcher.h"
#include "jorv/stretch/state/IStretcher.h"

namespace jorv {

std::unique_ptr<IStretcher> makeStretcher(unsigned outputRate, const StretchParams& params)
{
    if (params.engine == StretchEngine::Pitch)
        return std::make_unique<ResampleStretcher>(outputRate, params);
    StretchParams spectral = params;
    spectral.engine = StretchEngine::Signalsmith;
    return std::make_unique<SignalsmithStretcher>(outputRate, spectral);
}

} // namespace jorv
