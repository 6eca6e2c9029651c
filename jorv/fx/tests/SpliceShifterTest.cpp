#include "jorv/fx/SpliceShifter.h"

#include "jorv/fx/tests/PitchMeasure.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using jorv::test::centsBetween;
using jorv::test::sineTone;
using jorv::test::zeroCrossingHz;
using jorv::tune::SpliceShifter;

constexpr double kRate = 48000.0;

// Runs a mono signal through the shifter in blocks of `block` frames at a fixed ratio and
// hint, noting the largest and smallest latency seen after each block.
struct MonoRun {
    std::vector<float> out;
    double maxLatency = 0.0;
    double minLatency = 1e300;
};

MonoRun runMono(SpliceShifter& s, const std::vector<float>& in, int block, double ratio, double hint)
{
    MonoRun r;
    r.out.assign(in.size(), 0.0f);
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
        const float* ip[1] = {in.data() + at};
        float* op[1] = {r.out.data() + at};
        s.process(ip, op, n, ratio, hint);
        r.maxLatency = std::max(r.maxLatency, s.latency());
        r.minLatency = std::min(r.minLatency, s.latency());
    }
    return r;
}

TEST(SpliceShifter, UnityRatioWithoutHintIsAFourFrameDelayInAnyBlocking)
{
    const auto left = jorv::test::whiteNoise(20000, 3, 0.8);
    const auto right = jorv::test::whiteNoise(20000, 4, 0.8);
    SpliceShifter s;
    s.prepare(kRate, 2, kRate / 55.0);
    std::vector<float> outL(left.size()), outR(right.size());
    const int blocks[] = {1, 37, 256, 1000, 3};
    std::size_t at = 0;
    for (int b = 0; at < left.size(); b = (b + 1) % 5) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blocks[b]), left.size() - at));
        const float* ip[2] = {left.data() + at, right.data() + at};
        float* op[2] = {outL.data() + at, outR.data() + at};
        s.process(ip, op, n, 1.0, 0.0);
        at += static_cast<std::size_t>(n);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(outL[i], 0.0f);
        EXPECT_EQ(outR[i], 0.0f);
    }
    for (std::size_t i = 4; i < left.size(); ++i) {
        ASSERT_EQ(outL[i], left[i - 4]) << i;
        ASSERT_EQ(outR[i], right[i - 4]) << i;
    }
    EXPECT_EQ(s.splices, 0u);
    EXPECT_DOUBLE_EQ(s.latency(), 4.0);
}

// Inside a block the shifter reads its rings four frames at a time; in blocks of one frame it
// reads them frame by frame. With the ratio steady the blocking changes nothing: the same
// splices at the same frames and the same output bits, on heads that jump back (faster) and
// forward (slower), with and without a period hint, while crossfades run.
TEST(SpliceShifter, SplicesAndOutputBitsAreTheSameInAnyBlocking)
{
    struct Case {
        double ratio;
        double hint;
    };
    const Case cases[] = {{1.3, 300.0}, {0.75, 300.0}, {1.6, 0.0}, {0.6, 0.0}};
    const auto tone = jorv::test::harmonicTone(160.0, 30000, kRate, {0.4, 0.2, 0.1});
    const auto noise = jorv::test::whiteNoise(30000, 9, 0.05);
    std::vector<float> right(tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i)
        right[i] = 0.7f * tone[i] + noise[i];
    const auto run = [&](const Case& c, const std::vector<int>& blocks, std::uint64_t& splices) {
        SpliceShifter s;
        s.prepare(kRate, 2, kRate / 55.0);
        std::vector<float> out(2 * tone.size());
        std::size_t at = 0;
        for (std::size_t b = 0; at < tone.size(); b = (b + 1) % blocks.size()) {
            const int n
                = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blocks[b]), tone.size() - at));
            const float* ip[2] = {tone.data() + at, right.data() + at};
            float* op[2] = {out.data() + at, out.data() + tone.size() + at};
            s.process(ip, op, n, c.ratio, c.hint);
            at += static_cast<std::size_t>(n);
        }
        splices = s.splices;
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " hint " << c.hint);
        std::uint64_t oneSplices = 0;
        std::uint64_t blockSplices = 0;
        const auto one = run(c, {1}, oneSplices);
        // The first call glides from the ratio of a fresh shifter: one frame in both runs.
        const auto blocked = run(c, {1, 128, 37, 64, 5, 200}, blockSplices);
        EXPECT_GT(oneSplices, 10u);
        EXPECT_EQ(blockSplices, oneSplices);
        for (std::size_t i = 0; i < one.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(blocked[i]), std::bit_cast<std::uint32_t>(one[i])) << i;
    }
}

