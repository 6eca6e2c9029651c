// Everything one player (or extra live-input channel) shares between the user interface, the
// MIDI thread, the background workers and the audio thread.
//
// Hand-off rules:
// - Settings are targets: `Param<float>` (smoothed by the audio thread once per block) or
//   `AtomicParam<T>` (read as written). Both are relaxed atomics: write with set(), read
//   with get().
// - Objects reach the audio thread through single-producer single-consumer rings and come
//   back through retire rings, so the audio thread never frees memory.
// - Note and transport events go through `events`, which any thread may push into.
// - Readouts are written by the audio thread once per block and polled with get().
//
// A PlayerState is allocated once (the engine owns 56) and never copied or moved.
#pragma once

#include "jorv/dsp/EqStack.h"
#include "jorv/dsp/Param.h"
#include "jorv/state/engine/MpscRing.h"
#include "jorv/state/engine/Pattern.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/state/engine/SpscRing.h"
#include "jorv/state/engine/VoiceEvent.h"
#include "jorv/state/engine/WakeSignal.h"
#include "jorv/state/fx/Rack.h"
#include "jorv/state/sources/KitState.h"
#include "jorv/state/sources/SliceSet.h"
#include "jorv/state/stretch/Bounce.h"
#include "jorv/state/stretch/IStretcher.h"
#include "jorv/state/stretch/StretchParams.h"
#include "jorv/state/synth/SynthControls.h"
#include "jorv/state/track/DeckTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace jorv::stems {
struct StemSet;
}

namespace jorv {

enum class PlayMode : std::int32_t {
    Loop = 0, // a loop player holding a whole song plays it as a deck
    OneShot = 1,
    Slice = 2,
    Synth = 3,
    Kit = 4,
};

// The part of a sample a player plays, in source frames.
struct PlaySpan {
    std::int32_t start = 0;
    std::int32_t end = 1; // exclusive, always above start
    std::int32_t loopStart = -1; // one-shot sustain loop; -1 none
    std::int32_t loopEnd = -1;
    std::int32_t barEnd = -1; // loop end implied by a length in bars, unclamped; -1 outside loop mode
    double barFrames = 0.0; // exact loop length in source frames for a length in bars, else 0
};

struct PlayerState {
    using SamplePtr = std::shared_ptr<const SampleData>;
    using PatternPtr = std::shared_ptr<const Pattern>;
    using SliceSetPtr = std::shared_ptr<const SliceSet>;
    using StemSetPtr = std::shared_ptr<const stems::StemSet>;

    PlayerState();
    explicit PlayerState(std::int32_t playerId);
    ~PlayerState();
    PlayerState(const PlayerState&) = delete;
    PlayerState& operator=(const PlayerState&) = delete;

    // Identity and mode, and what a player asleep in a resting engine watches (Engine's
    // dozing) and the launch requests every block looks at, on one line: its mode, its kit's
    // parts, its held keys and `knocks`, raised by every push into the rings that hand the
    // audio thread something (events, samples, stems, patterns, fills, follows, slices,
    // stretchers, render requests, bounces, deck loads and commands, the kit's inbox and store).
    alignas(64) std::int32_t id = 0; // set at construction, before the state is shared; 0-23 players, 24-55 channels
    AtomicParam<std::int32_t> mode {0}; // PlayMode
    std::atomic<std::uint32_t> knocks {0};
    std::atomic<std::uint8_t> launchCommand {0}; // 1 launch at the next bar, 2 stop; taken by exchange with 0
    // The kit's pads: bit i, pad i playing (the sequencer may hit it); bit 8, apply at once (the
    // kit engine clears it with an atomic and).
    std::atomic<std::uint16_t> kitParts {0xff};
    std::array<std::atomic<std::uint64_t>, 2> heldKeys {}; // poly play: bit k (0-72) is key k - 36; atomic or / and
    std::atomic<std::int64_t> launchRequest {-1}; // start in phase with this frame; taken by exchange with -1

