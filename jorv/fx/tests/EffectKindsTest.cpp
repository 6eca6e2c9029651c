// The DSP of each effect kind, checked against values worked out by hand and against
// independent double-precision versions of the formulas on short inputs.
#include "jorv/fx/RackDsp.h"

#include "tests/support/EitherEncoding.h"
#include "jorv/fx/tests/PitchMeasure.h"
#include "jorv/fx/tests/RackFixture.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <random>

namespace {

using jorv::fx::Effect;
using jorv::test::impulse;
using jorv::test::RackRig;
using jorv::test::sineStereo;
using jorv::test::Stereo;

constexpr double kPi = 3.141592653589793238463;
constexpr double kTwoPi = 2.0 * kPi;

// The generator is seeded anew on each call, so one seed gives the same samples every time within
// a build, and a longer buffer begins with the samples of a shorter one. Left is drawn before
// right in each frame; swapping the two draws would change both channels. The tests use it where a
// rig and a model must be given identical input.
Stereo noise(std::size_t frames, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    Stereo s(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        s.left[i] = dist(rng);
        s.right[i] = dist(rng);
    }
    return s;
}

// Comparing bytes is stricter than comparing floats with ==: +0 and -0 count as different here.
// The size test comes first and short-circuits, so memcmp never reads past the shorter buffer.
// Both channels are taken to be a.size() samples long.
bool sameBits(const Stereo& a, const Stereo& b)
{
    return a.size() == b.size() && std::memcmp(a.left.data(), b.left.data(), a.size() * sizeof(float)) == 0
        && std::memcmp(a.right.data(), b.right.data(), a.size() * sizeof(float)) == 0;
}

// Finds the largest absolute error over both channels. The floats are widened to double before the
// subtraction, so the comparison adds no single-precision rounding of its own. l and r must hold
// at least a.size() values; an empty buffer gives 0.
double worstDifference(const Stereo& a, const std::vector<double>& l, const std::vector<double>& r)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max({worst, std::abs(a.left[i] - l[i]), std::abs(a.right[i] - r[i])});
    return worst;
}

using ::jorv::test::inEitherEncoding;

// ---------------------------------------------------------------------------------------
// COMP

TEST(CompKind, SettingsFollowTheValuesEveryBlock)
{
    RackRig rig(48000.0, 256);
    // The pairs are parameter index and value: threshold in dB, ratio, attack in ms, release in ms
    // and makeup in dB. Index 5, the mix, is left alone, and the check below expects it at 1.
    rig.engage(0, Effect::comp, {{0, -24.0f}, {1, 4.0f}, {2, 10.0f}, {3, 150.0f}, {4, 6.0f}});
    auto s = sineStereo(100.0, 256);
    rig.run(s);
    // This is a reference into the rig, not a copy, so the checks after the second run read the
    // same compressor's new settings.
    const auto& c = rig.dspAtPosition(0).comp;
    EXPECT_TRUE(c.on);
    EXPECT_EQ(c.thresholdDb, -24.0f);
    // The slope is 1 - 1 / ratio, the share of the excess over the threshold that is taken away: 1
    // - 1/4 = 0.75.
    EXPECT_FLOAT_EQ(c.slope, 0.75f);
    // A one-pole coefficient is exp(-1 / time in samples). The attack of 10 ms is 480 samples at
    // 48 kHz and the release of 150 ms is 7200.
    EXPECT_NEAR(c.attackCoef, std::exp(-1.0 / (48000.0 * 10.0 * 0.001)), 2e-7);
    EXPECT_NEAR(c.releaseCoef, std::exp(-1.0 / (48000.0 * 150.0 * 0.001)), 2e-7);
    EXPECT_NEAR(c.makeup, std::pow(10.0, 6.0 / 20.0), 1e-6);
    EXPECT_EQ(c.mix, 1.0f);
    EXPECT_EQ(c.onRamp, 1.0f);
    // A step of 1/240 per frame makes the ramp last 240 frames, which is 5 ms at 48 kHz.
    EXPECT_FLOAT_EQ(c.rampStep, 1.0f / 240.0f);

    // Out-of-range targets are held to the table before they reach the compressor.
    rig.slotAtPosition(0).params[1].set(500.0f);
    rig.slotAtPosition(0).params[2].set(0.0f);
    rig.slotAtPosition(0).params[4].set(-10.0f);
    // Eight more blocks give the changed values time to settle. The checks then expect the limits
    // and not the requested numbers: ratio 20 instead of 500, attack 0.1 ms instead of 0, and
    // makeup 0 dB instead of -10.
    auto more = sineStereo(100.0, 256 * 8);
    rig.run(more);
    EXPECT_FLOAT_EQ(c.slope, 1.0f - 1.0f / 20.0f);
    EXPECT_NEAR(c.attackCoef, std::exp(-1.0 / (48000.0 * 0.1 * 0.001)), 1e-6);
    EXPECT_EQ(c.makeup, 1.0f);
}

TEST(CompKind, SteadyLevelSitsOnTheCurveAndTheMeterShowsIt)
{
    // 0 dBFS against a -18 dB threshold at 4:1: 18 dB over, 13.5 dB of gain change.
    RackRig rig(48000.0, 256);
    rig.engage(2, Effect::comp, {{0, -18.0f}, {1, 4.0f}, {2, 0.1f}, {3, 5.0f}});
    // 9600 frames are 200 ms, or 40 times the 5 ms release and far longer still against the 0.1 ms
    // attack, so the gain has settled by the last frame. A constant input keeps level ripple out
    // of the reading.
    Stereo dc(9600, 1.0f);
    rig.run(dc);
    EXPECT_NEAR(rig.dspAtPosition(2).comp.gainDb, -13.5f, 1e-3f);
    EXPECT_NEAR(rig.rack.meter[2].get(), -13.5f, 1e-3f);
    // A compressor finds no pitch, so the position's note reads -1. The meter and the note are
    // both indexed by rack position, here 2.
    EXPECT_EQ(rig.rack.note[2].get(), -1);
    // -13.5 dB is a linear gain of about 0.211, which is also the output level because the input
    // is 1.
    EXPECT_NEAR(dc.left.back(), std::pow(10.0, -13.5 / 20.0), 1e-4);
}