// A ratio that glides across each block takes, frame by frame, from + (to - from) x (i + 1) / n.
// Handed those ratios one frame at a time (each a small step from the last, so the shifter's
// own glide over one frame lands on it exactly), the shifter must splice at the same frames
// and give the same bits as in whole blocks: the blocks decide over whole pieces where no
// splice can come due, and that must never skip one.
TEST(SpliceShifter, GlidingRatiosSpliceAsFrameByFrame)
{
    const auto tone = jorv::test::harmonicTone(130.0, 40000, kRate, {0.5, 0.25, 0.1});
    const double wanted[] = {1.3, 0.7, 1.05, 0.95, 1.9, 0.52, 1.0, 1.45};
    for (const double hint : {0.0, 369.2}) {
        SCOPED_TRACE(hint);
        SpliceShifter blocked;
        SpliceShifter framed;
        blocked.prepare(kRate, 1, kRate / 55.0);
        framed.prepare(kRate, 1, kRate / 55.0);
        std::vector<float> a(tone.size()), b(tone.size());
        constexpr std::size_t kBlock = 300;
        double from = 1.0;
        for (std::size_t at = 0, k = 0; at < tone.size(); at += kBlock, ++k) {
            const int n = static_cast<int>(std::min(kBlock, tone.size() - at));
            const double to = wanted[k % std::size(wanted)];
            const float* ip[1] = {tone.data() + at};
            float* op[1] = {a.data() + at};
            blocked.process(ip, op, n, to, hint);
            for (int i = 0; i < n; ++i) {
                const float* fp[1] = {tone.data() + at + static_cast<std::size_t>(i)};
                float* gp[1] = {b.data() + at + static_cast<std::size_t>(i)};
                framed.process(fp, gp, 1, from + (to - from) * static_cast<double>(i + 1) / n, hint);
            }
            ASSERT_EQ(framed.ratio, blocked.ratio) << at;
            ASSERT_EQ(framed.splices, blocked.splices) << at;
            from = to;
        }
        EXPECT_GT(blocked.splices, 10u);
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])) << i;
    }
}

struct ShiftCase {
    double hz;
    double ratio;
};

class SpliceShift : public ::testing::TestWithParam<ShiftCase> { };

// The tone comes out at hz × ratio, the output stays as long as the input, and the head
// keeps within a few periods of the writing.
TEST_P(SpliceShift, ShiftsASineByTheRatioAndKeepsItsDuration)
{
    const auto [hz, ratio] = GetParam();
    const double period = kRate / hz;
    const auto in = sineTone(hz, static_cast<std::size_t>(2.0 * kRate), kRate);
    SpliceShifter s;
    s.prepare(kRate, 1, kRate / 55.0);
    const MonoRun r = runMono(s, in, 256, ratio, period);

    ASSERT_EQ(r.out.size(), in.size());
    EXPECT_EQ(s.written, static_cast<std::int64_t>(in.size()));
    const double measured = zeroCrossingHz(r.out, in.size() / 2, in.size(), kRate);
    EXPECT_NEAR(centsBetween(measured, hz * ratio), 0.0, 2.0) << measured;
    EXPECT_GE(r.minLatency, 3.0);
    EXPECT_LE(r.maxLatency, 2.0 * period + 16.0);
    if (ratio != 1.0)
        EXPECT_GT(s.splices, 0u);
}

INSTANTIATE_TEST_SUITE_P(Ratios, SpliceShift,
    ::testing::Values(ShiftCase {100.0, 2.0}, ShiftCase {220.0, 1.5}, ShiftCase {440.0, 0.75}, ShiftCase {300.0, 0.5},
        ShiftCase {196.0, 1.0594631}, ShiftCase {523.25, 0.9438743}, ShiftCase {60.0, 1.25}, ShiftCase {900.0, 0.8},
        ShiftCase {150.0, 1.0}));

