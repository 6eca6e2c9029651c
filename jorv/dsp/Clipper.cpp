#include "jorv/dsp/Clipper.h"

#include "jorv/dsp/AdaaTanh.h"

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

} // namespace

void Clipper::Oversampler::clear()
{
    up1.reset();
    up2.reset();
    down2.reset();
    down1.reset();
    centreDelay = 0.0f;
}

Clipper::Clipper()
{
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
    oversampler[0].clear();
    oversampler[1].clear();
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

float Clipper::runOversampled(int channel, float driven)
{
    Oversampler& os = oversampler[channel != 0 ? 1 : 0];

    // Up, stage 1: the pass-through sample (delayed once more to delay 7) comes before the
    // interpolated one (delay 6.5).
    const auto stage1 = os.up1.upsample(driven);
    const float first = os.centreDelay;
    os.centreDelay = stage1.passThrough;
    const float second = stage1.interpolated;

    // Up, stage 2: for each input the interpolated sample (delay 4.5) comes first.
    const auto a = os.up2.upsample(first);
    const auto b = os.up2.upsample(second);
    const float fast[4] = {a.interpolated, a.passThrough, b.interpolated, b.passThrough};

    float residual[4];
    for (int i = 0; i < 4; ++i)
        residual[i] = curve(fast[i]) - fast[i];

    const float half0 = os.down2.decimate(residual[0], residual[1]);
    const float half1 = os.down2.decimate(residual[2], residual[3]);
    return os.down1.decimate(half0, half1);
}

void Clipper::process(float& left, float& right)
{
    const float inL = sanitise(left);
    const float inR = sanitise(right);

    const float dryL = dryRing[0][ringPos];
    const float dryR = dryRing[1][ringPos];
    const float drivenL = drivenRing[0][ringPos];
    const float drivenR = drivenRing[1][ringPos];
    const float xL = inL * driveGain;
    const float xR = inR * driveGain;
    dryRing[0][ringPos] = inL;
    dryRing[1][ringPos] = inR;
    drivenRing[0][ringPos] = xL;
    drivenRing[1][ringPos] = xR;
    ringPos = (ringPos + 1) % kLatency;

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

    const float peak = std::max(std::abs(xL), std::abs(xR));
    const float reduction = peak > ceiling ? 20.0f * std::log10(std::max(1e-6f, peak / ceiling)) : 0.0f;
    reductionDb = std::max(reductionDb * reductionDecay, reduction);

    const float yL = drivenL + runOversampled(0, xL);
    const float yR = drivenR + runOversampled(1, xR);
    if (mix >= 1.0f) {
        left = yL;
        right = yR;
    } else {
        left = dryL + mix * (yL - dryL);
        right = dryR + mix * (yR - dryR);
    }
}

} // namespace jorv::dsp
