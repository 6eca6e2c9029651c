// One note of the wavetable synth: two wavetable oscillators and a sub oscillator with up
// to seven detuned unison voices each, noise, an anti-aliased drive, a 12/24 dB state-
// variable filter with crossfaded types, a per-frame amp envelope, a control-rate
// modulation envelope, a pitch envelope, a per-voice LFO and the engine-wide LFO 2.
//
// Work runs at two rates. Every 16 frames a control tick computes every modulated quantity
// (everything that needs an exponential, a tangent or a table choice) and sets per-frame
// linear ramps towards it; per frame only the ramps, the table reads, the drive and the
// filter run. Shape, bank, mip-level, unison, filter-type and slope changes are faded so
// that no step is audible.
//
// A plain value: the engine copies a whole voice into a fade slot when it steals it, and
// nothing in here touches the heap. Audio thread only.
#pragma once

#include "jorv/synth/Wavetables.h"
#include "jorv/state/synth/SynthControls.h"

#include <array>
#include <cstdint>
#include <limits>

namespace jorv::synth {

struct SynthVoice {
    // Amp and modulation envelope stages.
    enum Stage : std::uint8_t { Idle = 0, Attack = 1, Decay = 2, Release = 4 };

    static constexpr int kMaxUnison = 7;
    static constexpr int kTickFrames = 16; // frames between control ticks
    static constexpr int kFadeFrames = 240; // table, unison, filter-type and slope fades
    static constexpr int kMipFadeFrames = 16; // a mip-level change alone
    static constexpr double kMiddleC = 261.6255798339844;

    // What the engine fills to start a note.
    struct Start {
        std::int32_t note = 0;
        float velocity = 1.0f;
        bool live = false;
        std::uint32_t seed = 1;
        float glideFrom = 0.0f; // semitones
        bool glide = false;
        float glideMs = 0.0f;
    };

    // One oscillator's wishes for the coming control period. Everything before `position`
    // is packed without gaps, so that two asks but their positions compare as bytes.
    struct OscAsk {
        std::int32_t shape = 0; // kOscShapes: 0 SAW, 1 SQR, 2 TRI, 3 SINE, 4 WT
        std::int32_t bank = 0; // 0-5
        std::int32_t unison = 1;
        std::int32_t reset = 0; // nonzero: unison phases start at 0 instead of at random
        float width = 0.5f; // pulse width, clamped to 0.05-0.95
        float detune = 0.0f;
        float spread = 0.0f;
        float level = 0.0f;
        double freq = 0.0; // cycles per frame
        float position = 0.0f; // wavetable position, clamped to 0-1
    };

    // One oscillator's state. Blank: all zero but xfadeLength 1, width 0.5, maxRatio 1 and
    // lastDetune/lastSpread -1; a unison count of 0 marks it as fresh.
    struct Osc {
        std::array<std::uint32_t, kMaxUnison> phase {}; // 2^32 = one cycle
        std::array<float, kMaxUnison> unisonGain {};
        std::array<float, kMaxUnison> unisonGainStep {};
        std::array<float, kMaxUnison> ratio {};
        std::array<float, kMaxUnison> panL {};
        std::array<float, kMaxUnison> panR {};
        std::int32_t sounding = 0; // unison voices rendered, including ones fading out
        std::int32_t unison = 0; // the count asked for
        std::int32_t unisonFadeLeft = 0;
        std::int32_t shape = 0;
        std::int32_t bank = 0;
        std::int32_t mip = 0;
        std::int32_t prevShape = 0; // the table being faded out
        std::int32_t prevBank = 0;
        std::int32_t prevMip = 0;
        std::int32_t xfadeLeft = 0;
        std::int32_t xfadeLength = 1;
        double freq = 0.0; // cycles per frame
        double freqStep = 0.0;
        float level = 0.0f;
        float levelStep = 0.0f;
        float width = 0.5f;
        float widthStep = 0.0f;
        float frac = 0.0f; // position between frameIndex and frameIndex + 1
        float fracStep = 0.0f;
        std::int32_t frameIndex = 0; // 0-6
        float lastDetune = -1.0f;
        float lastSpread = -1.0f;
        float maxRatio = 1.0f; // the largest ratio of the voices asked for, at least 1
        // The last ask a control tick worked through in full and the values it settled on: the
        // same ask again (bit for bit, the wavetable position aside) changes nothing but the
        // ramps' steps and the frame.
        OscAsk asked {};
        bool askedValid = false;
        double askedFreq = 0.0;
        float askedLevel = 0.0f;
        float askedWidth = 0.5f;
    };

