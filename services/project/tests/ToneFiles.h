// Sound files of known content for the decoders' tests: a sine of its own frequency per
// channel (220 Hz times the channel's number, 0.5 peak), written by any of the framework's
// writers at its best quality.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace jorv::test {

// Channel c of frame i.
inline float toneSample(int c, int i, double rate)
{
    return 0.5f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * (220.0 * (c + 1)) * i / rate));
}

inline bool writeToneFile(
    juce::AudioFormat& format, const juce::File& file, double rate, int channels, int frames, int bits)
{
    file.deleteFile();
    auto out = std::make_unique<juce::FileOutputStream>(file);
    if (!out->openedOk())
        return false;
    const int quality = format.getQualityOptions().isEmpty() ? 0 : format.getQualityOptions().size() - 1;
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
        out.get(), rate, static_cast<unsigned>(channels), bits, juce::StringPairArray(), quality));
    if (writer == nullptr)
        return false;
    out.release();
    juce::AudioBuffer<float> buffer(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(c, i, toneSample(c, i, rate));
    return writer->writeFromAudioSampleBuffer(buffer, 0, frames);
}

} // namespace jorv::test
