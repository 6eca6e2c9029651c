/*
 * Checks four-lane float and int vectors against plain scalar code. Each test fills lanes, applies
 * operations, and reads the lanes back through a store, a lane read or a bit count. The result is
 * held against the same expression on single numbers, or against lanes written out by hand where
 * the operation just moves data. Larger groups of operations sit in tables that pair a vector form
 * with its scalar form and run over all ordered pairs from a list of awkward values. The tests
 * share no state, so they can run in any order.
 */
#include "jorv/dsp/Float4.h"
#include "jorv/dsp/CubicRead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using jorv::dsp::simd::Float4;

namespace {

// NaN compares false with any number and with itself, so it separates operations that agree on
// ordinary values, such as "greater than" and "not at most".
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A plain array behind a struct, so that the four lanes can be returned by value and indexed in a
// loop.
struct Lanes {
    float v[4];
};

// Goes through store, so a fault there would show in nearly all the float tests at once. Element 0
// is lane 0.
Lanes lanes(Float4 x)
{
    Lanes out {};
    x.store(out.v);
    return out;
}

// Compares storage because == is too loose and too strict here: it takes -0.0f for 0.0f and holds
// a NaN unequal to itself. Two NaNs with different payloads count as different, so callers that
// may meet a computed NaN add an isnan check of their own.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Code written with Float4 must give the bits its scalar form gives: every lane of every
// operation is compared with the scalar expression, NaN and signed zeros included.
TEST(Float4, EveryLaneRoundsLikeTheScalarExpression)
{
    // The fixed seed repeats the same inputs from run to run, so a failing lane can be found
    // again.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    for (int n = 0; n < 2000; ++n) {
        float a[4], b[4], c[4];
        for (int i = 0; i < 4; ++i) {
            a[i] = u(rng);
            // A thousand times smaller than a, so a + b and a - b have to drop low bits of b and
            // the rounding itself is tested.
            b[i] = u(rng) * 1e-3f;
            c[i] = u(rng);
        }
        const Float4 x = Float4::load(a), y = Float4::load(b), z = Float4::load(c);
        const Lanes sum = lanes(x + y), difference = lanes(x - y), product = lanes(x * y), scaled = lanes(0.5f * x);
        // A whole chain of operations on the lanes. An intermediate result rounded once in one
        // form and twice in the other, as a fused multiply-add would do, shows up as different
        // bits. The fourth point is x * z, matched by a[i] * c[i] below.
        const Lanes cubic = lanes(jorv::dsp::delay_detail::catmullRomOf(x, y, z, x * z, Float4::fill(0.37f)));
        for (int i = 0; i < 4; ++i) {
            // ASSERT ends the test at the first wrong lane instead of reporting thousands of them.
            ASSERT_TRUE(sameBits(sum.v[i], a[i] + b[i]));
            ASSERT_TRUE(sameBits(difference.v[i], a[i] - b[i]));
            ASSERT_TRUE(sameBits(product.v[i], a[i] * b[i]));
            ASSERT_TRUE(sameBits(scaled.v[i], 0.5f * a[i]));
            ASSERT_TRUE(
                sameBits(cubic.v[i], jorv::dsp::delay_detail::catmullRom(a[i], b[i], c[i], a[i] * c[i], 0.37f)));
        }
    }
}

TEST(Float4, MaxMagnitudeAndTruncationFollowTheStandardLibrary)
{
    // Order matters in these pairs: the zeros and the NaN appear on both sides.
    const struct {
        float a, b;
    } cases[] = {
        {1.0f, 2.0f},
        {2.0f, 1.0f},
        {-0.0f, 0.0f},
        {0.0f, -0.0f},
        {kNaN, 4.0f},
        {4.0f, kNaN},
        {-kInf, 3.0f},
        {-7.5f, -2.25f},
    };
    for (const auto& c : cases) {
        const Lanes m = lanes(jorv::dsp::simd::maxOf(Float4::fill(c.a), Float4::fill(c.b)));
        // std::max returns its first argument unless that is less than the second. So (-0, 0)
        // gives -0, (0, -0) gives 0, (NaN, 4) gives NaN and (4, NaN) gives 4, and maxOf has to
        // follow in all four.
        const float want = std::max(c.a, c.b);
        EXPECT_TRUE(sameBits(m.v[0], want) || (std::isnan(m.v[0]) && std::isnan(want))) << c.a << " " << c.b;
        // The bit comparison requires the magnitude of -0.0f to be +0.0f, which == could not tell.
        EXPECT_TRUE(
            sameBits(lanes(jorv::dsp::simd::magnitude(Float4::fill(c.a))).v[2], std::abs(c.a)) || std::isnan(c.a))
            << c.a;
    }
    std::int32_t whole[4];
    // 4.999 and 123456.7 tell truncation from rounding to nearest, which would give 5 and 123457.
    jorv::dsp::simd::truncate(Float4::of(4.0f, 4.999f, 123456.7f, 0.5f), whole);
    EXPECT_EQ(whole[0], 4);
    EXPECT_EQ(whole[1], 4);
    EXPECT_EQ(whole[2], 123456);
    EXPECT_EQ(whole[3], 0);
    // All four are below 2^24 in magnitude, so a float holds them exactly and no rounding is
    // involved.
    const std::int32_t ints[4] = {-3, 0, 8191, 1 << 20};
    const Lanes back = lanes(Float4::fromInts(ints));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back.v[i], static_cast<float>(ints[i]));
}

