/*
 * Pins down the arithmetic and value rules that bounces rest on, without rendering any audio. The
 * crossfade tests check gains against known numbers, then the sums that make each law useful, then
 * lengths with nothing to fade. Pass length and the fit limits are checked together from one table
 * of loop signatures, so a length can be right while the verdict is still a refusal. The last
 * tests cover signature equality, field by field, and shared ownership of the sample.
 */
#include "jorv/state/engine/SampleData.h"
#include "jorv/state/stretch/Bounce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using jorv::Bounce;
using jorv::RenderRequest;
using jorv::RenderSig;
using jorv::StretchEngine;

TEST(BounceXfade, TenMillisecondsAtLeastOneFrame)
{
    EXPECT_EQ(jorv::bounceXfadeFrames(48000), 480);
    EXPECT_EQ(jorv::bounceXfadeFrames(44100), 441);
    // 50 × 0.01 is 0.5, which lround takes up to 1; rate 0 rounds to 0 and is raised to 1 by the
    // minimum.
    EXPECT_EQ(jorv::bounceXfadeFrames(50), 1);
    EXPECT_EQ(jorv::bounceXfadeFrames(0), 1);
}

TEST(CrossfadeLaw, KnownGainsForFourSteps)
{
    // The numbers fit one formula: with raised-cosine gains a and b, each is divided by sqrt(a² +
    // b² + 2 × law × a × b). At step 1 of 4, a is 0.1464 and b 0.8536, so law 0 divides by 0.8660
    // and gives 0.1691, law 1 divides by 1, and law -0.5 divides by 0.7906 and gives 0.1852.
    const struct {
        float law;
        float in[5];
    } cases[] = {
        {0.0f, {0.0f, 0.1691f, 0.7071f, 0.9856f, 1.0f}}, // equal power
        {1.0f, {0.0f, 0.1464f, 0.5f, 0.8536f, 1.0f}}, // equal gain
        {-2.0f, {0.0f, 0.1852f, 1.0f, 1.0797f, 1.0f}}, // below -0.5: as -0.5
        {-0.5f, {0.0f, 0.1852f, 1.0f, 1.0797f, 1.0f}}, {5.0f, {0.0f, 0.1464f, 0.5f, 0.8536f, 1.0f}}, // above 1: as 1
        {std::numeric_limits<float>::quiet_NaN(), {0.0f, 0.1691f, 0.7071f, 0.9856f, 1.0f}}, // NaN: as 0
    };
    for (const auto& c : cases) {
        float in[5] = {}, out[5] = {};
        jorv::crossfadeLaw(c.law, 4, in, out);
        for (int i = 0; i <= 4; ++i) {
            EXPECT_NEAR(in[i], c.in[i], 1e-4) << "law " << c.law << " i " << i;
            EXPECT_NEAR(out[i], c.in[4 - i], 1e-4) << "fade-out mirrors fade-in, law " << c.law << " i " << i;
        }
    }
}

TEST(CrossfadeLaw, CorrelatedMaterialSumsToOneUnrelatedKeepsPower)
{
    const int n = 480;
    // One more than the frame count, since the gains include both end points.
    std::vector<float> in(n + 1), out(n + 1);
    jorv::crossfadeLaw(1.0f, n, in.data(), out.data());
    for (int i = 0; i <= n; ++i)
        ASSERT_NEAR(in[i] + out[i], 1.0f, 1e-6f) << i;
    jorv::crossfadeLaw(0.0f, n, in.data(), out.data());
    for (int i = 0; i <= n; ++i)
        ASSERT_NEAR(in[i] * in[i] + out[i] * out[i], 1.0f, 1e-5f) << i;
    // Compared exactly, not within a tolerance: the fade has to begin at silence and finish at
    // full gain.
    EXPECT_EQ(in[0], 0.0f);
    EXPECT_EQ(in[n], 1.0f);
}

TEST(CrossfadeLaw, DegenerateLengths)
{
    // The 7s mark untouched slots, so a write that should not happen shows up.
    float in[3] = {7.0f, 7.0f, 7.0f}, out[3] = {7.0f, 7.0f, 7.0f};
    jorv::crossfadeLaw(0.0f, -1, in, out);
    EXPECT_EQ(in[0], 7.0f) << "nothing is written for a negative length";
    jorv::crossfadeLaw(0.0f, 0, in, out);
    EXPECT_EQ(in[0], 1.0f) << "a zero-length fade is finished";
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(in[1], 7.0f);
    jorv::crossfadeLaw(0.0f, 2, nullptr, out); // no crash
}

namespace {

RenderSig loopSig(int start, int end, double tempoRatio, unsigned rate = 48000)
{
    RenderSig s;
    s.start = start;
    s.end = end;
    s.rate = rate;
    s.params.engine = StretchEngine::Signalsmith;
    s.params.tempoRatio = tempoRatio;
    return s;
}

} // namespace

