// MP3 export: the system's encoder library is found by its name alone, and a library without
// the encoder's functions is no encoder; recordings are encoded at 320 kbit/s, at their own
// rate when an MP3 can carry it (96 kHz becomes 48 kHz, 88.2 kHz 44.1 kHz), mono stays mono,
// and an independent reader (soxi) accepts the files; a cancelled or failed encode leaves no
// partial file and an earlier MP3 untouched; and encodes still running when their owner goes
// are cancelled and joined, and their recordings kept in the takes folder.
#include "services/project/Mp3.h"

#include "app/Diagnostics.h"
#include "tests/support/GuiHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace {

namespace mp3 = jorv::ui::mp3;

// Writes a 24-bit WAV of a 440 Hz tone.
juce::File mp3TestWav(const juce::File& file, double rate, int channels, int frames)
{
    file.deleteFile();
    auto out = std::make_unique<juce::FileOutputStream>(file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(out.get(), rate, static_cast<unsigned>(channels), 24, juce::StringPairArray(), 0));
    if (writer == nullptr)
        return {};
    out.release();
    juce::AudioBuffer<float> buffer(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(
                c, i, 0.4f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate)));
    writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    return file;
}

// soxi's answer for one field ("-r", "-c", "-B", "-t"); empty when soxi is missing or refuses.
juce::String soxi(const char* field, const juce::File& file)
{
    juce::ChildProcess p;
    if (!p.start(juce::StringArray {"soxi", field, file.getFullPathName()}))
        return {};
    const juce::String out = p.readAllProcessOutput().trim();
    return p.waitForProcessToFinish(20000) && p.getExitCode() == 0 ? out : juce::String();
}

// Walks the MPEG audio frames of a file from its start (the encoder writes no ID3 tag) and
// collects what their headers say; false when a frame header is missing or broken.
struct Mp3Frames {
    int frames = 0;
    std::set<int> kbps;
    std::set<int> rates;
    std::set<int> modes; // 0 stereo, 1 joint stereo, 3 mono
};

bool mp3TestFrames(const juce::File& file, Mp3Frames& out)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return false;
    const auto* b = static_cast<const unsigned char*>(data.getData());
    const std::size_t size = data.getSize();
    static constexpr int kMpeg1Kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr int kMpeg1Rates[4] = {44100, 48000, 32000, 0};
    std::size_t at = 0;
    while (at + 4 <= size) {
        if (b[at] != 0xFF || (b[at + 1] & 0xFE) != 0xFA) // MPEG-1 Layer III
            return false;
        const int kbps = kMpeg1Kbps[b[at + 2] >> 4];
        const int rate = kMpeg1Rates[(b[at + 2] >> 2) & 3];
        if (kbps == 0 || rate == 0)
            return false;
        const int padding = (b[at + 2] >> 1) & 1;
        out.kbps.insert(kbps);
        out.rates.insert(rate);
        out.modes.insert(b[at + 3] >> 6);
        ++out.frames;
        at += static_cast<std::size_t>(144 * kbps * 1000 / rate + padding);
    }
    return at == size;
}

class Mp3Test : public ::testing::Test, protected jorv::test::GuiHome {
protected:
    void SetUp() override
    {
        if (!mp3::available())
            GTEST_SKIP() << "no libmp3lame.so.0 on this machine (the set-up script installs it)";
    }
    juce::File file(const juce::String& name) { return home.home().getChildFile(name); }
};

