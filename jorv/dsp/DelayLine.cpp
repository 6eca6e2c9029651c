#include "jorv/dsp/DelayLine.h"

#include "jorv/dsp/Float4.h"
#include "jorv/dsp/Encodings.h"

#include <algorithm>
#include <cmath>

namespace jorv::dsp {

using namespace delay_detail;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Wow and flutter: angle per second and depth in seconds of each modulator.
constexpr double kWowAngle[3] = {3.3300881, 4.9637165, 38.32743};
constexpr double kWowDepthSeconds[3] = {0.0009, 0.0006, 0.00015};

constexpr int kRampFrames = 256;
constexpr float kPingPongStep = 1.0f / 480.0f;

} // namespace

int delayDivisionIndex(float norm)
{
    const float t = (std::isnan(norm) || norm < 0.0f) ? 0.0f : std::min(1.0f, norm);
    return std::clamp(static_cast<int>(std::lround(6.0f * t)), 0, 6);
}

float syncedDelayMs(int division, int feel, double bpm)
{
    const DelayDivision& d = kDelayDivisions[std::clamp(division, 0, 6)];
    const DelayFeel& f = kDelayFeels[std::clamp(feel, 0, 2)];
    const double tempo = std::isnan(bpm) ? 1.0 : std::max(1.0, bpm);
    const double ms = static_cast<double>(d.beats) * static_cast<double>(f.factor) * 60000.0 / tempo;
    return static_cast<float>(std::min(8000.0, ms));
}

float freeDelayMs(float norm)
{
    if (std::isnan(norm) || norm < 0.0f)
        return 1.0f;
    return static_cast<float>(std::pow(4000.0, std::min(1.0, static_cast<double>(norm))));
}

void DelayLine::prepare(double rate)
{
    const double r = usableRate(rate);
    sampleRate = static_cast<float>(r);
    maxDelay = 8.0 * r;

    // Room for 8 s, the deepest wow and the cubic's neighbours.
    const auto needed = static_cast<std::int64_t>(std::ceil(8.0 * r + 0.00165 * r)) + 16;
    std::int64_t length = 1;
    while (length < needed)
        length <<= 1;
    bufferLeft.assign(static_cast<std::size_t>(length), 0.0f);
    bufferRight.assign(static_cast<std::size_t>(length), 0.0f);
    mask = static_cast<std::int32_t>(length - 1);

    fadeLength = static_cast<std::int32_t>(0.05 * r);
    if (fadeLength < 2)
        fadeLength = 1;
    glideCoeff = 1.0 - std::exp(-1.0 / (0.12 * r));

    for (int k = 0; k < 3; ++k) {
        const double step = kWowAngle[k] / r;
        wowStepCos[k] = static_cast<float>(std::cos(step));
        wowStepSin[k] = static_cast<float>(std::sin(step));
        wowDepth[k] = static_cast<float>(kWowDepthSeconds[k] * r);
    }

    colour.prepare(static_cast<float>(std::max(1.0, r)));
    started = false;
    syncChanged = false;
    current = target = previous = kMinDelaySamples;
    reset();
}

void DelayLine::reset()
{
    std::fill(bufferLeft.begin(), bufferLeft.end(), 0.0f);
    std::fill(bufferRight.begin(), bufferRight.end(), 0.0f);
    writePos = 0;

    // With the tape wiped there is nothing to glide or fade through.
    if (fadeRemaining > 0 || current != target) {
        current = target;
        fadeRemaining = 0;
    }
    previous = current;
    feedbackNow = feedbackTarget;
    feedbackRamp = 0;
    driveNow = driveTarget;
    driveRamp = 0;
    pingPongNow = pingPongTarget;

    for (int k = 0; k < 3; ++k) {
        wowCos[k] = 1.0f;
        wowSin[k] = 0.0f;
    }
    colour.reset();
    ceilingLeft.reset();
    ceilingRight.reset();
    silentFrames = kAsleep;
}

