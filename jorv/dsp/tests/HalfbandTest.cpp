#include "jorv/dsp/Halfband.h"

#include "jorv/dsp/tests/LineSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

using jorv::dsp::Halfband;
namespace ls = jorv::dsp::line_spectrum;

namespace {

// Two stages each way, wired as the clipper wires them: 48 kHz in, 192 kHz between.
struct FourTimes {
    Halfband<14> up1;
    Halfband<10> up2;
    Halfband<10> down2;
    Halfband<14> down1;
    float centreDelay = 0.0f;

    void up(float x, float* fast)
    {
        const auto s1 = up1.upsample(x);
        const float first = centreDelay;
        centreDelay = s1.passThrough;
        const auto a = up2.upsample(first);
        const auto b = up2.upsample(s1.interpolated);
        fast[0] = a.interpolated;
        fast[1] = a.passThrough;
        fast[2] = b.interpolated;
        fast[3] = b.passThrough;
    }

    float down(const float* fast)
    {
        const float h0 = down2.decimate(fast[0], fast[1]);
        const float h1 = down2.decimate(fast[2], fast[3]);
        return down1.decimate(h0, h1);
    }

    float roundTrip(float x)
    {
        float fast[4];
        up(x, fast);
        return down(fast);
    }
};

template <int N> void expectDesign(float innerTap)
{
    Halfband<N> h;
    EXPECT_NEAR(h.coeffs[N / 2 - 1], innerTap, 5e-7f) << "N = " << N;
    double sum = 0.0;
    for (int i = 0; i < N; ++i) {
        sum += h.coeffs[i];
        EXPECT_EQ(h.coeffs[i], h.coeffs[N - 1 - i]) << "taps are symmetric, N = " << N << " tap " << i;
        // The ideal sinc alternates in sign away from the centre.
        const int offset = std::abs(2 * i - (N - 1));
        EXPECT_EQ(h.coeffs[i] > 0.0f, (offset / 2) % 2 == 0) << "N = " << N << " tap " << i;
    }
    EXPECT_NEAR(sum, 0.5, 1e-7) << "N = " << N;
}

} // namespace

TEST(Halfband, KaiserDesignGivesTheKnownTaps)
{
    EXPECT_NEAR(Halfband<14>::besselI0(9.0), 1093.5883545113745, 1e-9);
    EXPECT_EQ(Halfband<14>::besselI0(0.0), 1.0);
    EXPECT_NEAR(Halfband<10>::besselI0(1.0), 1.2660658777520082, 1e-15);
    expectDesign<14>(0.3104176f);
    expectDesign<10>(0.3020149f);
}

TEST(Halfband, UpsamplerPassesItsInputAndInterpolatesHalfwayBetween)
{
    // Pass-through: the input delayed N/2 - 1 samples with gain 1; interpolated: centred
    // half a sample earlier, so an impulse shows the taps doubled around delay (N-1)/2.
    Halfband<14> h;
    std::vector<float> interp, pass;
    for (int i = 0; i < 20; ++i) {
        const auto o = h.upsample(i == 0 ? 1.0f : 0.0f);
        interp.push_back(o.interpolated);
        pass.push_back(o.passThrough);
    }
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(pass[static_cast<std::size_t>(i)], i == 6 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(interp[static_cast<std::size_t>(i)], i < 14 ? 2.0f * h.coeffs[i] : 0.0f) << i;
    }
}

TEST(Halfband, FourTimesRoundTripIsAnEighteenFrameDelay)
{
    // Impulse: the response peaks at exactly 18 frames and sums to 1 (gain 1 at 0 Hz).
    {
        FourTimes ft;
        std::vector<float> out;
        for (int i = 0; i < 64; ++i)
            out.push_back(ft.roundTrip(i == 0 ? 1.0f : 0.0f));
        const auto peak
            = std::max_element(out.begin(), out.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
        EXPECT_EQ(peak - out.begin(), 18);
        EXPECT_NEAR(std::accumulate(out.begin(), out.end(), 0.0), 1.0, 1e-6);
        // Symmetric about frame 18: linear phase, so the delay is 18 at every frequency.
        for (int k = 1; k <= 18; ++k)
            EXPECT_NEAR(out[static_cast<std::size_t>(18 - k)], out[static_cast<std::size_t>(18 + k)], 1e-7) << k;
    }
    // Low sines come back as themselves, 18 frames late.
    for (double hz : {100.0, 1000.0, 5000.0}) {
        FourTimes ft;
        const int frames = 9600;
        std::vector<float> in(frames), out(frames);
        for (int i = 0; i < frames; ++i) {
            in[static_cast<std::size_t>(i)]
                = 0.9f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / 48000.0));
            out[static_cast<std::size_t>(i)] = ft.roundTrip(in[static_cast<std::size_t>(i)]);
        }
        float worst = 0.0f;
        for (int i = 100; i < frames; ++i)
            worst = std::max(worst, std::abs(out[static_cast<std::size_t>(i)] - in[static_cast<std::size_t>(i - 18)]));
        EXPECT_LT(worst, 3e-5f) << hz << " Hz";
    }
}

TEST(Halfband, UpsamplingRejectsImages)
{
    // A tone on an exact bin at 48 kHz, upsampled to 192 kHz: everything but the tone is
    // image (at 48 kHz ± f and 96 kHz - f).
    constexpr std::size_t n = 4096;
    for (std::size_t k : {101u, 437u, 853u}) { // about 1.2, 5.1 and 10 kHz
        FourTimes ft;
        std::vector<float> fast;
        for (std::size_t i = 0; i < 2 * n; ++i) {
            float f4[4];
            ft.up(ls::binSine(i, k, n, 0.9), f4);
            fast.insert(fast.end(), f4, f4 + 4);
        }
        const std::size_t start = 4 * n; // a whole period after the filters have filled
        const double tone = ls::binPower(fast, start, 4 * n, k);
        const double images = ls::meanSquare(fast, start, 4 * n) - tone;
        EXPECT_LT(ls::db(images / tone), -85.0) << "bin " << k;
    }
}

TEST(Halfband, DecimationRejectsWhatWouldAlias)
{
    // Tones at 192 kHz in the stop bands, which would fold to 6, 11, 8 and 10.6 kHz after
    // two decimations. (Tones folding near 24 kHz fall in the transition bands, only partly rejected.)
    constexpr std::size_t n = 4096; // output frames per period
    for (std::size_t k4 : {7680u, 7253u, 3413u, 5000u}) {
        FourTimes ft;
        std::vector<float> out;
        for (std::size_t i = 0; i < 2 * n; ++i) {
            float f4[4];
            for (std::size_t j = 0; j < 4; ++j)
                f4[j] = ls::binSine(4 * i + j, k4, 4 * n, 0.9);
            out.push_back(ft.down(f4));
        }
        const double in = 0.9 * 0.9 / 2.0;
        const double leak = ls::meanSquare(out, n, n);
        EXPECT_LT(ls::db(leak / in), -80.0) << "bin " << k4;
    }
}

TEST(Halfband, ResetForgetsThePast)
{
    FourTimes used;
    for (int i = 0; i < 100; ++i)
        used.roundTrip(std::sin(0.3f * static_cast<float>(i)));
    used.up1.reset();
    used.up2.reset();
    used.down2.reset();
    used.down1.reset();
    used.centreDelay = 0.0f;
    FourTimes fresh;
    for (int i = 0; i < 100; ++i) {
        const float x = std::cos(0.2f * static_cast<float>(i));
        EXPECT_EQ(used.roundTrip(x), fresh.roundTrip(x)) << i;
    }
}