TEST(Float4, TransposeTurnsRowsIntoColumns)
{
    // A value is 10 * row + column, so it names the place it came from: 21 started in row 2, lane
    // 1.
    Float4 r0 = Float4::of(0, 1, 2, 3), r1 = Float4::of(10, 11, 12, 13), r2 = Float4::of(20, 21, 22, 23),
           r3 = Float4::of(30, 31, 32, 33);
    // Works in place: afterwards r0 holds the first column, 0, 10, 20, 30.
    jorv::dsp::simd::transpose(r0, r1, r2, r3);
    const Lanes columns[4] = {lanes(r0), lanes(r1), lanes(r2), lanes(r3)};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(columns[c].v[r], static_cast<float>(10 * r + c)) << c << " " << r;
}

// The lane moves, against the lanes picked by hand.
TEST(Float4, InterleavingAndHalvesPickTheirLanes)
{
    using namespace jorv::dsp::simd;
    // The tens digit tells the operand and the units digit the lane, so a wrong pick names its
    // source.
    const Float4 a = Float4::of(0, 1, 2, 3), b = Float4::of(10, 11, 12, 13);
    // A pair read from the start gives 5 and -6, and one read a float later gives -6 and 99. A
    // single load from there must return -6 and leave 99 out.
    const float pairSource[3] = {5.0f, -6.0f, 99.0f};
    // In picked, the first two indices choose from the first operand and the last two from the
    // second: picked<3, 1, 0, 2>(a, b) takes a3, a1, b0, b2, which is 3, 1, 10, 12. shuffled takes
    // all four from its one operand and may repeat an index.
    const struct {
        const char* name;
        Float4 got;
        float want[4];
    } cases[] = {
        {"interleaveLow", interleaveLow(a, b), {0, 10, 1, 11}},
        {"interleaveHigh", interleaveHigh(a, b), {2, 12, 3, 13}},
        {"highHalf", highHalf(b), {12, 13, 12, 13}},
        {"lowHalves", lowHalves(a, b), {0, 1, 10, 11}},
        {"highThenLow", highThenLow(a, b), {2, 3, 10, 11}},
        {"highHalves", highHalves(a, b), {2, 3, 12, 13}},
        {"picked<3, 1, 0, 2>", picked<3, 1, 0, 2>(a, b), {3, 1, 10, 12}},
        {"evenLanes", evenLanes(a, b), {0, 2, 10, 12}},
        {"oddLanes", oddLanes(a, b), {1, 3, 11, 13}},
        {"shuffled<3, 0, 2, 1>", shuffled<3, 0, 2, 1>(a), {3, 0, 2, 1}},
        {"shuffled<1, 1, 3, 3>", shuffled<1, 1, 3, 3>(b), {11, 11, 13, 13}},
        {"withHighPair", withHighPair(a, pairSource), {0, 1, 5, -6}},
        {"loadOne", Float4::loadOne(pairSource + 1), {-6, 0, 0, 0}},
        {"loadPairTwice", Float4::loadPairTwice(pairSource + 1), {-6, 99, -6, 99}},
    };
    for (const auto& c : cases) {
        const Lanes got = lanes(c.got);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got.v[i], c.want[i]) << c.name << " lane " << i;
    }
    // Lane numbers follow the argument order of of(), which is also the order in memory after a
    // store.
    EXPECT_EQ(lane<0>(b), 10.0f);
    EXPECT_EQ(lane<1>(b), 11.0f);
    EXPECT_EQ(lane<2>(b), 12.0f);
    EXPECT_EQ(lane<3>(b), 13.0f);
    const float pair[3] = {5.0f, -6.0f, 99.0f};
    const Lanes loaded = lanes(Float4::loadPair(pair));
    EXPECT_EQ(loaded.v[0], 5.0f);
    EXPECT_EQ(loaded.v[1], -6.0f);
    // The two lanes that were not loaded must be +0.0f; EXPECT_EQ would let -0.0f through.
    EXPECT_TRUE(sameBits(loaded.v[2], 0.0f));
    EXPECT_TRUE(sameBits(loaded.v[3], 0.0f));
}