void DelayLine::update(const DelayParams& p)
{
    colour.update(p.colour);
    const float peak = colour.peakGain();

    pingPongTarget = p.pingPong ? 1.0f : 0.0f;
    wowAmount = std::clamp(orIfNan(p.wow, 0.0f), 0.0f, 1.0f);

    // Rotations drift in length by rounding; bring each back to the unit circle.
    for (int k = 0; k < 3; ++k) {
        const float norm = std::sqrt(wowCos[k] * wowCos[k] + wowSin[k] * wowSin[k]);
        if (norm > 0.0f) {
            wowCos[k] /= norm;
            wowSin[k] /= norm;
        }
    }

    // A boosting colour EQ cannot make the loop run away.
    const float fb = std::clamp(orIfNan(p.feedback, 0.0f), 0.0f, 0.95f) / std::max(1.0f, orIfNan(peak, 1.0f));
    const float g = p.drive >= 0.0f ? static_cast<float>(std::pow(10.0, std::min(p.drive, 1.0f) * 24.0 / 20.0)) : 1.0f;

    const double r = sampleRate;
    const double ms = std::isnan(p.timeMs) ? 0.0 : std::max(0.0, static_cast<double>(p.timeMs));
    const double wanted = std::max(kMinDelaySamples, std::min(maxDelay, r * ms / 1000.0));

    if (!started) {
        current = target = previous = wanted;
        started = true;
        lastSync = p.sync;
        pingPongNow = pingPongTarget;
        feedbackNow = feedbackTarget = fb;
        feedbackStep = 0.0f;
        feedbackRamp = 0;
        driveNow = driveTarget = g;
        driveStep = 0.0f;
        driveRamp = 0;
    }

    if (fb != feedbackTarget) {
        feedbackTarget = fb;
        feedbackRamp = kRampFrames;
        feedbackStep = (fb - feedbackNow) / static_cast<float>(kRampFrames);
    }
    if (g != driveTarget) {
        driveTarget = g;
        driveRamp = kRampFrames;
        driveStep = (g - driveNow) / static_cast<float>(kRampFrames);
    }

    target = wanted;
    syncChanged = syncChanged || p.sync != lastSync;
    lastSync = p.sync;

    if (std::abs(wanted - current) > std::max(1.0, 0.02 * current)) {
        gliding = !p.sync && !syncChanged;
        if ((p.sync || syncChanged) && fadeRemaining == 0) {
            // A jump: the old head fades out while the new one fades in. While a crossfade
            // runs the jump waits for a later block.
            previous = current;
            current = wanted;
            fadeRemaining = fadeLength;
            syncChanged = false;
        }
    } else {
        gliding = true;
        syncChanged = false;
    }

    const double wowReach = static_cast<double>(wowDepth[0]) + wowDepth[1] + wowDepth[2];
    reach = static_cast<std::int64_t>(std::ceil(wowReach + std::max({previous, current, wanted}))) + 4;
}

namespace {

// The four-point cubic read of both lines at one delay of at least 1 frame: left in lane 0,
// right in lane 1, each lane with the steps of the one-line cubic. The four samples of a
// line usually lie side by side and come in one load.
[[gnu::always_inline]] inline void readBoth(const std::vector<float>& left, const std::vector<float>& right,
    std::int32_t writePos, std::int32_t mask, double delay, float& outL, float& outR)
{
    using simd::Float4;
    const double whole = std::floor(delay);
    const auto i = static_cast<std::int32_t>(whole);
    const auto t = static_cast<float>(delay - whole);
    const std::int32_t base = writePos - i;
    const std::int32_t oldest = (base - 2) & mask;
    Float4 p0, p1, p2, p3;
    if (oldest + 3 <= mask) {
        // Lanes (p3, p2, p1, p0) of each line, then paired left/right.
        const Float4 l = Float4::load(left.data() + oldest);
        const Float4 r = Float4::load(right.data() + oldest);
        const Float4 older = interleaveLow(l, r); // p3 left, p3 right, p2 left, p2 right
        const Float4 newer = interleaveHigh(l, r); // p1 left, p1 right, p0 left, p0 right
        p3 = older;
        p2 = highHalf(older);
        p1 = newer;
        p0 = highHalf(newer);
    } else
    {
        const auto at = [&](std::int32_t pos) {
            const auto k = static_cast<std::size_t>(pos & mask);
            return Float4::of(left[k], right[k], 0.0f, 0.0f);
        };
        p0 = at(base + 1);
        p1 = at(base);
        p2 = at(base - 1);
        p3 = at(base - 2);
    }
    alignas(16) float lanes[4];
    catmullRomOf(p0, p1, p2, p3, Float4::fill(t)).store(lanes);
    outL = lanes[0];
    outR = lanes[1];
}

} // namespace