    std::uint8_t stage = Idle;
    float rate = 48000.0f;
    bool gate = false;
    bool live = false;
    std::int32_t note = 0;
    std::uint64_t age = 0;
    std::uint32_t seed = 1; // odd; the unison start phases' random state
    float velocity = 1.0f;
    bool accent = false;
    bool faulted = false;
    bool firstTick = true;
    float pitch = 0.0f; // current glided pitch, semitones from middle C
    float targetPitch = 0.0f;
    float glideCoef = 1.0f;
    float ampLevel = 0.0f;
    float ampAttackStep = 0.0f;
    float ampDecayCoef = 0.0f;
    float ampReleaseCoef = 0.0f;
    float ampSustain = 1.0f;
    float modLevel = 0.0f;
    std::uint8_t modStage = Idle;
    float pitchEnv = 0.0f;
    bool pitchEnvTrigger = false;
    double lfo1Phase = 0.0;
    std::int64_t lfo1Cycles = 0;
    std::int32_t fadeLeft = 0;
    std::int32_t fadeTotal = 1;
    Osc osc1;
    Osc osc2;
    Osc sub;
    std::uint32_t noiseSeed = 22222;
    float noiseState = 0.0f;
    float noiseCoef = 0.0f;
    float noiseGain = 0.0f;
    float noiseStep = 0.0f;
    std::array<float, 4> driveState {}; // previous input and antiderivative, left then right
    float drive = 0.0f;
    float driveStep = 0.0f;
    float driveGain = 1.0f;
    float driveMakeup = 1.0f;
    std::array<float, 8> svf {}; // (band, low) for stage 1 L, stage 1 R, stage 2 L, stage 2 R
    std::array<float, 4> coef {1.0f, 0.0f, 0.0f, 2.0f}; // a1, a2, a3, k
    std::array<float, 4> coefStep {};
    std::array<float, 3> typeMix {1.0f, 0.0f, 0.0f}; // low, band, high
    std::array<float, 3> typeMixStep {};
    std::int32_t typeFadeLeft = 0;
    std::int32_t filterType = 0;
    std::int32_t slope = 1; // 0: 12 dB, 1: 24 dB
    float slopeMix = 1.0f; // weight of the second stage
    float slopeMixStep = 0.0f;
    std::int32_t slopeFadeLeft = 0;
    float gain = 0.0f;
    float gainStep = 0.0f;
    std::int32_t tickLeft = 0;
    std::array<float, kTickFrames> scratchL {};
    std::array<float, kTickFrames> scratchR {};

    // Control-tick caches: results of the transcendental functions for the inputs they
    // were last computed from, so that steady settings cost no exponentials.
    struct Memo {
        float in = std::numeric_limits<float>::quiet_NaN(); // equal to no input
        float out = 0.0f;
    };
    struct TickCache {
        Memo modAttack, modDecay, modRelease, pitchDecay, ampDecay, ampRelease, makeup, tanG, cutoffMod;
        std::array<double, 3> pitchIn {1e30, 1e30, 1e30};
        std::array<double, 3> freqOut {};
    };
    TickCache cache;

    bool active() const { return stage != Idle; }

