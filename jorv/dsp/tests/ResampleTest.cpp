/*
 * Tests two ways of changing the sample rate. The band-limited read weighs the stereo frames
 * around a fractional position with a tabulated windowed sinc, widened by the ratio, and divides
 * by the sum of the weights; resample and resampleRange convert mono buffers offline. The kernel
 * table is checked first, since the read tests build on it, then reads and conversions are held
 * against ideal sines, reference sums and each other. Two routes that must do the same arithmetic
 * are compared to the bit; a result held against an ideal gets a tolerance.
 */
#include "jorv/dsp/Resample.h"

#include "tests/support/AudioFixtures.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <latch>
#include <limits>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace dsp = jorv::dsp;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The phase is zero at index 0, so the ideal value at a fractional position p is amplitude * sin(2
// pi * cyclesPerSample * p), which the read tests compare with.
std::vector<float> sineAt(double cyclesPerSample, std::size_t frames, float amplitude)
{
    std::vector<float> v(frames);
    for (std::size_t i = 0; i < frames; ++i)
        v[i] = amplitude
            * static_cast<float>(std::sin(2.0 * std::numbers::pi * cyclesPerSample * static_cast<double>(i)));
    return v;
}

// A fixed seed makes a failure repeatable. The bound of 0.5 on the samples sets the scale for the
// absolute tolerances used with this noise.
std::vector<float> whiteNoise(std::size_t frames, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> v(frames);
    for (auto& s : v)
        s = dist(rng);
    return v;
}

// Covers from up to but not including to, and needs to > from, since it divides by their
// difference.
double rms(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// For amplitude ratios, hence the factor 20: a ratio of 0.001 gives -60 dB.
double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Kernels

TEST(ResampleKernels, BesselSeriesMatchesTheKnownValue)
{
    // At zero the terms of the series after the first vanish, so the result is exactly 1.
    EXPECT_EQ(dsp::detail::besselI0(0.0), 1.0);
    EXPECT_NEAR(dsp::detail::besselI0(8.6), 750.4611595631661, 750.4611595631661 * 1e-12);
}

TEST(ResampleKernels, ReadTableIsAWindowedSincOverElevenZeroCrossings)
{
    const float* t = dsp::bandLimitTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0], 1.0f);
    // The table ends on the eleventh zero crossing, where sin(11 pi) in floating point is near
    // zero but not necessarily zero.
    EXPECT_NEAR(t[dsp::kBandLimitTableSize - 1], 0.0f, 1e-7f);
    // Ten sign changes inside the table; the eleventh zero crossing is its last entry.
    int signChanges = 0;
    // Leaves out the last entry: it is zero but for rounding, and its accidental sign could count
    // as an eleventh change.
    for (int j = 1; j < dsp::kBandLimitTableSize - 1; ++j)
        if ((t[j - 1] > 0.0f) != (t[j] > 0.0f))
            ++signChanges;
    EXPECT_EQ(signChanges, 10);
    // The first zero crossing lies at 4096 / 11 = 372.36 entries.
    EXPECT_GT(t[372], 0.0f);
    EXPECT_LT(t[373], 0.0f);
}

// ---------------------------------------------------------------------------------------
// Band-limited read

TEST(BandLimitedRead, ConstantSignalComesBackExactly)
{
    const struct {
        float value;
        double position;
        double ratio;
    } cases[] = {
        {0.3f, 100.0, 1.2},
        {-0.7f, 100.0, 1.2},
        {1.0f, 64.0, 1.2},
        {0.123456f, 100.37, 1.2},
        {0.3f, 100.5, 4.0},
        {-0.9f, 99.01, 8.0},
    };
    // 300 frames hold the widest span used here, 44 frames to either side of position 100.5. The
    // right channel is the negated left, so mixing up the channels would show.
    std::vector<float> left(300), right(300);
    for (const auto& c : cases) {
        std::fill(left.begin(), left.end(), c.value);
        std::fill(right.begin(), right.end(), -c.value);
        float l = 0.0f, r = 0.0f;
        dsp::bandLimitedReadPlain(left.data(), right.data(), 0, c.position, c.ratio, l, r);
        // Dividing by the sum of the weights cancels the kernel's gain, which changes with
        // position and ratio. The comparison leaves no room even for rounding of that quotient.
        EXPECT_EQ(l, c.value) << c.position << " @ " << c.ratio;
        EXPECT_EQ(r, -c.value) << c.position << " @ " << c.ratio;
    }
}