TEST(BounceFits, PassLengthLimits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The upper limit scales with the rate: 45 s is 2160000 frames at 48000 but 1984500 at 44100,
    // so the same loop fits one and not the other. The full int range needs a subtraction wider
    // than 32 bits to reach 4294967295.
    const struct {
        const char* name;
        RenderSig sig;
        double pass;
        bool fits;
    } cases[] = {
        {"span of one frame", loopSig(0, 1, 1.0), 0.0, false},
        {"1000 frames at 0.9", loopSig(0, 1000, 0.9), 900.0, false},
        {"exactly 960", loopSig(40, 1000, 1.0), 960.0, true},
        {"959", loopSig(41, 1000, 1.0), 959.0, false},
        {"exactly 45 s", loopSig(0, 45 * 48000, 1.0), 45.0 * 48000, true},
        {"one frame over 45 s", loopSig(0, 45 * 48000 + 1, 1.0), 45.0 * 48000 + 1, false},
        {"45 s at a lower rate", loopSig(0, 45 * 48000, 1.0, 44100), 45.0 * 48000, false},
        {"tempo 0 counts as 1", loopSig(0, 2000, 0.0), 2000.0, true},
        {"NaN tempo", loopSig(0, 2000, nan), 0.0, false},
        {"reversed span", loopSig(5000, 1000, 1.0), 0.0, false},
        {"span over the whole int range",
            loopSig(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 1.0), 4294967295.0, false},
        {"output rate 0", loopSig(0, 2000, 1.0, 0), 2000.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(jorv::bouncePassFrames(c.sig), c.pass) << c.name;
        EXPECT_EQ(jorv::bounceFits(c.sig), c.fits) << c.name;
    }
}

TEST(BounceFits, ResamplerPassUsesPitchOverTempo)
{
    RenderSig s = loopSig(0, 4000, 0.5);
    s.params.engine = StretchEngine::Pitch;
    s.params.pitchRatio = 2.0;
    // Source frames per output frame are 2.0 / 0.5 = 4, so 4000 source frames last 1000.
    EXPECT_DOUBLE_EQ(jorv::bouncePassFrames(s), 1000.0);
}

TEST(RenderSig, EqualWhenEveryFieldIsEqual)
{
    // Both are default-built, so only their addresses tell them apart.
    const jorv::SampleData a;
    const jorv::SampleData b;
    RenderSig base = loopSig(10, 5000, 1.25);
    base.sample = &a;
    base.fadeInMs = 3.0f;
    base.cutFrame = 4800;
    base.cutFadeFrames = 240;

    RenderSig other = base;
    other.params.player = 9;
    EXPECT_TRUE(base == other) << "the player index is not part of the signature";

    // Every new value has to differ from the one in base, or the row would prove nothing. A field
    // added to RenderSig needs a row here, as nothing else would notice it missing from the
    // comparison.
    const struct {
        const char* name;
        void (*change)(RenderSig&, const jorv::SampleData*);
    } changes[] = {
        {"sample identity", [](RenderSig& s, const jorv::SampleData* other) { s.sample = other; }},
        {"start", [](RenderSig& s, const jorv::SampleData*) { s.start = 11; }},
        {"end", [](RenderSig& s, const jorv::SampleData*) { s.end = 5001; }},
        {"rate", [](RenderSig& s, const jorv::SampleData*) { s.rate = 44100; }},
        {"params", [](RenderSig& s, const jorv::SampleData*) { s.params.pitchRatio = 1.5; }},
        {"fadeInMs", [](RenderSig& s, const jorv::SampleData*) { s.fadeInMs = 4.0f; }},
        {"fadeOutMs", [](RenderSig& s, const jorv::SampleData*) { s.fadeOutMs = 1.0f; }},
        {"loopXfadeMs", [](RenderSig& s, const jorv::SampleData*) { s.loopXfadeMs = 1.0f; }},
        {"cutFrame", [](RenderSig& s, const jorv::SampleData*) { s.cutFrame = -1; }},
        {"cutFadeFrames", [](RenderSig& s, const jorv::SampleData*) { s.cutFadeFrames = 1; }},
    };
    for (const auto& c : changes) {
        // A fresh copy per row keeps the difference to a single field.
        RenderSig changed = base;
        c.change(changed, &b);
        EXPECT_FALSE(base == changed) << c.name;
    }
}

TEST(Bounce, DefaultsAndSampleOwnership)
{
    const Bounce fresh;
    EXPECT_EQ(fresh.sig.cutFrame, -1);
    EXPECT_EQ(fresh.sig.rate, 0u);
    EXPECT_TRUE(fresh.sig.params == jorv::StretchParams {});
    EXPECT_EQ(fresh.seamCorrelation, 1.0f);
    EXPECT_TRUE(fresh.left.empty());

    auto sample = std::make_shared<const jorv::SampleData>();
    {
        RenderRequest request;
        request.sample = sample;
        request.sig.sample = sample.get();
        auto bounce = std::make_unique<Bounce>();
        bounce->sampleRef = sample;
        // The three owners are the local pointer, the request and the bounce; the raw pointer in
        // the signature adds none.
        EXPECT_EQ(sample.use_count(), 3);
    }
    EXPECT_EQ(sample.use_count(), 1) << "requests and bounces release the sample when destroyed";
}
