/*
 * Runs one table of speeds, sample rates and engine numbers through deckStretchParams and checks
 * the stretcher set-up that comes back. Each row builds a new player, so no setting carries over
 * from one case to the next.
 */
#include "jorv/state/track/DeckStretchParams.h"

#include <gtest/gtest.h>

#include <limits>

using jorv::PlayerState;
using jorv::StretchEngine;

TEST(DeckStretchParams, SpeedAloneSetsTheTempoOnTheChosenSpectralEngine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        int engine;
        double speed, sourceRate, outputRate;
        StretchEngine expectEngine;
        // Output frames per source frame, so it falls as speed rises: output rate / (source rate *
        // speed). Speed 1.25 at equal rates gives 1 / 1.25 = 0.8; speed 0, held at 0.001, gives
        // 1000 and is cut to 20.
        double expectTempo;
    } cases[] = {
        {"speed 1 at the device rate", 0, 1.0, 48000, 48000, StretchEngine::Signalsmith, 1.0},
        {"the resampler is replaced", 1, 1.0, 48000, 48000, StretchEngine::Signalsmith, 1.0},
        {"other engines are kept", 3, 1.0, 48000, 48000, StretchEngine::RubberBand, 1.0},
        {"twice as fast", 0, 2.0, 48000, 48000, StretchEngine::Signalsmith, 0.5},
        {"a 44.1 kHz song on a 48 kHz device", 2, 1.0, 44100, 48000, StretchEngine::Bungee, 48000.0 / 44100.0},
        {"no song rate: the device rate", 0, 1.25, 0, 48000, StretchEngine::Signalsmith, 0.8},
        {"speed 0 is held at 0.001, clamped to 20", 0, 0.0, 48000, 48000, StretchEngine::Signalsmith, 20.0},
        {"very fast clamps to 0.05", 0, 100.0, 48000, 48000, StretchEngine::Signalsmith, 0.05},
        {"a speed that is not a number plays at 1", 0, nan, 48000, 48000, StretchEngine::Signalsmith, 1.0},
    };
    for (const auto& c : cases) {
        PlayerState p(4);
        p.engine.set(c.engine);
        p.pitchMode.set(true); // the deck stretches whatever the player's own switch says
        // Two semitones in every row: the pitch ratio must be 2^(2/12), about 1.122, while the
        // expected tempo stays free of it.
        p.pitchSemitones.set(2.0f);
        p.sigBlock.set(2048);
        const auto params = jorv::track::deckStretchParams(p, c.speed, c.sourceRate, c.outputRate);
        EXPECT_EQ(params.engine, c.expectEngine) << c.what;
        EXPECT_NEAR(params.tempoRatio, c.expectTempo, 1e-12) << c.what;
        EXPECT_EQ(params.rbPitchQuality, 2) << c.what;
        EXPECT_EQ(params.sigBlock, 2048) << c.what;
        EXPECT_EQ(params.player, 4) << c.what;
        EXPECT_NEAR(params.pitchRatio, std::exp2(2.0 / 12.0), 1e-9) << c.what;
    }
}
