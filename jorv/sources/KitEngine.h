// The eight-pad drum kit of one player.
//
// A hit plays its pad's sample once from the start, at a speed set by the player's pitch
// and detune, with the velocity as its gain. Each pad has three voices so that a new hit can
// cross-fade over the old one; voices start with a 24-frame onset and always stop through a
// fade of at most 240 frames. Per pad there is a volume, a drive and a mute.
//
// The kit renders into a main pair and two optional side pairs for the engine's ducking: the
// unducked pair (pads that bypass the ducker) and the kick pair (pad 0 alone, to key it).
//
// Every hit of a pad reads its sample at the same positions, so each pad keeps the reads of
// its first 32768 frames at the current step for the hits that follow. The 2.5 MB they take
// come through the player's store inbox with its first kit (readyKitStore), made and written
// through off the audio thread; until then pads read without the caches.
//
// Threads: the constructor, the destructor and prepare() run while no block runs; all else
// runs on the audio thread and never allocates, locks or frees. Kit sets arrive through the
// player's kit inbox and leave through its kit retire ring; samples of finished voices wait
// in the park list until the player's sample retire ring has room.
#pragma once

#include "jorv/state/sources/KitState.h"
#include "jorv/synth/SynthEvent.h"

#include <array>
#include <cstdint>
#include <memory>

namespace jorv {

struct PlayerState;
struct SampleData;
struct Transport;

class KitEngine {
public:
    static constexpr int kPads = KitSet::kPads;
    static constexpr int kHeadsPerPad = 3;
    static constexpr int kHeads = kPads * kHeadsPerPad;
    static_assert(kHeads <= 32, "headsHeld has a bit per head");
    static constexpr int kOnsetFrames = 24;
    static constexpr int kFadeFrames = 240;
    static constexpr int kParkSlots = 64;
    static constexpr int kChunkFrames = 256;
    static constexpr double kMinStep = 1.0 / 64.0;
    static constexpr double kMaxStep = 64.0;
    // Frames of each pad's read cache (about 0.7 s at 48 kHz).
    static constexpr int kCacheFrames = KitReadStore::kFrames;

    using SamplePtr = std::shared_ptr<const SampleData>;
    using KitSetPtr = std::shared_ptr<const KitSet>;

    // One voice.
    struct Head {
        SamplePtr sample; // none while the voice is free
        double position = 0.0; // read position in sample frames
        double step = 1.0; // sample frames per output frame
        float velocity = 1.0f; // 0 to 1
        std::int32_t attackLeft = 0; // frames left of the onset ramp
        float fadeGain = 1.0f;
        float fadeStep = 0.0f;
        std::int32_t fadeLeft = 0; // 0 when not fading
        bool live = false; // from a held key, not from the sequencer
        bool done = false; // finished, its sample waiting for room in the park list
        std::uint64_t stamp = 0; // (blockCount << 16) | frame of the hit
        bool toMain = true; // feeds the main pair; otherwise the unducked pair
        // Frames rendered since the hit while the step has stayed the one it started with;
        // -1 once it changed (or past the read cache), when the cache no longer applies.
        std::int32_t frame = -1;
    };

    // The reads of a pad's sample at its current step, frame after frame from a hit on: every
    // hit of the pad reads the same positions (sums of steps from 0), so the reads of one
    // serve all that follow. `sample` is only compared, never followed; the caches are
    // dropped whenever the set changes, so the address cannot be taken by another sample
    // while it is held here.
    struct ReadCache {
        const SampleData* sample = nullptr;
        double step = 0.0;
        std::int32_t filled = 0; // frames [0, filled) hold their reads
        float* left = nullptr; // kCacheFrames each, in the engine's store; none without one
        float* right = nullptr;
        double* at = nullptr; // kCacheFrames / 4: the position of frame 4m, for 4m < filled
    };

    // One drive stage: an anti-aliased tanh per channel that fades in with the amount.
    struct Drive {
        float prevInLeft = 0.0f;
        float prevAntiLeft = 0.0f;
        float prevInRight = 0.0f;
        float prevAntiRight = 0.0f;
        bool primed = false;
        float lastLeft = 0.0f; // the last samples seen while the stage was off
        float lastRight = 0.0f;
        float amountSeen = -1.0f; // -1 forces the settings to be worked out again
        float gain = 1.0f;
        float norm = 1.0f;
        float wet = 0.0f;
    };

    KitEngine();
    ~KitEngine();
    KitEngine(const KitEngine&) = delete;
    KitEngine& operator=(const KitEngine&) = delete;

    // While no block runs: stores the rate (48000 when not a positive number), releases every
    // voice's and parked sample and resets voices, drives and the part gate. `kit` and
    // `retiring` stay.
    void prepare(double sampleRate);

