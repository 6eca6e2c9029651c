#include "jorv/fx/RackDsp.h"

#include <cmath>

namespace jorv::fx {

namespace {

bool anyAbove(const float* x, int n, float threshold)
{
    if (x == nullptr)
        return false;
    for (int i = 0; i < n; ++i)
        if (std::fabs(x[i]) > threshold)
            return true;
    return false;
}

} // namespace

void RackDsp::prepare(double rate, int block)
{
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
    maxBlock = block > 0 ? block : 1;
    tailFrames = 0;
    heard = false;
}

void RackDsp::reset()
{
    heard = false;
}

bool RackDsp::process(Rack& rack, float* left, float* right, int frames, TunePool&)
{
    // Stand-in: the effects themselves pass the audio through.
    if (!rack.hasEffect()) {
        tailFrames = 0;
        heard = false;
        return false;
    }
    heard = anyAbove(left, frames, 1e-5f) || anyAbove(right, frames, 1e-5f);
    tailFrames = static_cast<std::int32_t>(0.12 * sampleRate);
    return true;
}

} // namespace jorv::fx
