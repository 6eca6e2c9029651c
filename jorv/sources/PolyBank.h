// Eight extra polyphonic voices of a one-shot, slice or loop player.
//
// The player's own Voice plays the latest trigger through its stretcher; the bank plays
// further notes at the same time by plain resampling: notes from the sequencer (noteOn,
// noteOff) and the keys held on the player's keyboard or MIDI (syncHeld, 73 keys, semitone
// offsets -36 … +36). A voice reads its span at 2^(note/12) times the bank's base rate with
// a 24-frame attack, an optional sustain loop (or a whole-span loop while a loop player's key
// is held), edge fades for slices, a release when the key is let go with the gate on, and a
// 240-frame fade when it runs off its end. Reads faster than 2^(1/4) go through the shared
// band-limited read. The bank can play the player's stem mix instead of the plain sample.
//
// Audio thread only, and nothing here allocates or frees: a finished voice hands its sample
// to `retired`, which the engine passes on to the player's sample retire ring; a voice that
// finds `retired` full keeps its sample with `retirePending` set until there is room.
#pragma once

#include "jorv/stems/StemMix.h"

#include <array>
#include <cstdint>
#include <memory>

namespace jorv {

struct PlayerState;
struct SampleData;
struct SliceSet;

namespace stems {
struct StemSet;
}

class PolyBank {
public:
    static constexpr int kVoices = 8;
    static constexpr int kRetired = 16;
    static constexpr int kLowestNote = -36;
    static constexpr int kHighestNote = 36;
    static constexpr int kKeys = 73; // held-key bits 0 … 72, key k = offset k - 36
    static constexpr int kAttackFrames = 24;
    static constexpr int kEndFadeFrames = 240;
    static constexpr double kMinStep = 1.0 / 64.0;
    static constexpr double kMaxStep = 64.0;

    struct PolyVoice {
        std::shared_ptr<const SampleData> sample; // null when free
        double position = 0.0; // source frames
        double step = 1.0; // source frames per output frame
        std::int32_t start = 0;
        std::int32_t end = 0;
        bool loops = false; // the whole span loops while the key is held
        std::int32_t note = 0; // semitone offset, or the slice index of a slice voice
        bool isSlice = false;
        bool held = false;
        float level = 0.0f;
        float target = 0.0f; // the velocity, 0 while releasing
        float slope = 0.0f; // level change per frame, 0 when settled
        std::uint64_t age = 0;
        bool inSustainXfade = false;
        std::int32_t startOffset = 0; // frames into the next rendered block before it starts
        bool retirePending = false; // finished, its sample waits for room in `retired`
    };

    void prepare() { }
    // Every voice stops at once, with no release.
    void silence();
    void setBaseRate(double rate);
    // Hands the voice's sample to `retired`; with `retired` full the voice keeps it and is
    // marked retirePending.
    void retire(PolyVoice& voice);
    void releaseAll();
    bool anyActive() const;
    int pickSlot(int note) const;
    void noteOn(const std::shared_ptr<const SampleData>& sample, int note, int start, int end, bool loops,
        float velocity, bool isSlice, int startOffset);
    void noteOff(int note);
    void syncHeld(const PlayerState& state, const std::shared_ptr<const SampleData>& sample, int start, int end,
        bool loops, float velocity, int ownNote, bool skipOwnNote, const SliceSet* slices);
    // Adds every active voice into the pair.
    void renderAdd(float* left, float* right, int frames);

    // Frames a voice can read of a sample: its frame count, held to what its channels hold.
    static std::int32_t usableFrames(const SampleData& sample);

    std::array<PolyVoice, kVoices> voices {};
    std::array<std::uint64_t, 2> heldKeys {}; // the held keys syncHeld last applied
    std::uint64_t noteCounter = 0;
    double baseRate = 1.0;
    bool gateOn = false;
    std::int32_t gateReleaseFrames = 1;
    std::int32_t sustainStart = -1;
    std::int32_t sustainEnd = -1;
    std::int32_t sustainXfade = 0;
    const stems::StemSet* stems = nullptr; // the stem set the player's voice holds, not owned
    std::int32_t stemSelection = 0;
    std::int32_t stemFadeFrames = 0;
    stems::StemMix stemMix {};
    bool wasSounding = false;
    float fadeInMs = 0.0f;
    float fadeOutMs = 0.0f;
    std::array<std::shared_ptr<const SampleData>, kRetired> retired {};
    std::int32_t retiredCount = 0;

private:
    // Sets up the voice in `slot` for a note; false when its old sample could not be let go.
    bool startVoice(int slot, const std::shared_ptr<const SampleData>& sample, int note, int start, int end, bool loops,
        float velocity, bool isSlice, int startOffset);
    // A release: fades over `frames` from the current level, or retires a silent voice.
    void release(PolyVoice& voice, int frames);
    void renderVoiceAdd(PolyVoice& voice, float* left, float* right, int frames, const stems::StemMix* mix);
};

} // namespace jorv
