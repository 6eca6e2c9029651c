/*
 * Supplies the default latency sum and the key that tells whether a stretcher can be reused for
 * new settings.
 */
#include "jorv/state/stretch/IStretcher.h"

#include <cstdint>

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
        // Going through 32 unsigned bits keeps a negative block size from sign-extending over the
        // interval in the high half.
        const auto low = static_cast<std::uint64_t>(static_cast<std::uint32_t>(params.sigBlock));
        const auto high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(params.sigInterval));
        key.shape = static_cast<std::int64_t>((high << 32) | low);
    }
    return key;
}

} // namespace jorv
