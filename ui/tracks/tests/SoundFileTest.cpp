// Opening sound files a user chose: a header that claims more audio than its file holds
// (a 108-byte WAV claiming 2^31 frames, a 172-byte one claiming 71 minutes, an AIFF, a FLAC)
// is refused before anything is allocated by it, by the decoder of samples and the song
// decoder alike; a child process whose memory may grow by only 256 MiB decodes all of them
// without ever asking for more. A FIFO, a socket, a device or a folder named like a sound is
// refused at once. MP3 files are read by the program's own libmpg123 format, at their own
// rate, mono or stereo, at their true length, and a read from the middle matches the whole
// decode.
#include "services/project/SoundFile.h"

#include "app/tests/TestHome.h"
#include "platform/Mp3Format.h"
#include "services/project/Mp3.h"
#include "services/project/SampleLoad.h"
#include "services/project/tests/ToneFiles.h"
#include "tests/support/HostileSounds.h"
#include "ui/tracks/TrackPass.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <new>
#include <thread>

#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using jorv::test::ScopedHome;

constexpr const char* kClaimsTooMuch = "the file holds less audio than its header claims";

std::filesystem::path soundFilePath(const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

// A FLAC of a quarter second whose stream info claims 2^32 - 1 frames (27 hours at 44.1 kHz).
bool soundFileLyingFlac(const juce::File& file)
{
    juce::FlacAudioFormat flac;
    if (!jorv::test::writeToneFile(flac, file, 44100.0, 1, 11025, 16))
        return false;
    // fLaC, then the stream info block's 4-byte header; its total samples are the low 36 bits
    // of bytes 13-17 of the block.
    std::fstream f(soundFilePath(file), std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(4 + 4 + 13);
    const int high = f.get();
    f.seekp(4 + 4 + 13);
    f.put(static_cast<char>((high & 0xf0) | 0x00));
    for (int i = 0; i < 4; ++i)
        f.put(static_cast<char>(0xff));
    return static_cast<bool>(f);
}

// The address space the process holds now, in bytes.
std::uint64_t soundFileAddressSpace()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

constexpr int kAskedTooMuch = 97;
constexpr int kChildTimedOut = -1;

// Runs `body` in a child process whose address space may grow by `headroom` bytes; any
// allocation beyond that ends the child at once with kAskedTooMuch. The child's exit code, or
// kChildTimedOut when it had not finished within `seconds` (it is then ended).
int soundFileInSmallChild(std::uint64_t headroom, const std::function<int()>& body, int seconds = 60)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit {soundFileAddressSpace() + headroom, soundFileAddressSpace() + headroom};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(98);
        std::set_new_handler([] { std::_Exit(kAskedTooMuch); });
        std::_Exit(body());
    }
    if (child < 0)
        return -2;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return kChildTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class SoundFileTest : public ::testing::Test {
protected:
    ScopedHome home;
    juce::File file(const juce::String& name) { return home.home().getChildFile(name); }

    // The lying files of the top of this file, by name.
    std::vector<juce::File> lyingFiles()
    {
        std::vector<juce::File> out;
        const std::pair<const char*, std::vector<std::uint8_t>> bytes[] = {
            {"claims-2-31.wav", jorv::test::wavClaiming2To31Frames()},
            {"extensible.wav", jorv::test::extensibleWavClaimingMoreThanItHolds()},
            {"claims.aiff", jorv::test::aiffClaimingMoreThanItHolds()},
        };
        for (const auto& [name, b] : bytes) {
            out.push_back(file(name));
            EXPECT_TRUE(jorv::test::writeHostile(soundFilePath(out.back()), b)) << name;
        }
        out.push_back(file("claims.flac"));
        EXPECT_TRUE(soundFileLyingFlac(out.back()));
        return out;
    }
};

TEST_F(SoundFileTest, HeadersClaimingMoreThanTheFileHoldsAreRefused)
{
    const auto files = lyingFiles();
    ASSERT_EQ(files[0].getSize(), 108);
    ASSERT_EQ(files[1].getSize(), 172);

    // The framework's readers take every one of them at its word...
    juce::AudioFormatManager formats;
    jorv::registerSoundFormats(formats);
    for (const juce::File& f : files) {
        const std::unique_ptr<juce::AudioFormatReader> raw(formats.createReaderFor(f));
        ASSERT_NE(raw, nullptr) << f.getFileName();
        EXPECT_GT(raw->lengthInSamples, 1000000) << f.getFileName() << " claims millions of frames";
    }
    // ... the program's opening does not.
    for (const juce::File& f : files) {
        juce::String why;
        EXPECT_EQ(jorv::openSoundFile(f, &why), nullptr) << f.getFileName();
        EXPECT_EQ(why, kClaimsTooMuch) << f.getFileName();
    }

    // The same header telling the truth opens: 64 frames of 8-bit mono.
    auto honest = jorv::test::wavClaiming2To31Frames();
    honest[40] = 64;
    honest[41] = honest[42] = honest[43] = 0;
    ASSERT_TRUE(jorv::test::writeHostile(soundFilePath(file("honest.wav")), honest));
    const auto reader = jorv::openSoundFile(file("honest.wav"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, 64);
}

// Decoding every lying file as a sample (with all the machine's memory on offer) and as a
// song, and an honest two-second file beside them, in a process that may grow by 256 MiB:
// nothing asks for the gigabytes a header claims, and the honest file still loads.
TEST_F(SoundFileTest, ALyingHeaderAllocatesNothingNearItsClaim)
{
    const auto files = lyingFiles();
    juce::WavAudioFormat wav;
    const juce::File honest = file("honest.wav");
    ASSERT_TRUE(jorv::test::writeToneFile(wav, honest, 48000.0, 2, 96000, 16));

    const int code = soundFileInSmallChild(256u << 20, [&] {
        int failures = 0;
        for (const juce::File& f : files) {
            juce::String why;
            if (jorv::detail::loadSampleWithin(f, std::numeric_limits<std::uint64_t>::max(), &why) != nullptr
                || why != kClaimsTooMuch)
                failures |= 1;
            if (jorv::ui::trackpass::decodeMono(f, nullptr) != nullptr)
                failures |= 2;
            if (jorv::ui::trackpass::lengthOf(f) != 0.0)
                failures |= 4;
        }
        const auto sample = jorv::loadSample(honest);
        if (sample == nullptr || sample->frames != 96000)
            failures |= 8;
        return failures;
    });
    EXPECT_NE(code, kAskedTooMuch) << "a decode asked for memory by a header's claim";
    EXPECT_NE(code, kChildTimedOut) << "a decode read a header's claim of silence";
    EXPECT_EQ(code, 0) << "1: a sample, 2: a song, 4: a song's length was taken from a lying header; 8: the "
                          "honest file did not load";
}

TEST_F(SoundFileTest, WhatIsNotARegularFileIsRefusedAtOnce)
{
    const juce::File fifo = file("pipe.wav");
    ASSERT_TRUE(jorv::test::makeFifo(soundFilePath(fifo)));
    const juce::File folder = file("folder.wav");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File socketFile = file("socket.wav");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = soundFilePath(socketFile).string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    struct Case {
        juce::File f;
        const char* why;
    };
    const Case cases[] = {
        {fifo, "not a regular file"},
        {folder, "not a regular file"},
        {socketFile, "not a regular file"},
        {juce::File("/dev/zero"), "not a regular file"},
        {file("missing.wav"), "no such file"},
    };
    for (const Case& c : cases) {
        juce::String why;
        std::unique_ptr<juce::AudioFormatReader> reader;
        EXPECT_TRUE(
            jorv::test::returnsWithoutAWriter(soundFilePath(fifo), [&] { reader = jorv::openSoundFile(c.f, &why); }))
            << c.f.getFileName() << ": the open waited";
        EXPECT_EQ(reader, nullptr) << c.f.getFileName();
        EXPECT_EQ(why, c.why) << c.f.getFileName();
    }
    ::close(sock);
}

TEST_F(SoundFileTest, TheProgramsFormatsAndItsOwnMp3Reader)
{
    juce::AudioFormatManager formats;
    jorv::registerSoundFormats(formats);
    for (const char* ext : {".wav", ".bwf", ".aiff", ".aif", ".flac", ".ogg", ".mp3"})
        EXPECT_NE(formats.findFormatForFileExtension(ext), nullptr) << ext;
    EXPECT_NE(dynamic_cast<jorv::platform::Mp3Format*>(formats.findFormatForFileExtension(".mp3")), nullptr)
        << "MP3 goes through libmpg123, never the framework's decoder";
}

TEST_F(SoundFileTest, Mp3sKeepTheirRateChannelsAndLength)
{
    if (!jorv::ui::mp3::available())
        GTEST_SKIP() << "no MP3 encoder on this machine";
    struct Case {
        double rate;
        int channels;
    };
    const int frames = 30000;
    for (const Case c : {Case {44100.0, 2}, Case {48000.0, 1}, Case {32000.0, 2}}) {
        juce::WavAudioFormat wav;
        const juce::File source = file("source.wav");
        ASSERT_TRUE(jorv::test::writeToneFile(wav, source, c.rate, c.channels, frames, 24));
        const juce::File mp3 = file("take.mp3");
        ASSERT_TRUE(jorv::ui::mp3::encodeWav(source, mp3, nullptr, nullptr).wasOk());

        juce::String why;
        const auto s = jorv::loadSample(mp3, &why);
        ASSERT_NE(s, nullptr) << c.rate << ": " << why;
        EXPECT_EQ(s->sampleRate, static_cast<float>(c.rate));
        EXPECT_NEAR(s->frames, frames, 1152) << c.rate << ": the encoder's delay and padding are trimmed";
        EXPECT_NEAR(s->peak, 0.5f, 0.1f) << c.rate;
        if (c.channels == 1)
            EXPECT_EQ(s->left, s->right) << "a mono MP3 stays mono";
        else
            EXPECT_NE(s->left, s->right) << "a stereo MP3 keeps both channels";
        // The trimmed decode lines up with the source: its tone is where the source's is.
        double error = 0.0;
        for (int i = 2000; i < 2100; ++i)
            error += std::abs(s->left[static_cast<std::size_t>(i)] - jorv::test::toneSample(0, i, c.rate));
        EXPECT_LT(error / 100.0, 0.05) << c.rate;

        // A read from the middle gives what the whole decode gave there.
        const auto reader = jorv::openSoundFile(mp3);
        ASSERT_NE(reader, nullptr);
        juce::AudioBuffer<float> part(2, 500);
        ASSERT_TRUE(reader->read(&part, 0, 500, 20000, true, true));
        for (int i = 0; i < 500; i += 50)
            EXPECT_NEAR(part.getSample(0, i), s->left[static_cast<std::size_t>(20000 + i)], 1e-6f)
                << c.rate << " " << i;
    }
}

TEST(SoundFileFrames, WhatAFileOfSoManyBytesCanHold)
{
    using jorv::detail::mostFramesIn;
    struct Case {
        std::uint64_t bytes;
        bool compressed;
        unsigned channels;
        unsigned bits;
        std::uint64_t frames;
    };
    constexpr auto most = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {108, false, 1, 8, 108},
        {172, false, 2, 16, 43},
        {1000, false, 6, 24, 55},
        {1000, false, 1, 4, 1000}, // under a byte a frame counts as a byte
        {0, false, 2, 16, 0},
        {1000, true, 2, 16, 1024000},
        {most, true, 2, 32, most},
        {most, false, 1, 8, most},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mostFramesIn(c.bytes, c.compressed, c.channels, c.bits), c.frames)
            << c.bytes << " " << c.compressed << " " << c.channels << " " << c.bits;
}

} // namespace
