// Decoding sound files: WAV, AIFF, FLAC, Ogg Vorbis and MP3 files written by the tests come
// back with their frames, rate and first two channels (a mono file twice, a six-channel file
// as its first two); a broken file, a file of another kind, a file of thousands of channels, a
// FIFO named like a sound file and a file too long for the memory the decode may use give
// nothing, at once and with a reason. A bounded decode reads only the head it is given and
// gives up between chunks when told to stop.
#include "services/project/SampleLoad.h"
#include "services/project/Mp3.h"

#include "app/tests/TestHome.h"
#include "services/project/tests/ToneFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include <sys/stat.h>

namespace {

using jorv::SampleData;
using jorv::test::ScopedHome;

// GoogleTest builds a new fixture for each test, so each test has a ScopedHome of its own to write
// its files into.
class SampleLoadTest : public ::testing::Test {
protected:
    ScopedHome home;
    // Gives a path and creates nothing, which is why "missing.wav" below can stand for a file that
    // does not exist.
    juce::File file(const juce::String& name) { return home.home().getChildFile(name); }
};

TEST_F(SampleLoadTest, EveryFormatGivesItsFramesRateAndChannels)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case {
        // Points at the format objects above, which therefore have to outlive the table.
        juce::AudioFormat* format;
        const char* name;
        double rate;
        int channels;
        int bits;
        bool exactFrames; // lossy formats may pad or trim
        // Follows the precision of the stored samples: one 16-bit step is 1/32768, about 3e-5, and
        // so fits within 1e-4. The deeper files are held to 1e-5 or 1e-6, and Ogg Vorbis, which
        // does not keep the exact wave, to 0.1.
        float tolerance;
    };
    const Case cases[] = {
        {&wav, "mono.wav", 44100.0, 1, 16, true, 1e-4f},
        {&wav, "stereo.wav", 48000.0, 2, 24, true, 1e-5f},
        {&wav, "six.wav", 48000.0, 6, 32, true, 1e-6f},
        {&aiff, "stereo.aiff", 44100.0, 2, 16, true, 1e-4f},
        {&aiff, "mono.aif", 32000.0, 1, 24, true, 1e-5f},
        {&flac, "stereo.flac", 48000.0, 2, 16, true, 1e-4f},
        {&ogg, "stereo.ogg", 44100.0, 2, 16, false, 0.1f},
    };
    // The last frame compared below is 12345, so the tone has to be longer than that in every
    // format.
    const int frames = 24000;
    for (const Case& c : cases) {
        const juce::File f = file(c.name);
        ASSERT_TRUE(jorv::test::writeToneFile(*c.format, f, c.rate, c.channels, frames, c.bits)) << c.name;
        juce::String why;
        const auto s = jorv::loadSample(f, &why);
        ASSERT_NE(s, nullptr) << c.name << ": " << why;
        EXPECT_EQ(s->sampleRate, static_cast<float>(c.rate)) << c.name;
        if (c.exactFrames)
            EXPECT_EQ(s->frames, frames) << c.name;
        else
            EXPECT_NEAR(s->frames, frames, 2048) << c.name;
        // Both channels have to be filled to the full frame count, for a mono file too, since the
        // frames below are read from each by index.
        EXPECT_EQ(s->left.size(), static_cast<std::size_t>(s->frames));
        EXPECT_EQ(s->right.size(), static_cast<std::size_t>(s->frames));
        EXPECT_EQ(s->name, f.getFileNameWithoutExtension().toStdString());
        EXPECT_EQ(s->path, f.getFullPathName().toStdString());
        EXPECT_NEAR(s->peak, 0.5f, 0.05f) << c.name;
        for (const int i : {1000, 5000, 12345}) {
            EXPECT_NEAR(s->left[i], jorv::test::toneSample(0, i, c.rate), c.tolerance) << c.name << " frame " << i;
            // The right channel of a mono file is compared with the tone of channel 0. For the
            // six-channel file it is compared with channel 1, so a loader that mixed the other
            // four channels in would miss the tolerance.
            const int second = c.channels >= 2 ? 1 : 0;
            EXPECT_NEAR(s->right[i], jorv::test::toneSample(second, i, c.rate), c.tolerance)
                << c.name << " frame " << i;
        }
        if (c.channels == 1)
            EXPECT_EQ(s->left, s->right) << "a mono file's right is its left";
    }
}

TEST_F(SampleLoadTest, AnMp3MadeByTheEncoderDecodes)
{
    // The source for this decode has to be made by the encoder first, so without one there is
    // nothing to load.
    if (!jorv::ui::mp3::available())
        GTEST_SKIP() << "no MP3 encoder on this machine";
    juce::WavAudioFormat wav;
    const juce::File source = file("source.wav");
    ASSERT_TRUE(jorv::test::writeToneFile(wav, source, 44100.0, 2, 44100, 24));
    const juce::File mp3 = file("take.mp3");
    ASSERT_TRUE(jorv::ui::mp3::encodeWav(source, mp3, nullptr, nullptr).wasOk());
    juce::String why;
    const auto s = jorv::loadSample(mp3, &why);
    ASSERT_NE(s, nullptr) << why;
    EXPECT_EQ(s->sampleRate, 44100.0f);
    EXPECT_NEAR(s->frames, 44100, 4096) << "an MP3 carries encoder padding";
    EXPECT_NEAR(s->peak, 0.5f, 0.1f);
}

