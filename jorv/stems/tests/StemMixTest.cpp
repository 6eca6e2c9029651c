#include "jorv/stems/StemMix.h"

#include "StemFixture.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace jorv::stems;
using jorv::stems::test::part;
using jorv::stems::test::StemSample;

namespace {

// The mask table as the stem chooser documents it: (mix, drums, bass, vocals).
const StemGains kExpected[16] = {
    {1, 0, 0, 0}, // 0: whole sample
    {0, 1, 0, 0}, // 1: drums
    {0, 0, 1, 0}, // 2: bass
    {0, 1, 1, 0}, // 3: drums + bass
    {0, 0, 0, 1}, // 4: vocals
    {0, 1, 0, 1}, // 5
    {0, 0, 1, 1}, // 6
    {0, 1, 1, 1}, // 7: the three stored stems
    {1, -1, -1, -1}, // 8: music alone
    {1, 0, -1, -1}, // 9: music + drums
    {1, -1, 0, -1}, // 10: music + bass
    {1, 0, 0, -1}, // 11
    {1, -1, -1, 0}, // 12: music + vocals
    {1, 0, -1, 0}, // 13
    {1, -1, 0, 0}, // 14
    {1, 0, 0, 0}, // 15: everything is the whole sample
};

} // namespace

TEST(StemMix, EveryMaskGivesTheTableGains)
{
    for (int mask = 0; mask < 16; ++mask) {
        EXPECT_EQ(stemGains(mask), kExpected[mask]) << "mask " << mask;
        EXPECT_EQ(stemGains(mask + 16), kExpected[mask]) << "only the low four bits count";

        StemMix mix;
        mix.setTarget(mask == 0 ? 3 : 0, 0); // start away from the mask under test
        mix.setTarget(mask, 0);
        EXPECT_EQ(mix.mask, mask);
        EXPECT_EQ(mix.next(), kExpected[mask]) << "a fade of 0 switches at the next frame, mask " << mask;
    }
}

TEST(StemMix, FreshMixPlaysTheWholeSample)
{
    const StemMix mix;
    EXPECT_EQ(mix.gains(), (StemGains {1, 0, 0, 0}));
    EXPECT_EQ(mix.mask, 0);
    EXPECT_EQ(mix.pos, 0);
    EXPECT_EQ(mix.len, 0);
    EXPECT_TRUE(mix.plain());
}

TEST(StemMix, CrossfadeFollowsTheRaisedCosine)
{
    StemMix mix;
    mix.setTarget(1, 100); // whole sample → drums
    EXPECT_TRUE(mix.crossfading());
    EXPECT_EQ(mix.next(), (StemGains {1, 0, 0, 0})) << "the first frame still sounds the old gains";
    for (int i = 1; i < 25; ++i)
        mix.next();
    const float quarter = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> / 4.0f);
    EXPECT_NEAR(mix.gains()[0], 1.0f - quarter, 1e-6f);
    EXPECT_NEAR(mix.gains()[1], quarter, 1e-6f);
    for (int i = 25; i < 50; ++i)
        mix.next();
    EXPECT_NEAR(mix.gains()[0], 0.5f, 1e-6f) << "midway the gains meet";
    EXPECT_NEAR(mix.gains()[1], 0.5f, 1e-6f);
    EXPECT_EQ(mix.gains()[2], 0.0f);
    mix.advance(1000);
    EXPECT_EQ(mix.pos, 100) << "advancing never passes the end";
    EXPECT_FALSE(mix.crossfading());
    EXPECT_EQ(mix.gains(), (StemGains {0, 1, 0, 0}));
}

