#include "jorv/engine/Engine.h"

#include "jorv/dsp/TanhOf.h"
#include "jorv/dsp/Encodings.h"
#include "jorv/engine/detail/BlockMath.h"

#include <algorithm>
#include <cmath>

namespace jorv {

using namespace engine_detail;

namespace {

constexpr int kFlattenChunk = 32;

// Turns a pan into gains when it moved: equal power with unity at the centre,
// sqrt(2) x (cos, sin) of (pan + 1) x pi/4.
void setPan(Engine::MixGains& gains, float pan)
{
    if (pan == gains.panValue)
        return;
    const double theta = (static_cast<double>(pan) + 1.0) * 0.78539816339744830962;
    const auto side = [](double v) { return v > 1e-7 ? static_cast<float>(v) : 0.0f; }; // a hard pan mutes a side
    gains.panLeft = side(1.41421356237309504880 * std::cos(theta));
    gains.panRight = side(1.41421356237309504880 * std::sin(theta));
    gains.panValue = pan;
}

// The channel EQ opened by `a` (0: as set, 1: both filters wide open, no resonance).
dsp::EqParams flattened(dsp::EqParams p, float a)
{
    if (a >= 1.0f) {
        p.hpFreq = 20.0f;
        p.lpFreq = 20000.0f;
        p.hpRes = p.lpRes = 0.0f;
    } else if (a > 0.0f) {
        p.hpFreq *= std::pow(20.0f / p.hpFreq, a);
        p.lpFreq *= std::pow(20000.0f / p.lpFreq, a);
        p.hpRes *= 1.0f - a;
        p.lpRes *= 1.0f - a;
    }
    return p;
}

// Where a channel's settled sum goes: the master bus and the two send buses.
struct SendBuses {
    float* mixL;
    float* mixR;
    float* delayL;
    float* delayR;
    float* reverbL;
    float* reverbR;
};

// A channel whose settings hold still over the block: constant gains, only the duck gain
// moving. run() adds its panned signal into the buses in one pass and returns its peak,
// with the bits of the passes one after the other: left x d x gain (d = 1 + (duck - 1) x
// amount where Ducked), plus part x gain where Part; into the master bus; the peak as
// pairMax takes it (four frames to a register, then the rest); into each send at its level.
struct SettledSum {
    const float* left;
    const float* right;
    const float* partLeft;
    const float* partRight;
    const float* duck;
    float amount;
    float gL;
    float gR;
    float toDelay;
    float toReverb;