    // Blanks the voice and starts a note; the first render begins with a control tick.
    void start(const Start& s, const BlockCtl& ctl, int frame, const Wavetables& tables, std::uint64_t age);
    // Restarts a sounding voice on a note: the envelopes rise again from their levels,
    // oscillators, LFO 1, filter and gain carry on.
    void retrigger(int note, float velocity, bool live, float glideMs, std::uint64_t age);
    // Slides a held voice to a note; envelopes, velocity, accent and pitch envelope stay.
    void legatoTo(int note, float velocity, bool live, float glideMs);
    void release();
    // Fades the voice out over `frames`, from the gain a running fade has reached; a
    // running fade that ends sooner is left alone.
    void startFade(int frames);
    // Adds frames [from, to) into the buffers; returns whether the voice is still active.
    bool render(const BlockCtl& ctl, const Wavetables& tables, float* left, float* right, int from, int to);
    // Renders two active voices over frames [from, to) with the sum a's render and then
    // b's gives, bit for bit; where both tick on the same frames and run their plain
    // filter, the two share the filter's registers.
    static void renderPair(SynthVoice& a, SynthVoice& b, const BlockCtl& ctl, const Wavetables& tables, float* left,
        float* right, int from, int to);

    void controlTick(const BlockCtl& ctl, int frame);
    void tickOsc(Osc& o, const OscAsk& ask);
    // tickOsc for an ask that is not the last one worked through in full.
    void tickOscAfresh(Osc& o, const OscAsk& ask);
    void setUnison(Osc& o, int count, bool reset);
    void renderOsc(Osc& o, const Wavetables& tables, float* left, float* right, int frames);

    // The smallest mip level whose highest harmonic at `freq` (cycles per frame, the
    // unison's largest ratio applied) stays at or below 0.55 cycles per frame.
    static int mipLevelFor(double freq);
    // LFO shapes (kLfoShapes) at phase 0-1; S&H holds one value per cycle.
    static float lfoShape(int shape, double phase, std::uint64_t seedBase, std::int64_t cycle);

private:
    // The control tick's own work from the parameters at its frame and the terms shared
    // from them.
    void tickWith(const BlockCtl& ctl, const float* params, const TickShared& shared);
    // A render in chunks of at most one control period: beginChunk ticks when a tick is due
    // and renders the sources into the scratch buffers, returning the chunk's length (-1
    // when the voice has ended); filterChunk runs the drive, filter and amp over it into
    // the output, returning true when a fade-out ended the voice.
    int beginChunk(const BlockCtl& ctl, const Wavetables& tables, int from, int to);
    bool filterChunk(float* left, float* right, int from, int c);
    // With no drive and no fade running, the count of filter stages the chunk runs (1 or
    // 2); else 0.
    int plainChunk() const;
    // The filter's type mix is plain low-pass, (1, 0, 0).
    bool lowPassMix() const;
    // filterChunk for two plain voices in one register, a's sides in lanes 0 and 1 and b's
    // in lanes 2 and 3. Lone: a alone (b is a again: its lanes are worked but never kept).
    // LowPass: both voices' type mix is plain low-pass, whose output is the low-pass term.
    template <bool Second, bool LowPass, bool Lone = false>
    static void filterPair(SynthVoice& a, SynthVoice& b, float* left, float* right, int from, int c);
    // filterPair for plain voices running `stages` filter stages (1 or 2), low-pass or mixed.
    template <bool Lone>
    static void runPlain(
        SynthVoice& a, SynthVoice& b, int stages, bool lowPass, float* left, float* right, int from, int c);
    // filterChunk, by filterPair's lanes for a lone plain voice; true when the voice ended.
    bool filterAlone(float* left, float* right, int from, int c);
    // tickWith's steps, in the order it takes them.
    void glidePitch();
    void stepModEnvelope(float attackFrames, float sustain, float decayMs, float releaseMs, float accentAmount);
    void stepPitchEnvelope(const float* params);
    float stepLfo1(const BlockCtl& ctl, const float* params, const TickShared& shared);
    double oscFrequency(int slot, float pitch);
    void tickOscFrom(Osc& o, const std::array<std::uint32_t, 8>& head, double freq, float position);
    void aimDrive(float amount);
    void startRamps(const std::array<float, 4>& next, float driveAmount, int type, int newSlope, float target);
    void aimRamps(const std::array<float, 4>& next, float driveAmount, int type, int newSlope, float target);
    void glideTo(float glideMs);
    bool stateFinite() const;
    std::uint32_t randomPhase();
};

} // namespace jorv::synth
