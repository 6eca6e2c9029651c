// The captured state of a whole session in plain values: tempo and key, every master-chain
// setting, the saved master record, the master chord progression, the players and the song
// options. Made by capturing the engine, by reading a project or a whole-player favourite
// and by the AI producer; applied back to the engine; carried inside scene cells, scene
// payloads and song options. Field names are the keys under which a project saves them.
//
// This is a value type: copyable and movable member-wise. `SessionData::MasterState` is
// the saved master record (which player leads the key and chords), not the engine's live
// master chain state `jorv::MasterState`.
//
// Nothing here is checked when it is filled in: a project can carry any number in any
// field. `sanitize` brings every setting into its range before the record reaches the
// engine (see the table above `sanitize`); the ranges of the settings the engine takes live
// in SessionRanges.h, which the apply functions (SessionApply.h) clamp by as well.
#pragma once

#include "jorv/dsp/ColourEq.h"
#include "jorv/state/engine/Pattern.h"
#include "jorv/groove/Groove.h"
#include "jorv/harmony/ArpShape.h"
#include "jorv/harmony/ChordSpan.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/DegreePart.h"
#include "jorv/harmony/McpChoice.h"
#include "jorv/synth/SynthPatch.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jorv {

struct SessionData {
    // Player slots of a session (bank x 8 + strip, banks A, B, C). A captured session holds
    // exactly this many players; one read from a file may hold fewer, and every consumer
    // walks only the first min(size, kPlayerSlots).
    static constexpr int kPlayerSlots = 24;
    static constexpr int kKitPads = 8;
    static constexpr int kFxSlots = 6;
    static constexpr int kFxParams = 8;

    // The saved master record.
    struct MasterState {
        // A user's correction of one of the master's heard chords.
        struct Correction {
            std::int32_t span = 0; // index of the heard chord span it replaces
            harmony::ChordSpan chord;

            friend bool operator==(const Correction&, const Correction&) = default;
        };

        std::int32_t slot = -1; // player slot of the master player; -1 none
        std::vector<Correction> corrections;
        std::string heardFrom; // what the master's chords were heard from
        std::int32_t anchor = 0; // the master's anchor kind
        harmony::ChordTrack written; // the chord track written for the master

        friend bool operator==(const MasterState&, const MasterState&) = default;
    };

    // The master chord progression (key "mcp").
    struct Progression {
        struct LoopPick {
            std::string path; // the sample file; empty for none
            float pitch = 0.0f; // semitones

            friend bool operator==(const LoopPick&, const LoopPick&) = default;
        };

        std::int32_t source = 0; // where the progression came from
        std::vector<harmony::McpChoice> options; // candidate progressions
        std::int32_t chosen = 0; // index of the chosen candidate
        harmony::ChordTrack track; // the progression in use
        // Per candidate, one pick per player slot (the inner index is the slot).
        std::vector<std::vector<LoopPick>> loopPick;

        friend bool operator==(const Progression&, const Progression&) = default;
    };

    // One player; also the content of a whole-player favourite.
    struct Player {
        struct Kit {
            std::string name;
            std::array<std::string, kKitPads> paths; // one sample file per pad; empty: no sample
            std::array<float, kKitPads> volumes {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
            std::array<float, kKitPads> drives {};
            std::array<bool, kKitPads> muted {};
            std::array<bool, kKitPads> playing {true, true, true, true, true, true, true, true};
            std::int32_t keySource = 0; // what keys the ducker: 0 the kick, 1 the whole kit, 2 nothing
            std::array<bool, kKitPads> ducks {}; // pads that duck under the key source
            bool keyed = false;

            // True when any pad has a sample path; the name and the levels play no part.
            bool loaded() const;

            friend bool operator==(const Kit&, const Kit&) = default;
        };

        struct FxSlot {
            std::int32_t kind = 0; // a fx::Effect value; 0 empty
            bool on = true; // false: bypassed (a new slot, like a new rack slot, is not)
            std::array<float, kFxParams> params {}; // in the kind's parameter order

