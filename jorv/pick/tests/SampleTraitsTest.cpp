// Timbre traits from a sample's audio: these tests prove which samples are not measured
// (too short, no rate, silence), that brightness follows the share of energy above 2 kHz
// (a low sine against white noise), that distortion needs both a dense spectrum and a low
// crest factor (a square wave against a click and a sine), that confidence grows with the
// sound analysed, and that normalising ranks the valid entries with ties sharing their rank.
#include "jorv/pick/SampleTraits.h"

#include "jorv/state/engine/SampleData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

namespace {

using jorv::SampleData;
using jorv::library::measureTraits;
using jorv::library::normaliseTraits;
using jorv::library::Traits;

SampleData sampleOf(int frames, float rate, const std::function<float(int)>& wave)
{
    SampleData s;
    s.sampleRate = rate;
    s.frames = frames;
    s.left.resize(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s.left[static_cast<std::size_t>(i)] = wave(i);
    s.right = s.left;
    return s;
}

float sine(int i, double hz, double rate = 48000.0)
{
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * i / rate));
}

} // namespace

TEST(SampleTraits, SamplesWithoutEnoughSoundAreNotMeasured)
{
    const Traits none {-1.0f, -1.0f, 0.0f};
    EXPECT_EQ(measureTraits(sampleOf(511, 48000.0f, [](int i) { return sine(i, 440); })), none);
    EXPECT_EQ(measureTraits(sampleOf(48000, 0.0f, [](int i) { return sine(i, 440); })), none);
    EXPECT_EQ(measureTraits(sampleOf(48000, 48000.0f, [](int) { return 0.0009f; })), none) << "below the silence floor";
    EXPECT_EQ(measureTraits(SampleData {}), none);
    SampleData lying = sampleOf(600, 48000.0f, [](int i) { return sine(i, 440); });
    lying.frames = 1'000'000; // more frames claimed than the channels hold
    EXPECT_TRUE(measureTraits(lying).valid());
    EXPECT_TRUE(measureTraits(sampleOf(512, 48000.0f, [](int i) { return sine(i, 440); })).valid());
}

TEST(SampleTraits, BrightnessIsTheShareOfEnergyAboveTwoKilohertz)
{
    const Traits low = measureTraits(sampleOf(48000, 48000.0f, [](int i) { return sine(i, 100); }));
    ASSERT_TRUE(low.valid());
    EXPECT_LT(low.bright, 0.01f);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    const Traits white = measureTraits(sampleOf(48000, 48000.0f, [&](int) { return noise(random); }));
    ASSERT_TRUE(white.valid());
    // Bins 86 to 1023 of 1 to 1023 lie at 2 kHz and above at 48 kHz: a share of about 0.917.
    EXPECT_NEAR(white.bright, 938.0f / 1023.0f, 0.03f);
    EXPECT_GT(white.distorted, 0.5f) << "noise is dense with a modest crest";
}

TEST(SampleTraits, DistortionNeedsADenseSpectrumAndALowCrest)
{
    // A full-scale square wave: crest 0 dB, so the envelope is as flat as it gets.
    const Traits square
        = measureTraits(sampleOf(48000, 48000.0f, [](int i) { return (i / 24) % 2 == 0 ? 1.0f : -1.0f; }));
    const Traits pure = measureTraits(sampleOf(48000, 48000.0f, [](int i) { return sine(i, 1000); }));
    // A single click in silence: crest far above 24 dB, so no distortion whatever its spectrum.
    const Traits click = measureTraits(sampleOf(48000, 48000.0f, [](int i) { return i == 3000 ? 1.0f : 0.0f; }));
    // Noise driven hard into a clipper: a dense spectrum under a flat envelope.
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 4.0f);
    const Traits clipped
        = measureTraits(sampleOf(48000, 48000.0f, [&](int) { return std::clamp(noise(random), -1.0f, 1.0f); }));
    ASSERT_TRUE(square.valid());
    ASSERT_TRUE(pure.valid());
    ASSERT_TRUE(click.valid());
    ASSERT_TRUE(clipped.valid());
    EXPECT_GT(clipped.distorted, 0.9f);
    EXPECT_GT(square.distorted, 2.0f * pure.distorted) << "a flat envelope lifts even a sparse spectrum";
    EXPECT_EQ(click.distorted, 0.0f);
    EXPECT_GT(click.bright, 0.5f) << "a click's spectrum is flat";
}

TEST(SampleTraits, ConfidenceGrowsWithTheSoundAnalysed)
{
    const struct {
        int frames;
        float rate;
        float confidence;
    } cases[] = {
        {4800, 48000.0f, 0.4f}, // 0.1 s
        {24000, 48000.0f, 1.0f}, // half a second
        {6000, 48000.0f, 0.5f}, {5513, 22050.0f, 1.0f}, // just over a quarter of a second
        {48000 * 40, 48000.0f, 1.0f}, // only the first 30 s are looked at
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(
            measureTraits(sampleOf(c.frames, c.rate, [&](int i) { return sine(i, 440, c.rate); })).confidence,
            c.confidence)
            << c.frames << " frames at " << c.rate;

    // Silent frames count for nothing: 0.1 s of sound inside a second of silence.
    const Traits gated = measureTraits(sampleOf(48000, 48000.0f, [](int i) { return i < 4096 ? sine(i, 440) : 0.0f; }));
    EXPECT_FLOAT_EQ(gated.confidence, 4096.0f / 12000.0f);
}

TEST(SampleTraits, NormalisingRanksTheValidEntries)
{
    const std::vector<Traits> raw {{0.2f, 0.5f, 0.9f}, {0.9f, 0.1f, 1.0f}, {-1.0f, -1.0f, 0.3f}, {0.2f, 0.7f, 0.4f}};
    const std::vector<Traits> ranked = normaliseTraits(raw);
    ASSERT_EQ(ranked.size(), raw.size());
    EXPECT_EQ(ranked[0], (Traits {0.25f, 0.5f, 0.9f}));
    EXPECT_EQ(ranked[1], (Traits {1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(ranked[2], (Traits {-1.0f, -1.0f, 0.3f})) << "an invalid entry keeps -1 and its confidence";
    EXPECT_EQ(ranked[3], (Traits {0.25f, 1.0f, 0.4f}));

    EXPECT_EQ(normaliseTraits({{0.3f, 0.8f, 0.6f}}), (std::vector<Traits> {{0.5f, 0.5f, 0.6f}}));
    EXPECT_EQ(normaliseTraits({{0.3f, -1.0f, 0.6f}}), (std::vector<Traits> {{-1.0f, -1.0f, 0.6f}}))
        << "one trait missing makes the entry invalid";
    EXPECT_TRUE(normaliseTraits({}).empty());
    EXPECT_EQ(normaliseTraits({{0.4f, 0.4f, 1.0f}, {0.4f, 0.4f, 1.0f}, {0.4f, 0.4f, 1.0f}}),
        (std::vector<Traits> {{0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 1.0f}}));
}