TEST(BandLimitedRead, AsksTheReaderForExactlyTheKernelSpan)
{
    // The half width is w = 11 * min(ratio, 4), and the taps run from ceil(position - w) to
    // floor(position + w). For position 1000 and ratio 1.3 that is ceil(985.7) = 986 to
    // floor(1014.3) = 1014.
    const struct {
        double position;
        double ratio;
        std::int64_t first, last;
    } cases[] = {
        {1000.0, 1.3, 986, 1014}, // w = 14.3
        {1000.25, 2.0, 979, 1022}, // w = 22
        {1000.0, 4.0, 956, 1044}, // w = 44: 89 taps
        {1000.0, 8.0, 956, 1044}, // stops widening at a ratio of 4
        {1000.5, 100.0, 957, 1044}, // 88 taps at a half position
        {-5.0, 4.0, -49, 39}, // absolute indices may be negative
    };
    for (const auto& c : cases) {
        // Starting at the opposite extremes lets the first tap set both bounds.
        std::int64_t lo = std::numeric_limits<std::int64_t>::max(), hi = std::numeric_limits<std::int64_t>::min();
        std::int64_t calls = 0;
        float l = 0.0f, r = 0.0f;
        dsp::bandLimitedRead(
            [&](std::int64_t i, float& a, float& b) {
                lo = std::min(lo, i);
                hi = std::max(hi, i);
                ++calls;
                a = 1.0f;
                b = 1.0f;
            },
            c.position, c.ratio, l, r);
        EXPECT_EQ(lo, c.first) << c.position << " @ " << c.ratio;
        EXPECT_EQ(hi, c.last) << c.position << " @ " << c.ratio;
        // The bounds alone would also hold if taps in between were skipped, so the number of calls
        // is checked as well.
        EXPECT_EQ(calls, c.last - c.first + 1) << "each tap read once";
        EXPECT_EQ(l, 1.0f);
    }
}

TEST(BandLimitedRead, RatioEightReadsLikeRatioFour)
{
    const auto noise = whiteNoise(4000, 7);
    // A whole, an arbitrary and a half position, each at least 44 frames from both ends of the
    // noise.
    for (double position : {500.0, 777.31, 1999.5}) {
        float l4, r4, l8, r8;
        dsp::bandLimitedReadPlain(noise.data(), noise.data(), 0, position, 4.0, l4, r4);
        dsp::bandLimitedReadPlain(noise.data(), noise.data(), 0, position, 8.0, l8, r8);
        EXPECT_EQ(l4, l8) << position;
        EXPECT_EQ(r4, r8) << position;
    }
}

TEST(BandLimitedRead, KeepsThePassbandAndRejectsWhatWouldAlias)
{
    // Frequencies in cycles per output frame (0.5 is the output's Nyquist frequency); the
    // kernel cuts at the source's Nyquist / min(ratio, 4), so for a ratio of 8 the
    // stopband starts where it does for 4.
    const struct {
        // The cutoff in cycles per source frame is 0.5 / min(ratio, 4): 0.385 for a ratio of 1.3
        // and 0.125 for 4 and 8. The stopband lists begin somewhat above it, at 0.465 and 0.15,
        // which leaves the kernel its transition band.
        double ratio;
        std::vector<double> passband; // per output frame
        std::vector<double> stopbandSource; // per source frame, all below the source Nyquist
    } cases[] = {
        {1.3, {0.05, 0.25, 0.4}, {0.465, 0.48, 0.495}},
        {4.0, {0.05, 0.25, 0.4}, {0.15, 0.2, 0.3, 0.45}},
        {8.0, {0.05, 0.25, 0.4}, {0.15, 0.2, 0.3, 0.45}},
    };
    constexpr float kAmp = 0.5f;
    // Long enough for the largest ratio: the last read is at 100.37 + 2999 * 8 = 24092.37, plus 44
    // frames of kernel.
    constexpr std::size_t kSource = 40000;
    constexpr int kOut = 3000;
    // Reads kOut frames at even steps of the ratio, as a player running at that speed would. Both
    // channels get the same source and the right result is dropped.
    const auto readAll = [](const std::vector<float>& src, double ratio, double start) {
        std::vector<float> out(kOut);
        for (int n = 0; n < kOut; ++n) {
            float r = 0.0f;
            dsp::bandLimitedReadPlain(
                src.data(), src.data(), 0, start + n * ratio, ratio, out[static_cast<std::size_t>(n)], r);
        }
        return out;
    };
    for (const auto& c : cases) {
        // With ratios 4 and 8 the fraction stays near 0.37 for the whole run; with 1.3 it keeps
        // changing. The start also leaves room for the 44 taps before it.
        const double start = 100.37; // off the sample grid
        for (double fOut : c.passband) {
            // From cycles per output frame to cycles per source frame: 0.4 at a ratio of 8 is a
            // source tone of 0.05.
            const double fSource = fOut / c.ratio;
            const auto out = readAll(sineAt(fSource, kSource, kAmp), c.ratio, start);
            double worst = 0.0;
            for (int n = 0; n < kOut; ++n) {
                // The ideal is taken at the position itself, so a constant delay in the read would
                // fail as surely as a wrong level.
                const double p = start + n * c.ratio;
                const double ideal = kAmp * std::sin(2.0 * std::numbers::pi * fSource * p);
                worst = std::max(worst, std::abs(out[static_cast<std::size_t>(n)] - ideal));
            }
            EXPECT_LT(worst, 2e-3 * kAmp) << "passband " << fOut << " at ratio " << c.ratio;
        }
        for (double fSource : c.stopbandSource) {
            const auto out = readAll(sineAt(fSource, kSource, kAmp), c.ratio, start);
            // Measured against the RMS of the tone that went in, about 0.354. At -55 dB no more
            // than about 0.0006 may be left.
            const double level = decibels(rms(out, 0, out.size()) / (kAmp / std::sqrt(2.0)));
            EXPECT_LT(level, -55.0) << "stopband " << fSource << " at ratio " << c.ratio;
        }
    }
}