    // Once per block before the sequencer: parks finished voices, retires samples and sets,
    // and takes new sets from the kit inbox.
    void syncKit(PlayerState& state);

    // A kit carried by a scene landing on a bar. Returns false when the previous set still
    // waits for room in the retire ring; the set is then left with the caller.
    bool stageKit(PlayerState& state, KitSetPtr&& set);

    // Once per block after syncKit: the sequencer's pad gate. `toBar` is the frames from the
    // block's start to the next bar line (0 on one).
    void syncParts(PlayerState& state, bool playing, int toBar, int frames);

    // Renders one block (overwriting the given pairs). The kick pair is used only when both of
    // its pointers are given, `key` only together with it, and the unducked pair only when
    // both of its pointers are given. Events are sorted by frame.
    void process(PlayerState& state, const Transport& transport, double sampleRate, const synth::SynthEvent* events,
        int count, float* mainLeft, float* mainRight, float* kickLeft, float* kickRight, int frames, float* apartLeft,
        float* apartRight, float* key);

    // A voice holds a sample and is not finished.
    bool isSounding() const;

    // The read caches have their store.
    bool hasReadStore() const { return store_ != nullptr; }

    // Fades every sounding voice out over 240 frames.
    void kill();

    // ---- the block's steps (public for the tests; audio thread only) ----

    // Starts a hit on a pad (0-7). Ignored without a kit, for a muted pad, or for a missing or
    // empty sample.
    void hit(PlayerState& state, int pad, float velocity, bool live, std::uint64_t stamp);
    // One event at a frame of the current block.
    void apply(PlayerState& state, const synth::SynthEvent& event, int frame);
    // Renders frames [from, to) of the current block into the block's pairs.
    void render(int from, int to);
    // Moves a voice's sample into the park list and frees the voice; false, with nothing
    // changed, when the list is full.
    bool park(Head& head);
    // The drive over n frames in place, with the amount per frame (`amounts`) or constant.
    static void driveApply(
        Drive& drive, bool perFrame, float amount, const float* amounts, float* left, float* right, int n);

    // The speed of a sample of `rate` for the player's pitch at the project tempo.
    double stepFor(const PlayerState& state, double tempo, double rate) const;

    // ---- state ----

    double sampleRate = 48000.0;
    KitSetPtr kit; // the set in use
    KitSetPtr retiring; // the previous set, waiting for room in the kit retire ring
    std::array<Head, kHeads> heads {}; // pad p owns heads 3p, 3p + 1 and 3p + 2
    std::array<double, kPads> padStep {};
    std::array<bool, kPads> padSounding {}; // the pad had a voice at the start of the block
    std::array<bool, kPads> padMutedNow {};
    std::uint8_t partsBefore = 0xff; // the sequencer's gate before partsSwitchAt ...
    std::uint8_t partsAfter = 0xff; // ... and from it on
    std::int32_t partsSwitchAt = 0;
    std::array<ReadCache, kPads> caches {};
    std::array<Drive, 2 * kPads> drives {}; // per pad: unducked route, main route
    std::array<bool, kPads> driveOn {};
    std::array<SamplePtr, kParkSlots> parked {}; // samples waiting for the sample retire ring
    std::int32_t parkedCount = 0;
    // Bit h set while head h holds a sample (from its hit to its park), and whether some
    // head may be done and waiting: what syncKit and isSounding check before they look at
    // the heads themselves.
    std::uint32_t headsHeld = 0;
    bool doneWaiting = false;
    std::array<bool, kPads> toMain {}; // the duck route of each pad for this block
    std::uint64_t blockCount = 0;
    bool kickSounded = false; // pad 0 sounded in the last block
    bool apartUsed = false; // a pad fed the unducked pair in the last block
    std::int32_t lastGeneration = 0;
    bool generationSeen = false;

private:
    // Where the current block renders to; set by process.
    struct Outputs {
        PlayerState* state = nullptr;
        float* mainLeft = nullptr;
        float* mainRight = nullptr;
        float* kickLeft = nullptr;
        float* kickRight = nullptr;
        float* apartLeft = nullptr;
        float* apartRight = nullptr;
        float* key = nullptr;
    };

    void resetState();
    void dropCaches();
    void takeStore(PlayerState& state);
    void releaseSamples();
    void endVoice(Head& head);
    void flushParked(PlayerState& state);
    bool retireSet(PlayerState& state, KitSetPtr& set);
    void renderPad(int pad, int from, int to);

    Outputs out_ {};
    std::unique_ptr<KitReadStore> store_; // the read caches' frames and positions, once sent
    float sink_[kChunkFrames] {}; // takes the sums of a pair that is not given
};

} // namespace jorv
