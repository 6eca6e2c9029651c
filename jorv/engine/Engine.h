// The audio engine: 24 players and 32 extra live-input channels, rendered once per audio
// block through their sources, racks and channel strips, ducked, summed and sent through
// the master chain.
//
// Threads:
// - The constructor, prepare() and the destructor run while no block runs (before the
//   device starts, at a device restart, after it stops). They allocate.
// - processBlock() and the block steps it calls run on one thread at a time: the device's
//   audio thread, or the offline bounce's own thread for a private engine. They never
//   allocate, lock or free.
// - The players' and channels' PlayerState are shared with the user interface as their own
//   header tells. Of the engine itself only the rings (retuneAtBar, stretchAtBar, postScene,
//   takeRetiredScene), the atomics marked below and droppedBlocks() are for other threads.
#pragma once

#include "jorv/dsp/Param.h"
#include "jorv/engine/BlockProfile.h"
#include "jorv/engine/ChannelStrip.h"
#include "jorv/engine/MasterChain.h"
#include "jorv/engine/ScenePayload.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/SpscRing.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/fx/RackDsp.h"
#include "jorv/fx/TunePool.h"
#include "jorv/sources/Audition.h"
#include "jorv/sources/KitEngine.h"
#include "jorv/sources/PolyBank.h"
#include "jorv/sources/Sequencer.h"
#include "jorv/sources/Voice.h"
#include "jorv/synth/SynthEngine.h"
#include "jorv/synth/SynthEvent.h"
#include "jorv/track/TrackDeck.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace jorv {

struct Engine {
    static constexpr int kPlayers = 24;
    static constexpr int kExtras = 32;
    static constexpr int kMaxBlockLimit = 8192;
    static constexpr int kMaxNoteEvents = 128;
    static constexpr int kSynthFadeFrames = 2048; // the insert's synth crossfade, end to end
    static constexpr double kDefaultRate = 48000.0;
    static constexpr float kSignalFloor = 1e-5f; // a channel carries signal above this peak

    // One channel's live input for a block, as the host's input matrix resolves it.
    struct LiveInput {
        const float* left = nullptr; // null: nothing routed
        const float* right = nullptr; // null: mono, the left serves both sides
        float gain = 1.0f; // the routing's gain, the target of the channel's live gain
    };

    // Fader state per channel: mute gate, solo gate, the pan last turned into gains and the
    // two pan gains.
    struct MixGains {
        float mute = 1.0f;
        float solo = 1.0f;
        float panValue = 0.0f;
        float panLeft = 1.0f;
        float panRight = 1.0f;
    };

    struct StretchSwitch {
        std::int32_t player = -1;
        std::int64_t bar = -1;
        bool pitchMode = false;
    };

    struct Retune {
        std::int64_t bar = -1;
        std::array<float, kPlayers> semitones {};
    };

    // A player's audio-side state; only the block thread touches it.
    struct Channel {
        Voice voice;
        PolyBank poly;
        ToneStack tone;
        Sequencer sequencer;
        std::shared_ptr<const SliceSet> slices;
        std::shared_ptr<const SliceSet> parkedSlices; // waiting for room in the slice retire ring
        synth::SynthEngine synth;
        KitEngine kitEngine;
        track::TrackDeck deck;
        ToneStack kickTone;
        ToneStack partTone;
        bool partActive = false;
        bool partUsed = false;
        float partMerge = 0.0f;
        float synthMix = 0.0f;
        std::array<synth::SynthEvent, kMaxNoteEvents> events {};
        std::int32_t eventCount = 0;
        bool wasSynthOrKit = false;
        std::int32_t stemKey = -1;
        bool hasSignal = false;
        Param<float> liveGain {1.0f};
        bool liveOn = false;
        std::int32_t rackTail = 0;
        MixGains mix {};
        std::unique_ptr<fx::RackDsp> rackDsp;
        // What the player's sleeping workers were last woken for (block thread).
        struct Told {
            StretchKey key {0, -1, -1}; // never a real key, so the first block tells the pool
            std::int32_t taken = 0;
            std::size_t bounces = 0;
        } told;
    };

    // A player's dozing (block thread), kept apart from its channel so that a resting block
    // reads all 24 from a few lines: it sleeps through the engine's rest; what it had been
    // handed, its mode and its kit parts as it fell asleep; a step of the block touched it.
    struct Doze {
        bool asleep = false;
        bool nudged = false;
        bool runs = true;
        std::uint16_t kitPartsSeen = 0;
        std::uint32_t knocksSeen = 0;
        std::int32_t modeSeen = 0;
    };