// A second compressor of the shared type is run beside the rig, and the dry/wet blend is done by
// the test itself. The comparison is for equal floats, so the reference has to follow the same
// order of updates and the same arithmetic as the effect.
TEST(CompKind, WetIsTheSharedCompressorAndMixBlendsIt)
{
    for (const float mix : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(mix);
        RackRig rig(48000.0, 128);
        rig.engage(0, Effect::comp, {{0, -30.0f}, {1, 8.0f}, {2, 1.0f}, {3, 80.0f}, {4, 3.0f}, {5, mix}});
        jorv::dsp::Compressor reference;
        jorv::dsp::CompressorParams p;
        p.on = true;
        p.thresholdDb = -30.0f;
        p.ratio = 8.0f;
        p.attackMs = 1.0f;
        p.releaseMs = 80.0f;
        p.makeupDb = 3.0f;
        // The reference stays fully wet for every tested mix; the blend with the dry input happens
        // below. Giving it the tested mix would apply the mix twice.
        p.mix = 1.0f;
        const auto in = noise(1280, 3, 0.8f);
        auto out = in;
        rig.run(out);
        for (std::size_t at = 0; at < in.size(); at += 128) {
            // Settings are updated once for each 128-frame block, matching the rig's block size,
            // while the compressor's state runs on from one block to the next. That is why the
            // reference is built outside this loop.
            reference.update(p, 48000.0f);
            for (std::size_t i = at; i < at + 128; ++i) {
                float l = in.left[i];
                float r = in.right[i];
                reference.process(l, r);
                // process has replaced l and r with the compressed samples. At full mix they are
                // compared directly, because in + 1 * (l - in) can round to a neighbouring float
                // and would fail an exact comparison. At mix 0 the formula gives back the input.
                const float wantL = mix == 1.0f ? l : in.left[i] + mix * (l - in.left[i]);
                const float wantR = mix == 1.0f ? r : in.right[i] + mix * (r - in.right[i]);
                ASSERT_EQ(out.left[i], wantL) << i;
                ASSERT_EQ(out.right[i], wantR) << i;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// EQ8

struct Biquad {
    double b0, b1, b2, a1, a2;
};

// The audio EQ cookbook in double precision: band 0 low shelf, 7 high shelf, else peaking Q 1.
Biquad cookbook(int band, double f, double gainDb, double rate)
{
    const double w0 = kTwoPi * f / rate;
    // A is the square root of the linear gain, hence 40 and not 20. For +12 dB it is about 2.0,
    // and a bell reaches A * A, about 4, at its centre. At 0 dB A is 1, the numerator equals the
    // denominator, and the band is an identity.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    double b0, b1, b2, a0, a1, a2;
    if (band == 0 || band == 7) {
        // This alpha is sin(w0) / (2Q) with Q = 1 / sqrt(2), which is a shelf slope of 1. The
        // bells below use Q = 1, so their alpha is just half the sine.
        const double alpha = s / 2.0 * std::sqrt(2.0);
        const double k = 2.0 * std::sqrt(A) * alpha;
        // The high shelf is the low shelf with the sign of each cosine term turned over and b1 and
        // a1 negated, so one set of formulas serves both ends. Changing one line of this group
        // changes both shelves.
        const double sign = band == 0 ? 1.0 : -1.0;
        b0 = A * ((A + 1) - sign * (A - 1) * c + k);
        b1 = sign * 2 * A * ((A - 1) - sign * (A + 1) * c);
        b2 = A * ((A + 1) - sign * (A - 1) * c - k);
        a0 = (A + 1) + sign * (A - 1) * c + k;
        a1 = -sign * 2 * ((A - 1) + sign * (A + 1) * c);
        a2 = (A + 1) + sign * (A - 1) * c - k;
    } else {
        const double alpha = s / 2.0;
        b0 = 1 + alpha * A;
        b1 = -2 * c;
        b2 = 1 - alpha * A;
        a0 = 1 + alpha / A;
        a1 = -2 * c;
        a2 = 1 - alpha / A;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// Evaluates the transfer function on the unit circle, with z1 standing for a delay of one sample.
// The array order is b0, b1, b2, a1, a2. At 0 Hz z1 is 1 and at half the sample rate it is -1, the
// two points where the shelves are measured.
double magnitudeAt(const std::array<float, 5>& c, double f, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -kTwoPi * f / rate);
    const std::complex<double> z2 = z1 * z1;
    const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

TEST(Eq8Kind, AllGainsAtZeroPassBitForBitThroughFadesAndReorders)
{
    RackRig rig(48000.0, 100);
    // No gain is set on either EQ, so all sixteen bands stay at their defaults. Positions 2 and 4
    // leave room for the move to position 0 halfway through, which has to leave the samples
    // untouched as well.
    rig.set(2, Effect::eq8);
    rig.set(4, Effect::eq8);
    const auto in = noise(4800, 11);
    auto out = in;
    rig.run(out, 100);
    rig.rack.move(2, 0);
    auto more = noise(4800, 12);
    // run works in place, so the input is copied before it is overwritten.
    const Stereo moreIn = more;
    rig.run(more, 100);
    EXPECT_TRUE(sameBits(out, in));
    EXPECT_TRUE(sameBits(more, moreIn));
}

TEST(Eq8Kind, CoefficientsAreTheCookbooksAndBandsHitTheirGains)
{
    const float gains[8] = {12.0f, -6.0f, 3.0f, 9.0f, -15.0f, 6.0f, -3.0f, -9.0f};
    // The centre or corner frequency of each band by index; the parameters carry gains only, so
    // the expected coefficients need these from the test.
    const double hz[8] = {60, 150, 400, 1000, 2500, 5000, 10000, 16000};
    RackRig rig(48000.0, 256);
    rig.engage(0, Effect::eq8,
        {{0, gains[0]}, {1, gains[1]}, {2, gains[2]}, {3, gains[3]}, {4, gains[4]}, {5, gains[5]}, {6, gains[6]},
            {7, gains[7]}});
    auto s = sineStereo(440.0, 256);
    rig.run(s);
    const auto& d = rig.dspAtPosition(0);
    for (int b = 0; b < 8; ++b) {
        SCOPED_TRACE(b);
        const auto& c = d.eqCoeffs[static_cast<std::size_t>(b)];
        const Biquad want = cookbook(b, hz[b], gains[b], 48000.0);
        // The tolerance is mostly relative, about single-precision accuracy with some room. The
        // added 1e-6 keeps it usable for coefficients that come close to zero.
        EXPECT_NEAR(c[0], want.b0, 2e-5 * std::abs(want.b0) + 1e-6);
        EXPECT_NEAR(c[1], want.b1, 2e-5 * std::abs(want.b1) + 1e-6);
        EXPECT_NEAR(c[2], want.b2, 2e-5 * std::abs(want.b2) + 1e-6);
        EXPECT_NEAR(c[3], want.a1, 2e-5 * std::abs(want.a1) + 1e-6);
        EXPECT_NEAR(c[4], want.a2, 2e-5 * std::abs(want.a2) + 1e-6);
        EXPECT_EQ(d.eqGains[static_cast<std::size_t>(b)], gains[b]);
    }
    // Shelves reach their gain at the ends of the spectrum; bells at their centres.
    const double db0 = 20.0 * std::log10(magnitudeAt(d.eqCoeffs[0], 0.0, 48000.0));
    // 24000 Hz is half the sample rate, where the high shelf has its full gain. The low shelf has
    // its own at 0 Hz.
    const double db7 = 20.0 * std::log10(magnitudeAt(d.eqCoeffs[7], 24000.0, 48000.0));
    const double db3 = 20.0 * std::log10(magnitudeAt(d.eqCoeffs[3], 1000.0, 48000.0));
    EXPECT_NEAR(db0, 12.0, 0.05); // single-precision coefficients of a pole this close to 1
    EXPECT_NEAR(db7, -9.0, 0.01);
    EXPECT_NEAR(db3, 9.0, 0.01);
}

// Checks the running filter and not just its coefficients: an impulse shows the whole response,
// and double-precision filters in series supply what it should be. Bands left at 0 dB are missing
// from the reference because they change nothing.
TEST(Eq8Kind, ImpulseResponseOfTwoBandsMatchesTheDirectFormula)
{
    RackRig rig(48000.0, 64);
    rig.engage(0, Effect::eq8, {{1, 9.0f}, {6, -12.0f}});
    auto s = impulse(640, 1.0f, -0.5f);
    rig.run(s);
    const Biquad bands[2] = {cookbook(1, 150.0, 9.0, 48000.0), cookbook(6, 10000.0, -12.0, 48000.0)};
    std::vector<double> l(640), r(640);
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<double> x(640, 0.0);
        x[0] = ch == 0 ? 1.0 : -0.5;
        for (const auto& q : bands) {
            // The two memories of a transposed direct form II filter. They start at zero for each
            // band and channel. Each band runs over the whole buffer and overwrites it, so the
            // next band filters the previous one's output, which makes the bands a series.
            double s1 = 0.0, s2 = 0.0;
            for (auto& v : x) {
                const double y = q.b0 * v + s1;
                s1 = q.b1 * v - q.a1 * y + s2;
                s2 = q.b2 * v - q.a2 * y;
                v = y;
            }
        }
        (ch == 0 ? l : r) = x;
    }
    EXPECT_LT(worstDifference(s, l, r), 1e-5);
}

TEST(Eq8Kind, BackAtZeroABandIsIdentityAgainWithItsMemoryCleared)
{
    RackRig rig(48000.0, 128);
    rig.engage(0, Effect::eq8, {{2, 6.0f}});
    auto warm = noise(2560, 5);
    rig.run(warm);
    auto& d = rig.dspAtPosition(0);
    // The band must really have built up memory first. Without this the later checks for zeros
    // could pass on a filter that never ran.
    ASSERT_NE(d.eqLeft[2][0], 0.0f);
    rig.slotAtPosition(0).params[2].set(0.0f);
    // The one-pole of 128-frame blocks lands exactly on 0 after a few dozen blocks.
    for (int k = 0; k < 80 && rig.slotAtPosition(0).params[2].smoothed != 0.0f; ++k) {
        auto b = noise(128, static_cast<unsigned>(100 + k));
        rig.run(b);
    }
    ASSERT_EQ(rig.slotAtPosition(0).params[2].smoothed, 0.0f);
    EXPECT_EQ(d.eqGains[2], 0.0f);
    // b0 = 1 with the rest 0 passes samples through. The memories have to be zero too, since a
    // leftover s1 would still be added to the first output.
    EXPECT_EQ(d.eqCoeffs[2], (std::array<float, 5> {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(d.eqLeft[2], (std::array<float, 2> {0.0f, 0.0f}));
    EXPECT_EQ(d.eqRight[2], (std::array<float, 2> {0.0f, 0.0f}));
    const auto in = noise(1024, 77);
    auto out = in;
    rig.run(out);
    EXPECT_TRUE(sameBits(out, in));
}

TEST(Eq8Kind, BandsAboveNinetyPercentOfNyquistSitThere)
{
    // At 32 kHz the 16K band works at 14.4 kHz; at 48 kHz it stays at 16 kHz.
    for (const double rate : {32000.0, 48000.0}) {
        RackRig rig(rate, 256);
        rig.engage(0, Effect::eq8, {{7, 6.0f}, {6, -6.0f}});
        auto s = sineStereo(440.0, 256, rate);
        rig.run(s);
        const auto& d = rig.dspAtPosition(0);
        // 0.45 times the rate is 90 percent of half the rate. At 32 kHz min(16000, 14400) gives
        // 14400, and at 48 kHz min(16000, 21600) gives 16000. Band 6 at 10 kHz is below the limit
        // at both rates, so it shows that the limit leaves lower bands where they are.
        const double f7 = std::min(16000.0, 0.45 * rate);
        const Biquad want = cookbook(7, f7, 6.0, rate);
        EXPECT_NEAR(d.eqCoeffs[7][0], want.b0, 2e-5 * std::abs(want.b0)) << rate;
        EXPECT_NEAR(d.eqCoeffs[7][3], want.a1, 2e-5 * std::abs(want.a1)) << rate;
        EXPECT_NEAR(d.eqCoeffs[7][4], want.a2, 2e-5 * std::abs(want.a2) + 1e-6) << rate;
        const Biquad want6 = cookbook(6, std::min(10000.0, 0.45 * rate), -6.0, rate);
        EXPECT_NEAR(d.eqCoeffs[6][3], want6.a1, 2e-5 * std::abs(want6.a1)) << rate;
    }
}

// The bands run in series, one float biquad after another with its memory carried from
// block to block; whatever their count and whatever the block size, that is what comes out,
// bit for bit.
TEST(Eq8Kind, AnyCountOfBandsInAnyBlockSizeIsTheSeriesOfItsBiquads)
{
    // The sets hold one, two, three, five and eight bands, so that different groupings of the
    // active bands are exercised. The bands within a set are in ascending order, the order in
    // which the reference applies them; in float arithmetic another order could change the last
    // bits.
    const std::vector<std::pair<int, float>> gains[] = {{{3, 6.0f}}, {{0, 4.0f}, {7, -5.0f}},
        {{1, -3.0f}, {2, 5.0f}, {5, 2.5f}}, {{0, -2.5f}, {2, 2.5f}, {3, -2.5f}, {5, 2.5f}, {6, -2.5f}},
        {{0, 3.0f}, {1, -6.0f}, {2, 4.0f}, {3, -2.0f}, {4, 5.0f}, {5, -4.0f}, {6, 6.0f}, {7, -3.0f}}};
    // The callback runs once in each encoding, and a new rig is built inside it so that no filter
    // memory passes from one run to the other.
    inEitherEncoding([&] {
        for (const auto& set : gains) {
            for (const int block : {1, 2, 5, 7, 64, 256}) {
                RackRig rig(48000.0, 256);
                rig.set(0, Effect::eq8);
                for (const auto& [band, db] : set)
                    rig.slotAtPosition(0).params[static_cast<std::size_t>(band)].set(db);
                // The reference reads the coefficients after the run and applies them from the
                // first frame on, so they must not move while audio passes. The settings are
                // therefore adopted before any audio, with the fade at 0, and the fade is then put
                // to 1 so that the output is the full effect.
                rig.dspAtPosition(0).fade = 0.0f;
                rig.dsp.adopt(rig.dspAtPosition(0), rig.slotAtPosition(0), Effect::eq8, rig.pool);
                rig.dspAtPosition(0).fade = 1.0f;
                const auto in = noise(1100, 11);
                auto out = in;
                rig.run(out, block);

                const auto& d = rig.dspAtPosition(0);
                std::vector<float> l = in.left;
                std::vector<float> r = in.right;
                for (const auto& [band, db] : set) {
                    const auto& c = d.eqCoeffs[static_cast<std::size_t>(band)];
                    for (auto* x : {&l, &r}) {
                        float s1 = 0.0f, s2 = 0.0f;
                        for (float& v : *x) {
                            // These three lines must keep single precision and this order of
                            // operations, because the result is compared bit for bit. Doubles or a
                            // rearranged sum would round differently and fail even with a correct
                            // filter.
                            const float y = c[0] * v + s1;
                            s1 = c[1] * v - c[3] * y + s2;
                            s2 = c[2] * v - c[4] * y;
                            v = y;
                        }
                    }
                }
                EXPECT_TRUE(sameBits(out, Stereo(l, r))) << set.size() << " bands in blocks of " << block;
            }
        }
    });
}

// ---------------------------------------------------------------------------------------
// FLANGER

// The flanger written out in double precision from its formulas.
struct FlangerModel {
    double rate, hz, depth, fb, mix, base;
    std::vector<double> lineL, lineR;
    int w = 0;
    double p = 0.0;

    // Full depth adds up to 5 ms of sweep, 240 samples at 48 kHz, on top of the base delay. The
    // line holds 120 ms plus four samples. lineR takes its size from lineL, which works because
    // lineL is declared, and so initialised, first.
    FlangerModel(
        double sampleRate, double rateHz, double depthAmount, double feedback, double mixAmount, double delayMs)
        : rate(sampleRate)
        , hz(rateHz)
        , depth(depthAmount * 0.005 * sampleRate)
        , fb(feedback)
        , mix(mixAmount)
        , base(delayMs * 0.001 * sampleRate)
        , lineL(static_cast<std::size_t>(std::ceil(0.12 * sampleRate)) + 4)
        , lineR(lineL.size())
    {
    }

    // Reads at a fractional position by linear interpolation. A negative position is first
    // wrapped: in a line of 964, -2.5 becomes 961.5 and gives the mean of samples 961 and 962. The
    // second index is wrapped separately, since the first may be the last slot. The doubler model
    // shares this function.
    static double read(const std::vector<double>& line, double r)
    {
        const auto n = static_cast<double>(line.size());
        while (r < 0.0)
            r += n;
        const auto i0 = static_cast<std::size_t>(std::floor(r));
        const double frac = r - std::floor(r);
        return line[i0 % line.size()] * (1.0 - frac) + line[(i0 + 1) % line.size()] * frac;
    }

    void run(const Stereo& in, std::vector<double>& outL, std::vector<double>& outR)
    {
        outL.resize(in.size());
        outR.resize(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            // The sine is mapped from -1...1 to 0...1, so the delay moves between base and base +
            // depth and is never below base. The right channel runs a quarter of a cycle ahead.
            const double dl = (std::sin(kTwoPi * p) * 0.5 + 0.5) * depth + base;
            const double dr = (std::sin(kTwoPi * (p + 0.25)) * 0.5 + 0.5) * depth + base;
            // Both reads come before this frame's writes, so feedback uses only the past. With a
            // delay under one frame the upper neighbour is slot w itself, which still holds the
            // value from a whole line length earlier; writing first would change the result.
            const double yl = read(lineL, w - dl);
            const double yr = read(lineR, w - dr);
            // The delayed sample goes back into the line, so an impulse returns after each further
            // delay, multiplied by the feedback every time.
            lineL[static_cast<std::size_t>(w)] = in.left[i] + fb * yl;
            lineR[static_cast<std::size_t>(w)] = in.right[i] + fb * yr;
            w = (w + 1) % static_cast<int>(lineL.size());
            p += hz / rate;
            if (p >= 1.0)
                p -= 1.0;
            // A crossfade: at mix 0 the output is the input, at mix 1 only the delayed signal is
            // left.
            outL[i] = in.left[i] + mix * (yl - in.left[i]);
            outR[i] = in.right[i] + mix * (yr - in.right[i]);
        }
    }
};

TEST(FlangerKind, FixedDelayEchoesHalveWithHalfFeedback)
{
    // DEPTH 0, DELAY 1 ms = 48 frames, FEEDBACK 0.5, MIX 1: echoes of 1, 0.5, 0.25 ...
    RackRig rig(48000.0, 256);
    // The indices are rate in Hz, depth, feedback, mix and delay in ms. Zero depth takes the sweep
    // out, so the rate left at its default has no influence.
    rig.engage(0, Effect::flanger, {{1, 0.0f}, {2, 0.5f}, {3, 1.0f}, {4, 1.0f}});
    Stereo settle(256); // the line's input fade-in
    rig.run(settle);
    auto s = impulse(256, 1.0f, -0.5f);
    rig.run(s);
    for (std::size_t i = 0; i < 256; ++i) {
        const float want = i == 48 ? 1.0f
            : i == 96              ? 0.5f
            : i == 144             ? 0.25f
            : i == 192             ? 0.125f
            : i == 240             ? 0.0625f
                                   : 0.0f;
        ASSERT_FLOAT_EQ(s.left[i], want) << i;
        ASSERT_FLOAT_EQ(s.right[i], -0.5f * want) << i;
    }
}

TEST(FlangerKind, FreshLinesTakeTheirInputFadedInOverFiveMs)
{
    RackRig rig(48000.0, 256);
    rig.engage(0, Effect::flanger, {{1, 0.0f}, {2, 0.0f}, {3, 1.0f}, {4, 1.0f}});
    auto s = impulse(256);
    // A second impulse ten frames after the first samples the fade at another point. Frame n
    // enters the line with gain (n + 1) / 240, so frame 0 gets 1/240 and frame 10 gets 11/240, and
    // each comes out 48 frames later.
    s.left[10] = 1.0f;
    rig.run(s);
    EXPECT_FLOAT_EQ(s.left[48], 1.0f / 240.0f);
    EXPECT_FLOAT_EQ(s.left[58], 11.0f / 240.0f);
}

TEST(FlangerKind, ModulatedDelayMatchesTheFormula)
{
    const struct {
        float rate, depth, feedback, mix, delay;
    } cases[] = {{2.0f, 0.8f, -0.6f, 0.7f, 2.0f}, {0.25f, 0.7f, 0.5f, 0.5f, 1.5f}, {5.0f, 1.0f, 0.95f, 1.0f, 10.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        RackRig rig(48000.0, 100);
        rig.engage(0, Effect::flanger, {{0, c.rate}, {1, c.depth}, {2, c.feedback}, {3, c.mix}, {4, c.delay}});
        // 300 silent frames outlast the 240-frame input fade, so the noise is recorded at full
        // level. The model has no such fade.
        Stereo settle(300);
        rig.run(settle);
        FlangerModel model(48000.0, c.rate, c.depth, c.feedback, c.mix, c.delay);
        std::vector<double> l, r;
        // The model runs through the same silence to keep its sweep and write position level with
        // the rig's. Skipping it would leave a 2 Hz sweep 300 * 2 / 48000 = 0.0125 of a cycle
        // behind. The next call overwrites l and r, so this output is dropped.
        model.run(settle, l, r);
        auto s = noise(3000, 21);
        const Stereo in = s;
        rig.run(s);
        model.run(in, l, r);
        EXPECT_LT(worstDifference(s, l, r), 2e-5);
    }
}

TEST(FlangerKind, FullFeedbackAndMixStaysBounded)
{
    RackRig rig(48000.0, 256);
    rig.engage(0, Effect::flanger, {{0, 0.05f}, {1, 1.0f}, {2, 0.95f}, {3, 1.0f}, {4, 0.5f}});
    // Ten seconds cover half a cycle of the 0.05 Hz sweep. In that time the left delay goes from 3
    // ms up to 5.5 ms and back, long enough for the feedback to build up over many passes.
    auto s = sineStereo(1000.0, 480000, 48000.0, 1.0);
    rig.run(s);
    float peak = 0.0f;
    for (float v : s.left)
        peak = std::max(peak, std::abs(v));
    // With input within 1, a line whose largest value is m takes in at most 1 + 0.95 m, which
    // settles at 20. Linear interpolation cannot exceed its two neighbours, so the moving delay
    // does not raise this limit.
    EXPECT_LT(peak, 20.0f); // 1 / (1 - 0.95)
    EXPECT_TRUE(jorv::test::allFinite(s.left));
}

// Delays of a few frames at the lowest rates, blocks that are no multiple of four, and runs
// past the end of the line: wherever the frames go, alone or four at a time, the output is
// the formula's.
TEST(FlangerKind, ShortDelaysOddBlocksAndTheLineEndMatchTheFormula)
{
    const struct {
        double rate;
        float delay; // ms
        int block;
        std::size_t frames;
    } cases[] = {
        {1000.0, 0.5f, 64, 2000}, // half a frame: every read next to the write
        {2000.0, 1.0f, 67, 3000}, // two frames
        {4000.0, 1.25f, 3, 3000}, // five frames
        {8000.0, 1.5f, 131, 4000}, // twelve frames, the line wrapping every 964
        {48000.0, 2.0f, 131, 12000}, // the line wrapping every 5764
    };
    inEitherEncoding([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.rate);
            RackRig rig(c.rate, 256);
            rig.engage(0, Effect::flanger, {{0, 1.3f}, {1, 0.6f}, {2, 0.7f}, {3, 0.6f}, {4, c.delay}});
            Stereo settle(300);
            rig.run(settle);
            FlangerModel model(c.rate, 1.3f, 0.6f, 0.7f, 0.6f, c.delay);
            std::vector<double> l, r;
            model.run(settle, l, r);
            auto s = noise(c.frames, 23);
            const Stereo in = s;
            rig.run(s, c.block);
            model.run(in, l, r);
            EXPECT_LT(worstDifference(s, l, r), 2e-5);
        }
    });
}

// ---------------------------------------------------------------------------------------
// PHASER

struct PhaserModel {
    double rate, hz, span, fb, mix;
    double p = 0.0;
    double last[2] = {};
    double stageIn[2][6] = {};
    double stageOut[2][6] = {};

    // The sweep is exponential in frequency and is held to 0.45 of the rate, short of half the
    // rate, where the tangent grows without limit. The result is rounded to float on purpose, so
    // the model filters with a coefficient of the effect's precision while the rest stays in
    // double.
    double coefficient(double phase) const
    {
        const double f = std::min(0.45 * rate, 300.0 * std::exp2((std::sin(kTwoPi * phase) * 0.5 + 0.5) * span));
        const double t = std::tan(kPi * f / rate);
        return static_cast<float>((t - 1.0) / (t + 1.0));
    }

    // One block: coefficients refresh every 16 frames counted from the block's start.
    void run(const Stereo& in, std::size_t from, std::size_t n, std::vector<double>& l, std::vector<double>& r)
    {
        double a[2] = {};
        for (std::size_t i = 0; i < n; ++i) {
            // i counts from the start of the block, so the refresh points depend on how the stream
            // is cut. Blocks of 3 refresh every 3 frames, and a block of 131 refreshes at 0, 16
            // and so on up to 128. A caller must therefore give the model the same blocks as the
            // rig.
            if (i % 16 == 0) {
                a[0] = coefficient(p);
                a[1] = coefficient(p + 0.25);
            }
            for (int ch = 0; ch < 2; ++ch) {
                const double x0 = ch == 0 ? in.left[from + i] : in.right[from + i];
                // The feedback is the previous frame's output of the last stage, taken before the
                // mix, so the mix setting does not affect the loop.
                double x = x0 + fb * last[ch];
                for (int s = 0; s < 6; ++s) {
                    // One all-pass step, y = a x + x1 - a y1. It passes every frequency at the
                    // same level and shifts only the phase; the notches come from mixing the
                    // result with the dry signal.
                    const double y = a[ch] * x + stageIn[ch][s] - a[ch] * stageOut[ch][s];
                    stageIn[ch][s] = x;
                    stageOut[ch][s] = y;
                    x = y;
                }
                last[ch] = x;
                (ch == 0 ? l : r)[from + i] = x0 + mix * (x - x0);
            }
            p += hz / rate;
            if (p >= 1.0)
                p -= 1.0;
        }
    }
};

TEST(PhaserKind, StillSweepIsSixAllPassesAtThreeHundredHertz)
{
    // DEPTH 0 holds the sweep at 300 Hz; with no feedback and MIX 1 the first output sample of
    // an impulse is a^6.
    RackRig rig(48000.0, 256);
    rig.engage(0, Effect::phaser, {{1, 0.0f}, {2, 0.0f}, {3, 1.0f}});
    auto s = impulse(256);
    rig.run(s);
    const double t = std::tan(kPi * 300.0 / 48000.0);
    // For 300 Hz at 48 kHz t is about 0.0196 and a about -0.961, so the first output sample is
    // about 0.79. The cast matches the rounding of the model's coefficient.
    const double a = static_cast<float>((t - 1.0) / (t + 1.0));
    EXPECT_NEAR(s.left[0], std::pow(a, 6.0), 1e-6);
    // An all-pass chain keeps the energy of the impulse.
    double energy = 0.0;
    auto tail = impulse(48000);
    // The first rig still holds the earlier impulse in its stages, which would add to the energy,
    // so this measurement uses a new one. One second is ample for the response to die away.
    RackRig rig2(48000.0, 256);
    rig2.engage(0, Effect::phaser, {{1, 0.0f}, {2, 0.0f}, {3, 1.0f}});
    rig2.run(tail);
    for (float v : tail.left)
        energy += static_cast<double>(v) * v;
    EXPECT_NEAR(energy, 1.0, 1e-3);
}

TEST(PhaserKind, SweepAndFeedbackMatchTheFormula)
{
    const struct {
        float rate, depth, feedback, mix;
        int block;
    } cases[] = {{0.4f, 0.7f, 0.4f, 0.5f, 100}, {5.0f, 1.0f, -0.9f, 1.0f, 64}, {1.3f, 0.3f, 0.9f, 0.8f, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        RackRig rig(48000.0, c.block);
        rig.engage(0, Effect::phaser, {{0, c.rate}, {1, c.depth}, {2, c.feedback}, {3, c.mix}});
        PhaserModel model {48000.0, c.rate, c.depth * 4.0, c.feedback, c.mix};
        auto s = noise(4000, 8);
        const Stereo in = s;
        std::vector<double> l(in.size()), r(in.size());
        // The model is cut into the same blocks as the rig below, including a shorter last one:
        // 4000 frames in blocks of 256 end with 160. There is no silent lead-in as for the
        // flanger, so the comparison starts at the very first frame.
        for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(c.block))
            model.run(in, at, std::min<std::size_t>(static_cast<std::size_t>(c.block), in.size() - at), l, r);
        rig.run(s, c.block);
        EXPECT_LT(worstDifference(s, l, r), 5e-5);
    }
}

TEST(PhaserKind, BlocksOfAnySizeMatchTheFormula)
{
    // Blocks that are no multiple of four end in single frames; a block shorter than 16 frames
    // refreshes the coefficients at its start only.
    inEitherEncoding([&] {
        for (const int block : {1, 3, 6, 67, 131}) {
            SCOPED_TRACE(block);
            RackRig rig(48000.0, 256);
            rig.engage(0, Effect::phaser, {{0, 3.0f}, {1, 0.8f}, {2, -0.7f}, {3, 0.6f}});
            PhaserModel model {48000.0, 3.0f, 0.8f * 4.0, -0.7f, 0.6f};
            auto s = noise(3000, 18);
            const Stereo in = s;
            std::vector<double> l(in.size()), r(in.size());
            for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block))
                model.run(in, at, std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at), l, r);
            rig.run(s, block);
            EXPECT_LT(worstDifference(s, l, r), 5e-5);
        }
    });
}

// ---------------------------------------------------------------------------------------
// CRUSHER

TEST(CrusherKind, SixteenBitsQuantiseToSteps)
{
    RackRig rig(48000.0, 64);
    rig.engage(0, Effect::crusher, {{0, 16.0f}, {1, 1.0f}, {2, 1.0f}});
    Stereo s(6);
    const float in[6] = {0.123456f, -0.5f, 1.5f, -2.0f, 0.99999f, 3.0e-5f};
    for (std::size_t i = 0; i < 6; ++i)
        s.left[i] = s.right[i] = in[i];
    rig.run(s);
    // At 16 bits a step is 1/32768. 0.123456 * 32768 is about 4045.4 and rounds to 4045; 0.99999
    // gives about 32767.7 and rounds up to full scale; 3.0e-5 gives about 0.98, one step. Values
    // outside ±1 are held to ±1.
    const float want[6] = {4045.0f / 32768.0f, -0.5f, 1.0f, -1.0f, 1.0f, 1.0f / 32768.0f};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(s.left[i], want[i]) << i;
        EXPECT_EQ(s.right[i], want[i]) << i;
    }
}

TEST(CrusherKind, OneBitGivesOnlyMinusOneZeroAndOne)
{
    RackRig rig(48000.0, 64);
    rig.engage(0, Effect::crusher, {{0, 1.0f}, {2, 1.0f}});
    Stereo s(8);
    const float in[8] = {0.49f, 0.5f, -0.5f, -0.49f, 2.0f, -7.0f, 0.0f, 0.51f};
    // One bit leaves a single level each side of zero, so rounding goes to whole numbers. Halves
    // go away from zero: 0.5 becomes 1 and -0.5 becomes -1, while ±0.49 become 0. The comparison
    // is by value, so a negative zero also passes.
    const float want[8] = {0.0f, 1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < 8; ++i)
        s.left[i] = s.right[i] = in[i];
    rig.run(s);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(s.left[i], want[i]) << i;
    // BITS 1.4 rounds to 1, 15.6 to 16.
    auto sine = sineStereo(50.0, 4800, 48000.0, 1.2);
    rig.slotAtPosition(0).params[0].set(1.4f);
    rig.run(sine);
    for (float v : sine.left)
        ASSERT_TRUE(v == -1.0f || v == 0.0f || v == 1.0f) << v;
}

TEST(CrusherKind, FractionalDownsampleKeepsItsRemainder)
{
    // DOWNSAMPLE 2.5: new samples at frames 0, 2, 4, 7, 9, 12, 14, 17 ... (1e9 + 1 leaves 1).
    RackRig rig(48000.0, 256);
    rig.engage(0, Effect::crusher, {{0, 16.0f}, {1, 2.5f}, {2, 1.0f}});
    // The steps of 1/2048 are exact multiples of the 16-bit step and stay below 1, so the
    // quantiser changes none of them. Since no two inputs are equal, each change in the output
    // marks a newly taken sample.
    Stereo ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp.left[i] = ramp.right[i] = static_cast<float>(i + 1) / 2048.0f;
    rig.run(ramp);
    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < ramp.size(); ++i)
        if (i == 0 || ramp.left[i] != ramp.left[i - 1])
            taken.push_back(i);
    // The count goes up by 1 each frame, and when it reaches 2.5 a sample is taken and 2.5
    // subtracted. Frame 0 leaves 1, frame 2 reaches 3 and leaves 0.5, frame 4 reaches 2.5 and
    // leaves 0, and frame 7 reaches 3 again. Resetting to 0 each time would give gaps of 3
    // throughout.
    const std::vector<std::size_t> first {0, 2, 4, 7, 9, 12, 14, 17};
    ASSERT_GE(taken.size(), first.size());
    EXPECT_EQ(std::vector<std::size_t>(taken.begin(), taken.begin() + 8), first);
    for (std::size_t k = 1; k < taken.size(); ++k) {
        const auto gap = taken[k] - taken[k - 1];
        ASSERT_TRUE(gap == 2 || gap == 3) << k;
    }
    const double average = static_cast<double>(taken.back() - taken.front()) / static_cast<double>(taken.size() - 1);
    EXPECT_NEAR(average, 2.5, 0.01);
    EXPECT_EQ(ramp.left[3], 3.0f / 2048.0f); // frame 3 holds frame 2's value
}

TEST(CrusherKind, MixBlendsTheHeldSampleWithTheInput)
{
    RackRig rig(48000.0, 64);
    rig.engage(0, Effect::crusher, {{0, 2.0f}, {1, 4.0f}, {2, 0.25f}});
    Stereo s(8);
    for (std::size_t i = 0; i < 8; ++i)
        s.left[i] = s.right[i] = 0.1f * static_cast<float>(i);
    rig.run(s);
    // Levels 2, hold 4. The cleared count 1e9 + 1 leaves 1e9 + 1 mod 4 = 1, so after frame 0
    // (round(0) / 2 = 0) the next sample comes at frame 3 (round(0.6) / 2 = 0.5), then frame 7.
    for (std::size_t i = 0; i < 8; ++i) {
        const float x = 0.1f * static_cast<float>(i);
        // The sample taken at frame 7 is 0.7, and round(1.4) / 2 is 0.5 again, so the held value
        // changes only once. At frame 3 the output is 0.3 + 0.25 * (0.5 - 0.3) = 0.35.
        const float held = i < 3 ? 0.0f : 0.5f;
        EXPECT_FLOAT_EQ(s.left[i], x + 0.25f * (held - x)) << i;
    }
}

TEST(RackKinds, FourFrameRunsGiveTheBitsOfFrameAfterFrame)
{
    // Kinds whose frames do not depend on where blocks end, with mixes below 1: blocks of
    // one or three frames take every frame alone, blocks of 256 take them four at a time
    // (the crusher's quantiser, the blend with the dry signal, the comp's passes).
    // Loud noise over half-steps and values past 2^23 levels checks the rounding too.
    struct Case {
        Effect kind;
        std::initializer_list<std::pair<int, float>> values;
    };
    const Case cases[] = {
        {Effect::crusher, {{0, 12.0f}, {2, 0.3f}}},
        {Effect::crusher, {{0, 16.0f}, {2, 1.0f}}},
        {Effect::crusher, {{0, 3.0f}, {2, 0.6f}}},
        {Effect::comp, {{0, -30.0f}, {1, 6.0f}, {5, 0.7f}}},
    };
    Stereo input = noise(4096, 7, 2.0f);
    // At 12 and 16 bits these samples scale past 2^23, from where a float has no fraction bits
    // left. Rounding by adding and subtracting a large constant would go wrong there, so the
    // grouped and single paths must agree on them too.
    input.left[100] = 3.0e4f;
    input.right[101] = -1.0e6f;
    input.left[102] = 0.5f / 2048.0f; // exactly half a step at 12 bits
    // Blocks that lie within ±1 throughout, the ends and half-steps included, where the
    // quantiser can leave out its clamp and its test for values too large to round.
    Stereo within = noise(4096, 8, 1.0f);
    within.left[300] = 1.0f;
    within.right[301] = -1.0f;
    within.left[302] = -1.5f / 2048.0f; // half-steps at 12 bits
    within.right[303] = 0.5f / 4.0f; // and at 3 bits
    for (const Stereo* in : {&input, &within})
        for (const Case& c : cases) {
            SCOPED_TRACE(jorv::fx::nameOf(c.kind));
            SCOPED_TRACE(in == &input ? "loud" : "within 1");
            Stereo outputs[3];
            // The run in blocks of 256 is the common reference for the other two. Each gets a new
            // rig, because a held sample or a compressor gain from an earlier run would change the
            // output.
            const int blocks[3] = {1, 3, 256};
            for (int k = 0; k < 3; ++k) {
                RackRig rig(48000.0, 256);
                rig.engage(0, c.kind, c.values);
                outputs[k] = rig.through(*in, blocks[k]);
            }
            EXPECT_TRUE(sameBits(outputs[0], outputs[2]));
            EXPECT_TRUE(sameBits(outputs[1], outputs[2]));
        }
}

TEST(RackKinds, TheThreeOperandCopiesGiveTheBitsOfThePlainOnes)
{
    // The EQ8, flanger, phaser and doubler run their blocks in the AVX encoding where the
    // machine has it; with no fused multiply-add that copy rounds every step as the plain one
    // does. Loud noise through feedback and sweeps, in blocks that end between lane groups.
    struct Case {
        Effect kind;
        std::initializer_list<std::pair<int, float>> values;
    };
    const Case cases[] = {
        {Effect::eq8, {{0, 4.0f}, {2, -6.0f}, {3, 3.0f}, {5, 5.0f}, {7, -2.0f}}},
        {Effect::eq8, {{1, -3.0f}, {6, 6.0f}}},
        {Effect::flanger, {{0, 1.3f}, {1, 0.6f}, {2, 0.9f}, {3, 0.6f}, {4, 1.5f}}},
        {Effect::phaser, {{0, 3.0f}, {1, 0.8f}, {2, -0.7f}, {3, 0.6f}}},
        {Effect::doubler, {{0, 0.6f}, {1, 20.0f}, {2, 25.0f}, {3, 0.8f}}},
    };
    const Stereo input = noise(6000, 41, 1.5f);
    for (const Case& c : cases)
        for (const int block : {3, 67, 256}) {
            SCOPED_TRACE(jorv::fx::nameOf(c.kind));
            SCOPED_TRACE(block);
            std::vector<Stereo> outputs;
            // The body adds one output for each encoding it is run in. The rig has to be built
            // inside it, so that both start with empty lines and filters.
            inEitherEncoding([&] {
                RackRig rig(48000.0, 256);
                rig.engage(0, c.kind, c.values);
                outputs.push_back(rig.through(input, block));
            });
            // Stops the test before the indexing below if the body did not run exactly twice.
            ASSERT_EQ(outputs.size(), 2u);
            EXPECT_TRUE(sameBits(outputs[0], outputs[1]));
        }
}

TEST(CrusherKind, AHoldOfOneCarriesTheCountOfAFractionalHoldOnFrameAfterFrame)
{
    // DOWNSAMPLE 2.5 leaves a whole or half count, 1 then steps it on frame after frame, and
    // 3.7 samples where that count says: blocks of one frame step it frame by frame, blocks of
    // 256 four frames at a time. The switches to 1 land on every count 2.5 leaves.
    const Stereo input = noise(3000, 9);
    // A hold of 2.5 repeats its counts every five frames, as 0.5, 1.5, 0, 1 and 2. Five switch
    // points one frame apart therefore meet each of them.
    for (int shift = 0; shift < 5; ++shift) {
        SCOPED_TRACE(shift);
        // Each entry is a starting frame and the hold from there on. The last one only marks the
        // end: the loop stops before it, so its 0 is never set.
        const std::pair<std::size_t, float> phases[] = {{0, 2.5f}, {1000 + shift, 1.0f}, {2000, 3.7f}, {3000, 0.0f}};
        Stereo outputs[3];
        const int blocks[3] = {1, 3, 256};
        for (int k = 0; k < 3; ++k) {
            RackRig rig(48000.0, 256);
            rig.engage(0, Effect::crusher, {{0, 6.0f}, {1, 2.5f}, {2, 0.5f}});
            Stereo s = input;
            for (std::size_t ph = 0; ph + 1 < std::size(phases); ++ph) {
                auto& p = rig.slotAtPosition(0).params[1];
                p.set(phases[ph].second);
                // The new hold must apply at once. A glide moves on block by block, so blocks of
                // 1, 3 and 256 frames would pass through different holds and the outputs could not
                // be compared.
                p.snapNow();
                for (std::size_t i = phases[ph].first; i < phases[ph + 1].first;
                     i += static_cast<std::size_t>(blocks[k])) {
                    // The last block of a phase is cut short so that the switch falls on the exact
                    // frame: with shift 0, three blocks of 256 are followed by one of 232. This is
                    // why the test calls process itself instead of leaving the blocks to the rig.
                    const int n = static_cast<int>(
                        std::min<std::size_t>(static_cast<std::size_t>(blocks[k]), phases[ph + 1].first - i));
                    rig.dsp.process(rig.rack, s.left.data() + i, s.right.data() + i, n, rig.pool);
                }
            }
            outputs[k] = s;
        }
        EXPECT_TRUE(sameBits(outputs[0], outputs[2]));
        EXPECT_TRUE(sameBits(outputs[1], outputs[2]));
    }
}

// ---------------------------------------------------------------------------------------
// DOUBLER

struct DoublerModel {
    double rate, same, cross, depthA, baseA, depthB, baseB, mix;
    std::vector<double> lineL, lineR;
    int w = 0;
    double pA = 0.0, pB = 0.0;

    // A moving delay shifts pitch by its rate of change, and 1200 / ln 2, about 1731, turns a
    // small relative change into cents. Dividing by 2 pi times the sweep rate makes the steepest
    // part of the sine reach the wanted detune. For 20 cents at 48 kHz depthA is about 519
    // samples.
    DoublerModel(double sampleRate, double width, double detune, double delayMs, double mixAmount)
        : rate(sampleRate)
        , same((1.0 + width) / 2.0)
        , cross((1.0 - width) / 2.0)
        , depthA(sampleRate * (detune / 1731.0) / (kTwoPi * 0.17))
        , baseA(1.37 * delayMs * 0.001 * sampleRate)
        , depthB(sampleRate * (detune / 1731.0) / (kTwoPi * 0.13))
        , baseB(delayMs * 0.001 * sampleRate)
        , mix(mixAmount)
        , lineL(static_cast<std::size_t>(std::ceil(0.12 * sampleRate)) + 4)
        , lineR(lineL.size())
    {
    }

    void run(const Stereo& in, std::vector<double>& outL, std::vector<double>& outR)
    {
        outL.resize(in.size());
        outR.resize(in.size());
        const auto limit = static_cast<double>(lineL.size() - 4);
        for (std::size_t i = 0; i < in.size(); ++i) {
            // Here the input is written before the reads, the reverse of the flanger, and nothing
            // is fed back. Reading first would matter only for delays under one frame.
            lineL[static_cast<std::size_t>(w)] = in.left[i];
            lineR[static_cast<std::size_t>(w)] = in.right[i];
            // sin + 1 is never negative, so a voice is never closer than its base delay and goes
            // out to base + 2 * depth. Voice A starts half a cycle away from B, so their delays
            // first move in opposite directions. The limit keeps the read inside the line.
            const double dA = std::min(limit, (std::sin(kTwoPi * pA + kPi) + 1.0) * depthA + baseA);
            const double dB = std::min(limit, (std::sin(kTwoPi * pB) + 1.0) * depthB + baseB);
            const double vl = FlangerModel::read(lineL, w - dB);
            const double vr = FlangerModel::read(lineR, w - dA);
            w = (w + 1) % static_cast<int>(lineL.size());
            pB += 0.13 / rate;
            pA += 0.17 / rate;
            if (pB >= 1.0)
                pB -= 1.0;
            if (pA >= 1.0)
                pA -= 1.0;
            // The voices are added on top of the full dry signal, not crossfaded with it, so at
            // mix 0 the input remains.
            outL[i] = in.left[i] + mix * (same * vl + cross * vr);
            outR[i] = in.right[i] + mix * (same * vr + cross * vl);
        }
    }
};

TEST(DoublerKind, MixZeroPassesTheInputUnchanged)
{
    RackRig rig(48000.0, 256);
    rig.engage(0, Effect::doubler, {{3, 0.0f}});
    const auto in = noise(4800, 4);
    auto out = in;
    rig.run(out);
    EXPECT_TRUE(sameBits(out, in));
}

TEST(DoublerKind, WithoutDetuneTheVoicesArePlainDelays)
{
    // DELAY 10 ms: the left voice 480 frames late, the right 1.37 x 480 = 657.6 frames late.
    const struct {
        float width;
        float same, cross;
    } cases[] = {{1.0f, 1.0f, 0.0f}, {0.0f, 0.5f, 0.5f}, {0.6f, 0.8f, 0.2f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        RackRig rig(48000.0, 256);
        rig.engage(0, Effect::doubler, {{0, c.width}, {1, 0.0f}, {2, 10.0f}, {3, 1.0f}});
        Stereo settle(256); // the lines' input fade-in
        rig.run(settle);
        auto s = impulse(1024, 1.0f, 0.5f);
        rig.run(s);
        const auto wantL = [&](std::size_t i) {
            const float l = i == 480 ? 1.0f : 0.0f; // left voice, from the left input
            // The right voice's delay of 657.6 frames lies between two samples, so interpolation
            // splits the impulse: 0.4 of it at frame 657 and 0.6 at frame 658. The factor 0.5 is
            // the impulse's height in the right input.
            const float r = i == 657 ? 0.4f * 0.5f : i == 658 ? 0.6f * 0.5f : 0.0f; // right voice
            return (i == 0 ? 1.0f : 0.0f) + c.same * l + c.cross * r;
        };
        const auto wantR = [&](std::size_t i) {
            const float l = i == 480 ? 1.0f : 0.0f;
            const float r = i == 657 ? 0.4f * 0.5f : i == 658 ? 0.6f * 0.5f : 0.0f;
            return (i == 0 ? 0.5f : 0.0f) + c.same * r + c.cross * l;
        };
        for (std::size_t i = 0; i < s.size(); ++i) {
            ASSERT_NEAR(s.left[i], wantL(i), 1e-6f) << i;
            ASSERT_NEAR(s.right[i], wantR(i), 1e-6f) << i;
        }
    }
}

TEST(DoublerKind, DetunedVoicesMatchTheFormula)
{
    const struct {
        float width, detune, delay, mix;
    } cases[] = {{0.6f, 20.0f, 25.0f, 0.8f}, {0.8f, 8.0f, 15.0f, 0.5f}, {0.0f, 30.0f, 40.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detune);
        RackRig rig(48000.0, 128);
        rig.engage(0, Effect::doubler, {{0, c.width}, {1, c.detune}, {2, c.delay}, {3, c.mix}});
        Stereo settle(256);
        rig.run(settle);
        DoublerModel model(48000.0, c.width, c.detune, c.delay, c.mix);
        // As with the flanger, the model is taken through the silent lead-in first. Otherwise its
        // two sweeps and write position would trail the rig's by 256 frames.
        std::vector<double> l, r;
        model.run(settle, l, r);
        auto s = noise(9600, 31);
        const Stereo in = s;
        rig.run(s);
        model.run(in, l, r);
        EXPECT_LT(worstDifference(s, l, r), 2e-5);
    }
}

TEST(DoublerKind, BlocksOfAnySizeMatchTheFormula)
{
    // Blocks that are no multiple of four, and ones shorter than four, end in single frames.
    inEitherEncoding([&] {
        for (const int block : {1, 3, 6, 67, 131}) {
            SCOPED_TRACE(block);
            RackRig rig(48000.0, 256);
            rig.engage(0, Effect::doubler, {{0, 0.6f}, {1, 20.0f}, {2, 25.0f}, {3, 0.8f}});
            Stereo settle(256);
            rig.run(settle);
            DoublerModel model(48000.0, 0.6f, 20.0f, 25.0f, 0.8f);
            std::vector<double> l, r;
            model.run(settle, l, r);
            auto s = noise(4800, 32);
            const Stereo in = s;
            rig.run(s, block);
            model.run(in, l, r);
            EXPECT_LT(worstDifference(s, l, r), 2e-5);
        }
    });
}

TEST(DoublerKind, LowRatesAndTheLineEndMatchTheFormula)
{
    // At 1 kHz the shortest DELAY is five frames behind the write; at 8 kHz the line wraps
    // every 964 frames.
    const struct {
        double rate;
        float delay; // ms
        int block;
    } cases[] = {{1000.0, 5.0f, 64}, {1000.0, 7.0f, 3}, {8000.0, 12.0f, 131}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        RackRig rig(c.rate, 256);
        rig.engage(0, Effect::doubler, {{0, 0.4f}, {1, 25.0f}, {2, c.delay}, {3, 0.7f}});
        Stereo settle(256);
        rig.run(settle);
        DoublerModel model(c.rate, 0.4f, 25.0f, c.delay, 0.7f);
        std::vector<double> l, r;
        model.run(settle, l, r);
        auto s = noise(3000, 33);
        const Stereo in = s;
        rig.run(s, c.block);
        model.run(in, l, r);
        EXPECT_LT(worstDifference(s, l, r), 2e-5);
    }
}

TEST(DoublerKind, TheLongestDelayStaysInsideTheLine)
{
    // DETUNE 30 and DELAY 40 sweep voice A out to 2 x depth + 1.37 x 40 ms; the line is 120 ms.
    for (const double rate : {22050.0, 48000.0, 192000.0}) {
        RackRig rig(rate, 256);
        rig.engage(0, Effect::doubler, {{1, 30.0f}, {2, 40.0f}, {3, 1.0f}});
        // Eight seconds are about 1.36 cycles at 0.17 Hz and 1.04 at 0.13 Hz, so both voices pass
        // their longest delay. Voice A's depth is about 16.2 ms, giving 32.4 + 54.8 = 87.2 ms at
        // most, within the 120 ms line.
        auto s = sineStereo(300.0, static_cast<std::size_t>(rate * 8.0), rate);
        rig.run(s);
        EXPECT_TRUE(jorv::test::allFinite(s.left)) << rate;
    }
}

// ---------------------------------------------------------------------------------------
// TUNE

TEST(TuneKind, ADetunedSineComesOutInTune)
{
    const struct {
        double hz;
        float key, scale;
        double wantHz;
        int wantNote;
    } cases[] = {
        {446.0, 0.0f, 0.0f, 440.0, 69}, // A4 + 23 ct, chromatic
        {230.0, 0.0f, 1.0f, jorv::test::hzOfMidi(57), 57}, // A3 + 77 ct in C major
        {jorv::test::hzOfMidi(61.3), 0.0f, 1.0f, jorv::test::hzOfMidi(62), 62}, // C#4 + 30 ct: no C# in C major
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        RackRig rig(48000.0, 256);
        rig.set(1, Effect::tune, {{0, c.key}, {1, c.scale}});
        auto s = sineStereo(c.hz, 48000, 48000.0, 0.4);
        rig.run(s);
        // Measuring starts at frame 19200, or 0.4 s, to leave out the stretch where the pitch is
        // still being found and the correction is moving to its target.
        const double outHz = jorv::test::zeroCrossingHz(s.left, 19200, s.size(), 48000.0);
        EXPECT_NEAR(jorv::test::centsBetween(outHz, c.wantHz), 0.0, 2.0);
        const double outHzR = jorv::test::zeroCrossingHz(s.right, 19200, s.size(), 48000.0);
        EXPECT_NEAR(jorv::test::centsBetween(outHzR, c.wantHz), 0.0, 2.0);
        EXPECT_EQ(rig.rack.note[1].get(), c.wantNote);
        EXPECT_NEAR(rig.rack.meter[1].get(), jorv::test::centsBetween(c.hz, c.wantHz), 1.5);
    }
}

TEST(TuneKind, NoPitchShowsNoNote)
{
    RackRig rig(48000.0, 256);
    rig.set(0, Effect::tune);
    Stereo silent(9600);
    rig.run(silent);
    EXPECT_EQ(rig.rack.note[0].get(), -1);
    // The corrector exists even though nothing was detected, so the -1 above is its answer to
    // silence and not the sign of a missing tuner.
    ASSERT_NE(rig.dspAtPosition(0).tuner, nullptr);
}

TEST(TuneKind, SteppedSettingsComeFromTheTargetsWithoutAGlide)
{
    RackRig rig(48000.0, 64);
    // Index 7 is a bit mask of notes switched off, with bit 0 for C, so 5 removes C and D. The
    // tuner stores the opposite, the allowed notes, hence the exclusive or with 0xFFF in the
    // check.
    rig.set(0, Effect::tune, {{0, 2.0f}, {1, 1.0f}, {4, 0.0f}, {7, 5.0f}, {2, 75.0f}});
    auto s = sineStereo(300.0, 640);
    rig.run(s);
    auto& d = rig.dspAtPosition(0);
    ASSERT_NE(d.tuner, nullptr);
    EXPECT_EQ(d.tuner->params.key, 2);
    EXPECT_EQ(d.tuner->params.scale, jorv::tune::Scale::major);
    EXPECT_EQ(d.tuner->params.voice, jorv::tune::Voice::high);
    EXPECT_EQ(d.tuner->params.notes, 5 ^ 0xFFF); // C and D switched off
    EXPECT_FLOAT_EQ(d.tuner->params.speedMs, 75.0f);

    // KEY 2 -> 11 in one block of 64 frames: the one-pole alone would be at 2 + 9 / 8.
    rig.slotAtPosition(0).params[0].set(11.0f);
    rig.slotAtPosition(0).params[1].set(12.4f);
    rig.slotAtPosition(0).params[7].set(70000.0f);
    auto b = sineStereo(300.0, 64);
    rig.run(b);
    EXPECT_EQ(d.tuner->params.key, 11);
    EXPECT_EQ(d.tuner->params.scale, jorv::tune::Scale::blues);
    EXPECT_EQ(d.tuner->params.notes, 0); // every pitch class off, held to 4095
    // The smoothed value is still near 3 after one block, while the tuner already has key 11.
    // Together the two checks show that the key was read from the target; taking it from the glide
    // would step through keys in between.
    EXPECT_LT(d.values[0], 5.0f);
}

TEST(TuneKind, AnOldTuneFadingOutKeepsItsOwnSteppedSettings)
{
    RackRig rig(48000.0, 128);
    rig.set(0, Effect::tune, {{0, 2.0f}, {1, 1.0f}});
    auto s = sineStereo(300.0, 1280);
    rig.run(s);
    auto& d = rig.dspAtPosition(0);
    // The pointer is taken before the kind changes, so the checks below look at the same corrector
    // that was playing, not at one that might replace it.
    auto* tuner = d.tuner;
    ASSERT_NE(tuner, nullptr);
    // COMP's defaults now stand in the targets (THRESH -18 where KEY was); the corrector still
    // runs out its fade with key 2 and the major scale.
    rig.rack.setKind(0, Effect::comp);
    auto b = sineStereo(300.0, 128);
    rig.run(b);
    EXPECT_EQ(d.kind, Effect::tune);
    // 128 frames do not finish the fade-out, so the position still runs the old kind. With a
    // longer block these checks would no longer look at a tune that is fading.
    EXPECT_GT(d.fade, 0.0f);
    EXPECT_EQ(tuner->params.key, 2);
    EXPECT_EQ(tuner->params.scale, jorv::tune::Scale::major);
}

TEST(TuneKind, ANewCorrectorGetsItsInputFadedInOver240Frames)
{
    RackRig rig(48000.0, 256);
    rig.set(0, Effect::tune);
    auto s = sineStereo(220.0, 256);
    const Stereo in = s;
    rig.run(s);
    const auto& fed = rig.dsp.scratch[4];
    for (std::size_t i = 0; i < 256; ++i) {
        // Frame 0 gets gain 0 and frame 239 gets 239/240, unlike the flanger's line, whose first
        // frame already gets 1/240. The gain is worked out in float as a quotient and then
        // multiplied, because the comparison is exact.
        const float g = i < 240 ? static_cast<float>(i) / 240.0f : 1.0f;
        ASSERT_EQ(fed[i], in.left[i] * g) << i;
    }
    // The counter stops at the length of the fade although the block had 256 frames.
    EXPECT_EQ(rig.dspAtPosition(0).tuneFadeIn, 240);
}

} // namespace