[[gnu::always_inline]] inline void DelayLine::frame(float inL, float inR, float& outL, float& outR)
{
    if (bufferLeft.empty()) [[unlikely]] {
        outL = outR = 0.0f;
        return;
    }
    inL = finiteOrZero(inL);
    inR = finiteOrZero(inR);

    // Glide: at most half a frame per frame, so the pitch falls by at most an octave.
    if (fadeRemaining == 0 && gliding && current != target) {
        current += std::clamp((target - current) * glideCoeff, -0.5, 0.5);
        if (std::abs(target - current) < 1e-4)
            current = target;
    }

    // Wow and flutter.
    float m = 0.0f;
    if (wowAmount > 0.0f) {
        float sum = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float c = wowCos[k];
            const float s = wowSin[k];
            wowCos[k] = c * wowStepCos[k] - s * wowStepSin[k];
            wowSin[k] = s * wowStepCos[k] + c * wowStepSin[k];
            sum += wowSin[k] * wowDepth[k];
        }
        m = wowAmount * sum;
    }

    // Read heads.
    const double d = std::max(kMinDelaySamples, current + m);
    float wetL, wetR;
    readBoth(bufferLeft, bufferRight, writePos, mask, d, wetL, wetR);
    if (fadeRemaining > 0) {
        const double old = std::max(kMinDelaySamples, previous + m);
        float oldL, oldR;
        readBoth(bufferLeft, bufferRight, writePos, mask, old, oldL, oldR);
        const double done = 1.0 - static_cast<double>(fadeRemaining) / static_cast<double>(fadeLength);
        const auto w = static_cast<float>(0.5 - 0.5 * std::cos(kPi * done));
        wetL = oldL + (wetL - oldL) * w;
        wetR = oldR + (wetR - oldR) * w;
        if (--fadeRemaining == 0)
            previous = current;
    }

    // Colour.
    colour.process(wetL, wetR);

    // Routing and feedback ramps.
    if (pingPongNow < pingPongTarget)
        pingPongNow = std::min(pingPongTarget, pingPongNow + kPingPongStep);
    else if (pingPongNow > pingPongTarget)
        pingPongNow = std::max(pingPongTarget, pingPongNow - kPingPongStep);
    if (feedbackRamp > 0)
        feedbackNow = --feedbackRamp == 0 ? feedbackTarget : feedbackNow + feedbackStep;
    if (driveRamp > 0)
        driveNow = --driveRamp == 0 ? driveTarget : driveNow + driveStep;

    // Values to write: straight, or ping-pong with the input entering the left line and
    // the lines feeding each other.
    const float fb = feedbackNow;
    float wL = inL + fb * wetL;
    float wR = inR + fb * wetR;
    if (pingPongNow > 0.0f) {
        const float ppL = (inL + inR) * 0.5f + fb * wetR;
        const float ppR = fb * wetL;
        if (pingPongNow >= 1.0f) {
            wL = ppL;
            wR = ppR;
        } else {
            wL += pingPongNow * (ppL - wL);
            wR += pingPongNow * (ppR - wR);
        }
    }

    // Drive: the ceiling saturates above 1/g and leaves the level below it alone.
    const float g = driveNow;
    wL = ceilingLeft.process(wL * g) / g;
    wR = ceilingRight.process(wR * g) / g;

    // Write, and count silence.
    bufferLeft[static_cast<std::size_t>(writePos & mask)] = wL;
    bufferRight[static_cast<std::size_t>(writePos & mask)] = wR;
    writePos = (writePos + 1) & mask;
    silentFrames = countSilence(silentFrames, std::max(std::abs(wL), std::abs(wR)) > kSilenceLevel);

    if (!std::isfinite(wetL) || !std::isfinite(wetR)) [[unlikely]] {
        reset();
        wetL = wetR = 0.0f;
    }
    outL = wetL;
    outR = wetR;
}

void DelayLine::process(float inL, float inR, float& outL, float& outR)
{
    frame(inL, inR, outL, outR);
}

void DelayLine::processBlock(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    simd::runEncoded(
        [this](const float* inL, const float* inR, float* outL, float* outR, int n) {
            for (int i = 0; i < n; ++i)
                frame(inL[i], inR[i], outL[i], outR[i]);
        },
        inL, inR, outL, outR, n);
}

} // namespace jorv::dsp