    // An extra live-input channel's audio-side state.
    struct ExtraChannel {
        ToneStack tone;
        std::unique_ptr<fx::RackDsp> rackDsp;
        Param<float> liveGain {1.0f};
        bool liveOn = false;
        std::int32_t rackTail = 0;
        bool hasSignal = false;
        bool active = false;
        MixGains mix {};
        bool idle = true;
        bool available = true; // offered to the mixer; set at construction, only read afterwards
    };

    // An extra channel's dozing through the engine's rest (block thread), kept apart as a
    // player's is. Asleep, it is neither active nor ringing out, and idle.
    struct ExtraDoze {
        bool asleep = false;
        bool runs = true;
    };

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Sizes every buffer and prepares every source and DSP block. A rate of 0 or less (or
    // not finite) is taken as 48000; maxBlock is clamped to 1-8192. Not on the audio thread.
    void prepare(double sampleRate, int maxBlock);

    // Renders one block into outL/outR (overwritten). Frames beyond maxBlock come out
    // silent. Every pointer but the transport may be null: without outputs the block still
    // runs, into the engine's own scratch.
    void processBlock(const Transport& transport, float* outL, float* outR, int frames, const float* clickL,
        const float* clickR, const LiveInput* live, float* recordL, float* recordR, const LiveInput* extraLive);

    // Message thread: extra channel `index` (0-31) back to its default mix targets, rack
    // cleared. Any other index is ignored.
    void resetExtraMix(int index);

    // Blocks that came out with gaps: blocks in which a voice or deck had to play silence
    // because its source could not supply frames, plus blocks longer than maxBlock. Any thread.
    std::int64_t droppedBlocks() const;

    // Message thread: every player retuned at a bar. False when the ring is full: the retune
    // is dropped and will never land.
    bool retuneAtBar(std::int64_t bar, const std::array<float, kPlayers>& semitones);
    // Message thread: one player's pitch mode switched at a bar (ignored outside 0-23,
    // dropped when the ring is full).
    void stretchAtBar(int player, std::int64_t bar, bool pitchMode);

    // ---- Scene payloads (message thread) ----

    // Posts a payload to land on its bar. False for an empty payload or a full ring: the
    // payload then stays with the caller, which destroys it and may retry on a later tick.
    bool postScene(ScenePayloadPtr payload);
    // The next payload the audio thread is done with (landed or superseded), or empty. The
    // message thread drains this on its poll and destroys what it gets: until it does, a
    // full retire ring holds back every newer payload.
    ScenePayloadPtr takeRetiredScene();
    // Message thread, only while no block thread can run (no audio device): lands every
    // posted payload at once, as the next block of a stopped transport would.
    void landScenesNow(const Transport& transport);
    // Some posted payload has not yet landed or been superseded. Posters wait for it to
    // clear before posting again; counted, so it can never stick.
    bool scenePending() const { return scenesInFlight.load(std::memory_order_acquire) > 0; }

    // ---- Block steps (block thread) ----

    // Scene payloads landing on bars.
    void runScene(const Transport& transport, std::int64_t blockStart, int frames);
    void runSceneAs(const Transport& transport, std::int64_t blockStart, int frames, bool playing);
    // Armed players start on bar lines, stopped players stop.
    void runLaunch(const Transport& transport, std::int64_t blockStart, int frames);
    void runRetune(const Transport& transport, std::int64_t blockStart, int frames);
    void runStretch(const Transport& transport, std::int64_t blockStart, int frames);
    // The sequencer's notes of one player for this block; true when there was a hit or an end.
    bool runSequencer(PlayerState& state, Channel& channel, const Transport& transport, int frames, PlayMode mode);
    // Drains a synth or kit player's event ring into its note list (at most 128 entries;
    // the rest are dropped) and sorts the list.
    void takeNoteEvents(PlayerState& state, Channel& channel, int frames);

    // ---- Channel strip ----

    // Hands the channel its live input for the block (both pointers null without one) and
    // smooths the live gain; a channel that becomes live snaps to the new gain. Returns the
    // smoothed gain.
    float takeLive(
        const LiveInput* live, Param<float>& gain, bool& wasLive, int n, const float*& left, const float*& right);
    // The channel EQ and drive in place; `fromAmount`/`toAmount` open both filters from the
    // block's start to its end (the synth crossfade).
    void runInsert(
        ToneStack& tone, const PlayerState& state, float fromAmount, float toAmount, float* left, float* right, int n);
    // Fader and mute into out; the part pair is scaled in place; feeds the key bus.
    void faderAndKey(PlayerState& state, MixGains& gains, const float* inL, const float* inR, float* outL, float* outR,
        float* partL, float* partR, bool hasPart, bool toKey, const float* kickL, const float* kickR, bool kickToKey,
        int n);
    // Ducks, solos, pans and sums one channel into the mix and send buses; returns the
    // block's peak after pan.
    float duckAndSum(PlayerState& state, MixGains& gains, bool soloActive, const float* left, const float* right,
        const float* partL, const float* partR, bool hasPart, float* mixL, float* mixR, int n);

    // The output latency of a player: what its bar-timed starts are sent early by.
    int playerLatency(int player) const;
    // The loop player is in the deck case: its deck holds a song or one is waiting.
    bool deckCase(int player, PlayMode mode) const;

    // ---- State ----

    std::array<std::int64_t, kPlayers> launchAt {};
    std::array<double, kPlayers> launchBeat {};
    std::array<bool, kPlayers> launchFromTop {};
    SpscRing<Retune, 8> retunes;
    std::int64_t retuneBar = -1;
    std::array<float, kPlayers> retuneSemitones {};
    bool retunePending = false;
    SpscRing<StretchSwitch, 32> stretchSwitches;
    std::array<std::int64_t, kPlayers> stretchBar {};
    std::array<bool, kPlayers> stretchPitchMode {};
    std::array<bool, kPlayers> stretchPending {};
    std::array<double, kPlayers> phaseOrigins {};
    float fadeStep = 1.0f / 240.0f; // per frame of the 5 ms mix fades
    bool lastPlaying = false;
    std::int32_t lastGeneration = 0; // the transport's play generation seen in the last block

    // Scene payloads. The rings hold three each; currentScene belongs to the block thread.
    SpscRing<ScenePayloadPtr, 4> sceneRing; // message -> audio
    SpscRing<ScenePayloadPtr, 4> sceneRetire; // audio -> message
    ScenePayloadPtr currentScene; // the payload being landed
    std::atomic<double> requestedBpm {0.0}; // a tempo for the host to set after the block; 0 none
    std::atomic<std::int32_t> scenesLanded {0}; // + 1 per completed payload, after lastSceneTag
    std::atomic<std::int64_t> lastSceneTag {0}; // tag of the last completed payload
    // Tag of the last completed payload whose tag has bit 63 set (a whole-player transplant);
    // written with lastSceneTag, before scenesLanded, so a later scene cannot hide it.
    std::atomic<std::int64_t> lastTransplantTag {0};
    // Posted payloads not yet landed or superseded: + 1 by postScene before the push, - 1 by
    // the block thread when it is done with one. scenePending() reads it.
    std::atomic<std::int32_t> scenesInFlight {0};

    std::array<std::unique_ptr<PlayerState>, kPlayers> players;
    std::array<std::unique_ptr<Channel>, kPlayers> channels;
    std::array<Doze, kPlayers> doze {};
    std::int32_t deckStarts = 1;
    std::array<std::unique_ptr<PlayerState>, kExtras> extraStates;
    std::array<ExtraChannel, kExtras> extras;
    std::array<ExtraDoze, kExtras> extraDoze {};
    std::vector<float> extraPostL, extraPostR;
    MasterState master;
    MasterChain masterChain;
    fx::TunePool tunePool;
    Audition audition;
    std::vector<float> auditionL, auditionR;
    std::vector<float> postL, postR;
    std::vector<float> partL, partR;
    std::array<bool, kPlayers> sounding {};
    std::vector<float> mainL, mainR;
    std::vector<float> tailL, tailR;
    std::vector<float> kickL, kickR;
    const synth::Wavetables* wavetables = nullptr; // the process-wide wavetable set, taken at construction
    std::vector<float> keyBusL, keyBusR;
    std::vector<float> duckGain;
    std::vector<float> delaySendL, delaySendR;
    std::vector<float> reverbSendL, reverbSendR;
    double sampleRate = kDefaultRate;
    std::int32_t maxBlock = 512;

    std::vector<float> scratchOutL, scratchOutR; // stand in for absent output buffers
    std::atomic<std::int64_t> truncatedBlocks {0}; // blocks longer than maxBlock
    // Rest. Once nothing can sound (the transport stopped; no player, extra channel, click or
    // audition sounding) and the master chain has rung out (MasterChain::settled, its output
    // below kRestFloor) for kRestHoldSeconds in a row, the chain is cleared once and skipped:
    // the blocks come out silent, at next to no cost, until anything can sound again, which
    // runs the chain from that very block on.
    static constexpr float kRestFloor = 1.0e-6f; // -120 dBFS
    static constexpr double kRestHoldSeconds = 1.0;
    bool restWhenQuiet = true; // set while no block runs; off, the chain runs in every block
    bool resting = false; // block thread
    int busesWritten = 0; // block thread: frames of the key and send buses written since they were cleared
    std::int64_t quietFrames = 0; // block thread: frames in a row that could have rested
    // Dozing. While the engine rests with the transport stopped, a player or extra channel
    // with nothing to do sleeps: its block is skipped, so a resting block touches next to
    // none of the 56 channels' state. A player wakes when anything is handed to it (every push
    // into its rings knocks on PlayerState::knocks), a key is held, its kit parts change, its
    // live input opens, its mode changes (a sample waiting for a sample mode), or a step of the
    // block (a launch, a scene, a retune, a stretch switch) touches it; an extra channel when
    // its live input opens. Every kDozeServiceFrames the sleepers' workers are told of
    // settings that change nothing audible (a pitch the stretch pool must render for), and
    // every kDozeRoundsPerRefresh of those every sleeper runs once. A sleeper that wakes first
    // takes the idle block's settings it missed, so it plays as if it had run every block.
    static constexpr std::int32_t kDozeServiceFrames = 4096;
    static constexpr std::int32_t kDozeRoundsPerRefresh = 8;
    std::int32_t dozeFrames = 0; // block thread: frames since the sleepers' workers were told
    std::int32_t dozeRounds = 0;
    bool serviceAll = false; // block thread: this block tells every player's workers
    bool nudgeAll = false; // block thread: a step of the block touched every player

    // When set (while no block runs), every block records its time per stage here: the
    // benchmarks' profiles, and the audio host's, whose drop lines name a long block's
    // slowest stage.
    BlockProfile* profile = nullptr;

private:
    struct Block;
    struct StageClock;
    struct SourcesHeard;
    void renderPlayer(int i, const Block& block);
    void renderExtra(int j, const Block& block);
    void idlePlayer(PlayerState& s, Channel& c, const Block& block);
    void idleExtra(PlayerState& s, ExtraChannel& x, const Block& block);
    // The block's steps of a sounding player, in the order renderPlayer takes them.
    void setUpPolyBank(PlayerState& s, Channel& c, const Transport& transport, bool sampleMode, bool poly);
    void takeModeEvents(PlayerState& s, Channel& c, PlayMode mode, bool playing, int n);
    SourcesHeard renderSources(
        PlayerState& s, Channel& c, const Block& block, PlayMode mode, bool inDeck, bool poly, float* pL, float* pR);
    void renderHeldPoly(PlayerState& s, Channel& c, PlayMode mode, int n);
    void polyStems(PlayerState& s, Channel& c);
    // True when the merge had already reached the main pair as the block began.
    bool mergePartPair(PlayerState& s, Channel& c, float* pL, float* pR, int n);
    void runRack(fx::RackDsp& dsp, PlayerState& s, std::int32_t& rackTail, float* left, float* right, int n);
    // True when the part pair's insert ran.
    bool runPartInsert(PlayerState& s, Channel& c, bool partInUse, bool mergeComplete, float mixBefore, float mixAfter,
        float* pL, float* pR, int n);
    void meterPlayer(
        PlayerState& s, Channel& c, bool ownSignalOnly, bool partToneRan, const float* pL, const float* pR, int n);
    // True when the kick pair's insert ran (the kick pair then feeds the key bus).
    bool runKickInsert(PlayerState& s, Channel& c, PlayMode mode, float mixBefore, float mixAfter, int n);
    // The block's phase origins and pad meters; true when any channel is soloed.
    bool blockWideValues();
    // Dozing: marks the channels that run in this resting, stopped block (every sleeper once
    // every kDozeRefreshFrames); true when any does.
    bool chooseWakers(const LiveInput* live, const LiveInput* extraLive, int n);
    // Every channel runs (the engine is awake).
    void wakeEveryone();
    // After its block in a resting engine: nothing of the player waits for a later block.
    bool mayDoze(const PlayerState& s, const Channel& c, std::size_t slot) const;
    // The players and extra channels that run, each in its turn; a sleeper that runs first
    // takes the idle block it missed.
    void renderChannels(const Block& block, bool dozing);
    void sumChannels(bool anySolo, float* outL, float* outR, int n);
    // The send returns, the audition and the master chain, and a finite output.
    void runMaster(const Transport& transport, float* outL, float* outR, const float* clickL, const float* clickR,
        float* recordL, float* recordR, int n, StageClock& clock);
    void addTail(int n);
    void stopVoiceAsTail(PlayerState& s, Channel& c, const Transport& transport, int n);
    // No player or extra channel sounds in this block (after their render).
    bool channelsQuiet() const;
    // After a block that ran the chain: counts it towards the rest, or enters the rest.
    void judgeRest(bool quiet, const float* outL, const float* outR, int n);
    // After the block: wakes the stretch pool for a player whose pool key changed or that took
    // or retired a stretcher, and the player's render thread for a request, a retired bounce
    // or room for a bounce it holds back. A few loads a player; a system call only for a
    // worker that sleeps.
    void wakeServices();
    void wakeServicesOf(int i, unsigned rate);
};

} // namespace jorv