// Division, the comparison masks and what reads them, against the scalar expressions, with
// NaN, infinities and signed zeros in the lanes.
TEST(Float4, MasksSelectAndDivisionFollowTheScalarExpressions)
{
    using namespace jorv::dsp::simd;
    // Each value meets each, itself included, so NaN is compared with NaN and the two zeros meet
    // in both orders. 1e-40f is a denormal, below the smallest normal float of about 1.18e-38, and
    // must still count as greater than zero.
    const float values[] = {-2.5f, -0.0f, 0.0f, 1.0f, 1.0f, 3.75f, kInf, -kInf, kNaN, 1e-40f};
    for (float x : values)
        for (float y : values) {
            const Float4 a = Float4::fill(x), b = Float4::fill(y);
            // Reads a mask lane as an integer, since all ones is a NaN pattern when taken as a
            // float and would compare unequal to itself. A lane that is neither all zeros nor all
            // ones fails here, because select and the other readers of masks work bit by bit.
            const auto set = [](Float4 m) {
                std::uint32_t bits;
                const float lane = lanes(m).v[3];
                std::memcpy(&bits, &lane, sizeof bits);
                EXPECT_TRUE(bits == 0u || bits == 0xffffffffu) << bits;
                return bits != 0u;
            };
            EXPECT_EQ(set(lessThan(a, b)), x < y) << x << " " << y;
            EXPECT_EQ(set(atMost(a, b)), x <= y) << x << " " << y;
            EXPECT_EQ(set(equalTo(a, b)), x == y) << x << " " << y;
            // Both operands are filled with one value, so the four lanes agree and allSet must
            // equal the single comparison.
            EXPECT_EQ(allSet(lessThan(a, b)), x < y) << x << " " << y;
            // Covers division by both zeros: 1 / -0 is -inf, while 0 / 0 and inf / inf give NaN,
            // whose bits are left open.
            const float quotient = lanes(a / b).v[1];
            EXPECT_TRUE(sameBits(quotient, x / y) || (std::isnan(quotient) && std::isnan(x / y))) << x << " " << y;
            // No allowance for NaN here, as select moves bits and does no arithmetic. Where either
            // side is NaN the comparison is false, so y must come through unchanged, even when y
            // is the NaN.
            const float picked = lanes(select(lessThan(a, b), a, b)).v[2];
            EXPECT_TRUE(sameBits(picked, x < y ? x : y)) << x << " " << y;
            // The sign bit of b decides, not b < 0: for x = 1 and y = -0.0f the result is -1.
            const float flipped = lanes(negatedWhereNegative(a, b)).v[0];
            EXPECT_TRUE(sameBits(flipped, std::signbit(y) ? -x : x) || (std::isnan(x) && std::isnan(flipped)))
                << x << " " << y;
            // A mask can be the value that is kept. equalTo(a, a) is clear just where a is NaN,
            // the one value that differs from itself.
            EXPECT_EQ(set(keepWhere(equalTo(a, a), lessThan(a, b))), x == x && x < y) << x << " " << y;
        }
    // notANumber marks exactly the NaN lanes; laneBits gives lane i as bit i.
    EXPECT_EQ(laneBits(notANumber(Float4::of(kNaN, 1.0f, kInf, -kNaN))), 0b1001);
    // Zeros, an infinity and a denormal are all numbers, so no bit is set.
    EXPECT_EQ(laneBits(notANumber(Float4::of(0.0f, -0.0f, -kInf, 1e-40f))), 0);
    // 0 < 1 holds in lanes 0 and 2 and 2 < 1 in neither of the others, which sets bits 0 and 2.
    EXPECT_EQ(laneBits(lessThan(Float4::of(0, 2, 0, 2), Float4::fill(1.0f))), 0b0101);
    // A mask with one lane clear is not all set.
    EXPECT_FALSE(allSet(lessThan(Float4::of(0, 0, 0, 5), Float4::fill(1.0f))));
    // 0.5 in the last lane passes where 5 failed, so lane 3 is seen to decide.
    EXPECT_TRUE(allSet(lessThan(Float4::of(0, 0, 0, 0.5f), Float4::fill(1.0f))));

    // The sevens on both sides guard the store: it must write pair[1] and pair[2] and nothing
    // beyond them.
    float pair[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    storeLowPair(Float4::of(1.0f, -0.0f, 3.0f, 4.0f), pair + 1);
    EXPECT_EQ(pair[0], 7.0f);
    EXPECT_TRUE(sameBits(pair[1], 1.0f));
    EXPECT_TRUE(sameBits(pair[2], -0.0f));
    EXPECT_EQ(pair[3], 7.0f);
}

// The lane operations that kernels use in place of intrinsics, each against the scalar
// expression it stands for, over every pair of values with NaN, infinities, signed zeros
// and denormals among them (a NaN result only needs to be a NaN).
TEST(Float4, LaneOperationsFollowTheirScalarForms)
{
    using namespace jorv::dsp::simd;
    const struct {
        const char* name;
        // Lambdas without captures convert to plain function pointers, which gives all rows one
        // signature. Operations on one operand ignore b.
        Float4 (*vector)(Float4, Float4);
        // A predicate returns its mask as a float, all ones for true. greaterThan and notAtMost
        // need separate rows because of NaN: NaN > 1 is false, but !(NaN <= 1) is true.
        float (*scalar)(float, float);
    } cases[] = {
        {"minOf", [](Float4 a, Float4 b) { return minOf(a, b); }, [](float a, float b) { return std::min(a, b); }},
        {"maxOf", [](Float4 a, Float4 b) { return maxOf(a, b); }, [](float a, float b) { return std::max(a, b); }},
        {"greaterThan", [](Float4 a, Float4 b) { return greaterThan(a, b); },
            [](float a, float b) { return std::bit_cast<float>(a > b ? 0xffffffffu : 0u); }},
        {"atLeast", [](Float4 a, Float4 b) { return atLeast(a, b); },
            [](float a, float b) { return std::bit_cast<float>(a >= b ? 0xffffffffu : 0u); }},
        {"notAtMost", [](Float4 a, Float4 b) { return notAtMost(a, b); },
            [](float a, float b) { return std::bit_cast<float>(!(a <= b) ? 0xffffffffu : 0u); }},
        {"signOf", [](Float4 a, Float4) { return signOf(a); }, [](float a, float) { return std::copysign(0.0f, a); }},
        {"squareRoot", [](Float4 a, Float4) { return squareRoot(a); }, [](float a, float) { return std::sqrt(a); }},
        {"isNumber", [](Float4 a, Float4) { return isNumber(a); },
            [](float a, float) { return std::bit_cast<float>(std::isnan(a) ? 0u : 0xffffffffu); }},
        {"clearWhere", [](Float4 a, Float4 b) { return clearWhere(lessThan(a, b), a); },
            [](float a, float b) { return a < b ? 0.0f : a; }},
        {"eitherOf", [](Float4 a, Float4 b) { return eitherOf(lessThan(a, b), equalTo(a, b)); },
            [](float a, float b) { return std::bit_cast<float>(a <= b ? 0xffffffffu : 0u); }},
        {"eitherOf, a value with a cleared one",
            [](Float4 a, Float4 b) { return eitherOf(keepWhere(lessThan(a, b), a), clearWhere(lessThan(a, b), b)); },
            [](float a, float b) { return a < b ? a : b; }},
        {"flipSigns",
            [](Float4 a, Float4 b) {
                // -0.0f is the sign bit alone, so keeping it where b < 0 builds a mask of the
                // signs to flip. Unlike negatedWhereNegative, b = -0.0f flips nothing here, since
                // -0 < 0 is false.
                return flipSigns(a, keepWhere(lessThan(b, Float4::fill(0.0f)), Float4::fill(-0.0f)));
            },
            [](float a, float b) { return b < 0.0f ? -a : a; }},
        {"withSignOf", [](Float4 a, Float4 b) { return withSignOf(magnitude(a), b); },
            [](float a, float b) { return std::copysign(a, b); }},
        {"fullMask", [](Float4 a, Float4) { return keepWhere(Float4::fullMask(), a); },
            [](float a, float) { return a; }},
    };
    // Denormals of both signs are included. For squareRoot, -0.0f must give -0.0f and the other
    // negative values NaN.
    const float values[] = {-2.5f, -0.0f, 0.0f, 1.0f, 3.75f, kInf, -kInf, kNaN, 1e-40f, -1e-40f};
    for (const auto& c : cases)
        for (float x : values)
            for (float y : values) {
                // Lane 0 carries the pair under test. The other lanes hold different mixes, so
                // that a neighbour leaking into lane 0 can show.
                const float got = lanes(c.vector(Float4::of(x, y, x, 1.0f), Float4::of(y, x, 1.0f, y))).v[0];
                const float want = c.scalar(x, y);
                EXPECT_TRUE(sameBits(got, want) || (std::isnan(got) && std::isnan(want)))
                    << c.name << " of " << x << " and " << y << ": " << got << " for " << want;
            }

    // storeAligned gets storage on a 16-byte boundary, the size of the vector; a plain float array
    // promises only the alignment of one float.
    alignas(16) float aligned[4] = {};
    Float4::of(1.0f, -0.0f, 3.0f, kInf).storeAligned(aligned);
    EXPECT_TRUE(sameBits(aligned[1], -0.0f));
    EXPECT_EQ(aligned[3], kInf);
    alignas(16) std::int32_t alignedInts[4] = {};
    jorv::dsp::simd::Int4::of(1, -2, 3, -4).storeAligned(alignedInts);
    EXPECT_EQ(alignedInts[1], -2);
    EXPECT_EQ(alignedInts[3], -4);

    // The second element must stay 7, since storeOne writes a single float.
    float one[2] = {7.0f, 7.0f};
    storeOne(Float4::of(-0.0f, 1.0f, 2.0f, 3.0f), one);
    EXPECT_TRUE(sameBits(one[0], -0.0f));
    EXPECT_EQ(one[1], 7.0f);
}

// Int4 against the scalar int32 steps (sums wrap as unsigned ones do), and its conversions
// to and from Float4 against static_cast and std::bit_cast.
TEST(Float4, IntLanesFollowTheScalarSteps)
{
    using namespace jorv::dsp::simd;
    using Int4 = jorv::dsp::simd::Int4;
    // The ends of the range make the sums overflow: kMax + 1 has to wrap to kMin.
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        const char* name;
        Int4 (*vector)(Int4, Int4);
        // A true comparison is -1, the int whose 32 bits are all set, matching the vector mask.
        std::int32_t (*scalar)(std::int32_t, std::int32_t);
    } cases[] = {
        {"+", [](Int4 a, Int4 b) { return a + b; },
            [](std::int32_t a, std::int32_t b) {
                // Adding as unsigned keeps the scalar side defined, since signed overflow is
                // undefined in C++. 0x7fffffff + 1 becomes 0x80000000, which converts back to
                // kMin.
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
            }},
        {"-", [](Int4 a, Int4 b) { return a - b; },
            [](std::int32_t a, std::int32_t b) {
                // The same detour for differences: kMin - 1 wraps to kMax.
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
            }},
        {"&", [](Int4 a, Int4 b) { return a & b; }, [](std::int32_t a, std::int32_t b) { return a & b; }},
        {"|", [](Int4 a, Int4 b) { return a | b; }, [](std::int32_t a, std::int32_t b) { return a | b; }},
        {"^", [](Int4 a, Int4 b) { return a ^ b; }, [](std::int32_t a, std::int32_t b) { return a ^ b; }},
        {"greaterThan", [](Int4 a, Int4 b) { return greaterThan(a, b); },
            [](std::int32_t a, std::int32_t b) { return a > b ? -1 : 0; }},
        {"lessThan", [](Int4 a, Int4 b) { return lessThan(a, b); },
            [](std::int32_t a, std::int32_t b) { return a < b ? -1 : 0; }},
        {"equalTo", [](Int4 a, Int4 b) { return equalTo(a, b); },
            [](std::int32_t a, std::int32_t b) { return a == b ? -1 : 0; }},
        {"clearWhere", [](Int4 a, Int4 b) { return clearWhere(lessThan(a, b), a); },
            [](std::int32_t a, std::int32_t b) { return a < b ? 0 : a; }},
        {"select", [](Int4 a, Int4 b) { return select(greaterThan(a, b), a, b); },
            [](std::int32_t a, std::int32_t b) { return a > b ? a : b; }},
        {"shiftedLeft<3>", [](Int4 a, Int4) { return shiftedLeft<3>(a); },
            [](std::int32_t a, std::int32_t) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << 3); }},
        {"shiftedRight<5>", [](Int4 a, Int4) { return shiftedRight<5>(a); },
            [](std::int32_t a, std::int32_t) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) >> 5); }},
    };
    // Negative values show that shiftedRight brings in zeros, not copies of the sign: -8 is
    // 0xfffffff8, and shifted by 5 it gives 0x07ffffff. 0x12345678 shifted left by 3 gives
    // 0x91a2b3c0, which reads as negative.
    const std::int32_t values[] = {0, 1, -1, 7, -8, 0x12345678, kMax, kMin};
    for (const auto& c : cases)
        for (std::int32_t x : values)
            for (std::int32_t y : values) {
                std::int32_t got[4];
                // Lane 1 holds the pair swapped, so one call checks both operand orders in two
                // different lanes.
                c.vector(Int4::of(x, y, x, 1), Int4::of(y, x, 1, y)).store(got);
                EXPECT_EQ(got[0], c.scalar(x, y)) << c.name << " of " << x << " and " << y;
                EXPECT_EQ(got[1], c.scalar(y, x)) << c.name << " of " << y << " and " << x;
            }

    // Lanes picked, and the 64-bit halves.
    const Int4 a = Int4::of(10, 11, 12, 13);
    EXPECT_EQ(lane<0>(a), 10);
    EXPECT_EQ(lane<1>(a), 11);
    EXPECT_EQ(lane<2>(a), 12);
    EXPECT_EQ(lane<3>(a), 13);
    std::int32_t picked[4];
    shuffled<3, 0, 0, 2>(a).store(picked);
    // The outer parentheses keep the commas of the braced list from splitting the macro's
    // arguments. Comparing vectors prints all four lanes when one is wrong.
    EXPECT_EQ((std::vector<std::int32_t>(picked, picked + 4)), (std::vector<std::int32_t> {13, 10, 10, 12}));
    std::int32_t pairOut[4] = {7, 7, 7, 7};
    // Guarded by sevens like the float version: only pairOut[1] and pairOut[2] may change.
    storeLowPair(Int4::of(-3, 4, 5, 6), pairOut + 1);
    EXPECT_EQ((std::vector<std::int32_t>(pairOut, pairOut + 4)), (std::vector<std::int32_t> {7, -3, 4, 7}));
    lowHalves(a, Int4::of(20, 21, 22, 23)).store(picked);
    EXPECT_EQ((std::vector<std::int32_t>(picked, picked + 4)), (std::vector<std::int32_t> {10, 11, 20, 21}));
    // The even lane gives the low 32 bits, taken as unsigned, and the odd lane the signed high
    // ones: 5 with -1 above it is 5 - 2^32.
    EXPECT_EQ(lanePair<0>(Int4::of(5, -1, 7, 2)), std::int64_t {5} - (std::int64_t {1} << 32));
    EXPECT_EQ(lanePair<1>(Int4::of(5, -1, 7, 2)), std::int64_t {7} + (std::int64_t {2} << 32));
    // The low half of the 64-bit value, 1, goes to the even lanes and the high half, 3, to the odd
    // ones.
    const Int4 pairs = Int4::fillPairs(0x0000000300000001ll);
    pairs.store(picked);
    EXPECT_EQ((std::vector<std::int32_t>(picked, picked + 4)), (std::vector<std::int32_t> {1, 3, 1, 3}));
    // 64-bit sums carry from the low lane into the high one; shifts move bits across too.
    EXPECT_EQ(lanePair<0>(addPairs(Int4::of(-1, 0, 1, 0), Int4::fillPairs(1))), std::int64_t {1} << 32);
    // The second pair is summed by itself: 1 + 1 is 2, with nothing carried in from the pair
    // below.
    EXPECT_EQ(lanePair<1>(addPairs(Int4::of(-1, 0, 1, 0), Int4::fillPairs(1))), 2);
    // Bit 1 moves up by 62 to bit 63, the sign bit, which alone is the smallest int64.
    EXPECT_EQ(lanePair<0>(shiftedLeftPairs<62>(Int4::of(2, 0, 1, 0))), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(lanePair<1>(shiftedLeftPairs<40>(Int4::of(0, 0, 1, 0))), std::int64_t {1} << 40);
    // Four bits per lane of a mask, lane 0 in bits 0 to 3.
    EXPECT_EQ(byteBits(greaterThan(Int4::of(1, 2, 3, 4), Int4::fill(4))), 0);
    // 5 > 4 holds in lane 2 only, so bits 8 to 11 are set.
    EXPECT_EQ(byteBits(greaterThan(Int4::of(1, 2, 5, 4), Int4::fill(4))), 0x0f00);
    EXPECT_EQ(byteBits(lessThan(Int4::of(1, 2, 3, -4), Int4::fill(4))), 0xffff);
    // 4 < 4 is false, so lane 3 leaves its four top bits clear.
    EXPECT_EQ(byteBits(lessThan(Int4::of(1, 2, 3, 4), Int4::fill(4))), 0x0fff);
    // Each bit is really the top bit of one byte, and a lane gives four equal bits only when it is
    // a full mask. Here just byte 0 and byte 15 have their top bit set, giving bits 0 and 15.
    EXPECT_EQ(byteBits(Int4::of(0x80, 0, 0, static_cast<std::int32_t>(0x80000000u))), 0x8001);
    // The low 16 bits of each lane, and unsigned lanes loaded and stored as they are.
    const Int4 words = Int4::of(0x12345678, -1, 0x0000ffff, 0x7fff0001);
    EXPECT_EQ(low16<0>(words), 0x5678);
    // The result is not sign-extended: -1 gives 65535, not -1.
    EXPECT_EQ(low16<1>(words), 0xffff);
    EXPECT_EQ(low16<2>(words), 0xffff);
    EXPECT_EQ(low16<3>(words), 0x0001);
    // 0xffffffff + 1 must wrap to 0, and 0x80000000, which is beyond int32, must keep its bits
    // through load and store.
    const std::uint32_t unsignedLanes[4] = {0u, 0xffffffffu, 0x80000000u, 7u};
    std::uint32_t unsignedBack[4] = {};
    (Int4::load(unsignedLanes) + Int4::fill(1)).store(unsignedBack);
    EXPECT_EQ((std::vector<std::uint32_t>(unsignedBack, unsignedBack + 4)),
        (std::vector<std::uint32_t> {1u, 0u, 0x80000001u, 8u}));
    // Rows to columns, as for Float4.
    Int4 r0 = Int4::of(0, 1, 2, 3), r1 = Int4::of(10, 11, 12, 13), r2 = Int4::of(20, 21, 22, 23),
         r3 = Int4::of(30, 31, 32, 33);
    transpose(r0, r1, r2, r3);
    const Int4 columns[4] = {r0, r1, r2, r3};
    for (int c = 0; c < 4; ++c) {
        std::int32_t column[4];
        columns[c].store(column);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(column[r], 10 * r + c) << c << " " << r;
    }

    // Conversions: truncation toward zero, rounding to nearest float, bits as they are.
    const float floats[] = {0.0f, -0.0f, 0.75f, -0.75f, 2.5f, -2.5f, 123456.7f, -8388609.0f};
    // -0.75 and -2.5 must go to 0 and -2, where rounding down would give -1 and -3. All values fit
    // int32, since the scalar cast has no defined result outside it.
    for (float f : floats) {
        std::int32_t whole[4];
        truncated(Float4::fill(f)).store(whole);
        EXPECT_EQ(whole[2], static_cast<std::int32_t>(f)) << f;
        std::int32_t bits[4];
        // Bits, unlike whole, keep the sign of zero: -0.0f reads as 0x80000000 although it
        // truncates to 0. asFloats then has to undo this exactly.
        bitsOf(Float4::fill(f)).store(bits);
        EXPECT_EQ(bits[1], std::bit_cast<std::int32_t>(f)) << f;
        EXPECT_TRUE(sameBits(lanes(asFloats(Int4::fill(std::bit_cast<std::int32_t>(f)))).v[3], f)) << f;
    }
    // 16777217 is 2^24 + 1, halfway between two floats, and goes to the even one, 16777216.
    // -16777219 goes to -16777220 by the same rule, and kMax rounds up to 2^31.
    for (std::int32_t i : {0, -7, 16777217, -16777219, kMax, kMin})
        EXPECT_EQ(lanes(toFloats(Int4::fill(i))).v[1], static_cast<float>(i)) << i;
}
