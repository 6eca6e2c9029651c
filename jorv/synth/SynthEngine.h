// The wavetable synth of one SYNTH-mode player. Once per block the engine's block loop
// hands it the player's state, the transport and the block's sorted note events; it
// resolves the player's synth parameters into one control snapshot, applies each event
// at its frame, renders its voices between events, runs a stereo chorus over the sum and
// guards the output against non-finite values.
//
// Voices: eight playable slots with stealing into two fade slots in poly mode; one voice
// with a held-note stack, legato and glide in mono mode. A stolen note is copied into a
// fade slot and faded over 240 frames while the new note starts in its slot.
//
// Everything but the constructor and `prepare` runs on the audio thread and neither
// allocates, locks nor frees.
#pragma once

#include "jorv/synth/SynthEvent.h"
#include "jorv/synth/SynthVoice.h"
#include "jorv/synth/Wavetables.h"
#include "jorv/state/synth/SynthControls.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace jorv {
struct PlayerState;
struct Transport;
} // namespace jorv

namespace jorv::synth {

// One entry of the mono held-note stack.
struct HeldNote {
    std::int32_t note = 0;
    float velocity = 0.0f;
    bool live = false;
};

class SynthEngine {
public:
    static constexpr int kPlayable = 8; // slots 0-7
    static constexpr int kSlots = 10; // plus fade slots 8 and 9
    static constexpr int kHeld = 16;
    static constexpr int kFadeFrames = 240;
    static constexpr int kLowestNote = -72;
    static constexpr int kHighestNote = 72;

    SynthEngine();
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    // While no block runs (it sizes the chorus lines); `maxBlock` is not needed.
    void prepare(double sampleRate, int maxBlock, const Wavetables* tables);
    // Writes (not adds) one block into left/right. Silence before `prepare`.
    void process(PlayerState& state, const Transport& transport, const SynthEvent* events, int count, float* left,
        float* right, int frames);
    // Sorts in place, stable, by frame and then kind, so that at one frame a note off comes
    // before a note on. Allocation-free (lists are at most 128 long).
    static void sortEvents(SynthEvent* events, int count);
    // Any of the ten slots is active.
    bool isSounding() const;
    // Fades every active slot out over 240 frames and empties the held stack. A fade that
    // already runs is not restarted, so repeated kills end the sound 240 frames after the
    // first.
    void kill();

    // ---- the block's steps (public for the tests; audio thread only) ----
    void resolveControls(PlayerState& state, const Transport& transport, int frames, bool snap);
    void apply(const SynthEvent& event, bool poly, int frame);
    void renderAll(float* left, float* right, int from, int to);
    void runChorus(float* left, float* right, int frames);
    void releaseAll();
    void polyNoteOn(const SynthEvent& event, int frame);
    void monoNoteOn(const SynthEvent& event, int frame);
    void polyNoteOff(int note);
    void monoNoteOff(int note);
    void stopSequenced(bool poly);
    void stealToFade(int slot);

    // Non-finite resets so far, of single voices or of whole blocks (any thread may read).
    std::uint64_t faults() const { return faultCount.load(std::memory_order_relaxed); }

    const Wavetables* tables = nullptr;
    double sampleRate = 48000.0;
    std::array<SynthVoice, kSlots> voices {};
    std::array<HeldNote, kHeld> held {};
    std::int32_t heldCount = 0;
    BlockCtl ctl;
    TickValues tickValues; // ctl.ticks, cleared with every new snapshot
    bool haveTo = false;
    bool pitchSnap = false; // set by the engine's retune at a retune bar
    bool lastPoly = false;
    std::int32_t lastGeneration = 0;
    bool generationSeen = false;
    float lastNote = 0.0f;
    bool haveLastNote = false;
    std::uint64_t noteCounter = 0;
    double lfo2FreePhase = 0.0;
    double lfo2Beat = 0.0;
    std::vector<float> chorusL;
    std::vector<float> chorusR;
    std::int32_t chorusMask = 0;
    std::int32_t chorusWrite = 0;
    double chorusPhase = 0.0;
    std::atomic<std::uint64_t> faultCount {0};

private:
    void startVoice(int slot, const SynthEvent& event, int frame, float glideFrom, bool glide, float glideMs);
    float value(P p) const { return ctl.values[static_cast<std::size_t>(p)]; }
    bool resetOn() const;
    void dropHeld(int note);
    void countFault() { faultCount.fetch_add(1, std::memory_order_relaxed); }
};

} // namespace jorv::synth