    template <bool Ducked, bool Part, bool Delay, bool Reverb> float run(const SendBuses& to, int n) const
    {
        float p = 0.0f;
        int i = 0;
        using dsp::simd::Float4;
        const auto addTo = [](float* dst, Float4 v) { (Float4::load(dst) + v).store(dst); };
        Float4 most = Float4::fill(0.0f);
        for (; i + 4 <= n; i += 4) {
            Float4 l = Float4::load(left + i);
            Float4 r = Float4::load(right + i);
            if constexpr (Ducked) {
                const Float4 d = Float4::fill(1.0f) + (Float4::load(duck + i) - Float4::fill(1.0f)) * amount;
                l = l * d * gL;
                r = r * d * gR;
            } else {
                l = l * gL;
                r = r * gR;
            }
            if constexpr (Part) {
                l = l + Float4::load(partLeft + i) * gL;
                r = r + Float4::load(partRight + i) * gR;
            }
            addTo(to.mixL + i, l);
            addTo(to.mixR + i, r);
            most = maxOf(most, maxOf(magnitude(l), magnitude(r)));
            if constexpr (Delay) {
                addTo(to.delayL + i, l * toDelay);
                addTo(to.delayR + i, r * toDelay);
            }
            if constexpr (Reverb) {
                addTo(to.reverbL + i, l * toReverb);
                addTo(to.reverbR + i, r * toReverb);
            }
        }
        p = withLargestLane(p, most);
        for (; i < n; ++i) {
            float l = left[i];
            float r = right[i];
            if constexpr (Ducked) {
                const float d = 1.0f + (duck[i] - 1.0f) * amount;
                l = l * d * gL;
                r = r * d * gR;
            } else {
                l = l * gL;
                r = r * gR;
            }
            if constexpr (Part) {
                l += partLeft[i] * gL;
                r += partRight[i] * gR;
            }
            to.mixL[i] += l;
            to.mixR[i] += r;
            p = std::max(p, std::max(std::fabs(l), std::fabs(r)));
            if constexpr (Delay) {
                to.delayL[i] += l * toDelay;
                to.delayR[i] += r * toDelay;
            }
            if constexpr (Reverb) {
                to.reverbL[i] += l * toReverb;
                to.reverbR[i] += r * toReverb;
            }
        }
        return p;
    }
};

// The drive of both channels, in the encoding the machine takes.
void drive(float* left, float* right, int n, float gain, float makeup)
{
    dsp::simd::runEncoded(
        [](float* left, float* right, int n, float gain, float makeup) {
            dsp::saturate(left, n, gain, makeup);
            dsp::saturate(right, n, gain, makeup);
        },
        left, right, n, gain, makeup);
}

} // namespace

float Engine::takeLive(
    const LiveInput* live, Param<float>& gain, bool& wasLive, int n, const float*& left, const float*& right)
{
    const float* in = live != nullptr ? (live->left != nullptr ? live->left : live->right) : nullptr;
    if (in == nullptr) {
        left = right = nullptr;
        // Forgetting the input here is what makes the next input snap its gain again.
        wasLive = false;
        return gain.smoothed;
    }
    left = in;
    right = live->right != nullptr ? live->right : in;
    gain.set(clampFinite(live->gain, 0.0f, kMaxGain, 0.0f));
    if (!wasLive)
        gain.snapNow();
    gain.advance(n);
    wasLive = true;
    return gain.smoothed;
}

void Engine::runInsert(
    ToneStack& tone, const PlayerState& state, float fromAmount, float toAmount, float* left, float* right, int n)
{
    if (n < 1 || left == nullptr || right == nullptr)
        return;
    dsp::EqParams p = state.eq.smoothedParams();
    p.hpFreq = clampFinite(p.hpFreq, 20.0f, 20000.0f, 20.0f);
    p.hpRes = clampFinite(p.hpRes, 0.0f, 1.0f, 0.0f);
    p.lpFreq = clampFinite(p.lpFreq, 20.0f, 20000.0f, 20000.0f);
    p.lpRes = clampFinite(p.lpRes, 0.0f, 1.0f, 0.0f);
    const float d = clampFinite(state.drive.smoothed, 0.0f, 1.0f, 0.0f);
    tone.drive = d;
    tone.driveGain = 1.0f + 9.0f * d;
    tone.makeup = 1.0f / std::max(1e-6f, std::tanh(tone.driveGain));
    const float from = clampFinite(fromAmount, 0.0f, 1.0f, 0.0f);
    const float to = clampFinite(toAmount, 0.0f, 1.0f, 0.0f);
    const auto rate = static_cast<float>(sampleRate);

    const auto run = [&](int a, int b) {
        tone.eq.processBlock(left + a, right + a, b - a);
        if (d > 0.0f)
            drive(left + a, right + a, b - a, tone.driveGain, tone.makeup);
    };

    // The smoothed gains and the bell's centre move once per block; the EQ glides each such
    // change over the block.
    if (from == to) {
        tone.setEq(flattened(p, from), rate, n);
        run(0, n);
        return;
    }
    // While the amount sweeps, the coefficients follow every 32 frames, each chunk taking the
    // amount reached at its end.
    for (int a = 0; a < n; a += kFlattenChunk) {
        const int b = std::min(n, a + kFlattenChunk);
        const float amount = from + (to - from) * static_cast<float>(b) / static_cast<float>(n);
        tone.setEq(flattened(p, amount), rate, n - a);
        run(a, b);
    }
}

void Engine::faderAndKey(PlayerState& state, MixGains& gains, const float* inL, const float* inR, float* outL,
    float* outR, float* partLeft, float* partRight, bool hasPart, bool toKey, const float* kickLeft,
    const float* kickRight, bool kickToKey, int n)
{
    if (n < 1 || inL == nullptr || inR == nullptr || outL == nullptr || outR == nullptr)
        return;
    n = std::min(n, maxBlock);
    hasPart = hasPart && partLeft != nullptr && partRight != nullptr;
    kickToKey = !toKey && kickToKey && kickLeft != nullptr && kickRight != nullptr;
    state.volume.advance(n);
    const float muteTarget = state.mute.get() ? 0.0f : 1.0f;
    float* keyL = keyBusL.data();
    float* keyR = keyBusR.data();

    if (state.volume.rampLeft == 0 && gains.mute == muteTarget) {
        // Settled fader and gate: one gain for the block.
        const float g = gains.mute * std::clamp(state.volume.ramp, 0.0f, kMaxGain);
        for (int i = 0; i < n; ++i) {
            outL[i] = inL[i] * g;
            outR[i] = inR[i] * g;
        }
        if (hasPart) {
            for (int i = 0; i < n; ++i) {
                partLeft[i] *= g;
                partRight[i] *= g;
            }
        }
        if (toKey) {
            addInto(keyL, outL, n);
            addInto(keyR, outR, n);
            if (hasPart) {
                addInto(keyL, partLeft, n);
                addInto(keyR, partRight, n);
            }
        } else if (kickToKey) {
            for (int i = 0; i < n; ++i) {
                keyL[i] += kickLeft[i] * g;
                keyR[i] += kickRight[i] * g;
            }
        }
        return;
    }

    for (int i = 0; i < n; ++i) {
        const float fader = std::clamp(state.volume.nextRamp(), 0.0f, kMaxGain);
        gains.mute = stepTowards(gains.mute, muteTarget, fadeStep);
        const float g = gains.mute * fader;
        const float l = inL[i] * g;
        const float r = inR[i] * g;
        outL[i] = l;
        outR[i] = r;
        if (hasPart) {
            partLeft[i] *= g;
            partRight[i] *= g;
        }
        if (toKey) {
            keyL[i] += hasPart ? l + partLeft[i] : l;
            keyR[i] += hasPart ? r + partRight[i] : r;
        } else if (kickToKey) {
            keyL[i] += kickLeft[i] * g;
            keyR[i] += kickRight[i] * g;
        }
    }
}

float Engine::duckAndSum(PlayerState& state, MixGains& gains, bool soloActive, const float* left, const float* right,
    const float* partLeft, const float* partRight, bool hasPart, float* mixL, float* mixR, int n)
{
    if (n < 1 || left == nullptr || right == nullptr || mixL == nullptr || mixR == nullptr)
        return 0.0f;
    n = std::min(n, maxBlock);
    hasPart = hasPart && partLeft != nullptr && partRight != nullptr;
    state.sidechainAmount.advance(n);
    state.sumGain.advance(n);
    state.pan.advance(n);
    state.delaySend.advance(n);
    state.reverbSend.advance(n);
    const float soloTarget = soloActive && !state.solo.get() ? 0.0f : 1.0f;
    const float* duck = duckGain.data();
    float* dL = delaySendL.data();
    float* dR = delaySendR.data();
    float* rL = reverbSendL.data();
    float* rR = reverbSendR.data();

    float peak = 0.0f;
    if (state.sidechainAmount.rampLeft == 0 && state.sumGain.rampLeft == 0 && state.pan.rampLeft == 0
        && state.delaySend.rampLeft == 0 && state.reverbSend.rampLeft == 0 && gains.solo == soloTarget) {
        // Every setting settled: constant gains for the block, only the duck gain moves.
        const float amount = std::clamp(state.sidechainAmount.ramp, 0.0f, 1.0f);
        const float z = std::clamp(state.sumGain.ramp, 0.0f, kMaxGain);
        setPan(gains, std::clamp(state.pan.ramp, -1.0f, 1.0f));
        const float toDelay = std::clamp(state.delaySend.ramp, 0.0f, kMaxGain);
        const float toReverb = std::clamp(state.reverbSend.ramp, 0.0f, kMaxGain);
        const float g = gains.solo * z;
        const float gL = g * gains.panLeft;
        const float gR = g * gains.panRight;
        const SettledSum sum {left, right, partLeft, partRight, duck, amount, gL, gR, toDelay, toReverb};
        const SendBuses buses {mixL, mixR, dL, dR, rL, rR};
        const bool ducked = amount != 0.0f;
        const bool delayed = toDelay != 0.0f;
        const bool reverbed = toReverb != 0.0f;
        // One pass for every combination, so that the loop tests nothing per frame.
        const auto pass = [&]<bool D, bool P>() {
            if (delayed)
                peak = reverbed ? sum.run<D, P, true, true>(buses, n) : sum.run<D, P, true, false>(buses, n);
            else
                peak = reverbed ? sum.run<D, P, false, true>(buses, n) : sum.run<D, P, false, false>(buses, n);
        };
        if (ducked)
            hasPart ? pass.template operator()<true, true>() : pass.template operator()<true, false>();
        else
            hasPart ? pass.template operator()<false, true>() : pass.template operator()<false, false>();
        state.outLevel.set(std::max(decayed(state.outLevel.get()), peak));
        return peak;
    }

    for (int i = 0; i < n; ++i) {
        const float amount = std::clamp(state.sidechainAmount.nextRamp(), 0.0f, 1.0f);
        const float z = std::clamp(state.sumGain.nextRamp(), 0.0f, kMaxGain);
        const float pan = std::clamp(state.pan.nextRamp(), -1.0f, 1.0f);
        const float toDelay = std::clamp(state.delaySend.nextRamp(), 0.0f, kMaxGain);
        const float toReverb = std::clamp(state.reverbSend.nextRamp(), 0.0f, kMaxGain);
        gains.solo = stepTowards(gains.solo, soloTarget, fadeStep);

        const float d = 1.0f + (duck[i] - 1.0f) * amount;
        const float g = gains.solo * z;
        float l = left[i] * d * g;
        float r = right[i] * d * g;
        if (hasPart) {
            // The part buses stay out of the ducking.
            l += partLeft[i] * g;
            r += partRight[i] * g;
        }
        setPan(gains, pan);
        l *= gains.panLeft;
        r *= gains.panRight;
        mixL[i] += l;
        mixR[i] += r;
        dL[i] += l * toDelay;
        dR[i] += r * toDelay;
        rL[i] += l * toReverb;
        rR[i] += r * toReverb;
        peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
    }
    state.outLevel.set(std::max(decayed(state.outLevel.get()), peak));
    return peak;
}

} // namespace jorv