// Frame by frame: the head jumps back by about one period each time it comes within
// L + 4 = 244 frames of the writing, with 240-frame crossfades.
TEST(SpliceShifter, DoubleSpeedOnA100HzToneJumpsBackOnePeriod)
{
    const auto in = sineTone(100.0, 48000, kRate);
    std::vector<float> out(in.size());
    SpliceShifter s;
    s.prepare(kRate, 1, kRate / 55.0);
    int jumps = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double before = s.latency();
        const auto splicesBefore = s.splices;
        const float* ip[1] = {in.data() + i};
        float* op[1] = {out.data() + i};
        s.process(ip, op, 1, 2.0, 480.0);
        if (s.splices != splicesBefore) {
            ++jumps;
            EXPECT_EQ(s.spliceLength, 240);
            // One frame was written, then the head jumped, then it read on by 2.
            const double distance = before + 1.0;
            const double jump = s.latency() + 2.0 - distance;
            EXPECT_LT(distance, 244.0) << i;
            if (i > 2000) {
                EXPECT_GE(distance, 243.0) << i;
                EXPECT_NEAR(jump, 480.0, 1.0) << i;
            }
        }
    }
    EXPECT_GT(jumps, 90); // one per ~480 frames of a second
    EXPECT_NEAR(centsBetween(zeroCrossingHz(out, 24000, out.size(), kRate), 200.0), 0.0, 2.0);
}

TEST(SpliceShifter, HalfSpeedForwardJumpsKeepTheHeadClose)
{
    const auto in = sineTone(100.0, 96000, kRate);
    SpliceShifter s;
    s.prepare(kRate, 1, kRate / 55.0);
    const MonoRun r = runMono(s, in, 1, 0.5, 480.0);
    // hi = ceil(1.12 · 480) = 538, margin 4: a jump is due past 544 frames.
    EXPECT_LE(r.maxLatency, 538.0 + 4.0 + 2.0 + 1.0);
    EXPECT_GE(s.splices, 95u); // the head falls 48000 frames behind in all
    EXPECT_NEAR(centsBetween(zeroCrossingHz(r.out, 48000, r.out.size(), kRate), 50.0), 0.0, 2.0);
}

TEST(SpliceShifter, WithoutAHintTheHeadStaysInsideTheRing)
{
    // Without a hint the search centres on 6 ms, so a tone whose period lies within
    // 0.88...1.12 of that still splices in phase.
    const auto in = sineTone(170.0, 5 * 48000, kRate);
    for (double ratio : {0.5, 2.0}) {
        SpliceShifter s;
        s.prepare(kRate, 1, kRate / 55.0);
        const MonoRun r = runMono(s, in, 128, ratio, 0.0);
        EXPECT_LT(r.maxLatency, static_cast<double>(s.size) - 64.0) << ratio;
        EXPECT_GE(r.minLatency, 3.0) << ratio;
        EXPECT_GT(s.splices, 0u) << ratio;
        EXPECT_NEAR(centsBetween(zeroCrossingHz(r.out, in.size() / 2, in.size(), kRate), 170.0 * ratio), 0.0, 3.0)
            << ratio;
    }
}

TEST(SpliceShifter, RatiosOutsideHalfToDoubleAreHeldAtTheLimits)
{
    const auto in = sineTone(180.0, 24000, kRate);
    const struct {
        double asked;
        double used;
    } cases[] = {{3.0, 2.0}, {0.25, 0.5}, {std::numeric_limits<double>::infinity(), 2.0}, {-1.0, 0.5}};
    for (const auto& c : cases) {
        SpliceShifter a, b;
        a.prepare(kRate, 1, kRate / 55.0);
        b.prepare(kRate, 1, kRate / 55.0);
        const auto ra = runMono(a, in, 256, c.asked, 266.0);
        const auto rb = runMono(b, in, 256, c.used, 266.0);
        EXPECT_EQ(ra.out, rb.out) << c.asked;
        EXPECT_EQ(a.ratio, c.used);
    }
}

