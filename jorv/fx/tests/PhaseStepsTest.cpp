#include "jorv/fx/PhaseSteps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

double frameByFrame(double p, double increment, int frames)
{
    for (int k = 0; k < frames; ++k)
        p = jorv::fx::stepPhaseOnce(p, increment);
    return p;
}

// Many frames at once land on exactly the phase that the frames one by one reach: across the
// binades below 1, through wraps, at increments that round by the phase's parity (exactly half
// a unit of the binade over a whole number of units), at increments too small to move the
// phase and at ones as large as a cycle's fraction, and for counts from none to many blocks.
TEST(PhaseSteps, ManyFramesAtOnceGiveTheBitsOfFrameByFrame)
{
    const std::vector<double> phases {0.0, 1.0e-300, 0x1p-61, 0x1p-60, 1.0e-9, 0.125, 0.25 - 0x1p-54, 0.25, 0.3,
        0.5 - 0x1p-53, 0.5, 0.7, 0.9999, 1.0 - 0x1p-36, 1.0 - 0x1p-53};
    const std::vector<double> increments {
        0.05 / 48000.0, // the slowest LFO
        0.17 / 48000.0, // the doubler's voices
        0.13 / 44100.0,
        0.25 / 48000.0,
        5.0 / 22050.0, // the fastest LFO at a low rate
        0x1p-54, // half a unit of [0.5, 1): rounds to even
        1.5 * 0x1p-53, // one and a half units of [0.5, 1)
        3.5 * 0x1p-55, // halfway in [0.125, 0.25)
        0x1p-40, // a whole number of units: reaches 1 exactly from 1 - 2^-36
        0x1p-60, // below half a unit of the upper binades: never moves them
        1.0e-20,
        0.3,
        0.75,
    };
    const std::vector<int> counts {0, 1, 3, 16, 255, 256, 2048, 100000};
    for (const double p : phases)
        for (const double increment : increments)
            for (const int frames : counts) {
                const double want = frameByFrame(p, increment, frames);
                const double got = jorv::fx::stepPhase(p, increment, frames);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(want), std::bit_cast<std::uint64_t>(got))
                    << p << " + " << increment << " x " << frames << ": " << want << " vs " << got;
            }

    // Random phases and LFO increments at the usual rates, over single blocks and sixteen-frame runs.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> anyPhase(0.0, 1.0);
    std::uniform_real_distribution<double> anyHz(0.05, 5.0);
    std::uniform_int_distribution<int> anyCount(1, 4096);
    for (const double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
        for (int k = 0; k < 2000; ++k) {
            const double p = anyPhase(rng);
            const double increment = anyHz(rng) / rate;
            const int frames = k % 2 == 0 ? 16 : anyCount(rng);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(frameByFrame(p, increment, frames)),
                std::bit_cast<std::uint64_t>(jorv::fx::stepPhase(p, increment, frames)))
                << p << " + " << increment << " x " << frames;
        }
}

// A stepper that keeps the binade it found walks a phase through a long run of short pieces,
// over binade edges and wraps, to the bits of the frames one by one at every piece's start.
TEST(PhaseSteps, AStepperOverManyPiecesKeepsToFrameByFrame)
{
    const std::vector<std::pair<double, double>> cases {
        {0.0, 0.4 / 48000.0}, {0.999, 5.0 / 22050.0}, {0.2499999, 0.05 / 192000.0},
        {0.5 - 0x1p-50, 1.5 * 0x1p-53}, // halfway in [0.5, 1)
        {1.0e-12, 0.3 / 44100.0}, {0.7, 0x1p-60}, // never moves
        {0.3, 0.1},
        {1.0 - 0x1p-35, 0x1p-40}, // the second piece of sixteen whole steps lands on 1 exactly and wraps to 0
    };
    for (const auto& [start, increment] : cases) {
        jorv::fx::PhaseStepper steps(increment);
        double p = start;
        double want = start;
        for (int piece = 0; piece < 20000; ++piece) {
            const int frames = piece % 7 == 6 ? 5 : 16; // now and then a short last piece
            p = steps.step(p, frames);
            want = frameByFrame(want, increment, frames);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(want), std::bit_cast<std::uint64_t>(p))
                << start << " + " << increment << " at piece " << piece;
        }
    }
}

} // namespace
