#include "jorv/dsp/Limiter.h"

#include "jorv/dsp/AdaaTanh.h"
#include "jorv/dsp/Encodings.h"

#include <algorithm>
#include <cmath>

namespace jorv::dsp {

namespace {

// Samples and the input gain are held within this bound (NaN samples taken as silence,
// a NaN gain as unity) so that no product inside can overflow.
constexpr float kSampleLimit = 1.0e8f;
// Rates beyond any real device's are held here so that a bogus rate cannot ask for an
// absurd look-ahead buffer.
constexpr double kMaxRate = 1.0e6;

double usableRate(double r)
{
    if (!(r >= 1.0))
        return 1.0;
    return std::min(r, kMaxRate);
}

float sanitise(float x)
{
    return std::clamp(adaa_detail::finiteOrZero(x), -kSampleLimit, kSampleLimit);
}

float releaseFor(float releaseMs, float sampleRate)
{
    const float ms = std::isnan(releaseMs) ? 120.0f : std::clamp(releaseMs, 10.0f, 1000.0f);
    const float r = static_cast<float>(usableRate(sampleRate));
    return std::exp(-1.0f / (ms * 0.001f * r));
}

} // namespace

Limiter::Limiter()
{
    size(48000.0);
    releaseCoeff = releaseFor(120.0f, 48000.0f);
}

void Limiter::size(double sampleRate)
{
    const double r = usableRate(sampleRate);
    lookahead = static_cast<std::int32_t>(std::lround(0.002 * r)) & ~std::int32_t {1};
    if (lookahead < 3)
        lookahead = 2;
    boxLength = lookahead / 2 + 1;
    window = lookahead + 1;
    delayLeft.assign(static_cast<std::size_t>(lookahead), 0.0f);
    delayRight.assign(static_cast<std::size_t>(lookahead), 0.0f);
    delayGain.assign(static_cast<std::size_t>(lookahead), 1.0f);
    minValues.assign(static_cast<std::size_t>(window + 1), 0.0f);
    minStamps.assign(static_cast<std::size_t>(window + 1), 0);
    box1.assign(static_cast<std::size_t>(boxLength), 1.0f);
    box2.assign(static_cast<std::size_t>(boxLength), 1.0f);
    reset();
}

void Limiter::prepare(double sampleRate)
{
    size(sampleRate);
    on = true;
    ceiling = 0.96605086f; // -0.3 dB
    const float r = static_cast<float>(usableRate(sampleRate));
    releaseCoeff = releaseFor(120.0f, r);
    fadeStep = 1.0f / std::max(1.0f, 0.005f * r);
}

void Limiter::reset()
{
    std::fill(delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill(delayRight.begin(), delayRight.end(), 0.0f);
    std::fill(delayGain.begin(), delayGain.end(), 1.0f);
    delayPos = 0;
    std::fill(minValues.begin(), minValues.end(), 0.0f);
    std::fill(minStamps.begin(), minStamps.end(), 0);
    minHead = 0;
    minCount = 0;
    frameCount = 0;
    envelope = 1.0f;
    std::fill(box1.begin(), box1.end(), 1.0f);
    std::fill(box2.begin(), box2.end(), 1.0f);
    box1Pos = 0;
    box2Pos = 0;
    box1Sum = static_cast<double>(boxLength);
    box2Sum = static_cast<double>(boxLength);
    reductionDb = 0.0f;
    reductionHoldDb = 0.0f;
}

void Limiter::update(const LimitParams& params, float sampleRate)
{
    on = params.on;
    const float db = std::isnan(params.ceilingDb) ? -0.3f : std::clamp(params.ceilingDb, -12.0f, 0.0f);
    ceiling = std::pow(10.0f, db / 20.0f);
    releaseCoeff = releaseFor(params.releaseMs, sampleRate);
    fadeStep = 1.0f / std::max(1.0f, 0.005f * static_cast<float>(usableRate(sampleRate)));
}

float Limiter::takeReductionHoldDb()
{
    const float held = reductionHoldDb;
    reductionHoldDb = 0.0f;
    return held;
}

namespace {

// The meter's reading of the smoothed gain: 0 dB from 1 up, else its level (down to
// -120 dB). It never falls as g rises, so the deepest reading of a run is that of its
// smallest g.
float reductionOf(float g)
{
    return g < 1.0f ? 20.0f * std::log10(std::max(1e-6f, g)) : 0.0f;
}

} // namespace

[[gnu::always_inline]] inline float Limiter::frame(float& left, float& right, float gain)
{
    const float inL = sanitise(left);
    const float inR = sanitise(right);
    const float x = std::isnan(gain) ? 1.0f : std::clamp(gain, -kSampleLimit, kSampleLimit);

    const auto d = static_cast<std::size_t>(delayPos);
    const float dL = delayLeft[d];
    const float dR = delayRight[d];
    const float dx = delayGain[d];
    delayLeft[d] = inL;
    delayRight[d] = inR;
    delayGain[d] = x;
    if (++delayPos >= lookahead)
        delayPos = 0;

    const float p = std::max(std::abs(x * inL), std::abs(x * inR));
    const float h = p > ceiling ? ceiling / p : 1.0f;

    // Sliding minimum of the wanted gain over the last `window` frames.
    const std::int32_t capacity = window + 1;
    auto ringIndex = [capacity](std::int32_t i) { return static_cast<std::size_t>(i >= capacity ? i - capacity : i); };
    while (minCount > 0) {
        if (minValues[ringIndex(minHead + minCount - 1)] < h)
            break;
        --minCount;
    }
    const auto slot = ringIndex(minHead + minCount);
    minValues[slot] = h;
    minStamps[slot] = frameCount;
    ++minCount;
    while (minStamps[static_cast<std::size_t>(minHead)] + static_cast<std::uint64_t>(window) <= frameCount) {
        if (++minHead == capacity)
            minHead = 0;
        --minCount;
    }
    const float m = minValues[static_cast<std::size_t>(minHead)];
    ++frameCount;

    if (envelope >= m) {
        envelope = m;
    } else {
        // In float the release stalls short of m (at about half an ulp / (1 - releaseCoeff)
        // below it), which would leave a permanent fraction of a dB of reduction; once a
        // step no longer moves it, the envelope has arrived.
        const float released = m + (envelope - m) * releaseCoeff;
        envelope = released == envelope ? m : released;
    }

    // The differences are taken in double: a float difference of two gains is not always
    // exact, and the rounding would accumulate in the running sums.
    const auto b1 = static_cast<std::size_t>(box1Pos);
    box1Sum += static_cast<double>(envelope) - static_cast<double>(box1[b1]);
    box1[b1] = envelope;
    if (++box1Pos >= boxLength)
        box1Pos = 0;
    const float a1 = static_cast<float>(box1Sum / boxLength);

    const auto b2 = static_cast<std::size_t>(box2Pos);
    box2Sum += static_cast<double>(a1) - static_cast<double>(box2[b2]);
    box2[b2] = a1;
    if (++box2Pos >= boxLength)
        box2Pos = 0;
    const float g = static_cast<float>(box2Sum / boxLength);

    if (on)
        fade = std::min(1.0f, fade + fadeStep);
    else
        fade = std::max(0.0f, fade - fadeStep);

    const float f = 1.0f + fade * (dx * g - 1.0f);
    float outL = dL * f;
    float outR = dR * f;
    if (fade >= 1.0f) {
        // Float rounding of the gain chain can leave a sample a few ulps over the
        // ceiling; fully engaged, the ceiling is a promise.
        outL = std::clamp(outL, -ceiling, ceiling);
        outR = std::clamp(outR, -ceiling, ceiling);
    }
    left = outL;
    right = outR;
    return g;
}

void Limiter::process(float& left, float& right, float gain)
{
    reductionDb = reductionOf(frame(left, right, gain));
    reductionHoldDb = std::min(reductionHoldDb, reductionDb);
}

void Limiter::processRun(float* left, float* right, const float* gains, int n)
{
    simd::runEncoded(
        [this](float* left, float* right, const float* gains, int n) {
            // The meter is read once per run: at the last frame's gain, and held at the smallest.
            if (n < 1)
                return;
            float least = 1.0f;
            float last = 1.0f;
            for (int i = 0; i < n; ++i) {
                last = frame(left[i], right[i], gains[i]);
                least = std::min(least, last);
            }
            reductionDb = reductionOf(last);
            reductionHoldDb = std::min(reductionHoldDb, reductionOf(least));
        },
        left, right, gains, n);
}

} // namespace jorv::dsp
