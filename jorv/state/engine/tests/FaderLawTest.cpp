// The fader law gives, bit for bit, what the faders computed by hand before it had a name:
// `position * 1.5f` for the volume a fader sets and `std::clamp(volume / 1.5f, 0, 1)` for the
// position that shows a volume. Swept in fine steps over the fader's travel and the volume
// range, and past both ends (negative zero, tiny and huge values, infinities, NaN), since a
// saved session or a mapped controller can hand either side anything.
#include "jorv/state/engine/FaderLaw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// `count` + 1 evenly spread values from lo to hi, then the values past the ends.
std::vector<float> sweep(float lo, float hi, int count)
{
    std::vector<float> out;
    for (int i = 0; i <= count; ++i)
        out.push_back(lo + (hi - lo) * static_cast<float>(i) / static_cast<float>(count));
    for (float v : {-0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
             std::nextafter(lo, -kInf), std::nextafter(hi, kInf), std::nextafter(hi, -kInf), -1e-7f, -0.5f, -1.0f, 1.0f,
             1.5f, 2.0f, 3.0f, 1e30f, -1e30f, std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
             kInf, -kInf, std::numeric_limits<float>::quiet_NaN()})
        out.push_back(v);
    return out;
}

std::uint32_t bitsOf(float v)
{
    return std::bit_cast<std::uint32_t>(v);
}

TEST(FaderLawTest, VolumeOfFaderMatchesTheHandWrittenProduct)
{
    for (float position : sweep(0.0f, 1.0f, 100000)) {
        const float before = position * 1.5f;
        EXPECT_EQ(bitsOf(jorv::volumeOfFader(position)), bitsOf(before)) << "position " << position;
    }
}

TEST(FaderLawTest, FaderOfVolumeMatchesTheHandWrittenClamp)
{
    for (float volume : sweep(0.0f, 1.5f, 150000)) {
        const float before = std::clamp(volume / 1.5f, 0.0f, 1.0f);
        EXPECT_EQ(bitsOf(jorv::faderOfVolume(volume)), bitsOf(before)) << "volume " << volume;
    }
}

TEST(FaderLawTest, EndsAndUnitySitWhereTheFadersShowThem)
{
    static_assert(jorv::volumeOfFader(0.0f) == 0.0f && jorv::volumeOfFader(1.0f) == jorv::kFaderTopVolume);
    static_assert(jorv::faderOfVolume(jorv::kFaderTopVolume) == 1.0f && jorv::faderOfVolume(-1.0f) == 0.0f);
    static_assert(jorv::faderOfVolume(2.0f * jorv::kFaderTopVolume) == 1.0f);
    // Unity gain: the position a double click puts a pad fader at is the one volume 1 shows.
    EXPECT_EQ(bitsOf(jorv::faderOfVolume(1.0f)), bitsOf(1.0f / 1.5f));
    EXPECT_TRUE(std::isnan(jorv::faderOfVolume(std::numeric_limits<float>::quiet_NaN())));
}

} // namespace