            friend bool operator==(const FxSlot&, const FxSlot&) = default;
        };

        std::string samplePath; // empty: no sample
        std::int32_t playMode = 0; // 0 loop, 1 one-shot, 2 slice, 3 synth, 4 kit
        float markerL = 0.0f; // loop start, fraction 0-1 of the sample (loop mode)
        float markerS = 0.0f; // span start (one-shot, slice)
        float markerE = 1.0f; // span end
        bool linkSL = true; // the editors move the start and loop-start markers together
        float markerLS = 0.0f; // sustain-loop start
        float markerLE = 1.0f; // sustain-loop end
        bool sustainLoop = false;
        float loopXfadeMs = 10.0f; // sustain-loop crossfade
        synth::SynthPatch synth;
        Kit kit;
        std::int32_t loopSeat = 0; // semitone move chosen to seat the loop on the key
        std::int32_t loopSeatApplied = 0; // the seat move now applied
        harmony::DegreePart roles; // the part in scale degrees
        harmony::DegreePart fillRoles; // the fill in scale degrees
        bool strum = false;
        std::optional<harmony::arp::Shape> arp;
        bool grooveLocked = false;
        harmony::ChordTrack writtenOver; // chords the part was written over
        std::int32_t loopLengthBarsX100 = 0; // 0: the span between the markers; -1: the whole sample
        std::int32_t sliceType = 2; // 0 user markers, 1 beats, 2 transients
        std::int32_t sliceGridDiv32 = 8; // slice grid in 32nds of a bar
        float transientAmount = 0.5f;
        std::vector<float> sliceManual; // user slice positions, fractions 0-1
        std::int32_t seqLengthBarsX100 = 0; // 0: fit to the notes
        std::int32_t loopStartBarsX100 = 0; // used while seqLengthBarsX100 is above 0
        bool loopFollowsRoll = false;
        float sampleBpm = 124.0f;
        bool bpmManual = false; // a one-shot follows the project tempo through sampleBpm
        float pitchSemitones = 0.0f;
        float detuneCents = 0.0f;
        float fadeInMs = 0.0f;
        float fadeOutMs = 0.0f;
        std::int32_t stems = 0; // four stem bits: 1 drums, 2 bass, 4 vocals, 8 the rest
        bool gateOn = false;
        float gateReleaseMs = 60.0f;
        float volume = 0.85f; // fader gain, linear
        float delaySend = 0.0f;
        float reverbSend = 0.0f;
        float pan = 0.0f; // -1 left ... +1 right
        bool mute = false;
        bool solo = false;
        std::int32_t cardView = 0;
        std::int32_t deckLaunch = 0;
        std::int32_t deckLoop = 3;
        std::int32_t deckJump = 5;
        bool keyLink = false; // the track is shifted to the master key
        bool keyMaster = false; // the track sets the master key
        std::array<FxSlot, kFxSlots> fx;
        float sidechainAmount = 0.0f;
        bool isSidechainSource = false;
        float eqHpFreq = 20.0f;
        float eqHpRes = 0.0f;
        float eqLpFreq = 20000.0f;
        float eqLpRes = 0.0f;
        float eqMidFreq = 1000.0f;
        float eqMidGainDb = 0.0f;
        float eqLowGainDb = 0.0f;
        float eqHighGainDb = 0.0f;
        float drive = 0.0f;
        std::int32_t engine = 0; // time-stretch engine
        bool pitchMode = true; // play by resampling, pitch following speed
        bool poly = false;
        std::int32_t sigBlock = 4096;
        std::int32_t sigInterval = 1024;
        float sigTonality = 0.0f;
        float sigFormant = 0.0f;
        bool sigFormantComp = false;
        float sigFormantBase = 0.0f;
        std::int32_t bungeeHop = 0;
        std::int32_t rbEngine = 1;
        std::int32_t rbWindow = 1;
        std::int32_t rbTransients = 0;
        std::int32_t rbDetector = 0;
        std::int32_t rbPhase = 0;
        std::int32_t rbPitchQuality = 1;
        bool rbSmoothing = false;
        bool rbStereoTog = true;
        bool rbFormantOn = false;
        float rbFormantScale = 0.0f;
        std::int32_t family = 0; // index into library::kFamilies
        std::int32_t instrument = -1; // index into library::kInstruments; -1 none
        std::vector<Note> notes; // the pattern's notes
        std::vector<Note> fill; // the fill's notes

