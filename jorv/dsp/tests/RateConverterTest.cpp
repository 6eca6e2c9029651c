// The tabulated converter gives what the general one gives: the same filter (a sine in the
// pass band keeps frequency, amplitude and phase; noise converts to within float rounding of
// resampleRange, plainly and cyclically), any output range is a cut-out of the whole
// conversion, ratios it does not tabulate go through resampleRange bit for bit, and bad
// rates and sources give silence.
#include "jorv/dsp/RateConverter.h"
#include "jorv/dsp/Resample.h"

#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace dsp = jorv::dsp;

namespace {

// Mono noise of `frames` samples.
std::vector<float> whiteNoise(std::size_t frames, std::uint32_t seed)
{
    // At a rate of 1000, frames / 1000.0 seconds is the wanted count; resize then makes it exact
    // should the fixture round the duration differently.
    auto noise = jorv::test::noise(static_cast<double>(frames) / 1000.0, seed, 1000).channels[0];
    noise.resize(frames);
    return noise;
}

// One conversion and the number of kernel phases the converter should tabulate for it.
struct Rates {
    double from, to;
    int phases; // 0: not tabulated
};

// The phase count is the target rate divided by the greatest common divisor of both rates. From
// 44100 to 48000 the source position advances 147/160 per output frame, so its fraction repeats
// after 160 frames; from 48000 to 16000 it advances by exactly 3, and one phase is enough.
const Rates kRates[] = {
    {44100, 48000, 160}, {48000, 44100, 147}, {48000, 16000, 1}, {22050, 44100, 2}, {96000, 44100, 147},
    {44100, 47999.5, 0}, // not whole numbers
    {44100, 44101, 0}, // 44101 phases: too many
};

TEST(RateConverter, TabulatesWholeRatiosAndKeepsTheReach)
{
    for (const Rates& r : kRates) {
        const dsp::RateConverter c(r.from, r.to);
        EXPECT_EQ(c.phases(), r.phases) << r.from << " -> " << r.to;
        EXPECT_DOUBLE_EQ(c.reach(), dsp::resampleReach(r.from, r.to));
    }
}

TEST(RateConverter, GivesWhatResampleRangeGivesPlainAndCyclic)
{
    const auto noise = whiteNoise(20'000, 7);
    for (const Rates& r : kRates)
        for (const bool wrap : {false, true}) {
            // Rounded down, so plain and cyclic runs ask for the same frames: 20000 samples from
            // 44100 to 48000 give 21768.
            const auto frames = static_cast<std::size_t>(std::floor(r.to / r.from * noise.size()));
            std::vector<float> want(frames), got(frames);
            dsp::resampleRange(noise.data(), noise.size(), r.from, r.to, 0, frames, want.data(), wrap);
            dsp::RateConverter(r.from, r.to).convert(noise.data(), noise.size(), 0, frames, got.data(), wrap);
            double worst = 0.0;
            for (std::size_t i = 0; i < frames; ++i)
                worst = std::max(worst, static_cast<double>(std::abs(want[i] - got[i])));
            if (r.phases == 0)
                EXPECT_EQ(worst, 0.0) << r.from << " -> " << r.to;
            else // the general converter interpolates its kernel table; this one computes it
                EXPECT_LT(worst, 2e-5) << r.from << " -> " << r.to << (wrap ? " wrapped" : "");
        }
}

TEST(RateConverter, AnyRangeIsACutOutOfTheWhole)
{
    const auto noise = whiteNoise(9'000, 3);
    for (const Rates& r : {kRates[0], kRates[1]})
        for (const bool wrap : {false, true}) {
            // One converter serves all the ranges below, so a call must not depend on the calls
            // before it.
            const dsp::RateConverter c(r.from, r.to);
            const auto frames = static_cast<std::size_t>(std::floor(r.to / r.from * noise.size()));
            std::vector<float> whole(frames);
            c.convert(noise.data(), noise.size(), 0, frames, whole.data(), wrap);
            // The ranges cover the start, the middle, the exact end and a stretch 25 frames past
            // the end.
            for (const auto& [first, end] : {std::pair<std::size_t, std::size_t> {0, 5}, {3, 40}, {1234, 5678},
                     {frames - 17, frames}, {frames - 3, frames + 25}}) {
                std::vector<float> part(end - first);
                c.convert(noise.data(), noise.size(), first, end, part.data(), wrap);
                // The frames past the end have no counterpart in whole, so the comparison stops
                // there. Equality to the bit means that a frame's value may not depend on where
                // its range began.
                for (std::size_t i = first; i < std::min(end, frames); ++i)
                    ASSERT_EQ(part[i - first], whole[i]) << first << " " << i << (wrap ? " wrapped" : "");
            }
        }
}

TEST(RateConverter, SineKeepsItsFrequencyAmplitudeAndPhase)
{
    constexpr float kAmp = 0.5f;
    for (const Rates& r : {kRates[0], kRates[1]})
        for (const double hz : {1000.0, 15000.0}) {
            const auto src = jorv::test::sine(hz, 1.0, static_cast<int>(r.from), kAmp).channels[0];
            const auto frames = static_cast<std::size_t>(r.to);
            std::vector<float> out(frames);
            dsp::RateConverter(r.from, r.to).convert(src.data(), src.size(), 0, frames, out.data(), false);
            // The reach is in source frames, and to / from turns it into output frames: about 18.3
            // from 44100 to 48000, so 19 + 2 = 21 frames are left out at both ends, where the
            // kernel runs off the signal.
            const auto edge = static_cast<std::size_t>(std::ceil(dsp::resampleReach(r.from, r.to) * r.to / r.from)) + 2;
            double worst = 0.0;
            for (std::size_t i = edge; i + edge < frames; ++i) {
                const double ideal = kAmp * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / r.to);
                worst = std::max(worst, std::abs(out[i] - ideal));
            }
            // The bound also catches small delays: at 15 kHz, 0.001 of a 44.1 kHz frame is a phase
            // error of 0.0021, already over the 0.002 allowed.
            EXPECT_LT(worst, 2e-3 * kAmp) << r.from << " -> " << r.to << " at " << hz << " Hz";
        }
}

TEST(RateConverter, BadRatesSourcesAndSamplesGiveSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> src(1000, 0.25f);
    // The value 9 shows whether the silence was written or the call just returned.
    std::vector<float> out(64, 9.0f);
    for (const double bad : {0.0, -48000.0, std::numeric_limits<double>::infinity()}) {
        std::fill(out.begin(), out.end(), 9.0f);
        dsp::RateConverter(bad, 44100).convert(src.data(), src.size(), 0, out.size(), out.data(), false);
        for (const float v : out)
            ASSERT_EQ(v, 0.0f) << bad;
    }
    const dsp::RateConverter c(48000, 44100);
    std::fill(out.begin(), out.end(), 9.0f);
    c.convert(nullptr, 100, 0, out.size(), out.data(), false);
    for (const float v : out)
        ASSERT_EQ(v, 0.0f);
    c.convert(src.data(), src.size(), 0, out.size(), nullptr, false); // writes nothing, does not crash
    src[500] = nan;
    // 900 output frames span about 980 source frames, so the NaN at 500 falls inside the kernel of
    // several of them.
    std::vector<float> whole(900);
    c.convert(src.data(), src.size(), 0, whole.size(), whole.data(), false);
    for (const float v : whole)
        ASSERT_TRUE(std::isfinite(v));
}

} // namespace
