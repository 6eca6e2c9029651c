/*
 * Averages two channels frame by frame and resamples the result, with `sample.frames` rather than
 * the channel lengths deciding how many frames are read.
 */
#include "jorv/harmony/MonoSample.h"

#include "jorv/dsp/Resample.h"
#include "jorv/state/engine/SampleData.h"

namespace jorv::harmony {

std::vector<float> monoAt(const SampleData& sample, double rate)
{
    if (sample.frames <= 0)
        return {};
    const auto frames = static_cast<std::size_t>(sample.frames);
    std::vector<float> mono(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float left = i < sample.left.size() ? sample.left[i] : 0.0f;
        // Falling back to `left` keeps a one-channel 0.4 at 0.4 instead of halving it.
        const float right = i < sample.right.size() ? sample.right[i] : left;
        mono[i] = (left + right) * 0.5f;
    }
    return jorv::dsp::resample(mono.data(), mono.size(), sample.sampleRate, rate);
}

} // namespace jorv::harmony
