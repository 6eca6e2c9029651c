// The DSP that turns the sum of all players into the program's output.
//
// Per block the engine calls, in this order: beginBlock (before anything renders; a resting
// engine advances only the parameters and calls setStages once a block leaves the rest),
// runDucker (once the key bus is complete), addSendReturns (once every channel is summed
// into the master bus and the send buses) and processMaster. The chain runs, in signal
// order: the master filter (only away from centre), the clipper, the compressor, the
// limiter with its input gain and the master volume; then the recording copy is taken;
// then the click and the audition are added, delayed by exactly the chain's latency
// (limiter look-ahead + the clipper's 18 frames) so they line up with the music, and the
// output is clamped to +-1. The delay and reverb returns, each with its colour EQ inside,
// join the bus before the chain and pass through every stage.
//
// Everything here belongs to the audio thread except prepare(), which allocates and runs
// while the device is stopped. The audio-thread calls never allocate, lock or free.
#pragma once

#include "jorv/dsp/Clipper.h"
#include "jorv/dsp/Compressor.h"
#include "jorv/dsp/DelayLine.h"
#include "jorv/dsp/EqStack.h"
#include "jorv/dsp/Limiter.h"
#include "jorv/dsp/Reverb.h"
#include "jorv/engine/MasterState.h"

#include <cstdint>
#include <vector>

namespace jorv {

// The master filter's stack settings for a position and resonance; `active` is false
// within 0.02 of centre, where the filter is bypassed.
struct MasterFilterSetting {
    bool active = false;
    dsp::EqParams params;
};
MasterFilterSetting masterFilterSetting(float position, float resonance);

struct MasterChain {
    dsp::EqStack filter;
    bool filterActive = false;
    dsp::DelayLine delay;
    dsp::Reverb reverb;
    bool delayAsleep = true;
    bool reverbAsleep = true;
    dsp::Compressor sidechain;
    dsp::Compressor compressor;
    dsp::Clipper clipper;
    dsp::Limiter limiter;
    std::vector<float> auxDelayL;
    std::vector<float> auxDelayR;
    std::int32_t auxWriteIndex = 0;
    double sampleRate = 48000.0;
    bool clampOutput = true;

    MasterChain();
    MasterChain(const MasterChain&) = delete;
    MasterChain& operator=(const MasterChain&) = delete;

    // Whenever the device starts: takes the rate, prepares the returns and the limiter,
    // clears the clipper and the filter, and sizes the click-and-audition ring to the
    // chain's latency. Allocates: never on the audio thread.
    void prepare(double newSampleRate, int maxBlock);

    // Frames by which the chain delays the music, and so the click and the audition:
    // the limiter's look-ahead plus the clipper's 18.
    int latency() const { return limiter.latency() + dsp::Clipper::kLatency; }

    // First of all in a block: advances the parameters and sets every stage.
    void beginBlock(MasterState& state, int n, double bpm);

    // Sets every stage from the parameters as they stand (the second half of beginBlock).
    // A resting engine advances only the parameters in its blocks and sets the stages once a
    // block leaves the rest, before runDucker.
    void setStages(const MasterState& state, double bpm);

    // The sidechain ducker: turns the key bus into one duck gain per frame and updates
    // the sidechain meters. Either key pointer may be null (silence).
    void runDucker(MasterState& state, const float* keyL, const float* keyR, float* duckGain, int n);

    // Runs the two returns on the send buses (null means silence) and adds them, at their
    // return levels, into the master bus. A return whose input stays silent falls asleep
    // once its tail has died out; one non-zero input sample wakes it in the same block.
    void addSendReturns(MasterState& state, const float* delayInL, const float* delayInR, const float* reverbInL,
        const float* reverbInR, float* outL, float* outR, int n);

    // Runs the chain in place over the master bus. `auxL`/`auxR` carry the click and the
    // audition (null is silence); `recL`/`recR` receive the recording copy when both are
    // given, without the click and the audition.
    void processMaster(
        MasterState& state, float* l, float* r, const float* auxL, const float* auxR, int n, float* recL, float* recR);

    // ---- Rest: a chain with nothing to do is cleared and skipped ----

    // The chain has rung out as far as its own state tells: both returns asleep, the
    // compressor's, the ducker's and the limiter's gains back home and the clip meter at
    // rest. Its delay lines and the master filter are judged by the engine, by the output.
    bool settled() const;

    // Clears every stage, both returns (those that ran since the last clear) and the click
    // ring as prepare() leaves them, without allocating; the meters read as a silent chain
    // leaves them.
    void clear(MasterState& state);

    // A block of silence the chain skips: the meters fall, and the per-frame ramps and the
    // on/off fades land on their goals, as the skipped frames would have taken them.
    void skipBlock(MasterState& state, int n);

private:
    // The returns are sized by prepare(); before it they stay silent.
    bool prepared = false;
    // A return ran since it was last cleared, so its lines may hold something.
    bool delayRan = false;
    bool reverbRan = false;
};

} // namespace jorv