TEST(StemMix, RetargetMidwayStartsFromTheGainsReached)
{
    StemMix mix;
    mix.setTarget(1, 100);
    mix.advance(50);
    const StemGains reached = mix.gains();

    mix.setTarget(1 + 16, 7); // the same mask: the running crossfade goes on untouched
    EXPECT_EQ(mix.pos, 50);
    EXPECT_EQ(mix.len, 100);

    mix.setTarget(8, 100); // music alone, from halfway to drums
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(mix.gains()[i], reached[i], 1e-6f) << "no jump at gain " << i;
    EXPECT_EQ(mix.from, reached);
    EXPECT_EQ(mix.to, (StemGains {1, -1, -1, -1}));
    EXPECT_EQ(mix.pos, 0);

    mix.setTarget(2, -5); // a negative fade is no fade
    EXPECT_EQ(mix.len, 0);
    EXPECT_EQ(mix.next(), (StemGains {0, 0, 1, 0}));

    mix.snap(0);
    EXPECT_TRUE(mix.plain());
    mix.setTarget(15, 100); // 15 is a different mask from 0 but the same gains
    EXPECT_FALSE(mix.plain()) << "a crossfade is running";
    mix.advance(100);
    EXPECT_TRUE(mix.plain());
}

TEST(StemMix, MixingRebuildsTheChosenStemsAndAllocatesNothing)
{
    const StemSample sample(3000, 44100.0);
    auto set = sample.makeSet();
    jorv::stems::test::separateChunk(*set, 0);

    const int n = 512;
    const std::int64_t first = 1000;
    std::vector<float> left(n), right(n);
    const auto load = [&] {
        for (int i = 0; i < n; ++i) {
            left[static_cast<std::size_t>(i)] = sample.left[static_cast<std::size_t>(first + i)];
            right[static_cast<std::size_t>(i)] = sample.right[static_cast<std::size_t>(first + i)];
        }
    };

    const struct {
        int mask;
        bool parts[4];
    } cases[] = {
        {8, {false, false, false, true}}, // music alone: the mix minus the stored stems
        {9, {true, false, false, true}}, // music + drums
        {6, {false, true, true, false}}, // bass + vocals
        {15, {true, true, true, true}}, // whole sample
    };
    for (const auto& c : cases) {
        StemMix mix;
        mix.snap(c.mask);
        load();
        const auto heap = jorv::test::heapOpsDuring([&] { mixStems(mix, *set, first, left.data(), right.data(), n); });
        EXPECT_TRUE(heap.clean()) << "mask " << c.mask;
        for (int i = 0; i < n; i += 37) {
            float wantL = 0.0f, wantR = 0.0f;
            for (int p = 0; p < 4; ++p)
                if (c.parts[p]) {
                    wantL += part(p, 0, first + i);
                    wantR += part(p, 1, first + i);
                }
            EXPECT_NEAR(left[static_cast<std::size_t>(i)], wantL, 1e-5f) << "mask " << c.mask << " frame " << i;
            EXPECT_NEAR(right[static_cast<std::size_t>(i)], wantR, 1e-5f) << "mask " << c.mask << " frame " << i;
        }
    }
}

TEST(StemMix, SourcesWithZeroGainAreNeverRead)
{
    const StemSample sample(1000, 44100.0);
    auto set = sample.makeSet();
    jorv::stems::test::separateChunk(*set, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    set->vocalsL[10] = set->vocalsR[10] = nan;
    set->bassL[10] = set->bassR[10] = nan;

    float left = nan, right = nan; // the sample's own frame is unusable too
    applyStemGains(stemGains(1), *set, 10, left, right);
    EXPECT_FLOAT_EQ(left, part(0, 0, 10));
    EXPECT_FLOAT_EQ(right, part(0, 1, 10));

    // Outside the separated range the stems are silent and only the mix remains.
    left = 0.25f;
    right = -0.25f;
    applyStemGains(stemGains(9), *set, set->frames, left, right);
    EXPECT_EQ(left, 0.25f);
    EXPECT_EQ(right, -0.25f);
    left = 0.25f;
    applyStemGains(stemGains(1), *set, -1, left, right);
    EXPECT_EQ(left, 0.0f);
}
