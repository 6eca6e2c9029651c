#include "jorv/sources/KitEngine.h"

#include <algorithm>
#include <cmath>

namespace jorv {

namespace {

void zero(float* x, int n)
{
    if (x != nullptr && n > 0)
        std::fill(x, x + n, 0.0f);
}

} // namespace

void KitEngine::prepare(double rate)
{
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
    kickSounded = false;
    apartUsed = false;
}

void KitEngine::syncParts(PlayerState&, bool, int, int frames)
{
    partsBefore = partsAfter = 0xff;
    partsSwitchAt = frames;
}

void KitEngine::process(PlayerState&, const Transport&, double, const synth::SynthEvent*, int, float* mainLeft,
    float* mainRight, float* kickLeft, float* kickRight, int frames, float* apartLeft, float* apartRight, float* key)
{
    // Stand-in: silent.
    zero(mainLeft, frames);
    zero(mainRight, frames);
    if (kickLeft != nullptr && kickRight != nullptr) {
        zero(kickLeft, frames);
        zero(kickRight, frames);
        if (key != nullptr && frames > 0)
            std::fill(key, key + frames, 1.0f);
    }
    if (apartLeft != nullptr && apartRight != nullptr) {
        zero(apartLeft, frames);
        zero(apartRight, frames);
    }
    kickSounded = false;
    apartUsed = false;
}

} // namespace jorv