    // Play settings (names are the keys a project saves them under)
    Param<float> markerL {0.0f};
    Param<float> markerS {0.0f};
    Param<float> markerE {1.0f};
    AtomicParam<bool> linkSL {true};
    Param<float> markerLS {0.0f};
    Param<float> markerLE {1.0f};
    AtomicParam<bool> sustainLoop {false};
    Param<float> loopXfadeMs {10.0f};
    AtomicParam<float> loopSeamMs {0.0f};
    AtomicParam<std::int32_t> loopLengthBarsX100 {0};
    AtomicParam<std::int32_t> seqLengthBarsX100 {0};
    AtomicParam<bool> loopFollowsRoll {false};
    AtomicParam<std::int32_t> loopStartBarsX100 {0};
    Param<float> sampleBpm {124.0f};
    AtomicParam<bool> bpmManual {false};
    Param<float> pitchSemitones {0.0f};
    Param<float> detuneCents {0.0f};
    Param<float> fadeInMs {0.0f};
    Param<float> fadeOutMs {0.0f};
    AtomicParam<bool> gateOn {false};
    Param<float> gateReleaseMs {60.0f};

    // Sound sources
    synth::SynthControls synth;
    KitState kit;

    // Channel strip
    Param<float> volume {0.85f};
    Param<float> delaySend {0.0f};
    Param<float> reverbSend {0.0f};
    Param<float> sidechainAmount {0.0f};
    Param<float> sumGain {1.0f};
    Param<float> pan {0.0f};
    AtomicParam<bool> mute {false};
    AtomicParam<bool> solo {false};
    AtomicParam<bool> isSidechainSource {false};
    dsp::EqControls eq;
    Param<float> drive {0.0f};

    // Poly play and stretching
    AtomicParam<bool> poly {false};
    std::atomic<std::int32_t> voiceGeneration {0}; // + 1 to release every note
    AtomicParam<std::int32_t> engine {3}; // StretchEngine
    AtomicParam<bool> pitchMode {false};
    AtomicParam<std::int32_t> sigBlock {4096};
    AtomicParam<std::int32_t> sigInterval {1024};
    AtomicParam<float> sigTonality {0.0f};
    AtomicParam<float> sigFormant {0.0f};
    AtomicParam<bool> sigFormantComp {false};
    AtomicParam<float> sigFormantBase {0.0f};
    AtomicParam<std::int32_t> bungeeHop {0};
    AtomicParam<std::int32_t> rbEngine {1};
    AtomicParam<std::int32_t> rbWindow {1};
    AtomicParam<std::int32_t> rbTransients {0};
    AtomicParam<std::int32_t> rbDetector {0};
    AtomicParam<std::int32_t> rbPhase {0};
    AtomicParam<std::int32_t> rbPitchQuality {1};
    AtomicParam<bool> rbSmoothing {false};
    AtomicParam<bool> rbStereoTog {true};
    AtomicParam<bool> rbFormantOn {false};
    AtomicParam<float> rbFormantScale {0.0f};

    // Launch and play state (the launch requests are on the first line)
    AtomicParam<std::uint8_t> playState {0}; // audio: 0 stopped, 1 armed, 2 playing
    AtomicParam<double> startBeat {0.0}; // audio

    // Readouts written by the audio thread
    AtomicParam<float> level {0.0f};
    AtomicParam<float> outLevel {0.0f};
    AtomicParam<std::uint8_t> busy {0};
    AtomicParam<std::int64_t> playHead {0};
    AtomicParam<double> seqBeat {-1.0};
    AtomicParam<double> seqSpan {-1.0};

