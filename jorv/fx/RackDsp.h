// The audio-thread half of an effect rack: runs a Rack's six slots over each block.
//
// Every slot engages, bypasses and changes kind behind a 5 ms linear fade against its own
// input, so nothing starts or stops with an edge: a new kind is adopted only once the old
// one has faded to dry, and starts from cleared state with its parameters at their targets.
// A reorder fades the whole rack to its dry input over 5 ms with the old order, switches,
// and fades back in over 5 ms with the new one.
//
// The state is indexed by slot number, not by position, so a moved slot keeps its state.
// Only `prepare` allocates; it runs while no block runs, like construction and destruction.
#pragma once

#include "jorv/dsp/Compressor.h"
#include "jorv/fx/Tuner.h"
#include "jorv/state/fx/Rack.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace jorv::fx {

class TunePool;

class RackDsp {
public:
    static constexpr int kEqBands = 8;
    static constexpr int kPhaserStages = 6;
    static constexpr int kTuneFadeInFrames = 240;

    // The audio-thread state of one slot.
    struct SlotDsp {
        Effect kind = Effect::empty; // the kind in force; lags the slot's kind by one fade-out
        float fade = 0.0f; // the slot's cross-fade gain, 0 ... 1
        std::array<float, kParamCount> values {}; // last block's parameters of the kind, smoothed and clamped
        float mix = 1.0f; // last block's wet amount

        // COMP
        dsp::Compressor comp;
        // EQ8: per band b0, b1, b2, a1, a2 over a0; the gain they were made for; the two
        // transposed direct form II states per band and channel.
        std::array<std::array<float, 5>, kEqBands> eqCoeffs = identityBands();
        std::array<float, kEqBands> eqGains {};
        std::array<std::array<float, 2>, kEqBands> eqLeft {};
        std::array<std::array<float, 2>, kEqBands> eqRight {};
        // FLANGER and DOUBLER: two lines of ceil(0.12 x rate) + 4 frames and their shared write position.
        std::vector<float> delayLeft;
        std::vector<float> delayRight;
        std::int32_t writePos = 0;
        // What goes into freshly cleared lines is faded in over 5 ms, so that the delayed voice
        // does not start with a step when it reaches the read head after the slot's fade is over.
        float lineGain = 0.0f;
        // LFO phases in cycles: the flanger and phaser use the first, the doubler both.
        std::array<double, 2> phase {};
        // The rotation steps of the flanger's and doubler's LFOs, sin and cos of 2π x increment,
        // kept with the increments they were worked out for (none at first).
        std::array<double, 2> lfoIncrement {kNoIncrement, kNoIncrement};
        std::array<double, 2> lfoStepSin {};
        std::array<double, 2> lfoStepCos {};
        // PHASER: previous input and output of each stage per channel, and the last output.
        std::array<float, kPhaserStages> stageInLeft {};
        std::array<float, kPhaserStages> stageOutLeft {};
        std::array<float, kPhaserStages> stageInRight {};
        std::array<float, kPhaserStages> stageOutRight {};
        std::array<float, 2> phaserLast {};
        // CRUSHER: the held output per channel and the frame counter (cleared to 1e9 so that the
        // first frame samples).
        std::array<float, 2> held {};
        double holdCount = 1.0e9;
        // TUNE: the corrector borrowed from the pool, or null, and how much of its input fade-in is done.
        tune::Tuner* tuner = nullptr;
        std::int32_t tuneFadeIn = 0;

        static constexpr double kNoIncrement = std::numeric_limits<double>::quiet_NaN();

        static constexpr std::array<std::array<float, 5>, kEqBands> identityBands()
        {
            std::array<std::array<float, 5>, kEqBands> c {};
            for (auto& band : c)
                band = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
            return c;
        }
    };

    RackDsp();

    // Sizes the delay lines and scratch buffers for the rate and clears everything: every
    // slot empty at fade 0 (a slot with a kind adopts it again on the next block and fades
    // in), correctors dropped without returning them (the pool is prepared right after and
    // frees them all), identity order. Allocates.
    void prepare(double sampleRate, int maxBlock);

    // Clears the effects' memory (compressor envelope, EQ, delay lines, LFOs, phaser, crusher)
    // of every slot that is not TUNE; kinds, fades, values, mixes, the order and the TUNE
    // slots with their correctors stay.
    void reset();

    // Runs the rack over the pair in place (at most maxBlock frames). False only when every
    // slot is empty on both halves; then the audio is left as it is.
    bool process(Rack& rack, float* left, float* right, int frames, TunePool& pool);

    // One slot at one position: kind change, fade, smoothing, the kind's processing, meters.
    void runSlot(
        Slot& slot, SlotDsp& d, int position, Rack& rack, float* left, float* right, int frames, TunePool& pool);

    // Makes `kind` the slot's kind in force, from cleared state and with its parameters
    // snapped to their targets; a corrector goes back to the pool, and TUNE claims one.
    void adopt(SlotDsp& d, Slot& slot, Effect kind, TunePool& pool);

    double sampleRate = 48000.0;
    std::int32_t maxBlock = 0;
    float rampStep = 1.0f / 240.0f; // per frame of every 5 ms fade

    std::array<SlotDsp, kSlotCount> slots; // by slot number
    // 0, 1: the wet pair of the slot being run; 2, 3: the dry input during an order fade;
    // 4, 5: the faded-in input of a TUNE slot.
    std::array<std::vector<float>, 6> scratch;

    std::uint32_t order = Rack::kIdentityOrder; // the order in force
    float orderGain = 1.0f; // the order fade's gain, 1 when settled

    // Published for the engine's idle test.
    std::int32_t tailFrames = 0;
    bool heard = false;

private:
    // The linear mix ramp of one block.
    struct MixRamp {
        float from;
        float to;
        int frames;
        float at(int i) const
        {
            return from == to ? to : from + static_cast<float>(i + 1) * (to - from) / static_cast<float>(frames);
        }
    };

    void clearKindState(SlotDsp& d, bool delayLines) const;
    // At the silent midpoint of a reorder: the slots whose input changes lose what their delay
    // lines and correctors hold of the old order's signal, which would otherwise reach the output
    // as a step a few milliseconds into the fade back; their input is faded in afresh.
    void restartDelayed(std::uint32_t from, std::uint32_t to);
    void clearDelayLines(SlotDsp& d) const;
    int delayLength() const { return static_cast<int>(slots[0].delayLeft.size()); }

    void runComp(SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n, MixRamp mix);
    void runEq8(SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n);
    void runFlanger(SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n, MixRamp mix);
    void runPhaser(SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n, MixRamp mix);
    void runCrusher(SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n, MixRamp mix);
    void runDoubler(SlotDsp& d, const float* inL, const float* inR, float* outL, float* outR, int n, MixRamp mix);
    // Returns whether a corrector ran; fills the meter's cents and note.
    bool runTune(SlotDsp& d, Slot& slot, bool current, const float* inL, const float* inR, float* outL, float* outR,
        int n, TunePool& pool, float& cents, std::int32_t& note);
};

} // namespace jorv::fx
