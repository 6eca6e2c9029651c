#include "jorv/fx/PhaserSweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.141592653589793238463;

// The sweep's coefficient through the C library, as the formula is written.
float libraryAllPass(double phase, double span, double top, double rate)
{
    const double f = std::min(top, 300.0 * std::exp2((std::sin(2.0 * kPi * phase) * 0.5 + 0.5) * span));
    const double t = std::tan(kPi * f / rate);
    return static_cast<float>((t - 1.0) / (t + 1.0));
}

// Over dense sweeps at the usual rates and every depth, both forms give the library's float
// but for the rare exact value that lies within a few double units of a float's rounding
// point, and there the two differ by one float unit at most.
TEST(PhaserSweep, GivesTheLibraryFloatOrItsNeighbour)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> anyPhase(0.0, 1.25);
    std::uniform_real_distribution<double> anySpan(0.0, 4.0);
    long differing = 0;
    long checked = 0;
    for (const double rate : {22050.0, 44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        const double top = 0.45 * rate;
        for (int k = 0; k < 60000; ++k) {
            // Whole grids of phases and spans (quarter turns, zero and full depth) and random ones.
            const double phase = k < 20000 ? 1.25 * k / 20000.0 : anyPhase(rng);
            const double span = k < 20000 ? 4.0 * (k % 5) / 4.0 : anySpan(rng);
            const double second = phase + 0.25 < 1.25 ? phase + 0.25 : phase;
            const float want = libraryAllPass(phase, span, top, rate);
            const float wantSecond = libraryAllPass(second, span, top, rate);
            float got = 0.0f;
            float gotSecond = 0.0f;
            jorv::fx::phaserAllPass2(phase, second, span, top, rate, got, gotSecond);
            const float scalar = jorv::fx::phaserAllPass(phase, span, top, rate);
            EXPECT_EQ(scalar, got) << phase << " " << span;
            for (const auto& [g, w] : {std::pair {got, want}, std::pair {gotSecond, wantSecond}}) {
                ++checked;
                if (g == w)
                    continue;
                ++differing;
                EXPECT_TRUE(g == std::nextafter(w, 1.0f) || g == std::nextafter(w, -1.0f))
                    << phase << " " << span << " " << g << " " << w;
            }
        }
    }
    RecordProperty("differing", static_cast<int>(differing));
    EXPECT_LE(differing, checked / 100000) << differing << " of " << checked;
}

// The ends of the sweep: the sine's quarter turns land on the lowest and highest frequency
// exactly, and the top clamps a wide span at low rates.
TEST(PhaserSweep, EndsOfTheSweepAreTheLibrarys)
{
    for (const double rate : {8000.0, 22050.0, 48000.0}) {
        for (const double phase : {0.0, 0.25, 0.5, 0.75, 1.0, 1.25}) {
            for (const double span : {0.0, 1.0, 4.0}) {
                const double top = 0.45 * rate;
                EXPECT_EQ(jorv::fx::phaserAllPass(phase, span, top, rate), libraryAllPass(phase, span, top, rate))
                    << rate << " " << phase << " " << span;
            }
        }
    }
}

} // namespace
