#include "jorv/dsp/Clipper.h"

#include "jorv/dsp/AdaaTanh.h"
#include "jorv/dsp/Halfband.h"
#include "jorv/dsp/Encodings.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace jorv::dsp {

namespace {

constexpr float kMinCeiling = 0.25118864f; // -12 dB
// Samples are held within this bound (and NaN taken as silence) so that nothing can
// overflow inside the filters; it lies some 160 dB above full scale.
constexpr float kSampleLimit = 1.0e8f;

// At least 1 Hz; rates beyond any real device's are held at 1 MHz so that the fade
// step cannot vanish.
float usableRate(float sampleRate)
{
    if (!(sampleRate >= 1.0f))
        return 1.0f;
    return std::min(sampleRate, 1.0e6f);
}

float sanitise(float x)
{
    return std::clamp(adaa_detail::finiteOrZero(x), -kSampleLimit, kSampleLimit);
}

// The stage's Kaiser-designed taps in every lane.
template <int N> void spreadTaps(float (&out)[N][4])
{
    const Halfband<N> design;
    for (int k = 0; k < N; ++k)
        std::fill(std::begin(out[k]), std::end(out[k]), design.coeffs[k]);
}

} // namespace

Clipper::Clipper()
{
    spreadTaps(taps14);
    spreadTaps(taps10);
    update(ClipParams {}, 48000.0f);
    mix = on ? 1.0f : 0.0f;
}

void Clipper::update(const ClipParams& params, float sampleRate)
{
    const float r = usableRate(sampleRate);
    on = params.on;
    // A NaN setting counts as the master's default for it.
    driveGain = params.driveDb > 0.0f ? std::pow(10.0f, std::min(params.driveDb, 18.0f) / 20.0f) : 1.0f;
    if (params.ceilingDb < -12.0f)
        ceiling = kMinCeiling;
    else if (params.ceilingDb >= -12.0f)
        ceiling = std::pow(10.0f, std::min(params.ceilingDb, 0.0f) / 20.0f);
    else
        ceiling = 1.0f;
    mixStep = 1.0f / std::max(1.0f, 0.005f * r);
    reductionDecay = std::exp(-1.0f / (0.25f * r));
    float s = 0.35f;
    if (params.soft < 0.0f)
        s = 0.0f;
    else if (params.soft >= 0.0f)
        s = std::min(params.soft, 1.0f);
    knee = std::clamp(1.0f - s, 0.0f, 1.0f);
    if (knee < 0.999f) {
        const float k = knee;
        kneeA = -1.0f / (4.0f * (1.0f - k));
        kneeB = 1.0f + k / (2.0f * (1.0f - k));
        kneeC = -k * k / (4.0f * (1.0f - k));
    }
}

void Clipper::reset()
{
    clearOversampler();
    for (int c = 0; c < 2; ++c) {
        std::fill(std::begin(dryRing[c]), std::end(dryRing[c]), 0.0f);
        std::fill(std::begin(drivenRing[c]), std::end(drivenRing[c]), 0.0f);
    }
    ringPos = 0;
    reductionDb = 0.0f;
    mix = on ? 1.0f : 0.0f;
}

void Clipper::clearOversampler()
{
    oversampler.clear();
}

float Clipper::curve(float s) const
{
    const float a = std::abs(s) / ceiling;
    if (a <= knee)
        return s;
    float y = ceiling;
    if (!(knee >= 0.999f || a >= 2.0f - knee))
        y = ceiling * (kneeA * a * a + kneeB * a + kneeC);
    return s < 0.0f ? -y : y;
}

namespace {

using simd::Float4;

// Lanes 0 and 1 of `v` pushed into a ring as the newest pair.
template <int N> [[gnu::always_inline]] inline void pushPair(Clipper::PairRing<N>& ring, Float4 v)
{
    const std::int32_t pos = ring.pos == 0 ? ring.kSize - 1 : ring.pos - 1;
    ring.pos = pos;
    float* cell = ring.cells + 2 * pos;
    simd::storeLowPair(v, cell);
    simd::storeLowPair(v, cell + 2 * ring.kSize);
}

// A stage's dot product in Halfband's order (from the newest tap on), for the window that
// starts with the pair at `h` in lanes 0 and 1 and for the one a pair older in lanes 2 and 3.
template <int N> [[gnu::always_inline]] inline Float4 dotPairs(const float (&taps)[N][4], const float* h)
{
    Float4 acc = Float4::fill(0.0f);
    for (int k = 0; k < N; ++k)
        acc = acc + Float4::load(taps[k]) * Float4::load(h + 2 * k);
    return acc;
}

} // namespace

