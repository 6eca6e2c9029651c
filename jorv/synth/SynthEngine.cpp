#include "jorv/synth/SynthEngine.h"

#include <cmath>

namespace jorv::synth {

void SynthEngine::prepare(double rate, int, const Wavetables* wavetables)
{
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
    tables = wavetables;
}

void SynthEngine::process(PlayerState&, const Transport&, const SynthEvent*, int, float* left, float* right, int frames)
{
    // Stand-in: silent.
    for (int i = 0; i < frames; ++i) {
        if (left != nullptr)
            left[i] = 0.0f;
        if (right != nullptr)
            right[i] = 0.0f;
    }
}

void SynthEngine::sortEvents(SynthEvent* events, int count)
{
    if (events == nullptr)
        return;
    // Insertion sort: stable, in place and without a temporary buffer.
    for (int i = 1; i < count; ++i) {
        const SynthEvent e = events[i];
        int j = i - 1;
        while (j >= 0 && (events[j].frame > e.frame || (events[j].frame == e.frame && events[j].kind > e.kind))) {
            events[j + 1] = events[j];
            --j;
        }
        events[j + 1] = e;
    }
}

} // namespace jorv::synth