TEST(BandLimitedRead, BadArgumentsAndSamplesGiveSilenceNotNaN)
{
    std::vector<float> data(400, 0.5f);
    const struct {
        double position;
        double ratio;
    } cases[] = {
        {kNaN, 2.0},
        {200.0, kNaN},
        {200.0, 0.0},
        {200.0, -2.0},
        {kInf, 2.0},
        {-kInf, 2.0},
    };
    for (const auto& c : cases) {
        // Bad arguments must be refused before the reader runs, since no tap index can be formed
        // from a NaN or infinite position. The outputs start at 9 so that the zeros have to be
        // written.
        bool asked = false;
        float l = 9.0f, r = 9.0f;
        dsp::bandLimitedRead(
            [&](std::int64_t, float& a, float& b) {
                asked = true;
                a = b = 0.5f;
            },
            c.position, c.ratio, l, r);
        EXPECT_FALSE(asked) << c.position << " @ " << c.ratio;
        EXPECT_EQ(l, 0.0f);
        EXPECT_EQ(r, 0.0f);
    }

    // A ratio far above 4 reads like 4 and stays finite.
    float l = 0.0f, r = 0.0f;
    // An infinite ratio, unlike an infinite position, is usable: min(ratio, 4) turns it into 4.
    dsp::bandLimitedReadPlain(data.data(), data.data(), 0, 200.0, kInf, l, r);
    EXPECT_EQ(l, 0.5f);

    // A non-finite sample inside the span does not leak out.
    data[200] = std::numeric_limits<float>::quiet_NaN();
    // Both bad samples lie within the 22 frames that a ratio of 2 reads to either side of 200.3.
    data[201] = std::numeric_limits<float>::infinity();
    dsp::bandLimitedReadPlain(data.data(), data.data(), 0, 200.3, 2.0, l, r);
    EXPECT_TRUE(std::isfinite(l) && std::isfinite(r));

    // One missing channel silences both.
    dsp::bandLimitedReadPlain(nullptr, data.data(), 0, 200.0, 2.0, l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
}

TEST(BandLimitedRead, ArrayOverloadReadsFromTheGivenBaseIndex)
{
    // Element 0 of the arrays stands for absolute index 10000.
    const auto noise = whiteNoise(1000, 3);
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    dsp::bandLimitedReadPlain(noise.data(), noise.data(), 10000, 10500.25, 3.0, a, b);
    dsp::bandLimitedRead(noise.data(), noise.data(), 10000, 10500.25, 3.0, c, d);
    float e = 0.0f, f = 0.0f;
    // The same place counted from zero. A fraction of 0.25 is exact in binary at both magnitudes,
    // so the two reads use identical weights and can be compared for equality.
    dsp::bandLimitedReadPlain(noise.data(), noise.data(), 0, 500.25, 3.0, e, f);
    EXPECT_EQ(a, c);
    EXPECT_EQ(a, e);
    // Rules out that the three agree merely because they are all silent.
    EXPECT_NE(a, 0.0f);
}

// The read as the kernel defines it, tap by tap in double precision.
void referenceRead(const std::vector<float>& left, const std::vector<float>& right, double position, double ratio,
    double& outLeft, double& outRight)
{
    // Repeats the definition without any blocking of taps. position - w and position + w must lie
    // within both vectors, as nothing here checks the indices.
    const double w = dsp::kBandLimitLobes * std::min(dsp::kBandLimitMaxRatio, ratio);
    const double scale = (dsp::kBandLimitTableSize - 1) / w;
    const float* table = dsp::bandLimitTable();
    double sumLeft = 0.0, sumRight = 0.0, sumWeights = 0.0;
    for (auto i = static_cast<std::int64_t>(std::ceil(position - w)); i <= std::floor(position + w); ++i) {
        // Table entries per source frame of distance. For a ratio of 2, w is 22 and the scale
        // 186.18, so a tap 1.5 frames away gets x = 279.27 and a weight 27 % of the way from entry
        // 279 to entry 280. The two clamps handle a tap at the very edge: rounding may not push x
        // past 4096, and k + 1 must stay within the last entry.
        const double x = std::min(4096.0, std::abs(static_cast<double>(i) - position) * scale);
        const int k = std::min(4095, static_cast<int>(x));
        const double weight = table[k] + (x - k) * (static_cast<double>(table[k + 1]) - table[k]);
        sumLeft += weight * left[static_cast<std::size_t>(i)];
        sumRight += weight * right[static_cast<std::size_t>(i)];
        sumWeights += weight;
    }
    // The weights add up to roughly the ratio, not to one, so without this division the level
    // would rise with the ratio.
    outLeft = sumLeft / sumWeights;
    outRight = sumRight / sumWeights;
}

// Ratios from below eight taps (tiny ratios), through spans that end inside a block of
// eight, to the widest span.
constexpr double kReadRatios[] = {0.05, 0.2, 0.31, 1.19, 1.3, 2.0, 2.77, 3.99, 4.0, 8.0};

TEST(BandLimitedRead, MatchesTheKernelTapByTap)
{
    const auto left = whiteNoise(4000, 21), right = whiteNoise(4000, 22);
    std::mt19937 rng(5);
    // Keeps at least 100 frames at both ends, more than the 44 the widest kernel reaches, which
    // referenceRead relies on.
    std::uniform_real_distribution<double> where(100.0, 3900.0);
    // Below a ratio of 1 the taps sample the kernel's lobes so sparsely that the weights
    // can nearly cancel, and any two roundings of the quotient part ways; the players read
    // this way only above kBandLimitedReadThreshold.
    for (double ratio : {1.0, 1.19, 1.3, 2.0, 2.77, 3.99, 4.0, 8.0}) {
        double worst = 0.0;
        for (int n = 0; n < 2000; ++n) {
            const double p = n < 3 ? 1000.0 + n * 0.5 : where(rng); // on and halfway between frames too
            float l = 0.0f, r = 0.0f;
            dsp::bandLimitedReadPlain(left.data(), right.data(), 0, p, ratio, l, r);
            double wantL = 0.0, wantR = 0.0;
            referenceRead(left, right, p, ratio, wantL, wantR);
            worst = std::max({worst, std::abs(l - wantL), std::abs(r - wantR)});
        }
        // Float rounding only: the noise is at most 0.5, the kernel sums to about the ratio.
        EXPECT_LT(worst, 1e-6) << "ratio " << ratio;
    }
}

TEST(BandLimitedRead, ReaderAndArrayFormsAgree)
{
    const auto left = whiteNoise(6000, 31), right = whiteNoise(6000, 32);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> where(-100.0, 100.0);
    for (double ratio : kReadRatios) {
        for (int n = 0; n < 1000; ++n) {
            // Absolute positions around 10^6: the arrays stand for frames 997000 onwards.
            constexpr std::int64_t kFirst = 997000;
            // Between 999900 and 1000100, so subtracting kFirst lands near the middle of the 6000
            // frames and the span stays inside the arrays.
            const double p = 1000000.0 + where(rng);
            float al = 0.0f, ar = 0.0f, rl = 0.0f, rr = 0.0f;
            dsp::bandLimitedRead(left.data(), right.data(), kFirst, p, ratio, al, ar);
            dsp::bandLimitedRead(
                [&](std::int64_t i, float& l, float& r) {
                    l = left[static_cast<std::size_t>(i - kFirst)];
                    r = right[static_cast<std::size_t>(i - kFirst)];
                },
                p, ratio, rl, rr);
            ASSERT_NEAR(al, rl, 1e-6) << p << " @ " << ratio;
            ASSERT_NEAR(ar, rr, 1e-6) << p << " @ " << ratio;
            // They share one sum, so they agree to the bit.
            ASSERT_EQ(al, rl) << p << " @ " << ratio;
            ASSERT_EQ(ar, rr) << p << " @ " << ratio;

            // Arrays holding nothing but the span are enough (and all that is read: the
            // address sanitizer build checks it).
            dsp::detail::BandLimitSpan span;
            // Asks for the span the read itself would use, and fails the test if this position and
            // ratio were refused.
            ASSERT_TRUE(dsp::detail::bandLimitSpan(p, ratio, span));
            const auto from = static_cast<std::ptrdiff_t>(span.firstTap - kFirst);
            const std::vector<float> onlyL(left.begin() + from, left.begin() + from + span.taps);
            const std::vector<float> onlyR(right.begin() + from, right.begin() + from + span.taps);
            float ol = 0.0f, orr = 0.0f;
            // The base index is now span.firstTap, so element 0 of the short copies is the first
            // tap. The position stays absolute and the weights are those of the reads above.
            dsp::bandLimitedRead(onlyL.data(), onlyR.data(), span.firstTap, p, ratio, ol, orr);
            ASSERT_EQ(ol, al) << p << " @ " << ratio;
            ASSERT_EQ(orr, ar) << p << " @ " << ratio;
        }
    }
}

TEST(BandLimitedRead, EveryInstructionSetGivesTheSameBits)
{
    using dsp::detail::BandLimitPath;
    // The plain path is the yardstick for the others, so it has to exist on each machine the test
    // runs on.
    ASSERT_TRUE(dsp::detail::bandLimitPathAvailable(BandLimitPath::Plain));
    const auto left = whiteNoise(4000, 41), right = whiteNoise(4000, 42);
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> where(100.0, 3900.0);
    int compared = 0;
    // At 0.05 the half width is 0.55 and a span has one or two taps; at 4 and 8 it has 88 or 89.
    // Tap counts that do not fill a block of eight are thus compared as well.
    for (double ratio : kReadRatios) {
        for (int n = 0; n < 500; ++n) {
            dsp::detail::BandLimitSpan span;
            ASSERT_TRUE(dsp::detail::bandLimitSpan(where(rng), ratio, span));
            // Exactly the span, so that the address sanitizer build sees any read beyond it.
            const std::vector<float> spanL(left.begin() + span.firstTap, left.begin() + span.firstTap + span.taps);
            const std::vector<float> spanR(right.begin() + span.firstTap, right.begin() + span.firstTap + span.taps);
            const float* l = spanL.data();
            const float* r = spanR.data();
            // The path is named explicitly here, so the choice of the best one for this machine
            // plays no part.
            const auto plain = dsp::detail::bandLimitSumOn(BandLimitPath::Plain, span, l, r);
            for (auto path : {BandLimitPath::Sse2, BandLimitPath::Avx2}) {
                // An instruction set this machine lacks must not be run; the count below shows
                // whether anything was compared at all.
                if (!dsp::detail::bandLimitPathAvailable(path))
                    continue;
                const auto other = dsp::detail::bandLimitSumOn(path, span, l, r);
                ASSERT_EQ(other.left, plain.left) << static_cast<int>(path) << " " << span.taps << " taps";
                ASSERT_EQ(other.right, plain.right) << static_cast<int>(path) << " " << span.taps << " taps";
                ++compared;
            }
        }
    }
#if defined(__x86_64__)
    EXPECT_GT(compared, 0) << "SSE2 is always there on x86-64";
#endif
}

TEST(BandLimitedRead, BlockOfReadsNeverTouchesTheHeap)
{
    // Inputs are allocated before the counting starts and outputs live on the stack, which leaves
    // the reads as the thing measured.
    const auto left = whiteNoise(20000, 1), right = whiteNoise(20000, 2);
    float outL[256], outR[256];
    for (double ratio : {1.3, 4.0, 8.0}) {
        const auto counts = jorv::test::heapOpsDuring([&] {
            double p = 100.0;
            for (int i = 0; i < 256; ++i, p += ratio)
                dsp::bandLimitedReadPlain(left.data(), right.data(), 0, p, ratio, outL[i], outR[i]);
            // The second run uses the reader form. Even at a ratio of 8 it ends at 5000.5 + 255 *
            // 8 = 7040.5, well within the 20000 frames.
            p = 5000.5;
            for (int i = 0; i < 256; ++i, p += ratio)
                dsp::bandLimitedRead(
                    [&](std::int64_t k, float& l, float& r) {
                        l = left[static_cast<std::size_t>(k)];
                        r = right[static_cast<std::size_t>(k)];
                    },
                    p, ratio, outL[i], outR[i]);
        });
        EXPECT_TRUE(counts.clean()) << "ratio " << ratio << ": " << counts.allocations << " allocations, "
                                    << counts.frees << " frees";
    }
}

// ---------------------------------------------------------------------------------------
// Offline conversion

TEST(Resample, LengthIsTheFloorOfTheScaledCount)
{
    // The expected length is floor(count * to / from) of the exact quotient. Where doubles land a
    // hair below a whole number, as in the last case, a plain floor would lose a frame.
    const struct {
        double from, to;
        std::size_t count, frames;
    } cases[] = {
        {44100, 16000, 44100, 16000},
        {44100, 48000, 44100, 48000},
        {44100, 48000, 44101, 48001}, // 48001.09
        {48000, 44100, 1000, 918}, // 918.75
        {48000, 24000, 3, 1},
        {24000, 48000, 3, 6},
        {48000, 44100, 1, 0}, // 0.92: nothing to hold
        // 5670 / 11025 * 38675 is 19889.999999999996 in doubles; the length is 19890.
        {11025, 5670, 38675, 19890},
    };
    for (const auto& c : cases) {
        const std::vector<float> src(c.count, 0.25f);
        EXPECT_EQ(dsp::resample(src.data(), c.count, c.from, c.to).size(), c.frames)
            << c.from << " -> " << c.to << " of " << c.count;
    }
}

TEST(Resample, SineKeepsItsFrequencyAmplitudeAndPhase)
{
    // The tones stay below 0.95 of the lower Nyquist frequency: for 48000 to 24000 that limit is
    // 11400 Hz and the highest tone 9000 Hz.
    const struct {
        double from, to, hz;
    } cases[] = {
        {44100, 48000, 1000},
        {44100, 48000, 15000},
        {48000, 44100, 1000},
        {48000, 44100, 15000},
        {48000, 24000, 1000},
        {48000, 24000, 9000},
        {24000, 48000, 1000},
        {24000, 48000, 9000},
    };
    constexpr float kAmp = 0.5f;
    for (const auto& c : cases) {
        const auto src = jorv::test::sine(c.hz, 1.0, static_cast<int>(c.from), kAmp).channels[0];
        const auto out = dsp::resample(src.data(), src.size(), c.from, c.to);
        // One second of source must give one second of output, exactly as many frames as the
        // target rate.
        ASSERT_EQ(out.size(), static_cast<std::size_t>(c.to));
        // Away from the ends, where the signal stops, output frame i is the sine at time i / to.
        const auto edge = static_cast<std::size_t>(std::ceil(dsp::resampleReach(c.from, c.to) * c.to / c.from)) + 2;
        double worst = 0.0;
        for (std::size_t i = edge; i + edge < out.size(); ++i) {
            const double ideal = kAmp * std::sin(2.0 * std::numbers::pi * c.hz * static_cast<double>(i) / c.to);
            worst = std::max(worst, std::abs(out[i] - ideal));
        }
        EXPECT_LT(worst, 2e-3 * kAmp) << c.from << " -> " << c.to << " at " << c.hz << " Hz";
    }
}

TEST(Resample, RejectsWhatLiesAboveTheNewNyquist)
{
    // Without the filter these tones would fold into the output: at 16000 Hz, tones of 10000 and
    // 22000 Hz would both appear at 6000 Hz.
    const struct {
        double from, to, hz;
    } cases[] = {
        {48000, 16000, 10000},
        {48000, 16000, 12000},
        {48000, 16000, 16000},
        {48000, 16000, 22000},
        {48000, 24000, 14500},
        {48000, 24000, 18000},
        {48000, 24000, 23000},
        {44100, 22050, 14000},
    };
    for (const auto& c : cases) {
        const auto src = jorv::test::sine(c.hz, 1.0, static_cast<int>(c.from), 0.5f).channels[0];
        const auto out = dsp::resample(src.data(), src.size(), c.from, c.to);
        const auto edge = static_cast<std::size_t>(std::ceil(dsp::resampleReach(c.from, c.to) * c.to / c.from)) + 2;
        // Skips the ends, where the sudden start and stop of the tone spread over all frequencies
        // and would hide how well the filter rejects the tone itself.
        const double level = decibels(rms(out, edge, out.size() - edge) / (0.5 / std::sqrt(2.0)));
        EXPECT_LT(level, -60.0) << c.from << " -> " << c.to << " at " << c.hz << " Hz";
    }
}

TEST(Resample, SameRateIsAnIdenticalCopy)
{
    const auto noise = whiteNoise(1234, 5);
    EXPECT_EQ(dsp::resample(noise.data(), noise.size(), 44100, 44100), noise);
    // Rates 5e-10 Hz apart count as the same rate. With 1e-6 Hz between them the next check asks
    // merely for a result that is not empty.
    EXPECT_EQ(dsp::resample(noise.data(), noise.size(), 44100, 44100 + 5e-10), noise);
    EXPECT_NE(dsp::resample(noise.data(), noise.size(), 44100, 44100 + 1e-6).size(), 0u);
}

TEST(Resample, NothingToConvertGivesAnEmptyResult)
{
    const std::vector<float> src(100, 0.5f);
    // Besides missing sources and unusable rates there is a pair of finite, positive rates whose
    // quotient overflows to infinity; it has to be turned away before a buffer of that length is
    // requested.
    const struct {
        const float* data;
        std::size_t count;
        double from, to;
    } cases[] = {
        {nullptr, 100, 48000, 16000}, {src.data(), 0, 48000, 16000}, {src.data(), 100, 0, 16000},
        {src.data(), 100, 48000, 0}, {src.data(), 100, -48000, 16000}, {src.data(), 100, kNaN, 16000},
        {src.data(), 100, 48000, kNaN}, {src.data(), 100, 48000, kInf}, {src.data(), 100, kInf, 48000},
        {src.data(), 100, 1e-300, 1e300}, // a length no memory holds
    };
    for (const auto& c : cases)
        EXPECT_TRUE(dsp::resample(c.data, c.count, c.from, c.to).empty()) << c.count << " " << c.from << " -> " << c.to;
}

TEST(Resample, NonFiniteSamplesDoNotSpread)
{
    auto src = jorv::test::sine(440, 0.5, 48000, 0.5f).channels[0];
    src[10000] = std::numeric_limits<float>::quiet_NaN();
    src[10001] = -std::numeric_limits<float>::infinity();
    // Converts down, copies at the same rate and converts up. The copy has to replace the bad
    // samples too, so it is identical to its source only where the samples are finite.
    for (double to : {16000.0, 48000.0, 96000.0}) {
        const auto out = dsp::resample(src.data(), src.size(), 48000, to);
        for (float s : out)
            ASSERT_TRUE(std::isfinite(s)) << "to " << to;
    }
}

TEST(Resample, ReachIsSixteenCrossingsAtTheCutoff)
{
    // The reach is 16 / (0.95 * min(1, to / from)) source frames. Going down widens the kernel, to
    // 50.526 frames at a third of the rate; going up leaves it at 16.842. Unusable rates give 0.
    EXPECT_NEAR(dsp::resampleReach(48000, 16000), 16.0 / (0.95 / 3.0), 1e-12);
    EXPECT_NEAR(dsp::resampleReach(48000, 16000), 50.526, 1e-3);
    EXPECT_NEAR(dsp::resampleReach(16000, 48000), 16.0 / 0.95, 1e-12);
    EXPECT_NEAR(dsp::resampleReach(16000, 48000), 16.842, 1e-3);
    EXPECT_EQ(dsp::resampleReach(0, 48000), 0.0);
    EXPECT_EQ(dsp::resampleReach(48000, kNaN), 0.0);
}

TEST(ResampleRange, AnyRangeIsACutOutOfTheWhole)
{
    const auto src = whiteNoise(5000, 11);
    const struct {
        double from, to;
    } rates[] = {{48000, 16000}, {16000, 48000}, {44100, 48000}, {48000, 48000}};
    for (const auto& r : rates) {
        for (bool wrap : {false, true}) {
            // The 200 extra frames go past the end by more than the kernel reaches, at most about
            // 51 output frames for 16000 to 48000. Without wrap the last frame therefore sees no
            // source sample at all.
            const std::size_t total = static_cast<std::size_t>(std::floor(5000 * r.to / r.from)) + 200;
            std::vector<float> whole(total);
            dsp::resampleRange(src.data(), src.size(), r.from, r.to, 0, total, whole.data(), wrap);
            // The start, a stretch in the middle, and a range that lies wholly past the end of the
            // source.
            for (auto [first, end] : {std::pair<std::size_t, std::size_t> {0, 17}, {333, 1000}, {total - 60, total}}) {
                std::vector<float> part(end - first);
                dsp::resampleRange(src.data(), src.size(), r.from, r.to, first, end, part.data(), wrap);
                // A frame's position must come from its absolute index. Counting up from the start
                // of the range would round differently and break this equality.
                for (std::size_t i = 0; i < part.size(); ++i)
                    ASSERT_EQ(part[i], whole[first + i])
                        << r.from << " -> " << r.to << " wrap " << wrap << " at " << first + i;
            }
            if (!wrap) // past the end of the source there is nothing to convert
                EXPECT_EQ(whole.back(), 0.0f) << r.from << " -> " << r.to;
        }
    }
}

TEST(ResampleRange, WrapMakesALoopSeamless)
{
    // 100 ms of a 1 kHz cosine holds whole cycles, so read cyclically it is one endless
    // wave; at its ends it stands at its peak, where a missing half kernel shows most.
    const struct {
        double from, to;
    } cases[] = {{44100, 48000}, {48000, 16000}, {16000, 44100}};
    for (const auto& c : cases) {
        // A tenth of a second is 100 cycles at each rate, although one cycle at 44100 Hz is 44.1
        // samples.
        const auto count = static_cast<std::size_t>(c.from / 10);
        const auto frames = static_cast<std::size_t>(c.to / 10);
        std::vector<float> src(count);
        for (std::size_t i = 0; i < count; ++i)
            src[i] = 0.5f
                * static_cast<float>(std::cos(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / c.from));
        std::vector<float> looped(frames), open(frames);
        dsp::resampleRange(src.data(), count, c.from, c.to, 0, frames, looped.data(), true);
        dsp::resampleRange(src.data(), count, c.from, c.to, 0, frames, open.data(), false);
        double worstLooped = 0.0, worstOpen = 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double ideal = 0.5 * std::cos(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / c.to);
            worstLooped = std::max(worstLooped, std::abs(looped[i] - ideal));
            worstOpen = std::max(worstOpen, std::abs(open[i] - ideal));
        }
        EXPECT_LT(worstLooped, 1e-3) << c.from << " -> " << c.to;
        // Shows that the ends really test the wrap: an error this large without it means the small
        // one above is no accident.
        EXPECT_GT(worstOpen, 0.02) << c.from << " -> " << c.to << ": without wrap the ends meet silence";

        // Output frames past the loop's length continue it.
        std::vector<float> beyond(100);
        // The loop's length is a whole number of output frames, so frame frames + i repeats frame
        // i. The tolerance allows for the larger position rounding differently.
        dsp::resampleRange(src.data(), count, c.from, c.to, frames, frames + 100, beyond.data(), true);
        for (std::size_t i = 0; i < beyond.size(); ++i)
            ASSERT_NEAR(beyond[i], looped[i], 1e-5) << c.from << " -> " << c.to << " at " << i;
    }
}

