// The master state and chain, until the real ones are in the tree.
//
// Stand-in: sums, applies the master volume, writes the recording copy, adds the click and
// audition pair and clamps to +-1. The ducker gives a gain of 1 (it still reads the key for
// its meters) and the send returns add nothing. The interface is the master chain's own.
#pragma once

#include "jorv/dsp/Param.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace jorv {

// A meter: written whole by the audio thread once per block, read at any time.
struct Meter {
    std::atomic<float> value;

    explicit Meter(float initial)
        : value(initial)
    {
    }
    float get() const { return value.load(std::memory_order_relaxed); }
    void set(float v) { value.store(v, std::memory_order_relaxed); }
};

struct MasterState {
    AtomicParam<bool> sidechainOn {true};
    AtomicParam<bool> limitOn {true};
    Param<float> masterVolume {0.85f}; // linear, ramped

    Meter outPeak {0.0f};
    Meter scKeyPeak {0.0f};
    Meter scGain {1.0f};
    Meter scGainMin {1.0f};

    MasterState() = default;
    MasterState(const MasterState&) = delete;
    MasterState& operator=(const MasterState&) = delete;

    void beginBlock(int n) { masterVolume.advance(n); }
};

struct MasterChain {
    double sampleRate = 48000.0;
    bool clampOutput = true;

    MasterChain() = default;
    MasterChain(const MasterChain&) = delete;
    MasterChain& operator=(const MasterChain&) = delete;

    void prepare(double rate, int) { sampleRate = rate > 0.0 ? rate : 48000.0; }
    // Frames by which the chain delays the music and the click.
    int latency() const { return 0; }
    void beginBlock(MasterState& state, int n, double) { state.beginBlock(n); }

    void runDucker(MasterState& state, const float* keyL, const float* keyR, float* duckGain, int n)
    {
        float keyPeak = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float l = keyL != nullptr ? std::fabs(keyL[i]) : 0.0f;
            const float r = keyR != nullptr ? std::fabs(keyR[i]) : 0.0f;
            keyPeak = std::max(keyPeak, std::max(l, r));
            if (duckGain != nullptr)
                duckGain[i] = 1.0f;
        }
        state.scKeyPeak.set(keyPeak);
        state.scGain.set(1.0f);
        state.scGainMin.set(1.0f);
    }

    void addSendReturns(MasterState&, const float*, const float*, const float*, const float*, float*, float*, int) { }

    void processMaster(
        MasterState& state, float* l, float* r, const float* auxL, const float* auxR, int n, float* recL, float* recR)
    {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float v = state.masterVolume.nextRamp();
            float a = l[i] * v;
            float b = r[i] * v;
            if (recL != nullptr && recR != nullptr) {
                recL[i] = clamp1(a);
                recR[i] = clamp1(b);
            }
            a += auxL != nullptr ? auxL[i] : 0.0f;
            b += auxR != nullptr ? auxR[i] : 0.0f;
            peak = std::max(peak, std::max(std::fabs(a), std::fabs(b)));
            l[i] = clamp1(a);
            r[i] = clamp1(b);
        }
        state.outPeak.set(std::max(state.outPeak.get() * 0.92f, peak));
    }

private:
    static float clamp1(float x) { return std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f; }
};

} // namespace jorv