// curve(s) - s in every lane, with the bits of the scalar curve.
[[gnu::always_inline]] inline simd::Float4 Clipper::residual4(simd::Float4 s) const
{
    using simd::Float4;
    const Float4 a = simd::magnitude(s) / Float4::fill(ceiling);
    const Float4 below = simd::atMost(a, Float4::fill(knee));
    const Float4 bend = Float4::fill(ceiling)
        * (((Float4::fill(kneeA) * a) * a + Float4::fill(kneeB) * a) + Float4::fill(kneeC));
    // The bend below 2 - knee, unless the knee is (nearly) hard; the ceiling from there.
    const Float4 inKnee = knee >= 0.999f ? Float4::fill(0.0f) : simd::lessThan(a, Float4::fill(2.0f - knee));
    const Float4 y = simd::select(inKnee, bend, Float4::fill(ceiling));
    // -y for a negative s (a zero s is below the knee).
    const Float4 shaped = simd::negatedWhereNegative(y, s);
    const Float4 out = simd::select(below, s, shaped);
    return out - s;
}

[[gnu::always_inline]] inline void Clipper::oversampled(
    float drivenL, float drivenR, float& residualL, float& residualR)
{
    Oversampler& os = oversampler;
    const Float4 half = Float4::fill(0.5f);
    const Float4 two = Float4::fill(2.0f);

    // Up, stage 1: the pass-through sample (delayed once more to delay 7) comes before the
    // interpolated one (delay 6.5).
    pushPair(os.up1, Float4::of(drivenL, drivenR, 0.0f, 0.0f));
    const Float4 interpolated = two * dotPairs(taps14, os.up1.at(0));
    const Float4 first = Float4::of(os.centreDelay[0], os.centreDelay[1], 0.0f, 0.0f);
    os.centreDelay[0] = os.up1.at(6)[0];
    os.centreDelay[1] = os.up1.at(6)[1];

    // Up, stage 2: for each input the interpolated sample (delay 4.5) comes first. Lanes 0
    // and 1 hold the second input's samples, lanes 2 and 3 the first's.
    pushPair(os.up2, first);
    pushPair(os.up2, interpolated);
    const Float4 fastInterpolated = two * dotPairs(taps10, os.up2.at(0));
    const Float4 fastPassThrough = Float4::load(os.up2.at(4));

    // The residuals of the four fast samples in time order: 0 and 2 interpolated, 1 and 3
    // passed through.
    const Float4 even = residual4(fastInterpolated); // residuals 2, then 0
    const Float4 odd = residual4(fastPassThrough); // residuals 3, then 1

    // Below the knee a residual is exactly 0 (s - s); a long enough quiet run has filled
    // the down stages with zeros, which give 0.
    const Float4 zero = Float4::fill(0.0f);
    const bool quiet = simd::allSet(simd::keepWhere(simd::equalTo(even, zero), simd::equalTo(odd, zero)));
    if (!quiet) {
        os.quietFrames = 0;
    } else if (os.quietFrames >= Oversampler::kFlushFrames) {
        residualL = residualR = 0.0f;
        return;
    } else {
        ++os.quietFrames;
    }

    // Down, stage 1: two decimations, of residuals 0 and 1 then of 2 and 3.
    pushPair(os.down2, simd::highThenLow(even, even));
    pushPair(os.down2, even);
    const Float4 filtered = dotPairs(taps10, os.down2.at(0)); // the second's, then the first's
    const Float4 centre0 = Float4::load(os.down2Centre.at(4)) * half;
    pushPair(os.down2Centre, simd::highThenLow(odd, odd));
    const Float4 centre1 = Float4::load(os.down2Centre.at(4)) * half;
    pushPair(os.down2Centre, odd);
    const Float4 half0 = simd::highThenLow(filtered, filtered) + centre0;
    const Float4 half1 = filtered + centre1;

    // Down, stage 2.
    pushPair(os.down1, half0);
    const Float4 filteredOut = dotPairs(taps14, os.down1.at(0));
    const Float4 centreOut = Float4::load(os.down1Centre.at(6)) * half;
    pushPair(os.down1Centre, half1);
    alignas(16) float out[4];
    (filteredOut + centreOut).store(out);
    residualL = out[0];
    residualR = out[1];
}

[[gnu::always_inline]] inline Clipper::RingFrame Clipper::throughRings(float inL, float inR)
{
    const RingFrame f{inL * driveGain, inR * driveGain, drivenRing[0][ringPos], drivenRing[1][ringPos]};
    dryRing[0][ringPos] = inL;
    dryRing[1][ringPos] = inR;
    drivenRing[0][ringPos] = f.xL;
    drivenRing[1][ringPos] = f.xR;
    ringPos = (ringPos + 1) % kLatency;
    return f;
}

[[gnu::always_inline]] inline void Clipper::meterPeak(float xL, float xR)
{
    const float peak = std::max(std::abs(xL), std::abs(xR));
    const float reduction = peak > ceiling ? 20.0f * std::log10(std::max(1e-6f, peak / ceiling)) : 0.0f;
    reductionDb = std::max(reductionDb * reductionDecay, reduction);
}

