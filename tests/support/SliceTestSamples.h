// Samples for the slicing tests, made from the shared audio fixtures.
#pragma once

#include "jorv/state/engine/SampleData.h"
#include "tests/support/AudioFixtures.h"

#include <cstdint>
#include <vector>

namespace jorv::test {

inline SampleData toSample(const Audio& audio)
{
    SampleData s;
    s.left = audio.channels.empty() ? std::vector<float> {} : audio.channels[0];
    s.right = audio.channels.size() > 1 ? audio.channels[1] : s.left;
    s.frames = static_cast<std::int32_t>(s.left.size());
    s.sampleRate = static_cast<float>(audio.sampleRate);
    return s;
}

// A silent sample of `frames` frames at 48 kHz.
inline SampleData blankSample(std::int32_t frames, float sampleRate = 48000.0f)
{
    SampleData s;
    s.left.assign(static_cast<std::size_t>(frames), 0.0f);
    s.right = s.left;
    s.frames = frames;
    s.sampleRate = sampleRate;
    return s;
}

} // namespace jorv::test
