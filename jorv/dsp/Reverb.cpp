#include "jorv/dsp/Reverb.h"

#include <algorithm>
#include <cmath>

namespace jorv::dsp {

using namespace delay_detail;
using namespace reverb_detail;

namespace {

constexpr double kPi = 3.14159265358979323846;

// 32-bit linear congruential generator: the same seed draws the same room on every machine.
struct Lcg {
    std::uint32_t x;
    // Steps, then returns the top 24 bits as a fraction in [0, 1).
    double next()
    {
        x = x * 1664525u + 1013904223u;
        return static_cast<double>(x >> 8) * (1.0 / 16777216.0);
    }
};

// Raised-cosine weight of the new value while `remaining` of `length` frames are left.
float fadeWeight(std::int32_t remaining, std::int32_t length)
{
    const double done = 1.0 - static_cast<double>(remaining) / static_cast<double>(length);
    return static_cast<float>(0.5 - 0.5 * std::cos(kPi * done));
}

bool sameLengths(const std::int32_t* a, const std::int32_t* b, int count)
{
    return std::equal(a, a + count, b);
}

} // namespace

float reverbDecayMs(float control)
{
    if (std::isnan(control) || control < 0.0f)
        return 200.0f;
    return static_cast<float>(200.0 * std::pow(40.0, std::min(1.0, static_cast<double>(control))));
}

float reverbDampHz(float control)
{
    if (std::isnan(control))
        return 20000.0f;
    const double k = control < 1e-6f ? 105542.73 : -7639.437 * std::log(std::min(1.0, static_cast<double>(control)));
    return k < 1000.0 ? 1000.0f : static_cast<float>(std::min(20000.0, k));
}

Reverb::Reverb()
{
    std::copy(&kDiffuserTaps[0][0][0], &kDiffuserTaps[0][0][0] + 32, &diffuserTaps[0][0][0]);
}

void Reverb::prepare(double rate)
{
    const double r = usableRate(rate);
    const double f = r / 1000.0;
    sampleRate = static_cast<float>(r);

    // A jittered place in each sixteenth, so the lines spread evenly yet share no ratio.
    Lcg lines16 {kLineSeed};
    for (int k = 0; k < kLines; ++k) {
        const double u = lines16.next();
        const double p = ((u - 0.5) * 0.6 + k + 0.5) / 16.0;
        lineScale[k] = p < 0.0 ? 0.4f : static_cast<float>(0.4 * std::pow(4.125, std::min(1.0, p)));
    }

    Lcg rates {kLfoSeed};
    for (int k = 0; k < kLines; ++k) {
        const double p = (rates.next() + k) / 16.0;
        const double hz = 0.1 * std::pow(9.0, std::min(1.0, p));
        const double angle = 2.0 * kPi * hz / r;
        lfoStepCos[k] = static_cast<float>(std::cos(angle));
        lfoStepSin[k] = static_cast<float>(std::sin(angle));
    }

    modDepth = static_cast<float>(0.3 * f);
    fadeLength = static_cast<std::int32_t>(0.04 * r);
    if (fadeLength < 2)
        fadeLength = 1;

    const auto frames = [f](double ms, int extra) { return static_cast<std::int64_t>(std::ceil(ms * f)) + extra; };
    preDelayLeft.allocate(frames(250.0, 10));
    preDelayRight.allocate(frames(250.0, 10));
    for (int s = 0; s < kStages; ++s) {
        const std::int64_t capacity = frames(50.0 * std::ldexp(1.0, s) / 15.0, 10);
        for (auto& diffuser : diffusers)
            for (Line& line : diffuser[s])
                line.allocate(capacity);
    }
    for (Line& line : lines)
        line.allocate(frames(124.05, 12));

    colour.prepare(static_cast<float>(std::max(1.0, r)));
    started = false;
    reset();
}

void Reverb::reset()
{
    preDelayLeft.clear();
    preDelayRight.clear();
    for (auto& diffuser : diffusers)
        for (auto& stage : diffuser)
            for (Line& line : stage)
                line.clear();
    for (Line& line : lines)
        line.clear();
    std::fill(std::begin(dampState), std::end(dampState), 0.0f);
    colour.reset();

    writePos = 0;
    preDelayFade = 0;
    lengthFade = 0;
    std::copy(std::begin(lineLengths), std::end(lineLengths), std::begin(lineLengthsOld));
    std::copy(&diffuserLengths[0][0][0], &diffuserLengths[0][0][0] + 32, &diffuserLengthsOld[0][0][0]);
    preDelayOld = preDelay;

    // A cleared room has nothing to glide through: running ramps land on their goals.
    if (coeffRamp > 0) {
        std::copy(std::begin(gainLowTarget), std::end(gainLowTarget), std::begin(gainLow));
        std::copy(std::begin(gainHighTarget), std::end(gainHighTarget), std::begin(gainHigh));
        std::copy(std::begin(dampCoeffTarget), std::end(dampCoeffTarget), std::begin(dampCoeff));
        coeffRamp = 0;
    }
    if (widthRamp > 0) {
        width = widthTarget;
        widthRamp = 0;
    }

    for (int k = 0; k < kLines; ++k) {
        lfoCos[k] = kLfoStart[k][0];
        lfoSin[k] = kLfoStart[k][1];
    }
    inputSilentFrames = kAsleep;
    tankSilentFrames = kAsleep;
}

void Reverb::lengthsFor(float size, LineLengths& lineOut, DiffuserLengths& diffuserOut) const
{
    const double s = std::clamp(static_cast<double>(orIfNan(size, 0.5f)), 0.0, 1.0);
    const double f = static_cast<double>(sampleRate) / 1000.0;

    const double networkMs = 15.0 * std::pow(5.0, s);
    for (int k = 0; k < kLines; ++k)
        lineOut[k] = std::max<std::int32_t>(
            8, static_cast<std::int32_t>(std::lround(static_cast<double>(lineScale[k]) * networkMs * f)));

    const double pathMs = 8.0 * std::pow(6.25, s);
    for (int d = 0; d < 2; ++d) {
        for (int st = 0; st < kStages; ++st) {
            const double stageMs = pathMs * std::ldexp(1.0, st) / 15.0;
            for (int j = 0; j < 4; ++j)
                diffuserOut[d][st][j] = std::max<std::int32_t>(1,
                    static_cast<std::int32_t>(std::lround(static_cast<double>(diffuserTaps[d][st][j]) * stageMs * f)));
        }
    }
}

void Reverb::update(const ReverbParams& p)
{
    const ReverbParams defaults;
    const double f = static_cast<double>(sampleRate) / 1000.0;

    LineLengths newLines;
    DiffuserLengths newDiffusers;
    lengthsFor(std::clamp(orIfNan(p.size, defaults.size), 0.0f, 1.0f), newLines, newDiffusers);

    // The diffusers' shortest path is taken off the pre-delay, so the first reflection leaves
    // them at the set time.
    std::int32_t minPath = 0;
    for (int d = 0; d < 2; ++d) {
        std::int32_t path = 0;
        for (int st = 0; st < kStages; ++st)
            path += *std::min_element(std::begin(newDiffusers[d][st]), std::end(newDiffusers[d][st]));
        minPath = d == 0 ? path : std::min(minPath, path);
    }
    const double preDelayMs = std::clamp(static_cast<double>(orIfNan(p.preDelayMs, 0.0f)), 0.0, 250.0);
    const std::int32_t wantedPreDelay
        = std::max<std::int32_t>(0, static_cast<std::int32_t>(std::lround(preDelayMs * f)) - minPath);

    bool changed = false;
    const bool first = !started;
    if (first) {
        std::copy(std::begin(newLines), std::end(newLines), std::begin(lineLengths));
        std::copy(std::begin(newLines), std::end(newLines), std::begin(lineLengthsOld));
        std::copy(&newDiffusers[0][0][0], &newDiffusers[0][0][0] + 32, &diffuserLengths[0][0][0]);
        std::copy(&newDiffusers[0][0][0], &newDiffusers[0][0][0] + 32, &diffuserLengthsOld[0][0][0]);
        preDelay = preDelayOld = wantedPreDelay;
        started = true;
        changed = true;
    } else {
        if (lengthFade == 0
            && !(sameLengths(lineLengths, newLines, kLines)
                && sameLengths(&diffuserLengths[0][0][0], &newDiffusers[0][0][0], 32))) {
            std::copy(std::begin(lineLengths), std::end(lineLengths), std::begin(lineLengthsOld));
            std::copy(&diffuserLengths[0][0][0], &diffuserLengths[0][0][0] + 32, &diffuserLengthsOld[0][0][0]);
            std::copy(std::begin(newLines), std::end(newLines), std::begin(lineLengths));
            std::copy(&newDiffusers[0][0][0], &newDiffusers[0][0][0] + 32, &diffuserLengths[0][0][0]);
            lengthFade = fadeLength;
            changed = true;
        }
        if (preDelayFade == 0 && wantedPreDelay != preDelay) {
            preDelayOld = preDelay;
            preDelay = wantedPreDelay;
            preDelayFade = fadeLength;
        }
    }

    const float decay = std::max(1.0f, orIfNan(p.decayMs, defaults.decayMs));
    const float damp = std::clamp(orIfNan(p.dampHz, defaults.dampHz), 1000.0f, 20000.0f);
    if (changed || decay != lastDecayMs || damp != lastDampHz) {
        lastDecayMs = decay;
        lastDampHz = damp;
        const double rate = sampleRate;
        for (int k = 0; k < kLines; ++k) {
            const double length = lineLengths[k];
            // −60 dB after `decay` ms, whatever the line's length.
            const double low = std::pow(10.0, -3.0 * length / (static_cast<double>(decay) * f));
            const double high = damp < 20000.0f ? low * low * low : low;
            const double cutoff
                = std::min(0.45 * rate, static_cast<double>(damp)) * std::pow(high / std::max(1e-9, low), 0.25);
            gainLowTarget[k] = static_cast<float>(low);
            gainHighTarget[k] = static_cast<float>(high);
            dampCoeffTarget[k] = static_cast<float>(1.0 - std::exp(-2.0 * kPi * cutoff / rate));
        }
        if (first) {
            std::copy(std::begin(gainLowTarget), std::end(gainLowTarget), std::begin(gainLow));
            std::copy(std::begin(gainHighTarget), std::end(gainHighTarget), std::begin(gainHigh));
            std::copy(std::begin(dampCoeffTarget), std::end(dampCoeffTarget), std::begin(dampCoeff));
            coeffRamp = 0;
        } else {
            constexpr float inv = 1.0f / static_cast<float>(kRampFrames);
            for (int k = 0; k < kLines; ++k) {
                gainLowStep[k] = (gainLowTarget[k] - gainLow[k]) * inv;
                gainHighStep[k] = (gainHighTarget[k] - gainHigh[k]) * inv;
                dampCoeffStep[k] = (dampCoeffTarget[k] - dampCoeff[k]) * inv;
            }
            coeffRamp = kRampFrames;
        }
    }

    const float w = std::clamp(orIfNan(p.width, defaults.width), 0.0f, 1.0f);
    if (first) {
        width = widthTarget = w;
        widthRamp = 0;
    } else if (w != widthTarget) {
        widthTarget = w;
        widthStep = (w - width) / static_cast<float>(kRampFrames);
        widthRamp = kRampFrames;
    }

    colour.update(p.colour);
    // Rotations drift in length by rounding; bring each back to the unit circle.
    for (int k = 0; k < kLines; ++k) {
        const float norm = std::sqrt(lfoCos[k] * lfoCos[k] + lfoSin[k] * lfoSin[k]);
        if (norm > 0.0f) {
            lfoCos[k] /= norm;
            lfoSin[k] /= norm;
        }
    }

    computeReaches();
}

void Reverb::computeReaches()
{
    std::int64_t diffuserReach = 0;
    for (int d = 0; d < 2; ++d) {
        std::int64_t path = 0;
        for (int st = 0; st < kStages; ++st) {
            std::int32_t longest = 0;
            for (int j = 0; j < 4; ++j)
                longest = std::max({longest, diffuserLengths[d][st][j], diffuserLengthsOld[d][st][j]});
            path += longest;
        }
        diffuserReach = std::max(diffuserReach, path);
    }
    inputReach = diffuserReach + std::max(preDelay, preDelayOld) + 4;

    std::int32_t longestLine = 0;
    for (int k = 0; k < kLines; ++k)
        longestLine = std::max({longestLine, lineLengths[k], lineLengthsOld[k]});
    tankReach = longestLine + static_cast<std::int64_t>(std::ceil(modDepth)) + 4;
}

void Reverb::diffuse(int d, float x, float (&out)[4], float b)
{
    const bool fading = lengthFade > 0;
    float in[4] = {0.5f * x, 0.5f * x, 0.5f * x, 0.5f * x};
    float g[4] = {};
    for (int st = 0; st < kStages; ++st) {
        float read[4];
        for (int j = 0; j < 4; ++j) {
            Line& line = diffusers[d][st][j];
            const float now = line.tap(writePos, diffuserLengths[d][st][j]);
            if (fading) {
                const float old = line.tap(writePos, diffuserLengthsOld[d][st][j]);
                read[j] = old + b * (now - old);
            } else {
                read[j] = now;
            }
            line.put(writePos, in[j]);
        }
        float v[4];
        for (int j = 0; j < 4; ++j)
            v[j] = read[kShuffle[st][j]] * kFlip[st][j];
        // Orthonormal 4×4 sign matrix: energy passes unchanged, every output hears every input.
        g[0] = (v[0] - v[1] - v[2] + v[3]) * 0.5f;
        g[1] = (v[0] + v[1] - v[2] - v[3]) * 0.5f;
        g[2] = (v[0] - v[1] + v[2] - v[3]) * 0.5f;
        g[3] = (v[0] + v[1] + v[2] + v[3]) * 0.5f;
        for (int j = 0; j < 4; ++j)
            in[j] = g[3 - j];
    }
    out[0] = g[3];
    out[1] = g[2];
    out[2] = g[1];
    out[3] = g[0];
}

void Reverb::process(float inL, float inR, float& outL, float& outR)
{
    if (!prepared()) [[unlikely]] {
        outL = outR = 0.0f;
        return;
    }
    inL = finiteOrZero(inL);
    inR = finiteOrZero(inR);

    // 1. Pre-delay.
    preDelayLeft.put(writePos, inL);
    preDelayRight.put(writePos, inR);
    float preL = preDelayLeft.tap(writePos, preDelay);
    float preR = preDelayRight.tap(writePos, preDelay);
    if (preDelayFade > 0) {
        const float w = fadeWeight(preDelayFade, fadeLength);
        const float oldL = preDelayLeft.tap(writePos, preDelayOld);
        const float oldR = preDelayRight.tap(writePos, preDelayOld);
        preL = oldL + w * (preL - oldL);
        preR = oldR + w * (preR - oldR);
        --preDelayFade;
    }

    // 2–3. Diffusers.
    const bool fading = lengthFade > 0;
    const float b = fading ? fadeWeight(lengthFade, fadeLength) : 1.0f;
    float dL[4];
    float dR[4];
    diffuse(0, preL, dL, b);
    diffuse(1, preR, dR, b);

    // 4. Network reads with modulation and two-band decay.
    float y[kLines];
    for (int k = 0; k < kLines; ++k) {
        const float c = lfoCos[k];
        const float s = lfoSin[k];
        lfoCos[k] = c * lfoStepCos[k] - s * lfoStepSin[k];
        lfoSin[k] = s * lfoStepCos[k] + c * lfoStepSin[k];
        const float mod = lfoSin[k] * modDepth;
        float read = lines[k].cubic(writePos, std::max(4.0f, static_cast<float>(lineLengths[k]) + mod));
        if (fading) {
            const float old = lines[k].cubic(writePos, std::max(4.0f, static_cast<float>(lineLengthsOld[k]) + mod));
            read = old + b * (read - old);
        }
        dampState[k] += (read - dampState[k]) * dampCoeff[k];
        const float low = dampState[k];
        y[k] = gainLow[k] * low + gainHigh[k] * (read - low);
    }

    // 5. Crossfade and coefficient ramps.
    if (lengthFade > 0)
        --lengthFade;
    if (coeffRamp > 0) {
        if (--coeffRamp == 0) {
            std::copy(std::begin(gainLowTarget), std::end(gainLowTarget), std::begin(gainLow));
            std::copy(std::begin(gainHighTarget), std::end(gainHighTarget), std::begin(gainHigh));
            std::copy(std::begin(dampCoeffTarget), std::end(dampCoeffTarget), std::begin(dampCoeff));
        } else {
            for (int k = 0; k < kLines; ++k) {
                gainLow[k] += gainLowStep[k];
                gainHigh[k] += gainHighStep[k];
                dampCoeff[k] += dampCoeffStep[k];
            }
        }
    }

    // 6. Householder feedback, rotated by two lines, with the diffusers injected.
    float sum = 0.0f;
    for (int k = 0; k < kLines; ++k)
        sum += y[k];
    const float m = sum / 8.0f;
    float loudest = 0.0f;
    for (int i = 0; i < kLines; ++i) {
        const int group = i >> 2;
        const float* source = (group & 1) == 0 ? dL : dR;
        const float e = (group < 2 ? 0.5f : -0.5f) * source[i & 3];
        const float value = (y[(i + kLines - 2) & (kLines - 1)] - m) + e;
        lines[i].put(writePos, value);
        loudest = std::max(loudest, std::abs(value));
    }

    // 7. Output taps: the network plus the diffusers' first outputs as early reflections.
    const float tankL = y[0] - y[1] + y[2] - y[3] + y[8] - y[9] + y[10] - y[11];
    const float tankR = y[4] - y[5] + y[6] - y[7] + y[12] - y[13] + y[14] - y[15];
    float l = 0.35f * tankL + 0.2f * (dL[0] + 0.15f * dR[0]);
    float r = 0.35f * tankR + 0.2f * (dR[0] + 0.15f * dL[0]);

    // 8. Width, then colour.
    if (widthRamp > 0) {
        width = --widthRamp == 0 ? widthTarget : width + widthStep;
    }
    const float mid = (l + r) * 0.5f;
    const float side = (l - r) * 0.5f * width;
    l = mid + side;
    r = mid - side;
    colour.process(l, r);

    // 9. Silence counters and the shared frame counter.
    inputSilentFrames = countSilence(inputSilentFrames, std::max(std::abs(inL), std::abs(inR)) > kSilenceLevel);
    tankSilentFrames = countSilence(tankSilentFrames, loudest > kSilenceLevel);
    writePos = nextFrame(writePos);

    if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(loudest)) [[unlikely]] {
        // Only an input near the float limit can get here; start the room afresh.
        reset();
        l = r = 0.0f;
    }
    outL = l;
    outR = r;
}

} // namespace jorv::dsp