TEST(Mp3Rates, OutputRateForEachInput)
{
    const std::pair<int, int> cases[] = {{32000, 32000}, {44100, 44100}, {48000, 48000}, {96000, 48000}, {88200, 44100},
        {22050, 44100}, {11025, 44100}, {16000, 48000}, {192000, 48000}, {0, 48000}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(mp3::outputRate(in), out) << in;
}

TEST(Mp3Library, NoLibraryOrAnIncompleteOneIsNoEncoder)
{
    EXPECT_EQ(mp3::detail::open("libjorv-no-such-library.so.0"), nullptr);
    EXPECT_EQ(mp3::detail::open("libm.so.6"), nullptr) << "a library without the encoder's functions";
    const juce::Result r
        = mp3::detail::encodeWith(nullptr, juce::File("/nonexistent.wav"), juce::File("/x.mp3"), nullptr, nullptr);
    EXPECT_EQ(r.getErrorMessage(), "The MP3 encoder (LAME) is not installed with this copy.");
}

TEST_F(Mp3Test, EncodesThatAnIndependentReaderAccepts)
{
    struct Case {
        double rate;
        int channels;
        int frames;
        const char* soxRate;
        const char* soxChannels;
    };
    const Case cases[] = {
        {48000.0, 2, 48000, "48000", "2"}, {96000.0, 2, 48000, "48000", "2"}, {88200.0, 2, 44100, "44100", "2"},
        {44100.0, 1, 44100, "44100", "1"}, {44100.0, 2, 8192, "44100", "2"}, // exactly one block
    };
    for (const Case& c : cases) {
        const juce::File wav = mp3TestWav(file("in.wav"), c.rate, c.channels, c.frames);
        ASSERT_TRUE(wav.existsAsFile());
        const juce::File out = file("out.mp3");
        std::atomic<float> progress {0.0f};
        const juce::Result r = mp3::encodeWav(wav, out, &progress, nullptr);
        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ(progress.load(), 1.0f);
        EXPECT_TRUE(wav.existsAsFile()) << "the WAV stays";
        EXPECT_EQ(soxi("-t", out), "mp3") << c.rate;
        EXPECT_EQ(soxi("-r", out), c.soxRate) << c.rate;
        EXPECT_EQ(soxi("-c", out), c.soxChannels) << c.rate;
        Mp3Frames frames;
        ASSERT_TRUE(mp3TestFrames(out, frames)) << "every frame whole, " << c.rate;
        EXPECT_EQ(frames.kbps, std::set<int> {320}) << "constant 320 kbit/s";
        EXPECT_EQ(frames.rates, std::set<int> {std::stoi(c.soxRate)});
        EXPECT_EQ(frames.modes, std::set<int> {c.channels == 2 ? 1 : 3}) << "joint stereo or mono";
        EXPECT_GE(frames.frames, c.frames * std::stoi(c.soxRate) / static_cast<int>(c.rate) / 1152);
        EXPECT_EQ(out.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "*.mp3"), 1);
    }
}

TEST_F(Mp3Test, ACancelledOrFailedEncodeLeavesNothingBehind)
{
    const juce::File wav = mp3TestWav(file("in.wav"), 48000.0, 2, 96000);
    const juce::File out = file("song.mp3");
    ASSERT_TRUE(out.replaceWithText("an earlier export"));
    const std::atomic<bool> cancelled {true};
    EXPECT_EQ(mp3::encodeWav(wav, out, nullptr, &cancelled).getErrorMessage(), "cancelled");
    EXPECT_EQ(out.loadFileAsString(), "an earlier export");
    EXPECT_EQ(home.home().getNumberOfChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 2);
    EXPECT_EQ(home.home().getNumberOfChildFiles(juce::File::findFiles, ".*"), 0) << "no hidden partial file";

    EXPECT_EQ(
        mp3::encodeWav(file("none.wav"), out, nullptr, nullptr).getErrorMessage(), "Could not read the recording.");
    const juce::File notWav = file("text.wav");
    ASSERT_TRUE(notWav.replaceWithText("not a recording"));
    EXPECT_EQ(mp3::encodeWav(notWav, out, nullptr, nullptr).getErrorMessage(), "Could not read the recording.");
    const juce::File inMissingFolder = file("no/such/folder/x.mp3");
    EXPECT_EQ(mp3::encodeWav(wav, inMissingFolder, nullptr, nullptr).getErrorMessage(),
        "Could not write " + inMissingFolder.getFullPathName());
}

TEST_F(Mp3Test, ExportsReportOnTheMessageThreadAndAreJoinedWhenTheirOwnerGoes)
{
    {
        mp3::Exports exports;
        const juce::File wav = mp3TestWav(file("a.wav"), 48000.0, 2, 48000);
        std::optional<juce::Result> result;
        exports.start(wav, file("a.mp3"), [&result](juce::Result r) { result = r; });
        ASSERT_TRUE(pumpUntil([&result] { return result.has_value(); }, 60000));
        EXPECT_TRUE(result->wasOk());
        EXPECT_FALSE(wav.exists()) << "the recording goes once it is saved";
        EXPECT_TRUE(file("a.mp3").existsAsFile());
    }
    // A long recording is still encoding when its owner goes: cancelled, joined, kept.
    const juce::File longWav = mp3TestWav(file("long.wav"), 48000.0, 2, 48000 * 120);
    bool called = false;
    {
        mp3::Exports exports;
        exports.start(longWav, file("long.mp3"), [&called](juce::Result) { called = true; });
        EXPECT_EQ(exports.running(), 1);
    }
    pumpUntil([] { return false; }, 200);
    EXPECT_FALSE(called) << "no report after the owner went";
    EXPECT_FALSE(file("long.mp3").exists()) << "no partial MP3";
    EXPECT_FALSE(longWav.exists());
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("quit: mp3 export stopped, the recording is kept at "));
    EXPECT_EQ(
        jorv::ui::supportFolder().getChildFile("Takes").findChildFiles(juce::File::findFiles, true, "long*.wav").size(),
        1);
}

} // namespace
