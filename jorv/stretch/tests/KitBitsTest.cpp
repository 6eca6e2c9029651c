// The stretch kit's output pinned to the bits it has always given: the onset detector's
// flux and onsets, and the spectral stretcher at several settings (plain, transposed with a
// tonality limit, formants compensated, mono with the shortcuts off), on a fixed input of
// tones and hits. Each run's output goes into a 64-bit hash checked against a value
// recorded here; a change to the kit's loops that is meant to keep the sound must leave
// every recorded value as it is.
//
// The transforms run on FFTW, which picks its code by the processor: the tests skip where
// FFTW computes other bits than where the values were recorded (tests/support/FftBits.h);
// the input's set-up uses no library maths. To record new values (also on another machine,
// with kFftBitsRecorded set to the value the skip names), run
//   build/jorv/stretch/jorv_stretch_tests --gtest_filter='KitBits.*'
// and copy each "measured" value from the failures into its row.
#include "jorv/stretch/kit/OnsetFlux.h"
#include "jorv/stretch/kit/SpectralStretch.h"

#include "tests/support/BitsHash.h"
#include "tests/support/FftBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using jorv::stretch::kit::OnsetFlux;
using jorv::stretch::kit::SpectralStretch;

// Tones and hits from plain arithmetic: two saws a fifth apart, a burst of integer noise
// every 6000 frames that dies away, and a stretch of silence.
std::vector<float> tonesAndHits(int frames, std::uint32_t seed)
{
    std::vector<float> out(static_cast<std::size_t>(frames));
    std::uint32_t state = seed;
    double a = 0.0;
    double b = 0.0;
    for (int i = 0; i < frames; ++i) {
        a += 220.0 / 48000.0;
        a -= a >= 1.0 ? 1.0 : 0.0;
        b += 330.0 / 48000.0;
        b -= b >= 1.0 ? 1.0 : 0.0;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const float noise = static_cast<float>(static_cast<std::int32_t>(state) >> 8) * 0x1.0p-23f;
        const int sinceHit = i % 6000;
        const float hit = sinceHit < 1200 ? noise * static_cast<float>(1200 - sinceHit) / 1200.0f : 0.0f;
        float v = static_cast<float>(0.25 * (2.0 * a - 1.0) + 0.15 * (2.0 * b - 1.0)) + 0.6f * hit;
        if (i >= 40000 && i < 44000)
            v = 0.0f;
        out[static_cast<std::size_t>(i)] = v;
    }
    return out;
}

std::uint64_t runFlux()
{
    const std::vector<float> in = tonesAndHits(60000, 0x9e3779b9u);
    OnsetFlux flux;
    std::uint64_t h = jorv::test::kBitsHashStart;
    constexpr int kPieces[] = {128, 1, 500, 77, 1024, 3};
    std::size_t at = 0;
    for (int piece = 0; at < in.size(); ++piece) {
        const auto n = std::min(in.size() - at, static_cast<std::size_t>(kPieces[piece % std::size(kPieces)]));
        flux.push(in.data() + at, static_cast<int>(n));
        const float f = flux.lastFlux();
        h = jorv::test::hashBits(h, &f, 1);
        std::int64_t onset = 0;
        while (flux.peek(onset)) {
            h = jorv::test::hashBits(h, static_cast<std::uint64_t>(onset));
            flux.pop();
        }
        at += n;
    }
    return h;
}

struct Setting {
    int channels = 2;
    double ratio = 1.0; // output frames per input frame
    float semitones = 0.0f;
    float tonality = 0.0f;
    bool compensate = false;
    bool shortcuts = true;
};

std::uint64_t runStretch(const Setting& s)
{
    const std::vector<float> left = tonesAndHits(60000, 0x9e3779b9u);
    const std::vector<float> right = tonesAndHits(60000, 0x2545f491u);
    auto kit = std::make_unique<SpectralStretch>();
    kit->configure(s.channels, 2048, 512);
    kit->setTransposeSemitones(s.semitones, s.tonality);
    kit->setFormantFactor(1.0f, s.compensate);
    struct Restore {
        bool was = jorv::stretch::kit::shortcutsAllowed;
        ~Restore() { jorv::stretch::kit::shortcutsAllowed = was; }
    } restore;
    jorv::stretch::kit::shortcutsAllowed = s.shortcuts;
    constexpr int kPieces[] = {256, 1, 1000, 77, 3000, 5, 512};
    std::vector<float> outL(8192), outR(8192);
    std::uint64_t h = jorv::test::kBitsHashStart;
    std::size_t at = 0;
    double owed = 0.0;
    for (int piece = 0; at < left.size(); ++piece) {
        const auto n = std::min(left.size() - at, static_cast<std::size_t>(kPieces[piece % std::size(kPieces)]));
        owed += static_cast<double>(n) * s.ratio;
        const int o = static_cast<int>(owed);
        owed -= o;
        const float* in[2] = {left.data() + at, right.data() + at};
        float* out[2] = {outL.data(), outR.data()};
        kit->process(in, static_cast<int>(n), out, o);
        h = jorv::test::hashBits(h, outL.data(), static_cast<std::size_t>(o));
        if (s.channels == 2)
            h = jorv::test::hashBits(h, outR.data(), static_cast<std::size_t>(o));
        at += n;
    }
    return h;
}

void expectRecorded(const char* name, std::uint64_t got, std::uint64_t recorded)
{
    EXPECT_EQ(jorv::test::hashText(got), jorv::test::hashText(recorded))
        << name << ": measured " << jorv::test::hashText(got);
}

} // namespace

TEST(KitBits, OnsetFluxGivesTheRecordedFluxAndOnsets)
{
    JORV_SKIP_UNLESS_FFT_AS_RECORDED();
    expectRecorded("onset flux", runFlux(), 0x5444ac83793de201ull);
}

TEST(KitBits, SpectralStretchGivesTheRecordedOutput)
{
    JORV_SKIP_UNLESS_FFT_AS_RECORDED();
    const struct {
        const char* name;
        Setting setting;
        std::uint64_t recorded;
    } cases[] = {
        {"stereo, unit ratio", {}, 0x8d6d146dc313bde5ull},
        {"stereo, slower, up five with a tonality limit", {.ratio = 1.3, .semitones = 5.0f, .tonality = 0.1f}, 0xdef99d62a00cb75cull},
        {"stereo, faster, down three, formants kept", {.ratio = 0.7, .semitones = -3.0f, .compensate = true}, 0x455cd2a9c1ed994dull},
        {"mono, slower, no shortcuts", {.channels = 1, .ratio = 1.5, .shortcuts = false}, 0xe8b0430e1015364full},
    };
    for (const auto& c : cases)
        expectRecorded(c.name, runStretch(c.setting), c.recorded);
}