    // Rings and hand-off fields
    MpscRing<VoiceEvent, 64> events;
    SpscRing<SamplePtr, 4> samples;
    SpscRing<SamplePtr, 64> sampleRetire;
    AtomicParam<std::int32_t> stems {0}; // 4-bit stem selection, saved as "stems"
    AtomicParam<std::int32_t> stemStatus {0}; // published by the voice
    SpscRing<StemSetPtr, 4> stemSets;
    SpscRing<StemSetPtr, 16> stemRetire;
    SpscRing<PatternPtr, 4> patterns;
    SpscRing<PatternPtr, 16> patternRetire;
    SpscRing<PatternPtr, 4> fills;
    AtomicParam<std::int64_t> fillBar {-1};
    // Follow patterns (null: back to the main pattern). The message thread stores followTag
    // and followBar before each push; the sequencer also writes both when a scene lands one.
    SpscRing<PatternPtr, 4> follows;
    AtomicParam<std::int64_t> followBar {-1};
    AtomicParam<std::int32_t> followTag {-1};
    AtomicParam<std::int32_t> sliceType {2}; // SliceType
    AtomicParam<std::int32_t> sliceGridDiv32 {8};
    AtomicParam<float> transientAmount {0.5f};
    SpscRing<SliceSetPtr, 4> sliceSets;
    SpscRing<SliceSetPtr, 16> sliceRetire;
    SpscRing<std::unique_ptr<IStretcher>, 4> stretchers;
    SpscRing<std::unique_ptr<IStretcher>, 8> stretcherRetire;
    std::atomic<std::int32_t> freshTaken {0}; // + 1 by the voice for every fresh stretcher taken
    AtomicParam<bool> stretchWaiting {false}; // audio: a stretch switch waits for its bar
    AtomicParam<bool> watched {false}; // the stretch pool serves this player
    AtomicParam<bool> bounceAllowed {true};
    AtomicParam<bool> renderersRunning {false};
    SpscRing<RenderRequest, 4> renderRequests;
    SpscRing<std::unique_ptr<Bounce>, 4> bounces;
    SpscRing<std::unique_ptr<Bounce>, 8> bounceRetire;
    std::atomic<std::uint32_t> sigGeneration {0}; // the voice's bounce-signature counter
    // The sleeping workers that serve this player: the stretch pool and the render thread that
    // serves it, set while they are stopped (null: none). The engine raises them when a block
    // left them work (Engine::wakeServices).
    std::atomic<WakeSignal*> stretchWake {nullptr};
    std::atomic<WakeSignal*> renderWake {nullptr};
    AtomicParam<bool> bounceIn {false}; // published by the voice
    fx::Rack rack;
    SpscRing<std::unique_ptr<track::DeckLoad>, 4> deckLoads;
    SpscRing<std::unique_ptr<track::DeckLoad>, 8> deckLoadRetire;
    SpscRing<track::DeckCommand, 32> deckCommands;

    // Deck readouts, written only by the whole-song deck
    track::DeckReadouts deck;

    // The span of a sample of `frames` frames at `sampleRate` that the player plays, with a
    // loop length in hundredths of a bar. Always end > start; {0, 1} for an empty sample.
    PlaySpan playSpanAt(int frames, float sampleRate, int lengthX100) const;

    // The stretcher settings for playing this player's sample (of `sampleRate`) at the
    // project `tempo` on an output of `outputRate`, transposed by `extraSemitones` on top of
    // the player's own pitch. Allocation-free; the tempo ratio stays within 0.05-20.
    StretchParams stretchParams(double tempo, double sampleRate, double outputRate, float extraSemitones) const;

    // The mode as the audio thread plays it: a value outside 0-4 (a damaged project, a bad
    // write) plays as a loop, the default mode, rather than as no mode at all.
    static PlayMode toPlayMode(std::int32_t raw)
    {
        return raw >= 0 && raw <= static_cast<std::int32_t>(PlayMode::Kit) ? static_cast<PlayMode>(raw)
                                                                           : PlayMode::Loop;
    }
    PlayMode playMode() const { return toPlayMode(mode.get()); }
};

} // namespace jorv
