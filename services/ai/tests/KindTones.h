// The sounds the kind pass's tests settle: tones of a given length whose tail sits so far
// below the rest, written as WAV files, and the library rows that name them.
#pragma once

#include "jorv/library/SampleTags.h"
#include "tests/support/AudioFixtures.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>

namespace jorv::test {

// `seconds` of a 220 Hz tone at 0.5 whose last tenth sits `tailDb` below the rest; a tail of
// 0 dB is a steady tone, a level of 0 silence.
inline Audio toneWithTail(double seconds, double tailDb, float level = 0.5f, int channels = 1)
{
    auto audio = sine(220.0, seconds, 48000, level, channels);
    const auto frames = audio.frames();
    const float gain = static_cast<float>(std::pow(10.0, tailDb / 20.0));
    for (auto& channel : audio.channels)
        for (std::size_t i = frames - frames / 10; i < frames; ++i)
            channel[i] *= gain;
    return audio;
}

inline juce::File writeKindTone(const juce::File& folder, const char* name, const Audio& audio)
{
    const juce::File file = folder.getChildFile(name);
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE(writeWav(file.getFullPathName().toStdString(), audio, WavEncoding::pcm16));
    return file;
}

inline library::SampleTags kindRowFor(const juce::File& file)
{
    library::SampleTags row;
    row.path = file.getFullPathName().toStdString();
    return row;
}

} // namespace jorv::test