        // Something to play: always in synth mode, a loaded kit in kit mode, otherwise a
        // sample path.
        bool hasSound() const;

        friend bool operator==(const Player&, const Player&) = default;
    };

    struct Option {
        struct CellPart {
            std::int32_t kind = 0;
            std::int32_t col = -1; // scene column; -1 none
            std::int32_t player = -1; // slot; -1 none
            Player p;

            friend bool operator==(const CellPart&, const CellPart&) = default;
        };

        std::int32_t state = 0; // state of the option's preparation
        std::int32_t anchor = 0; // anchor kind
        std::int32_t leader = -1; // slot of the option's alternative master; -1 none
        std::string name;
        std::string why;
        std::string pickPath; // the picked sample
        std::int32_t calls = 0; // model calls spent on it
        std::vector<CellPart> cells;
        std::shared_ptr<const SessionData> session; // optional snapshot, shared so options copy cheaply
    };

    // Song options (key "options").
    struct Options {
        std::int32_t current = 0;
        std::vector<Option> slots;
    };

    std::int32_t version = 1;
    double bpm = 124.0;
    std::int32_t root = 0; // pitch class 0-11
    bool keyAuto = false;
    bool minor = false;
    std::int32_t writtenRoot = -1; // root the parts were written in; -1 none
    std::int32_t mode = 0; // key mode index
    float masterVolume = 0.85f;
    float filterPos = 0.0f; // -1...1; 0 no filter
    float filterRes = 0.5f;
    float delayTimeNorm = 0.5f;
    bool delaySync = true;
    std::int32_t delayFeel = 0; // 0 straight, 1 triplet, 2 dotted
    float delayFeedback = 0.35f;
    bool delayPingPong = false;
    float delayReturn = 1.0f;
    float delayDrive = 0.0f;
    float delayWow = 0.0f;
    dsp::ColourEqParams delayColour;
    float reverbSize = 0.5f;
    float reverbDecay = 0.4f;
    float reverbDamp = 0.3f;
    float reverbReturn = 1.0f;
    float reverbPreDelayMs = 0.0f;
    float reverbWidth = 1.0f;
    dsp::ColourEqParams reverbColour;
    bool sidechainOn = true;
    float scThresholdDb = -17.0f;
    float scRatio = 20.0f;
    float scAttackMs = 3.0f;
    float scReleaseMs = 180.0f;
    bool clipOn = false;
    float clipDriveDb = 0.0f;
    float clipCeilingDb = 0.0f;
    float clipSoft = 0.35f;
    bool compOn = false;
    float compThresholdDb = 0.0f;
    float compRatio = 3.0f;
    float compAttackMs = 30.0f;
    float compReleaseMs = 80.0f;
    float compMakeupDb = 0.0f;
    float compMix = 1.0f;
    bool limitOn = true;
    float limitCeilingDb = -0.3f;
    float limitReleaseMs = 120.0f;
    float limitGainDb = 0.0f; // gain into the limiter
    MasterState master;
    Progression mcp;
    std::vector<Player> players;
    Options options;
    std::optional<groove::Groove> bandGroove;
};

// ---- Bringing a record into range ----
//
// Every value a project can carry is made legal before it reaches the engine. A float that
// is not finite takes the field's default; numbers are clamped to the range below; an
// enumeration outside its values takes 0 (where the program's own controls clamp, as for
// the slice type and the kit's key source, it is clamped instead). Ranges are those the
// program's controls write.
//
// Session: bpm 40-300 (the transport's range); root a pitch class (taken modulo 12);
//   writtenRoot -1 or a pitch class (negative -> -1); mode 0-4 (else 0); the players beyond
//   kPlayerSlots are dropped; option snapshots are replaced by sanitized copies without
//   options of their own (options never nest).
// Master chain: masterVolume 0-1.5, filterPos -1..1, filterRes 0-1, delayTimeNorm 0-1,
//   delayFeel 0-2 (else 0), delayFeedback 0-0.95, delayReturn 0-1.5, delayDrive 0-1,
//   delayWow 0-1, reverbSize 0-1, reverbDecay 0-1, reverbDamp 0-0.8773057,
//   reverbReturn 0-1.5, reverbPreDelayMs 0-250, reverbWidth 0-1, scThresholdDb -48..0,
//   scRatio 1-20, scAttackMs 0.1-100, scReleaseMs 20-800, clipDriveDb 0-18,
//   clipCeilingDb -12..0, clipSoft 0-1, compThresholdDb -30..0, compRatio 1-20,
//   compAttackMs 0.1-100, compReleaseMs 5-2000, compMakeupDb 0-24, compMix 0-1,
//   limitCeilingDb -12..0, limitReleaseMs 20-500, limitGainDb 0-12.
// Colour EQs: hpHz 20-2000, bell1Hz 80-2000, bell1Db -12..12, bell2Hz 1000-12000,
//   bell2Db -12..12, lpHz 500-20000.
// Master record: slot -1..23 (else -1), span of a correction 0-4096, anchor 0-5.
// Progression: source 0-3, chosen within the candidates (0 when none), pick pitch finite.
// Options: current within the slots (0 when none); anchor 0-5, leader -1..23, calls 0-99;
//   cell part kind 0-2, player -1..23, its player sanitized.
// Player:
//   playMode 0-4 (else 0); markers 0-1; loopXfadeMs 0-100; fadeInMs, fadeOutMs 0-200;
//   gateReleaseMs 0-2000; sampleBpm 20-999; pitchSemitones -48..48; detuneCents -100..100;
//   stems the low four bits; loopLengthBarsX100 -1..100000 (below -1 means the same as -1);
//   seqLengthBarsX100 0-100000 (0 or less means the same); loopStartBarsX100 0-100000;
//   sliceType 0-2 (clamped); sliceGridDiv32 1-1024; transientAmount 0-1; sliceManual
//   points 0-1, points that are not finite dropped;
//   volume 0-1.5; delaySend, reverbSend, sidechainAmount, drive 0-1; pan -1..1;
//   eqHpFreq, eqLpFreq, eqMidFreq 20-20000; eqHpRes, eqLpRes 0-1; the three EQ gains -40..6;
//   engine 0-3 (else 0); sigBlock 512-16384; sigInterval 128-4096; sigTonality 0-1;
//   sigFormant -12..12; sigFormantBase 0-800; the other engines' options are carried as
//   they are (no engine of this build reads them), their float made finite;
//   kit: pad volumes 0-1.5, pad drives 0-1, keySource 0-2 (clamped);
//   effect slots: kind 0-7 (else 0), parameters finite (the rack clamps them to the kind's
//   table when it uses them);
//   synth patch: every parameter made legal by its own table (synth::normalise);
//   notes and fill: a note whose start or length is not finite is dropped, a negative start
//   or length becomes 0, velocity 0-1;
//   cardView 0-4, deckLaunch 0-2, deckLoop 0-7, deckJump 0-6, loopSeat and loopSeatApplied
//   -6..6, family 0-7 (else 0), instrument -1..17 (else -1).

// In place. Touches no heap: it only rewrites numbers and removes elements of plain
// vectors, so a scene payload's builder (or any thread) may call it.
void sanitize(SessionData::Player& player);
SessionData::Player sanitized(SessionData::Player player);

// In place. May allocate and free (dropped players, replaced option snapshots): message
// thread only.
void sanitize(SessionData& session);
SessionData sanitized(SessionData session);

} // namespace jorv