TEST_F(SampleLoadTest, BadFilesGiveNothingAndSaySo)
{
    const juce::File broken = file("broken.wav");
    // The name and the first letters look like a WAV file, but no valid format data follows, so
    // neither is enough for a file to be accepted.
    ASSERT_TRUE(broken.replaceWithText("RIFF....WAVEfmt nonsense"));
    const juce::File text = file("notes.txt");
    ASSERT_TRUE(text.replaceWithText("hello"));
    const juce::File empty = file("empty.wav");
    juce::WavAudioFormat wav;
    // Zero frames still give a well-formed header, so this file gets past recognition and has to
    // be turned down for its length.
    ASSERT_TRUE(jorv::test::writeToneFile(wav, empty, 48000.0, 2, 0, 16));
    const juce::File many = file("many.wav"); // a frame larger than the framework's read buffer
    // At 32 bits a single frame takes 2000 x 4 = 8000 bytes.
    ASSERT_TRUE(jorv::test::writeToneFile(wav, many, 48000.0, 2000, 4, 32));
    const juce::File fifo = file("pipe.wav");
    // Opening a FIFO to read waits until something opens it to write, and nothing here does. The
    // loader therefore has to look at the kind of file before opening it, or this test would hang.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case {
        juce::File f;
        const char* why;
    };
    const Case cases[] = {
        {broken, "not a sound file this program reads"},
        {text, "not a sound file this program reads"},
        {empty, "no audio in the file"},
        {many, "more channels than this program reads"},
        {file("missing.wav"), "no such file"},
        {home.home(), "not a regular file"},
        {fifo, "not a regular file"},
    };
    for (const Case& c : cases) {
        juce::String why;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(jorv::loadSample(c.f, &why), nullptr) << c.f.getFileName();
        EXPECT_EQ(why, c.why) << c.f.getFileName();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "nothing waits";
    }
}

TEST_F(SampleLoadTest, AFileLongerThanTheMemoryBudgetIsRefusedBeforeAllocating)
{
    juce::WavAudioFormat wav;
    const juce::File f = file("long.wav");
    ASSERT_TRUE(jorv::test::writeToneFile(wav, f, 48000.0, 2, 48000, 16));
    // The need is counted in decoded floats, not in the file's own 16-bit samples: 48000 frames x
    // 2 channels x 4 bytes = 384000 bytes, twice the audio data on disk.
    const std::uint64_t needs = jorv::detail::sampleBytes(48000);
    EXPECT_EQ(needs, 48000u * 2u * 4u);
    juce::String why;
    // The limit is inclusive: one byte too few refuses the file, and exactly the needed size loads
    // it.
    EXPECT_EQ(jorv::detail::loadSampleWithin(f, needs - 1, &why), nullptr);
    EXPECT_EQ(why, "too long for the memory this machine has free");
    EXPECT_NE(jorv::detail::loadSampleWithin(f, needs, &why), nullptr);
    EXPECT_GT(jorv::detail::decodeBudget(), needs) << "a machine that runs the tests has room for a second of audio";
}

TEST_F(SampleLoadTest, ABoundedDecodeReadsOnlyItsHeadAndStopsBetweenChunks)
{
    juce::WavAudioFormat wav;
    const juce::File f = file("forty.wav");
    const int rate = 8000;
    ASSERT_TRUE(jorv::test::writeToneFile(wav, f, rate, 1, 40 * rate, 16));

    struct Case {
        double seconds;
        int frames; // expected; 0: nothing
    };
    // At 8000 frames a second the file holds 320000 frames. A limit of 30 seconds gives 240000 and
    // half a second 4000, while 60 seconds is past the end and gives the whole file. Zero means no
    // limit, not an empty result.
    const Case cases[] = {{30.0, 30 * rate}, {0.0, 40 * rate}, {60.0, 40 * rate}, {0.5, rate / 2}};
    for (const Case& c : cases) {
        jorv::DecodeLimits limits;
        limits.maxSeconds = c.seconds;
        const auto s = jorv::loadSampleHead(f, limits);
        ASSERT_NE(s, nullptr) << c.seconds;
        EXPECT_EQ(s->frames, c.frames) << c.seconds;
        EXPECT_EQ(s->left.size(), static_cast<std::size_t>(c.frames)) << c.seconds;
    }

    // Asked before every chunk: the third time it says stop, the decode is abandoned.
    int asked = 0;
    jorv::DecodeLimits limits;
    limits.stop = [&asked] { return ++asked >= 3; };
    juce::String why;
    // The 320000 frames have to span at least three chunks for this to work: with fewer, the
    // counter would not reach 3 and the decode would finish.
    EXPECT_EQ(jorv::loadSampleHead(f, limits, &why), nullptr);
    EXPECT_EQ(why, "stopped");
    // Once told to stop, the decode does not ask again.
    EXPECT_EQ(asked, 3);
}

} // namespace