TEST(ResampleRange, SameRateCopiesCyclicallyOrPadsWithZeros)
{
    std::vector<float> src(100);
    // Starts at 1 so that no source sample is zero and a padded zero cannot be mistaken for one.
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<float>(i) + 1.0f;
    std::vector<float> copy(10);
    // The range crosses the end at 100: five samples come from 95 to 99, then cyclic reading
    // continues with 0 to 4.
    dsp::resampleRange(src.data(), src.size(), 44100, 44100, 95, 105, copy.data(), true);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(copy[i], src[(95 + i) % 100]);
    dsp::resampleRange(src.data(), src.size(), 44100, 44100, 95, 105, copy.data(), false);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(copy[i], 95 + i < 100 ? src[95 + i] : 0.0f);
}

TEST(ResampleRange, DegenerateCalls)
{
    const std::vector<float> src(100, 0.5f);
    std::vector<float> dst(8, 7.0f);
    // An empty range or no destination writes nothing.
    dsp::resampleRange(src.data(), src.size(), 48000, 16000, 5, 5, dst.data(), false);
    // A range that ends before it starts counts as empty; as an unsigned length, 5 - 6 would be
    // enormous.
    dsp::resampleRange(src.data(), src.size(), 48000, 16000, 6, 5, dst.data(), false);
    dsp::resampleRange(src.data(), src.size(), 48000, 16000, 0, 8, nullptr, false);
    EXPECT_EQ(dst, std::vector<float>(8, 7.0f));
    // No source or no usable rate: zeros.
    for (auto [data, count, from] : {std::tuple<const float*, std::size_t, double> {nullptr, 100, 48000},
             {src.data(), 0, 48000}, {src.data(), 100, 0}, {src.data(), 100, kNaN}}) {
        // Refilled for each case, or the zeros of the previous one would make the check pass.
        std::fill(dst.begin(), dst.end(), 7.0f);
        // Wrap is on, so an empty source has to be caught before an index is taken modulo its
        // length.
        dsp::resampleRange(data, count, from, 16000, 0, 8, dst.data(), true);
        EXPECT_EQ(dst, std::vector<float>(8, 0.0f));
    }
    // A one-sample loop is a constant: every tap lands on the same sample.
    const float one = 0.25f;
    // The tolerance leaves room for kernel weights that do not add up to exactly one.
    dsp::resampleRange(&one, 1, 48000, 16000, 0, 8, dst.data(), true);
    for (float s : dst)
        EXPECT_NEAR(s, 0.25f, 1e-3f);
}

// The converter's kernel is built on first use. Run on its own (as ctest does, one test
// per process) this is that first use, by several threads at once.
TEST(Resample, ThreadsConvertingAtOnceAgree)
{
    const auto src = whiteNoise(20000, 9);
    constexpr int kThreads = 8;
    std::vector<std::vector<float>> results(kThreads);
    // Holds the threads until all eight have arrived, so that their first conversions overlap as
    // much as possible.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Each thread writes to its own element of a vector sized beforehand, so no lock is
            // needed. Odd threads convert to 16000 and even ones to 44100, which mixes two ratios.
            results[static_cast<std::size_t>(t)] = dsp::resample(src.data(), src.size(), 48000, t % 2 ? 16000 : 44100);
        });
    for (auto& th : threads)
        th.join();
    // The references are made after the threads have finished. Made earlier, they would build the
    // kernel on this thread and the first use would no longer be contested.
    const auto down = dsp::resample(src.data(), src.size(), 48000, 16000);
    const auto near = dsp::resample(src.data(), src.size(), 48000, 44100);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(results[static_cast<std::size_t>(t)], t % 2 ? down : near) << "thread " << t;
}
