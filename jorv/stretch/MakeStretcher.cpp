/*
 * Picks the resampling or the spectral stretcher from the engine value, and primes a stretcher by
 * topping up silence until its pending source covers its latency.
 */
#include "jorv/stretch/MakeStretcher.h"

#include "jorv/stretch/ResampleStretcher.h"
#include "jorv/stretch/SignalsmithStretcher.h"

#include <algorithm>
#include <cstring>

namespace jorv {

std::unique_ptr<IStretcher> makeStretcher(unsigned outputRate, const StretchParams& params)
{
    if (params.engine == StretchEngine::Pitch)
        return std::make_unique<ResampleStretcher>(outputRate, params);
    StretchParams spectral = params;
    spectral.engine = StretchEngine::Signalsmith;
    return std::make_unique<SignalsmithStretcher>(outputRate, spectral);
}

void primeForPool(IStretcher& stretcher, float* left, float* right, int frames)
{
    if (left == nullptr || right == nullptr || frames < 1)
        return;
    stretcher.prime(left, right, frames);
    for (int i = 0; i < 4096; ++i) {
        // Measured again each round because a call may take less than it was offered; a need of
        // 10,000 with 4096-frame buffers goes in as 4096, 4096 and 1808 when everything is taken.
        const int need = stretcher.sourceFramesFor(stretcher.latencyOutputFrames()) - stretcher.pendingSourceFrames();
        const int k = std::min(need, frames);
        if (k < 1)
            break;
        std::memset(left, 0, sizeof(float) * static_cast<std::size_t>(k));
        std::memset(right, 0, sizeof(float) * static_cast<std::size_t>(k));
        // A stretcher that takes nothing would only repeat the same round.
        if (stretcher.process(left, right, k, false) < 1)
            break;
    }
}

} // namespace jorv
