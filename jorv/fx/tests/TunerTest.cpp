#include "jorv/fx/Tuner.h"

#include "jorv/fx/tests/PitchMeasure.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace jorv::tune;
using jorv::test::centsBetween;
using jorv::test::hzOfMidi;
using jorv::test::sineTone;
using jorv::test::zeroCrossingHz;

constexpr double kRate = 48000.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::uint16_t bitsOf(std::initializer_list<int> pitchClasses)
{
    std::uint16_t m = 0;
    for (int pc : pitchClasses)
        m = static_cast<std::uint16_t>(m | (1u << pc));
    return m;
}

// ---------------------------------------------------------------------------------------
// Scales and note choice

TEST(TuneScales, MasksFollowTheKeyRoundTheOctave)
{
    constexpr int C = 0, Cs = 1, D = 2, Ds = 3, E = 4, F = 5, Fs = 6, G = 7, A = 9, As = 10, B = 11;
    const struct {
        int key;
        Scale scale;
        std::uint16_t mask;
    } cases[] = {
        {2, Scale::major, bitsOf({D, E, Fs, G, A, B, Cs})},
        {9, Scale::minor, bitsOf({A, B, C, D, E, F, G})},
        {14, Scale::major, bitsOf({D, E, Fs, G, A, B, Cs})}, // keys wrap
        {-3, Scale::minor, bitsOf({A, B, C, D, E, F, G})}, // a non-negative remainder
        {4, Scale::blues, bitsOf({E, G, A, As, B, D})},
        {9, Scale::minorPentatonic, bitsOf({A, C, D, E, G})},
        {7, Scale::harmonicMinor, bitsOf({G, A, As, C, D, Ds, Fs})},
        {11, Scale::locrian, bitsOf({B, C, D, E, F, G, A})},
        {5, Scale::chromatic, 0xFFF},
        {0, static_cast<Scale>(13), 0xFFF},
        {3, static_cast<Scale>(-1), 0xFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleMask(c.key, c.scale), c.mask) << c.key << " " << static_cast<int>(c.scale);
}

TEST(TuneScales, NamesAndVoiceRanges)
{
    EXPECT_STREQ(scaleName(Scale::major), "major");
    EXPECT_STREQ(scaleName(Scale::harmonicMinor), "harmonic minor");
    EXPECT_STREQ(scaleName(Scale::blues), "blues");
    EXPECT_STREQ(scaleName(static_cast<Scale>(13)), "");
    EXPECT_STREQ(scaleName(static_cast<Scale>(-2)), "");

    using Range = std::pair<double, double>;
    EXPECT_EQ(rangeOf(Voice::high), Range(140.0, 1200.0));
    EXPECT_EQ(rangeOf(Voice::mid), Range(85.0, 950.0));
    EXPECT_EQ(rangeOf(Voice::low), Range(55.0, 600.0));
    EXPECT_EQ(rangeOf(static_cast<Voice>(7)), Range(85.0, 950.0));
    EXPECT_EQ(rangeOf(static_cast<Voice>(-1)), Range(85.0, 950.0));
    EXPECT_STREQ(voiceWord(Voice::high), "HIGH");
    EXPECT_STREQ(voiceWord(Voice::low), "LOW");
    EXPECT_STREQ(voiceWord(static_cast<Voice>(9)), "MID");
}

TEST(TuneScales, ChooseNoteTakesTheNearestAllowedWithHysteresis)
{
    const std::uint16_t cOnly = bitsOf({0});
    const std::uint16_t cMajor = scaleMask(0, Scale::major);
    const std::uint16_t dMajor = scaleMask(2, Scale::major);
    const std::uint16_t aMinorPenta = scaleMask(9, Scale::minorPentatonic);
    const struct {
        double pitch;
        std::uint16_t mask;
        int current;
        double hysteresis;
        int expected;
    } cases[] = {
        {60.5, cOnly, -1, 0.2, 60},
        {60.5, 0xFFF, -1, 0.2, 60}, // tie: the lower note
        {60.5, 0xFFF, 61, 0.2, 61}, // the current note is kept
        {60.59, 0xFFF, 60, 0.2, 60}, // 0.59 ≤ 0.2 + 0.41
        {60.65, 0xFFF, 60, 0.2, 61}, // 0.65 > 0.2 + 0.35
        {61.4, dMajor, -1, 0.2, 61}, // C♯ is in D major
        {63.4, dMajor, -1, 0.2, 64}, // D♯ is not: E is nearer than D
        {61.0, cMajor, -1, 0.2, 60}, // C♯ between C and D: the lower
        {60.2, cMajor, 61, 5.0, 60}, // a current note outside the mask is dropped
        {66.5, cOnly, -1, 0.2, 72}, // searched only within six semitones of the rounded pitch
        {70.0, aMinorPenta, -1, 0.2, 69},
        {70.6, aMinorPenta, 69, 0.2, 69}, // 1.6 ≤ 0.2 + 1.4: kept
        {70.7, aMinorPenta, 69, 0.2, 72},
        {60.5, 0, -1, 0.2, -1}, // empty mask
        {60.5, 0xF000, 60, 0.2, -1}, // bits above the twelve do not count
        {kNaN, 0xFFF, 60, 0.2, -1},
        {1e300, 0xFFF, -1, 0.2, 1000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseNote(c.pitch, c.mask, c.current, c.hysteresis), c.expected)
            << c.pitch << " mask " << c.mask << " current " << c.current;
}

// ---------------------------------------------------------------------------------------
// Detector

// Feeds `signal` to a prepared detector one control hop at a time and returns the period
// of every analysis.
std::vector<double> periodsOf(PitchDetector& d, const std::vector<float>& signal, int hop)
{
    std::vector<double> out;
    for (std::size_t at = 0; at + static_cast<std::size_t>(hop) <= signal.size(); at += static_cast<std::size_t>(hop)) {
        d.write(signal.data() + at, hop);
        out.push_back(d.analyse());
    }
    return out;
}

struct DetectCase {
    double rate;
    Voice voice;
    double hz;
};

class DetectSine : public ::testing::TestWithParam<DetectCase> { };

TEST_P(DetectSine, WithinACentOfTheTone)
{
    const auto [rate, voice, hz] = GetParam();
    PitchDetector d;
    d.prepare(rate);
    d.setVoice(voice);
    const auto tone = sineTone(hz, static_cast<std::size_t>(0.25 * rate), rate, 0.3);
    const auto periods = periodsOf(d, tone, 128);
    // Once the window is full of tone, every analysis finds it.
    const std::size_t full = static_cast<std::size_t>((2 * d.maxLag) / 128 + 1);
    double worst = 0.0;
    for (std::size_t k = full; k < periods.size(); ++k) {
        ASSERT_GT(periods[k], 0.0) << k;
        worst = std::max(worst, std::abs(centsBetween(rate / periods[k], hz)));
    }
    EXPECT_LT(worst, 1.0);
}

INSTANTIATE_TEST_SUITE_P(AcrossTheRanges, DetectSine,
    ::testing::Values(DetectCase {48000, Voice::mid, 85.0}, DetectCase {48000, Voice::mid, 110.0},
        DetectCase {48000, Voice::mid, 220.0}, DetectCase {48000, Voice::mid, 440.0},
        DetectCase {48000, Voice::mid, 697.0}, DetectCase {48000, Voice::mid, 950.0},
        DetectCase {48000, Voice::high, 140.0}, DetectCase {48000, Voice::high, 523.25},
        DetectCase {48000, Voice::high, 1200.0}, DetectCase {48000, Voice::low, 55.0},
        DetectCase {48000, Voice::low, 82.41}, DetectCase {48000, Voice::low, 311.0},
        DetectCase {48000, Voice::low, 600.0}, DetectCase {44100, Voice::mid, 261.63},
        DetectCase {44100, Voice::high, 1187.0}, DetectCase {96000, Voice::low, 57.0},
        DetectCase {96000, Voice::mid, 933.0}, DetectCase {22050, Voice::mid, 180.0}));

TEST(PitchDetector, A220HzSineIsA3)
{
    PitchDetector d;
    d.prepare(kRate);
    const auto periods = periodsOf(d, sineTone(220.0, 9600, kRate), 128);
    EXPECT_NEAR(periods.back(), 218.18, 0.05);
    EXPECT_NEAR(12.0 * std::log2(kRate / periods.back() / 440.0) + 69.0, 57.0, 0.01);
    EXPECT_NEAR(d.analysisAge, (d.window + periods.back()) / 2.0, 1e-9);
}

TEST(PitchDetector, SilenceQuietAndNoiseHaveNoPitch)
{
    PitchDetector d;
    d.prepare(kRate);
    for (double p : periodsOf(d, std::vector<float>(9600, 0.0f), 128))
        EXPECT_EQ(p, 0.0);

    // RMS 0.3 / √2 · 0.00593 = 0.00126, under 0.00178; twice that is over it.
    d.reset();
    for (double p : periodsOf(d, sineTone(200.0, 9600, kRate, 0.0018), 128))
        EXPECT_EQ(p, 0.0);
    d.reset();
    EXPECT_GT(periodsOf(d, sineTone(200.0, 9600, kRate, 0.0036), 128).back(), 0.0);

    for (Voice v : {Voice::high, Voice::mid, Voice::low}) {
        d.reset();
        d.setVoice(v);
        const auto noise = jorv::test::whiteNoise(48000, 11, 0.5);
        for (double p : periodsOf(d, noise, 128))
            ASSERT_EQ(p, 0.0) << static_cast<int>(v);
    }
}

TEST(PitchDetector, StrongUpperHarmonicsDoNotFoolItAnOctaveUp)
{
    const struct {
        double hz;
        std::vector<double> harmonics;
    } cases[] = {
        {150.0, {0.3, 0.3}}, // second harmonic as strong as the fundamental
        {150.0, {0.2, 0.4}}, // twice as strong
        {98.0, {0.2, 0.3, 0.2}},
        {330.0, {0.25, 0.35, 0.1, 0.05}},
        {120.0, {0.2, 0.4, 0.0, 0.2}},
    };
    for (const auto& c : cases) {
        PitchDetector d;
        d.prepare(kRate);
        const auto periods = periodsOf(d, jorv::test::harmonicTone(c.hz, 24000, kRate, c.harmonics), 128);
        for (std::size_t k = 12; k < periods.size(); ++k)
            ASSERT_NEAR(centsBetween(kRate / periods[k], c.hz), 0.0, 2.0) << c.hz << " analysis " << k;
    }
}

// YIN straight from its definition, in double over the detector's newest window: the
// difference summed term by term, its cumulative mean normalisation, the first dip under
// the threshold followed down to its bottom or else the least value (none above the give-up
// level), and the parabola through the chosen lag and its neighbours.
double directYin(const std::vector<float>& signal, int window, int minLag, int maxLag, double* least = nullptr)
{
    const float* x = signal.data() + signal.size() - static_cast<std::size_t>(window);
    double energy = 0.0;
    for (int i = 0; i < window; ++i)
        energy += static_cast<double>(x[i]) * x[i];
    if (std::sqrt(energy / window) < PitchDetector::kSilenceRms)
        return 0.0;
    std::vector<double> c(static_cast<std::size_t>(maxLag + 1), 1.0);
    double running = 0.0;
    for (int tau = 1; tau <= maxLag; ++tau) {
        double d = 0.0;
        for (int i = 0; i < window; ++i) {
            const double step = static_cast<double>(x[i]) - x[i - tau];
            d += step * step;
        }
        running += d;
        c[static_cast<std::size_t>(tau)] = running > 0.0 ? tau * d / running : 1.0;
    }
    int tau = -1;
    for (int t = minLag; t < maxLag && tau < 0; ++t)
        if (c[static_cast<std::size_t>(t)] < PitchDetector::kThreshold)
            tau = t;
    if (tau >= 0) {
        while (tau + 1 < maxLag && c[static_cast<std::size_t>(tau + 1)] < c[static_cast<std::size_t>(tau)])
            ++tau;
    } else {
        tau = minLag;
        for (int t = minLag + 1; t < maxLag; ++t)
            if (c[static_cast<std::size_t>(t)] < c[static_cast<std::size_t>(tau)])
                tau = t;
        if (least != nullptr)
            *least = c[static_cast<std::size_t>(tau)];
        if (c[static_cast<std::size_t>(tau)] > PitchDetector::kGiveUp)
            return 0.0;
    }
    const double a = c[static_cast<std::size_t>(tau - 1)];
    const double b = c[static_cast<std::size_t>(tau)];
    const double e = c[static_cast<std::size_t>(tau + 1)];
    const double den = a - 2.0 * b + e;
    return std::abs(den) > 1e-12 ? tau + std::clamp(0.5 * (a - e) / den, -1.0, 1.0) : tau;
}

// Tones, chords whose difference never dips under the threshold (the least value decides,
// or nothing is found), a tone on an offset and noise: the detector's transform-based
// analysis finds what the definition finds. A steady offset has differences of rounding
// size only, whose first ones may all be 0: its normalised differences stay finite.
TEST(PitchDetector, AnalysesMatchYinFromItsDefinition)
{
    const auto mixOf = [](std::initializer_list<double> hz, double offset) {
        std::vector<float> s(4000, 0.0f);
        for (double f : hz) {
            const auto tone = sineTone(f, s.size(), kRate, 0.2);
            for (std::size_t i = 0; i < s.size(); ++i)
                s[i] += tone[i];
        }
        for (float& v : s)
            v += static_cast<float>(offset);
        return s;
    };
    const struct {
        const char* what;
        Voice voice;
        std::vector<float> signal;
    } cases[] = {
        {"sine", Voice::mid, mixOf({220.0}, 0.0)},
        {"sine, high voice", Voice::high, mixOf({880.0}, 0.0)},
        {"sine, low voice", Voice::low, mixOf({61.0}, 0.0)},
        {"harmonics", Voice::mid, jorv::test::harmonicTone(150.0, 4000, kRate, {0.2, 0.4, 0.1})},
        {"fifth", Voice::mid, mixOf({200.0, 300.0}, 0.0)},
        {"major triad", Voice::mid, mixOf({220.0, 277.18, 329.63}, 0.0)},
        {"minor triad", Voice::high, mixOf({440.0, 523.25, 659.26}, 0.0)},
        {"cluster", Voice::low, mixOf({110.0, 116.54, 123.47, 130.81}, 0.0)},
        {"offset tone", Voice::mid, mixOf({330.0}, 0.3)},
        {"noise", Voice::mid, jorv::test::whiteNoise(4000, 5, 0.5)},
    };
    int searched = 0;
    for (const auto& c : cases) {
        PitchDetector d;
        d.prepare(kRate);
        d.setVoice(c.voice);
        d.write(c.signal.data(), static_cast<int>(c.signal.size()));
        double least = -1.0;
        const double expected = directYin(c.signal, d.window, d.minLag, d.maxLag, &least);
        searched += least >= 0.0 && least <= PitchDetector::kGiveUp ? 1 : 0;
        const double found = d.analyseRaw();
        if (expected == 0.0)
            EXPECT_EQ(found, 0.0) << c.what;
        else
            EXPECT_NEAR(found, expected, 1e-5 * expected) << c.what; // the transform rounds in float
        for (int t = 0; t <= d.maxLag; ++t)
            ASSERT_TRUE(std::isfinite(d.cmnd[static_cast<std::size_t>(t)])) << c.what << " lag " << t;
    }
    EXPECT_GT(searched, 0); // some case was decided by the least value

    for (Voice v : {Voice::high, Voice::mid, Voice::low}) {
        PitchDetector d;
        d.prepare(kRate);
        d.setVoice(v);
        const auto offset = mixOf({}, 0.4);
        d.write(offset.data(), static_cast<int>(offset.size()));
        EXPECT_TRUE(std::isfinite(d.analyseRaw()));
        for (int t = 0; t <= d.maxLag; ++t)
            ASSERT_TRUE(std::isfinite(d.cmnd[static_cast<std::size_t>(t)])) << static_cast<int>(v) << " lag " << t;
    }
}

TEST(PitchDetector, AJumpIsIgnoredOnceAndADropoutBridgedOnce)
{
    PitchDetector d;
    d.prepare(kRate);
    const double low = kRate / 200.0;
    // Whole windows of each signal, so that one analysis sees only the new one.
    const std::size_t span = static_cast<std::size_t>(d.window + d.maxLag);
    auto feed = [&](const std::vector<float>& s) {
        d.write(s.data(), static_cast<int>(s.size()));
        return d.analyse();
    };
    const auto at200 = sineTone(200.0, span, kRate);
    const auto at400 = sineTone(400.0, span, kRate);
    const std::vector<float> quiet(span, 0.0f);

    EXPECT_NEAR(feed(at200), low, 0.1);
    EXPECT_NEAR(feed(at200), low, 0.1);
    EXPECT_NEAR(feed(at400), low, 0.1); // the octave jump is not believed yet
    EXPECT_NEAR(feed(at400), low / 2.0, 0.1); // now the two last agree
    EXPECT_NEAR(d.periods[1], low / 2.0, 0.1);

    EXPECT_NEAR(feed(at200), low / 2.0, 0.1);
    EXPECT_NEAR(feed(at200), low, 0.1);
    EXPECT_NEAR(feed(quiet), low, 0.1); // one dropout bridged
    EXPECT_EQ(feed(quiet), 0.0); // a second is not
    EXPECT_NEAR(feed(at200), low, 0.1); // a start after silence is believed at once
}

TEST(PitchDetector, VoicesSetTheLagRangeAtAnyRate)
{
    PitchDetector d;
    d.prepare(kRate);
    EXPECT_EQ(d.lagLimit, 875);
    EXPECT_EQ(d.ringLength, 2 * 873 + 68);
    EXPECT_EQ(d.minLag, 50); // MID after prepare
    EXPECT_EQ(d.maxLag, 565);
    d.setVoice(Voice::high);
    EXPECT_EQ(d.minLag, 40);
    EXPECT_EQ(d.maxLag, 343);
    EXPECT_EQ(d.window, 343);
    d.setVoice(Voice::low);
    EXPECT_EQ(d.minLag, 80);
    EXPECT_EQ(d.maxLag, 873);

    // At a tiny rate the shortest lag stays 2.
    d.prepare(1000.0);
    d.setVoice(Voice::high);
    EXPECT_EQ(d.minLag, 2);
    EXPECT_EQ(d.maxLag, 8);
    const auto fast = sineTone(200.0, 2000, 1000.0);
    d.write(fast.data(), 2000);
    EXPECT_NEAR(d.analyse(), 5.0, 0.25);

    PitchDetector bogus;
    bogus.prepare(kNaN);
    EXPECT_EQ(bogus.sampleRate, 48000.0);
}

// ---------------------------------------------------------------------------------------
// Corrector

Corrector makeCorrector(Params p, double dt = 128.0 / 48000.0)
{
    Corrector c;
    c.prepare(dt);
    c.setParams(p);
    return c;
}

struct SnapCase {
    int key;
    Scale scale;
    std::uint16_t notes;
    double pitch;
    int target;
};

// A fresh note snaps to the nearest allowed note; with speed 0 the correction lands at once.
TEST(TuneCorrector, SnapsToTheScale)
{
    const SnapCase cases[] = {
        {0, Scale::chromatic, 0xFFF, 69.234, 69},
        {0, Scale::chromatic, 0xFFF, 60.7, 61},
        {0, Scale::major, 0xFFF, 61.0, 60}, // C♯: tie between C and D
        {0, Scale::major, 0xFFF, 61.1, 62},
        {9, Scale::minor, 0xFFF, 68.2, 69}, // G♯ in A minor: A is nearer than G
        {9, Scale::harmonicMinor, 0xFFF, 68.2, 68}, // ... but harmonic minor has G♯
        {2, Scale::major, 0xFFF, 65.4, 66}, // F♯ in D major
        {0, Scale::major, static_cast<std::uint16_t>(0xFFF & ~(1u << 4)), 64.2, 65}, // E switched off
        {7, Scale::majorPentatonic, 0xFFF, 72.9, 74}, // G pentatonic has no C: D
        {4, Scale::blues, 0xFFF, 70.3, 70}, // the blue note A♯ of E blues
        {0, Scale::chromatic, 0xFFF, 40.45, 40},
    };
    for (const auto& c : cases) {
        Params p;
        p.key = c.key;
        p.scale = c.scale;
        p.notes = c.notes;
        p.speedMs = 0.0f;
        Corrector corr = makeCorrector(p);
        const double out = corr.step(c.pitch);
        EXPECT_EQ(corr.note, c.target) << c.key << " " << scaleName(c.scale) << " " << c.pitch;
        EXPECT_NEAR(out, c.target - c.pitch, 1e-12);
        EXPECT_NEAR(corr.cents, (c.pitch - c.target) * 100.0, 1e-9);
    }
}

TEST(TuneCorrector, RetuneSpeedAndAmount)
{
    Params p;
    p.speedMs = 20.0f;
    Corrector corr = makeCorrector(p);
    const double dt = corr.dt;
    const double g = 1.0 - std::exp(-3.0 * dt / 0.02);
    double expected = 0.0;
    for (int k = 0; k < 30; ++k) {
        expected += (-0.3 - expected) * g;
        EXPECT_NEAR(corr.step(60.3), expected, 1e-12);
    }
    // About 95 % of the way after the retune time (7.5 steps of 2.67 ms).
    p.amount = 0.5f;
    corr.setParams(p);
    EXPECT_NEAR(corr.step(60.3), 0.5 * corr.correction, 1e-12);

    // Half an octave from the only allowed note: a tie, so the one below.
    Params wide;
    wide.speedMs = 0.0f;
    wide.notes = bitsOf({0});
    Corrector far = makeCorrector(wide);
    EXPECT_NEAR(far.step(66.0), -6.0, 1e-12);
    EXPECT_EQ(far.note, 60);
}

TEST(TuneCorrector, SilenceForgetsTheNoteAndTheCorrectionDecays)
{
    Params p;
    p.speedMs = 0.0f;
    Corrector corr = makeCorrector(p);
    for (int k = 0; k < 20; ++k)
        corr.step(69.3);
    ASSERT_EQ(corr.note, 69);
    const double start = corr.correction;
    int steps = 0;
    while (corr.note >= 0) {
        corr.step(-1.0);
        ++steps;
        EXPECT_NEAR(corr.correction, start * std::exp(-steps * corr.dt / 0.02), 1e-12);
        EXPECT_EQ(corr.cents, 0.0);
    }
    EXPECT_EQ(steps, static_cast<int>(std::ceil(0.15 / corr.dt - 1e-9)));
    // A pitch after the gap starts a fresh note, the hysteresis of the old one forgotten.
    corr.step(70.45);
    EXPECT_EQ(corr.note, 70);
    EXPECT_EQ(corr.held, 0.0);

    // A short gap keeps the note and its hold time.
    corr.step(70.45);
    const double heldBefore = corr.held;
    corr.step(0.0);
    corr.step(70.45);
    EXPECT_EQ(corr.note, 70);
    EXPECT_NEAR(corr.held, heldBefore + corr.dt, 1e-12);

    // With every note switched off nothing is corrected.
    p.notes = 0;
    corr.setParams(p);
    corr.step(70.45);
    EXPECT_EQ(corr.cents, 0.0);
    EXPECT_LT(std::abs(corr.correction), std::abs(-0.45));
}

// Pitch with 5.5 Hz vibrato of ±0.4 semitone around 60.3, stepped for two seconds; returns
// the corrected pitch (pitch + correction) of the last second.
std::vector<double> correctedVibrato(float vibrato, float humanize)
{
    Params p;
    p.speedMs = 0.0f;
    p.vibrato = vibrato;
    p.humanize = humanize;
    Corrector corr = makeCorrector(p);
    std::vector<double> out;
    const int steps = static_cast<int>(2.0 / corr.dt);
    for (int k = 0; k < steps; ++k) {
        const double x = 60.3 + 0.4 * std::sin(jorv::test::kTau * 5.5 * k * corr.dt);
        const double c = corr.step(x);
        if (k >= steps / 2)
            out.push_back(x + c);
    }
    return out;
}

double meanOf(const std::vector<double>& v)
{
    double s = 0.0;
    for (double x : v)
        s += x;
    return s / static_cast<double>(v.size());
}

double deviationOf(const std::vector<double>& v)
{
    const double m = meanOf(v);
    double s = 0.0;
    for (double x : v)
        s += (x - m) * (x - m);
    return std::sqrt(s / static_cast<double>(v.size()));
}

TEST(TuneCorrector, VibratoIsFlattenedOrKeptOnAHeldNote)
{
    const auto flat = correctedVibrato(0.0f, 0.0f);
    EXPECT_NEAR(meanOf(flat), 60.0, 1e-9);
    EXPECT_LT(deviationOf(flat), 1e-9);

    // Kept: the singer's swing (0.4 / √2 ≈ 0.28) passes, centred on the note.
    const auto kept = correctedVibrato(1.0f, 0.0f);
    EXPECT_NEAR(meanOf(kept), 60.0, 0.03);
    EXPECT_GT(deviationOf(kept), 0.2);
    EXPECT_LT(deviationOf(kept), 0.35);
}

TEST(TuneCorrector, HumanizeSlowsTheRetuneOnceTheNoteIsHeld)
{
    Params p;
    p.speedMs = 0.0f;
    p.humanize = 1.0f;
    Corrector corr = makeCorrector(p);
    // Fresh note: for the first 0.12 s the retune is instant.
    EXPECT_NEAR(corr.step(60.3), -0.3, 1e-12);
    for (int k = 0; k < 200; ++k) // 0.53 s: settled
        corr.step(60.3);
    const double before = corr.correction;
    const double x = 60.2;
    const double out = corr.step(x);
    // Retune time 250 ms now: one step covers g = 1 - exp(-3 dt / 0.25) of the way.
    const double g = 1.0 - std::exp(-3.0 * corr.dt / 0.25);
    EXPECT_NEAR(out, before + ((60.0 - x) - before) * g, 1e-12);
}

TEST(TuneCorrector, SettingsAreHeldToTheirRanges)
{
    Params p;
    p.amount = 7.0f;
    p.humanize = -2.0f;
    p.vibrato = std::numeric_limits<float>::infinity();
    p.speedMs = -40.0f;
    Corrector corr = makeCorrector(p);
    EXPECT_EQ(corr.params.amount, 1.0f);
    EXPECT_EQ(corr.params.humanize, 0.0f);
    EXPECT_EQ(corr.params.vibrato, 1.0f);
    EXPECT_EQ(corr.params.speedMs, 0.0f);

    p.amount = std::numeric_limits<float>::quiet_NaN();
    p.humanize = std::numeric_limits<float>::quiet_NaN();
    p.vibrato = std::numeric_limits<float>::quiet_NaN();
    p.speedMs = std::numeric_limits<float>::quiet_NaN();
    corr.setParams(p);
    EXPECT_EQ(corr.params.amount, 1.0f);
    EXPECT_EQ(corr.params.humanize, 0.0f);
    EXPECT_EQ(corr.params.vibrato, 0.0f);
    EXPECT_EQ(corr.params.speedMs, 20.0f);

    p.speedMs = std::numeric_limits<float>::infinity(); // never retunes, stays finite
    corr.setParams(p);
    for (double x : {60.3, kNaN, std::numeric_limits<double>::infinity(), 1e300, -5.0, 60.3})
        EXPECT_TRUE(std::isfinite(corr.step(x))) << x;
}

// ---------------------------------------------------------------------------------------
// Tuner

// Runs a mono or stereo signal through the tuner in blocks of `block` frames.
std::vector<float> runTuner(Tuner& t, const std::vector<float>& in, int block, std::vector<float>* right = nullptr)
{
    std::vector<float> out(in.size());
    std::vector<float> outR(in.size());
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
        const float* ip[2] = {in.data() + at, in.data() + at};
        float* op[2] = {out.data() + at, outR.data() + at};
        t.process(ip, op, n);
    }
    if (right != nullptr)
        *right = outR;
    return out;
}

TEST(Tuner, ConstructedForFortyEightKilohertzMono)
{
    Tuner t;
    EXPECT_EQ(t.sampleRate, 48000.0);
    EXPECT_EQ(t.channels, 1);
    EXPECT_EQ(t.controlHop, 128);
    EXPECT_EQ(t.countdown, 128);
    EXPECT_EQ(t.params.voice, Voice::mid);
    EXPECT_EQ(t.latencyFrames(), 126);
    EXPECT_EQ(t.ratio, 1.0);
    EXPECT_EQ(t.lastPitch, -1.0);
}

TEST(Tuner, ControlHopAndLatencyFollowRateAndVoice)
{
    const struct {
        double rate;
        Voice voice;
        int hop;
        int latency;
    } cases[] = {
        {48000, Voice::mid, 128, 126},
        {48000, Voice::high, 128, 77},
        {48000, Voice::low, 128, 222},
        {44100, Voice::mid, 118, 117},
        {96000, Voice::low, 256, 440},
        {8000, Voice::mid, 21, 24},
        {1000, Voice::high, 16, 6},
        {48000, static_cast<Voice>(5), 128, 126},
    };
    for (const auto& c : cases) {
        Tuner t;
        Params p;
        p.voice = c.voice;
        t.setParams(p);
        t.prepare(c.rate, 512, 2);
        EXPECT_EQ(t.controlHop, c.hop) << c.rate;
        EXPECT_EQ(t.latencyFrames(), c.latency) << c.rate << " " << static_cast<int>(c.voice);
        EXPECT_EQ(t.channels, 2);
        EXPECT_EQ(t.mono.size(), static_cast<std::size_t>(c.hop));
    }
}

TEST(Tuner, AnInTune220HzSineIsLeftAlone)
{
    Tuner t;
    t.prepare(kRate, 256, 1);
    const auto in = sineTone(220.0, 24000, kRate);
    const auto out = runTuner(t, in, 256);
    EXPECT_NEAR(t.period, 218.18, 0.05);
    EXPECT_EQ(t.corrector.note, 57);
    EXPECT_NEAR(t.lastPitch, 57.0, 0.005);
    EXPECT_LT(std::abs(t.corrector.correction), 0.005);
    EXPECT_NEAR(centsBetween(zeroCrossingHz(out, 12000, out.size(), kRate), 220.0), 0.0, 1.0);
}

// With speed 0 and humanize 0 the first step that hears a steady tone corrects all of its
// error; a tone that starts from silence is heard on a partly filled window at first, and
// the correction settles within a dozen steps (32 ms).
TEST(Tuner, A446HzSineIsCorrectedFromTheFirstStepThatHearsIt)
{
    Params p;
    p.speedMs = 0.0f;
    const double expected = 69.0 - (12.0 * std::log2(446.0 / 440.0) + 69.0); // -0.2345
    const auto in = sineTone(446.0, 9600, kRate);

    for (bool warm : {true, false}) {
        Tuner t;
        t.setParams(p);
        t.prepare(kRate, 128, 1);
        std::size_t at = 0;
        if (warm) { // the detector's whole reach already holds the tone, as mid-note
            at = static_cast<std::size_t>(t.detector.window + t.detector.maxLag);
            t.detector.write(in.data(), static_cast<int>(at));
        }
        int heardAt = -1;
        for (int step = 0; at + 128 <= in.size(); at += 128, ++step) {
            const float* ip[1] = {in.data() + at};
            std::vector<float> out(128);
            float* op[1] = {out.data()};
            t.process(ip, op, 128);
            if (t.period > 0.0 && heardAt < 0) {
                heardAt = step;
                if (warm) {
                    EXPECT_EQ(step, 0);
                    EXPECT_NEAR(t.corrector.output, expected, 0.002);
                }
            }
            if (heardAt >= 0 && step >= heardAt + 12)
                ASSERT_NEAR(t.corrector.output, expected, 0.005) << step;
            EXPECT_NEAR(t.ratio, std::exp2(t.corrector.output / 12.0), 1e-12);
        }
        EXPECT_GE(heardAt, 0);
        EXPECT_LE(heardAt, 2);
        EXPECT_NEAR(t.corrector.cents, -100.0 * expected, 0.3);
    }
}

struct InTuneCase {
    double hz;
    int key;
    Scale scale;
    Voice voice;
    int channels;
    int block;
    double expectedHz;
};

class CorrectedSine : public ::testing::TestWithParam<InTuneCase> { };

// After the note has settled (0.32 s) the output measures on the target note.
TEST_P(CorrectedSine, MeasuresInTune)
{
    const auto c = GetParam();
    Params p;
    p.key = c.key;
    p.scale = c.scale;
    p.voice = c.voice;
    Tuner t;
    t.setParams(p);
    t.prepare(kRate, c.block, c.channels);
    const auto in = sineTone(c.hz, static_cast<std::size_t>(1.2 * kRate), kRate, 0.4);
    std::vector<float> right;
    const auto out = runTuner(t, in, c.block, &right);
    const auto from = static_cast<std::size_t>(0.4 * kRate);
    EXPECT_NEAR(centsBetween(zeroCrossingHz(out, from, out.size(), kRate), c.expectedHz), 0.0, 2.0);
    if (c.channels == 2)
        EXPECT_NEAR(centsBetween(zeroCrossingHz(right, from, right.size(), kRate), c.expectedHz), 0.0, 2.0);
    EXPECT_TRUE(jorv::test::allFinite(out));
}

INSTANTIATE_TEST_SUITE_P(Detuned, CorrectedSine,
    ::testing::Values(InTuneCase {446.0, 0, Scale::chromatic, Voice::mid, 1, 256, 440.0},
        InTuneCase {230.0, 0, Scale::major, Voice::mid, 2, 256, hzOfMidi(57)}, // A3 + 77 ct → A3
        InTuneCase {hzOfMidi(61.3), 0, Scale::major, Voice::mid, 2, 100, hzOfMidi(62)},
        InTuneCase {hzOfMidi(43.8), 7, Scale::minorPentatonic, Voice::low, 1, 512, hzOfMidi(43)},
        InTuneCase {hzOfMidi(79.6), 2, Scale::major, Voice::high, 2, 64, hzOfMidi(79)},
        InTuneCase {hzOfMidi(50.45), 0, Scale::chromatic, Voice::low, 1, 333, hzOfMidi(50)},
        InTuneCase {hzOfMidi(86.3), 0, Scale::chromatic, Voice::high, 1, 256, hzOfMidi(86)}));

TEST(Tuner, SilenceAfterANoteForgetsItAndTheRatioReturnsToOne)
{
    Params p;
    p.speedMs = 0.0f;
    Tuner t;
    t.setParams(p);
    t.prepare(kRate, 128, 1);
    runTuner(t, sineTone(446.0, 14400, kRate), 128);
    ASSERT_EQ(t.corrector.note, 69);
    ASSERT_LT(t.ratio, 0.99);

    const std::vector<float> gap(128, 0.0f);
    std::vector<float> out(128);
    const float* ip[1] = {gap.data()};
    float* op[1] = {out.data()};
    int steps = 0;
    int firstSilent = -1;
    double atFirstSilent = 0.0;
    while (t.corrector.note >= 0 && steps < 1000) {
        t.process(ip, op, 128);
        ++steps;
        if (firstSilent < 0 && t.corrector.unvoiced > 0.0) {
            firstSilent = steps;
            atFirstSilent = t.corrector.correction;
        }
    }
    ASSERT_GT(firstSilent, 0);
    // The note goes 0.15 s after the first unvoiced step (one bridged dropout before that).
    EXPECT_EQ(steps - firstSilent + 1, static_cast<int>(std::ceil(0.15 / t.corrector.dt - 1e-9)));
    EXPECT_NEAR(
        t.corrector.correction, atFirstSilent * std::exp(-(steps - firstSilent) * t.corrector.dt / 0.02), 1e-12);
    EXPECT_NEAR(t.ratio, 1.0, 1e-3);
    EXPECT_EQ(t.period, 0.0);
}

// On a glide the pitch handed to the corrector leads the detected one, since the detector
// hears the past; never by more than 0.35 semitone, and not at all on a steady tone.
TEST(Tuner, GlidesArePredictedAheadWithinBounds)
{
    for (double semitonesPerSecond : {0.0, 4.0, -4.0, 60.0}) {
        Tuner t;
        t.prepare(kRate, 128, 1);
        std::vector<float> in(static_cast<std::size_t>(0.6 * kRate));
        double phase = 0.0;
        for (std::size_t n = 0; n < in.size(); ++n) {
            const double note = 57.0 + semitonesPerSecond * std::min(0.25, static_cast<double>(n) / kRate);
            phase += jorv::test::kTau * hzOfMidi(note) / kRate;
            in[n] = static_cast<float>(0.4 * std::sin(phase));
        }
        std::vector<float> out(128);
        double largestLead = 0.0;
        for (std::size_t at = 0; at + 128 <= in.size(); at += 128) {
            const float* ip[1] = {in.data() + at};
            float* op[1] = {out.data()};
            t.process(ip, op, 128);
            const double lead = t.predicted - t.lastPitch;
            ASSERT_LE(std::abs(lead), 0.35 + 1e-12);
            if (at > 4800 && at < 12000) // mid-glide, window full
                largestLead = std::max(largestLead, lead * (semitonesPerSecond < 0 ? -1.0 : 1.0));
        }
        if (semitonesPerSecond == 0.0) {
            EXPECT_LT(largestLead, 0.001);
        } else if (std::abs(semitonesPerSecond) < 10.0) {
            EXPECT_GT(largestLead, 0.005) << semitonesPerSecond;
        } else {
            // 0.16 semitone a step: the lead reaches its bound.
            EXPECT_NEAR(largestLead, 0.35, 1e-9) << semitonesPerSecond;
        }
        // Once the pitch holds again, the prediction falls back onto it.
        EXPECT_NEAR(t.predicted, t.lastPitch, 0.001) << semitonesPerSecond;
    }
}

TEST(Tuner, AfterARateChangeTheLowVoiceStillSearches55To600Hz)
{
    Params p;
    p.voice = Voice::low;
    Tuner t;
    t.setParams(p);
    t.prepare(kRate, 256, 2);
    t.prepare(96000.0, 256, 2);
    EXPECT_EQ(t.detector.minLag, 160);
    EXPECT_EQ(t.detector.maxLag, 1746);
    runTuner(t, sineTone(57.0, 48000, 96000.0), 256);
    EXPECT_NEAR(centsBetween(96000.0 / t.period, 57.0), 0.0, 1.0);

    // Switching voice re-ranges at once; switching back to the same voice changes nothing.
    p.voice = Voice::high;
    t.setParams(p);
    EXPECT_EQ(t.detector.minLag, 80);
    EXPECT_EQ(t.detector.maxLag, 686);
}

TEST(Tuner, AKeyChangeTakesEffectOnTheNextBlock)
{
    Params p;
    p.speedMs = 0.0f;
    Tuner t;
    t.setParams(p);
    t.prepare(kRate, 256, 1);
    const auto in = sineTone(hzOfMidi(61.2), 48000, kRate);
    std::vector<float> out(256);
    for (std::size_t at = 0; at + 256 <= 24000; at += 256) {
        const float* ip[1] = {in.data() + at};
        float* op[1] = {out.data()};
        t.process(ip, op, 256);
    }
    EXPECT_EQ(t.corrector.note, 61);
    p.scale = Scale::major; // C♯ is not in C major: D is nearer than C
    t.setParams(p);
    const float* ip[1] = {in.data() + 24064};
    float* op[1] = {out.data()};
    t.process(ip, op, 256);
    EXPECT_EQ(t.corrector.note, 62);
    EXPECT_EQ(t.params.scale, Scale::major);
}

TEST(Tuner, BadInputAndSettingsNeverLeaveTheBlockNonFinite)
{
    Tuner t;
    t.prepare(kRate, 256, 2);
    auto left = sineTone(300.0, 48000, kRate);
    auto right = sineTone(310.0, 48000, kRate);
    for (std::size_t i = 5000; i < 9000; ++i) {
        left[i] = (i % 7 == 0) ? std::numeric_limits<float>::quiet_NaN() : 3.0e38f;
        right[i] = (i % 5 == 0) ? -std::numeric_limits<float>::infinity() : 3.0e38f;
    }
    std::vector<float> outL(left.size()), outR(right.size());
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();
    for (std::size_t at = 0, k = 0; at < left.size(); at += 256, ++k) {
        Params p;
        p.key = (k % 3 == 0) ? 2147483647 : -2147483647 - 1;
        p.scale = static_cast<Scale>(static_cast<int>(k % 16) - 2);
        p.notes = static_cast<std::uint16_t>(k * 977);
        p.speedMs = (k % 2) ? fnan : -finf;
        p.amount = (k % 3) ? finf : fnan;
        p.humanize = (k % 4) ? 1e30f : fnan;
        p.vibrato = (k % 5) ? -1e30f : fnan;
        p.voice = static_cast<Voice>(static_cast<int>(k % 6) - 1);
        t.setParams(p);
        const int n = static_cast<int>(std::min<std::size_t>(256, left.size() - at));
        const float* ip[2] = {left.data() + at, right.data() + at};
        float* op[2] = {outL.data() + at, outR.data() + at};
        t.process(ip, op, n);
        ASSERT_TRUE(std::isfinite(t.ratio)) << k;
        ASSERT_TRUE(std::isfinite(t.corrector.cents)) << k;
    }
    EXPECT_TRUE(jorv::test::allFinite(outL));
    EXPECT_TRUE(jorv::test::allFinite(outR));
    for (std::size_t i = 20000; i < outL.size(); ++i)
        ASSERT_LE(std::abs(outL[i]), 0.6f) << i;
}

TEST(Tuner, ProcessAndSettingsNeverTouchTheHeap)
{
    Tuner t;
    t.prepare(kRate, 256, 2);
    const auto tone = jorv::test::harmonicTone(151.0, 48000, kRate, {0.3, 0.2, 0.1});
    std::vector<float> outL(256), outR(256);
    Params p;
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (std::size_t at = 0, k = 0; at + 256 <= tone.size(); at += 256, ++k) {
            p.key = static_cast<int>(k % 12);
            p.voice = static_cast<Voice>(k % 3);
            t.setParams(p);
            const float* ip[2] = {tone.data() + at, tone.data() + at};
            float* op[2] = {outL.data(), outR.data()};
            t.process(ip, op, 256);
        }
        t.reset();
    });
    EXPECT_TRUE(counts.clean());
}

TEST(Tuner, InPlaceProcessingMatchesSeparateBuffers)
{
    const auto in = sineTone(hzOfMidi(64.3), 24000, kRate);
    Tuner a, b;
    a.prepare(kRate, 256, 1);
    b.prepare(kRate, 256, 1);
    const auto separate = runTuner(a, in, 256);
    auto inPlace = in;
    for (std::size_t at = 0; at < inPlace.size(); at += 256) {
        const int n = static_cast<int>(std::min<std::size_t>(256, inPlace.size() - at));
        float* io[1] = {inPlace.data() + at};
        b.process(io, io, n);
    }
    EXPECT_EQ(separate, inPlace);
}

} // namespace