TEST(SpliceShifter, TheRatioGlidesAcrossTheBlockToTheWantedOne)
{
    SpliceShifter s;
    s.prepare(kRate, 1, kRate / 55.0);
    std::vector<float> in(100, 0.0f), out(100);
    const float* ip[1] = {in.data()};
    float* op[1] = {out.data()};
    s.process(ip, op, 100, 1.0, 0.0);
    const double before = s.readPos;
    s.process(ip, op, 100, 0.5, 0.0);
    // Frame i reads on at 1 - 0.5 · (i + 1) / 100: 100 - 0.5 · 50.5 frames in all.
    EXPECT_NEAR(s.readPos - before, 74.75, 1e-9);
    EXPECT_EQ(s.ratio, 0.5);
    // A NaN ratio keeps the one in force.
    const double again = s.readPos;
    s.process(ip, op, 100, std::numeric_limits<double>::quiet_NaN(), 0.0);
    EXPECT_NEAR(s.readPos - again, 50.0, 1e-9);
    EXPECT_EQ(s.splices, 0u);
}

TEST(SpliceShifter, FindJumpLandsOnThePeriodBetweenLags)
{
    SpliceShifter s;
    s.prepare(kRate, 1, kRate / 55.0);
    const double period = 48000.0 / 173.0; // 277.46 frames
    const auto in = sineTone(173.0, 4000, kRate);
    std::vector<float> out(in.size());
    const float* ip[1] = {in.data()};
    float* op[1] = {out.data()};
    s.process(ip, op, static_cast<int>(in.size()), 1.0, 0.0);
    const double back = s.findJump(3000.0, 244, 311, -1, 277);
    EXPECT_NEAR(back, period, 0.5);
    const double ahead = s.findJump(1000.0, 244, 311, +1, 277);
    EXPECT_NEAR(ahead, period, 0.5);
    EXPECT_EQ(s.findJump(1000.0, 300, 200, -1, 277), 300.0);
}

TEST(SpliceShifter, BadInputAndSettingsStayFiniteAndRecover)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    SpliceShifter s;
    s.prepare(nan, 2, inf);
    EXPECT_EQ(s.sampleRate, 48000.0);
    EXPECT_LE(s.size, 1 << 16);

    auto left = sineTone(200.0, 9600, kRate);
    auto right = left;
    for (std::size_t i = 1000; i < 1400; ++i) {
        left[i] = (i % 3 == 0) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        right[i] = (i % 2 == 0) ? 3.0e38f : -std::numeric_limits<float>::infinity();
    }
    std::vector<float> outL(left.size()), outR(right.size());
    const double ratios[] = {nan, inf, 1.7, -inf, 0.6};
    const double hints[] = {nan, -5.0, inf, 1e12, 240.0};
    for (std::size_t at = 0, k = 0; at < left.size(); at += 480, ++k) {
        const float* ip[2] = {left.data() + at, right.data() + at};
        float* op[2] = {outL.data() + at, outR.data() + at};
        s.process(ip, op, 480, ratios[k % 5], hints[k % 5]);
    }
    EXPECT_TRUE(jorv::test::allFinite(outL));
    EXPECT_TRUE(jorv::test::allFinite(outR));
    // Once the bad stretch has left the ring's reach, the output is a plain tone again.
    float peak = 0.0f;
    for (std::size_t i = 6000; i < outL.size(); ++i)
        peak = std::max(peak, std::abs(outL[i]));
    EXPECT_LE(peak, 0.6f);
}

TEST(SpliceShifter, ProcessAndSplicesNeverTouchTheHeap)
{
    SpliceShifter s;
    s.prepare(kRate, 2, kRate / 55.0);
    const auto tone = sineTone(140.0, 48000, kRate);
    std::vector<float> outL(tone.size()), outR(tone.size());
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (std::size_t at = 0; at + 256 <= tone.size(); at += 256) {
            const float* ip[2] = {tone.data() + at, tone.data() + at};
            float* op[2] = {outL.data() + at, outR.data() + at};
            s.process(ip, op, 256, at % 1024 < 512 ? 1.8 : 0.6, 342.0);
        }
        s.reset();
    });
    EXPECT_TRUE(counts.clean());
}

} // namespace