[[gnu::always_inline]] inline void Clipper::frame(float& left, float& right)
{
    const float inL = sanitise(left);
    const float inR = sanitise(right);

    const float dryL = dryRing[0][ringPos];
    const float dryR = dryRing[1][ringPos];
    const auto [xL, xR, drivenL, drivenR] = throughRings(inL, inR);

    // Engaging from fully off starts the filters clean rather than from stale residuals.
    if (on && mix <= 0.0f)
        clearOversampler();
    if (on)
        mix = std::min(1.0f, mix + mixStep);
    else
        mix = std::max(0.0f, mix - mixStep);

    if (mix <= 0.0f) {
        reductionDb = 0.0f;
        left = dryL;
        right = dryR;
        return;
    }

    meterPeak(xL, xR);

    float residualL = 0.0f;
    float residualR = 0.0f;
    oversampled(xL, xR, residualL, residualR);
    const float yL = drivenL + residualL;
    const float yR = drivenR + residualR;
    if (mix >= 1.0f) {
        left = yL;
        right = yR;
    } else {
        left = dryL + mix * (yL - dryL);
        right = dryR + mix * (yR - dryR);
    }
}

[[gnu::always_inline]] inline bool Clipper::quietRun(float* left, float* right, int n)
{
    Oversampler& os = oversampler;
    // The pushes of the last kTail frames fill the second stage's ring (11 pairs) anew.
    constexpr int kTail = 6;
    if (n < 2 * kTail || !on || mix < 1.0f || os.quietFrames < Oversampler::kFlushFrames)
        return false;

    // Bounds on every fast-rate sample of the run. The driven samples: the run's, the first
    // stage's history and its held centre.
    float x = 0.0f;
    for (int i = 0; i < n; ++i)
        x = std::max(x, std::max(std::abs(sanitise(left[i])), std::abs(sanitise(right[i]))));
    x *= driveGain;
    for (const float v : os.up1.cells)
        x = std::max(x, std::abs(v));
    x = std::max({x, std::abs(os.centreDelay[0]), std::abs(os.centreDelay[1])});
    // The first stage gives them through or interpolates them: at most 2 sum |tap| times as
    // large. The second stage's samples are those, its history, or their interpolations.
    float gain14 = 0.0f;
    for (const auto& t : taps14)
        gain14 += std::abs(t[0]);
    float gain10 = 0.0f;
    for (const auto& t : taps10)
        gain10 += std::abs(t[0]);
    float m = x * std::max(1.0f, 2.0f * gain14);
    for (const float v : os.up2.cells)
        m = std::max(m, std::abs(v));
    const float fast = m * std::max(1.0f, 2.0f * gain10);
    // A wide margin for the rounding of the sums: below the knee every residual is exactly 0.
    if (!(fast * 1.01f <= 0.99f * knee * ceiling))
        return false;

    const Float4 two = Float4::fill(2.0f);
    for (int i = 0; i < n; ++i) {
        const float inL = sanitise(left[i]);
        const float inR = sanitise(right[i]);
        // Fully wet: the dry delay only takes the input.
        [[maybe_unused]] const auto [xL, xR, drivenL, drivenR] = throughRings(inL, inR);
        mix = std::min(1.0f, mix + mixStep);
        meterPeak(xL, xR);

        // The first stage's history; the second's only where it will still be read.
        pushPair(os.up1, Float4::of(xL, xR, 0.0f, 0.0f));
        if (i >= n - kTail) {
            const Float4 interpolated = two * dotPairs(taps14, os.up1.at(0));
            pushPair(os.up2, Float4::of(os.centreDelay[0], os.centreDelay[1], 0.0f, 0.0f));
            pushPair(os.up2, interpolated);
        } else {
            os.up2.pos = (os.up2.pos + os.up2.kSize - 2) % os.up2.kSize;
        }
        os.centreDelay[0] = os.up1.at(6)[0];
        os.centreDelay[1] = os.up1.at(6)[1];

        // The quiet chain's residual is 0.
        left[i] = drivenL + 0.0f;
        right[i] = drivenR + 0.0f;
    }
    return true;
}

void Clipper::runOversampled(float drivenL, float drivenR, float& residualL, float& residualR)
{
    oversampled(drivenL, drivenR, residualL, residualR);
}

void Clipper::process(float& left, float& right)
{
    frame(left, right);
}

void Clipper::processRun(float* left, float* right, int n)
{
    simd::runEncoded(
        [this](float* left, float* right, int n) {
            if (quietRun(left, right, n))
                return;
            for (int i = 0; i < n; ++i)
                frame(left[i], right[i]);
        },
        left, right, n);
}

} // namespace jorv::dsp
