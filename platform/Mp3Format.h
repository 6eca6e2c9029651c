// Reading MP3 files through the system's libmpg123, as a juce::AudioFormat ("MP3 file",
// ".mp3") that stands in for the framework's own MP3 reader wherever the program's formats
// are registered.
//
// The framework's MP3 decoder writes past its own buffers on damaged frames (an intensity
// stereo granule whose last band is the 22nd writes one float past the hybrid buffer); a sound
// a user drops on a player may be any bytes. libmpg123 is maintained and hardened against such
// input, and it counts a file's length by walking every frame (never from a header that can
// lie), trimming the encoder's delay and padding where the file says what they are. MPEG 1, 2
// and 2.5, layers I-III, mono or stereo, at the stream's own rate (nothing is resampled);
// samples come as 32-bit floats. A stream whose format changes part-way ends there.
//
// Formats and readers hold no shared state: any thread may read, one reader per thread.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace jorv::platform {

class Mp3Format : public juce::AudioFormat {
public:
    Mp3Format();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    // A reader over `sourceStream`, or null when no MPEG audio frame is found in it. The
    // reader owns the stream; on failure the stream is deleted only when
    // `deleteStreamIfOpeningFails` says so.
    juce::AudioFormatReader* createReaderFor(juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    // Reading only: there is no MP3 writer here (the export encodes through LAME).
    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor(
        juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
};

} // namespace jorv::platform
