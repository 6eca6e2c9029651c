#include "jorv/dsp/Float4.h"
#include "jorv/dsp/CubicRead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using jorv::dsp::simd::Float4;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Lanes {
    float v[4];
};

Lanes lanes(Float4 x)
{
    Lanes out {};
    x.store(out.v);
    return out;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Code written with Float4 must give the bits its scalar form gives: every lane of every
// operation is compared with the scalar expression, NaN and signed zeros included.
TEST(Float4, EveryLaneRoundsLikeTheScalarExpression)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    for (int n = 0; n < 2000; ++n) {
        float a[4], b[4], c[4];
        for (int i = 0; i < 4; ++i) {
            a[i] = u(rng);
            b[i] = u(rng) * 1e-3f;
            c[i] = u(rng);
        }
        const Float4 x = Float4::load(a), y = Float4::load(b), z = Float4::load(c);
        const Lanes sum = lanes(x + y), difference = lanes(x - y), product = lanes(x * y), scaled = lanes(0.5f * x);
        const Lanes cubic = lanes(jorv::dsp::delay_detail::catmullRomOf(x, y, z, x * z, Float4::fill(0.37f)));
        for (int i = 0; i < 4; ++i) {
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
        const float want = std::max(c.a, c.b);
        EXPECT_TRUE(sameBits(m.v[0], want) || (std::isnan(m.v[0]) && std::isnan(want))) << c.a << " " << c.b;
        EXPECT_TRUE(
            sameBits(lanes(jorv::dsp::simd::magnitude(Float4::fill(c.a))).v[2], std::abs(c.a)) || std::isnan(c.a))
            << c.a;
    }
    std::int32_t whole[4];
    jorv::dsp::simd::truncate(Float4::of(4.0f, 4.999f, 123456.7f, 0.5f), whole);
    EXPECT_EQ(whole[0], 4);
    EXPECT_EQ(whole[1], 4);
    EXPECT_EQ(whole[2], 123456);
    EXPECT_EQ(whole[3], 0);
    const std::int32_t ints[4] = {-3, 0, 8191, 1 << 20};
    const Lanes back = lanes(Float4::fromInts(ints));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back.v[i], static_cast<float>(ints[i]));
}

TEST(Float4, TransposeTurnsRowsIntoColumns)
{
    Float4 r0 = Float4::of(0, 1, 2, 3), r1 = Float4::of(10, 11, 12, 13), r2 = Float4::of(20, 21, 22, 23),
           r3 = Float4::of(30, 31, 32, 33);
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
    const Float4 a = Float4::of(0, 1, 2, 3), b = Float4::of(10, 11, 12, 13);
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
        {"evenLanes", evenLanes(a, b), {0, 2, 10, 12}},
        {"oddLanes", oddLanes(a, b), {1, 3, 11, 13}},
    };
    for (const auto& c : cases) {
        const Lanes got = lanes(c.got);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got.v[i], c.want[i]) << c.name << " lane " << i;
    }
    EXPECT_EQ(lane<0>(b), 10.0f);
    EXPECT_EQ(lane<1>(b), 11.0f);
    EXPECT_EQ(lane<2>(b), 12.0f);
    EXPECT_EQ(lane<3>(b), 13.0f);
    const float pair[3] = {5.0f, -6.0f, 99.0f};
    const Lanes loaded = lanes(Float4::loadPair(pair));
    EXPECT_EQ(loaded.v[0], 5.0f);
    EXPECT_EQ(loaded.v[1], -6.0f);
    EXPECT_TRUE(sameBits(loaded.v[2], 0.0f));
    EXPECT_TRUE(sameBits(loaded.v[3], 0.0f));
}

// Division, the comparison masks and what reads them, against the scalar expressions, with
// NaN, infinities and signed zeros in the lanes.
TEST(Float4, MasksSelectAndDivisionFollowTheScalarExpressions)
{
    using namespace jorv::dsp::simd;
    const float values[] = {-2.5f, -0.0f, 0.0f, 1.0f, 1.0f, 3.75f, kInf, -kInf, kNaN, 1e-40f};
    for (float x : values)
        for (float y : values) {
            const Float4 a = Float4::fill(x), b = Float4::fill(y);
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
            EXPECT_EQ(allSet(lessThan(a, b)), x < y) << x << " " << y;
            const float quotient = lanes(a / b).v[1];
            EXPECT_TRUE(sameBits(quotient, x / y) || (std::isnan(quotient) && std::isnan(x / y))) << x << " " << y;
            const float picked = lanes(select(lessThan(a, b), a, b)).v[2];
            EXPECT_TRUE(sameBits(picked, x < y ? x : y)) << x << " " << y;
            const float flipped = lanes(negatedWhereNegative(a, b)).v[0];
            EXPECT_TRUE(sameBits(flipped, std::signbit(y) ? -x : x) || (std::isnan(x) && std::isnan(flipped)))
                << x << " " << y;
            EXPECT_EQ(set(keepWhere(equalTo(a, a), lessThan(a, b))), x == x && x < y) << x << " " << y;
        }
    // notANumber marks exactly the NaN lanes; laneBits gives lane i as bit i.
    EXPECT_EQ(laneBits(notANumber(Float4::of(kNaN, 1.0f, kInf, -kNaN))), 0b1001);
    EXPECT_EQ(laneBits(notANumber(Float4::of(0.0f, -0.0f, -kInf, 1e-40f))), 0);
    EXPECT_EQ(laneBits(lessThan(Float4::of(0, 2, 0, 2), Float4::fill(1.0f))), 0b0101);
    // A mask with one lane clear is not all set.
    EXPECT_FALSE(allSet(lessThan(Float4::of(0, 0, 0, 5), Float4::fill(1.0f))));
    EXPECT_TRUE(allSet(lessThan(Float4::of(0, 0, 0, 0.5f), Float4::fill(1.0f))));

    float pair[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    storeLowPair(Float4::of(1.0f, -0.0f, 3.0f, 4.0f), pair + 1);
    EXPECT_EQ(pair[0], 7.0f);
    EXPECT_TRUE(sameBits(pair[1], 1.0f));
    EXPECT_TRUE(sameBits(pair[2], -0.0f));
    EXPECT_EQ(pair[3], 7.0f);
}
