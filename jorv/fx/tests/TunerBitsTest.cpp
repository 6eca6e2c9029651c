// The tuner's output pinned to the bits it has always given: its pitch detector (the
// cross-spectrum, the difference function, the threshold search) and its splice shifter (the
// cleaned input, the cubic reads, the crossfades) run on a fixed sung-like input, one channel
// and two, and a 64-bit hash of the output and of every block's period and ratio is checked
// against a value recorded here. A change to these loops that is meant to keep the sound
// must leave every recorded value as it is.
//
// The transforms run on FFTW, which picks its code by the processor: the tests skip where
// FFTW computes other bits than where the values were recorded (tests/support/FftBits.h);
// the input's set-up uses no library maths. To record new values (also on another machine,
// with kFftBitsRecorded set to the value the skip names), run
//   build/jorv/fx/jorv_fx_tests --gtest_filter='TunerBits.*'
// and copy each "measured" value from the failures into its row.
#include "jorv/fx/Tuner.h"

#include "tests/support/BitsHash.h"
#include "tests/support/FftBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace jorv::tune;

constexpr double kRate = 48000.0;

// A sung-like line from plain arithmetic: a saw whose pitch glides and wobbles between
// notes, a softer octave above, a little integer noise, a gap of silence and a loud stretch.
std::vector<float> sungLine(int frames)
{
    std::vector<float> out(static_cast<std::size_t>(frames));
    std::uint32_t state = 0x2545f491u;
    double phase = 0.0;
    double octave = 0.0;
    for (int i = 0; i < frames; ++i) {
        const int note = (i / 9000) % 4;
        const double hz = 196.0 + 23.0 * note + 3.0 * ((i / 400) % 5 - 2);
        phase += hz / kRate;
        phase -= phase >= 1.0 ? 1.0 : 0.0;
        octave += 2.0 * hz / kRate;
        octave -= octave >= 1.0 ? 1.0 : 0.0;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const float noise = static_cast<float>(static_cast<std::int32_t>(state) >> 8) * 0x1.0p-30f;
        float v = static_cast<float>(0.4 * (2.0 * phase - 1.0) + 0.15 * (2.0 * octave - 1.0)) + noise;
        if (i >= 20000 && i < 23000)
            v = 0.0f;
        if (i >= 30000 && i < 33000)
            v *= 2.5f;
        out[static_cast<std::size_t>(i)] = v;
    }
    return out;
}

constexpr int kBlocks[] = {256, 1, 77, 128, 3, 200, 16, 5, 64, 31};

std::uint64_t runTuner(int channels, const Params& params)
{
    const std::vector<float> line = sungLine(40000);
    std::vector<float> second(line.size());
    for (std::size_t i = 0; i < line.size(); ++i)
        second[i] = 0.5f * line[i];
    auto tuner = std::make_unique<Tuner>();
    tuner->prepare(kRate, 256, channels);
    tuner->setParams(params);
    std::vector<float> outL(line.size()), outR(line.size());
    std::uint64_t h = jorv::test::kBitsHashStart;
    std::size_t at = 0;
    for (int block = 0; at < line.size(); ++block) {
        const auto n = std::min(line.size() - at, static_cast<std::size_t>(kBlocks[block % std::size(kBlocks)]));
        const float* in[2] = {line.data() + at, second.data() + at};
        float* out[2] = {outL.data() + at, outR.data() + at};
        tuner->process(in, out, static_cast<int>(n));
        h = jorv::test::hashBits(h, tuner->period);
        h = jorv::test::hashBits(h, tuner->ratio);
        at += n;
    }
    h = jorv::test::hashBits(h, outL.data(), outL.size());
    if (channels == 2)
        h = jorv::test::hashBits(h, outR.data(), outR.size());
    return h;
}

} // namespace

TEST(TunerBits, DetectorAndShifterGiveTheRecordedOutput)
{
    JORV_SKIP_UNLESS_FFT_AS_RECORDED();
    Params minor;
    minor.key = 9;
    minor.scale = Scale::minor;
    minor.speedMs = 5.0f;
    Params gentle;
    gentle.speedMs = 80.0f;
    gentle.amount = 0.6f;
    gentle.vibrato = 0.5f;
    gentle.voice = Voice::low;
    const struct {
        const char* name;
        int channels;
        Params params;
        std::uint64_t recorded;
    } cases[] = {
        {"one channel, chromatic", 1, Params {}, 0xb9d021da36d4d74full},
        {"two channels, A minor, fast", 2, minor, 0x46fc944bb18a9145ull},
        {"two channels, gentle, low voice", 2, gentle, 0x9fa1f3eb5b1c2beeull},
    };
    for (const auto& c : cases) {
        const std::uint64_t got = runTuner(c.channels, c.params);
        EXPECT_EQ(jorv::test::hashText(got), jorv::test::hashText(c.recorded))
            << c.name << ": measured " << jorv::test::hashText(got);
    }
}
