/*
 * Builds on the stretcher interface's own methods to add up latency in output frames, derive a key
 * from rate and settings, and run silence through a primed stretcher.
 */
#include "jorv/stretch/state/IStretcher.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace jorv {

int IStretcher::latencyOutputFrames() const
{
    return outputFramesFor(preferredStartPad()) + startDelay();
}

StretchKey IStretcher::keyFor(unsigned rate, const StretchParams& params)
{
    StretchKey key;
    key.rate = rate;
    key.engine = params.engine == StretchEngine::Pitch ? 1 : 0;
    key.shape = -1;
    if (key.engine == 0) {
        // Going through 32-bit unsigned first keeps a negative block from spreading sign bits over
        // the interval's half. Interval 1 and block 2 give 4294967298.
        const auto low = static_cast<std::uint64_t>(static_cast<std::uint32_t>(params.sigBlock));
        const auto high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(params.sigInterval));
        key.shape = static_cast<std::int64_t>((high << 32) | low);
    }
    return key;
}

void primeForPool(IStretcher& stretcher, float* left, float* right, int frames)
{
    if (left == nullptr || right == nullptr || frames < 1)
        return;
    stretcher.prime(left, right, frames);
    // The bound ends the loop even if the shortfall never closes; normally it stops once pending
    // input covers the latency.
    for (int i = 0; i < 4096; ++i) {
        const int need = stretcher.sourceFramesFor(stretcher.latencyOutputFrames()) - stretcher.pendingSourceFrames();
        const int k = std::min(need, frames);
        if (k < 1)
            break;
        // Cleared on every pass so each chunk fed is silence, whatever the buffers hold by then.
        std::memset(left, 0, sizeof(float) * static_cast<std::size_t>(k));
        std::memset(right, 0, sizeof(float) * static_cast<std::size_t>(k));
        if (stretcher.process(left, right, k, false) < 1)
            break;
    }
}

} // namespace jorv
