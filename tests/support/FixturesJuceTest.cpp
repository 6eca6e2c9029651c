// The fixtures must read in JUCE exactly as the program will read them.
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

using namespace jorv::test;

// Writes one drum loop in each of three WAV encodings and reads it back through JUCE, checking the
// header values first and then samples of the left channel.
TEST(FixturesInJuce, JuceReadsWhatTheFixturesWrite)
{
    TempDir dir;
    const DrumLoop loop = drumLoop(100.0, 1, 44100);
    for (auto encoding : {WavEncoding::float32, WavEncoding::pcm24, WavEncoding::pcm16}) {
        const auto path = dir / "loop.wav";
        ASSERT_TRUE(writeWav(path, loop.audio, encoding));

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The caller owns the returned reader, which is null when no registered format accepts the
        // file, so the check below must stop the test before any dereference.
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(juce::File(path.string())));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->sampleRate, 44100.0);
        EXPECT_EQ(reader->numChannels, 2u);
        // Fatal on mismatch, because this length sizes the buffer that the sample loop indexes by
        // the fixture's own frame count.
        ASSERT_EQ(reader->lengthInSamples, static_cast<juce::int64>(loop.audio.frames()));

        juce::AudioBuffer<float> buffer(2, static_cast<int>(reader->lengthInSamples));
        ASSERT_TRUE(reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true));
        // A 16-bit step is 1/32768, so 1/16384 allows two steps of rounding; a 24-bit step, about
        // 1.2e-7, fits well within 1e-6.
        const float tolerance = encoding == WavEncoding::pcm16 ? 1.0f / 16384.0f : 1e-6f;
        for (std::size_t i = 0; i < loop.audio.frames(); i += 97)
            ASSERT_NEAR(buffer.getSample(0, static_cast<int>(i)), loop.audio.channels[0][i], tolerance);
    }
}

// MP3 is read by the program's own libmpg123 format, not the framework's (its registration is
// tested with the program's formats, ui/tracks/tests/SoundFileTest.cpp).
TEST(FixturesInJuce, EveryCodecTheProgramNeedsIsRegistered)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Fails if a build turns JUCE's own MP3 format on.
    EXPECT_EQ(formats.findFormatForFileExtension(".mp3"), nullptr) << "the framework's MP3 decoder is not built in";
    for (const char* ext : {".wav", ".aiff", ".flac", ".ogg"})
        EXPECT_NE(formats.findFormatForFileExtension(ext), nullptr) << ext;
}
