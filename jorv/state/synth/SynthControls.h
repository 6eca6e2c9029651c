// A player's live synth controls: the 78 parameter targets the user interface writes,
// the macro routes and the patch's names, smoothed and resolved once per block by the
// audio thread into the snapshot the voices read.
//
// Threads. Targets, stepped values and the name words are single atomic stores that any
// thread may make (the message thread's gestures and patch loads, the audio thread's
// scene landing). The smoothing fields belong to the audio thread alone. A route has
// several fields and a patch load changes all 32 routes at once, so the routes never go
// out field by field: the whole table, together with a request to snap the smoothing,
// is published as one change (RouteExchange) that the audio thread takes whole at the
// start of a block. A reader therefore never sees a route half old and half new, and a
// snapped patch lands with its own routes in the same block.
#pragma once

#include "jorv/dsp/Param.h"
#include "jorv/state/synth/MacroMap.h"
#include "jorv/state/synth/SynthParams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace jorv::synth {

// One live route: target -1 when empty.
struct LiveRoute {
    std::int16_t target = -1;
    float from = 0.0f;
    float to = 1.0f;
    std::uint8_t exp = 0;
};

// The 32 routes in macro order (macro k's route r at k * 4 + r).
using RouteTable = std::array<LiveRoute, kMacroCount * kRoutesPerMacro>;

// Latest-value publication of a whole route table between any writer thread and the
// audio thread. Writers fill a slot of their own, then swing one atomic word that names
// the newest slot, counts publications and counts snap requests. Readers copy the named
// slot and check its sequence number, so a copy torn by a writer that reused the slot is
// thrown away, never used. No locks; nothing allocates.
class RouteExchange {
public:
    // Four slots: the newest, and one for each writer that may be filling one at the
    // same time (the message thread, the audio thread, a worker with its own engine
    // would use its own controls).
    static constexpr int kSlots = 4;

    RouteExchange();
    RouteExchange(const RouteExchange&) = delete;
    RouteExchange& operator=(const RouteExchange&) = delete;

    // Publishes `table` as one change; with `snap` the taker also snaps the smoothing.
    // Any thread, at most three at the same time.
    void publish(const RouteTable& table, bool snap);
    // Publishes a snap request with the routes as they are.
    void requestSnap();
    // A consistent copy of the newest table (any thread; it retries a torn copy).
    void read(RouteTable& out) const;

    struct Change {
        bool taken = false; // out holds the newest table
        bool snap = false; // a snap was requested since the last change taken
    };
    // The single consumer (the audio thread), once per block: takes the newest change if
    // there is one it has not taken. Bounded: when every attempt is torn by writers, it
    // takes nothing and leaves the change for the next block, snap included.
    Change take(RouteTable& out);

private:
    struct Slot {
        std::atomic<bool> owned {false};
        std::atomic<std::uint32_t> seq {0}; // odd while a writer fills the slot
        std::array<std::atomic<std::uint32_t>, kMacroCount * kRoutesPerMacro> heads {}; // target and law
        std::array<std::atomic<std::uint64_t>, kMacroCount * kRoutesPerMacro> ends {}; // from and to bits
    };

    int claimSlot();
    void fillSlot(Slot& slot, const RouteTable& table);
    bool copySlot(int index, RouteTable& out) const;

    std::array<Slot, kSlots> slots_;
    std::atomic<std::uint64_t> latest_ {0}; // slot index | publication count << 8 | snap count << 32
    std::uint32_t takenVersion_ = 0; // consumer only
    std::uint32_t takenSnaps_ = 0; // consumer only
};

// Every parameter's value at the control ticks of one block, kept for the voices that tick
// on the same frames (the notes of a chord): the first to tick on a frame works the values
// out, the rest read them. A slot holds one frame; another frame in its place is worked out
// again. The engine clears it whenever it rebuilds the block's snapshot.
// Beside the values, the terms of a voice's control tick that depend on nothing but them and
// the frame (LFO 2 and what it feeds, the tuning steps, noise, resonance), so that each voice
// works out only what its own note, envelopes and LFO 1 change.
struct TickShared {
    float lfo2Pitch = 0.0f; // L2Pitch lfo2, LFO 2 being 0 when nothing uses it
    float lfo2Wt = 0.0f; // L2Wt lfo2
    float lfo2Cut = 0.0f; // L2Cut 4 lfo2
    float lfo2Amp = 1.0f; // the gain's LFO 2 factor
    float bend = 0.0f; // the block's pitch ramp at the frame
    std::array<float, 3> octave {}; // 12 octaves of oscillator 1, oscillator 2 and the sub
    std::array<float, 2> semi {};
    std::array<float, 2> fine {}; // in semitones
    float noiseCoef = 1.0f;
    float noiseTarget = 0.0f;
    float reso = 2.0f; // the filter's k
    bool lfo1Used = false;
    // Oscillator 1's, oscillator 2's and the sub's asks up to their pitch (the fields of
    // SynthVoice::OscAsk before freq, eight 32-bit words), the same for every voice.
    std::array<std::array<std::uint32_t, 8>, 3> askHeads {};
    // The last results of the control tick's costly functions (LFO 1's sine, the cutoff's
    // exponential and tangent), left by the voices that ticked here for those that follow:
    // the notes of a chord started together often ask the same. Pure functions of their
    // inputs, so they hold whatever the slot's frame.
    mutable std::uint64_t sineIn = ~std::uint64_t {0}; // the phase's bits; all ones for none
    mutable float sineOut = 0.0f;
    mutable float cutoffIn = std::numeric_limits<float>::quiet_NaN(); // equal to no input
    mutable float cutoffOut = 0.0f;
    mutable float tanIn = std::numeric_limits<float>::quiet_NaN();
    mutable float tanOut = 0.0f;
};

struct TickValues {
    static constexpr int kSlots = 32; // one per 16-frame tick of a 512-frame block
    std::array<std::int32_t, kSlots> frame; // the frame a slot holds, -1 for none
    std::array<std::array<float, kParamCount>, kSlots> values;
    std::array<TickShared, kSlots> shared;
    // Whether every parameter holds still over the block (its ramp gives its start's bits at
    // every frame, so the ticks read the block's values in place of a slot's): -1 not yet
    // known, else 0 or 1.
    std::int32_t still = -1;

    TickValues() { clear(); }
    void clear()
    {
        frame.fill(-1);
        still = -1;
    }
};

// The per-block control snapshot the voices read, rebuilt by the engine each block.
struct BlockCtl {
    std::int32_t frames = 1;
    float rate = 48000.0f;
    float pitchFrom = 0.0f;
    float pitchTo = 0.0f;
    std::array<float, kParamCount> from {}; // values at the block start (the previous `to`)
    std::array<float, kParamCount> values {}; // this block's resolved values
    std::array<std::int32_t, kParamCount> steps {}; // resolved stepped values
    std::int32_t unisonCap = 7;
    double lfo2Phase = 0.0;
    double lfo2Step = 0.0;
    std::array<float, kParamCount> to {}; // equal to values
    TickValues* ticks = nullptr; // shared values at the ticks, if the engine keeps them

    BlockCtl();
};

struct SynthControls {
    std::array<Param<float>, kParamCount> params; // only the non-stepped parameters use them
    std::array<std::atomic<std::int32_t>, kParamCount> steps; // stepped parameters' values
    RouteExchange routes;
    std::array<std::atomic<std::uint64_t>, kMacroCount> macroNames; // byte i = character i
    std::array<std::atomic<std::uint64_t>, 2> nameWords; // bytes 1-8, bytes 9-16
    std::atomic<std::uint64_t> categoryWord {0};

    SynthControls();
    SynthControls(const SynthControls&) = delete;
    SynthControls& operator=(const SynthControls&) = delete;

    // ---- any writer thread ----

    // Replaces all eight macros' names and routes; a route to a macro (or beyond) is
    // stored empty. With `snap` the audio thread snaps every smoothed parameter to its
    // target when it takes these routes, in the same block.
    void setMacroMap(const MacroMap& map, bool snap = false);
    // Asks the audio thread to snap every smoothed parameter at its next block.
    void requestSnap() { routes.requestSnap(); }
    // The patch name, at most 16 bytes, and the category, at most 8, each cut at a
    // character boundary and stored as whole words.
    void storeName(std::string_view text);
    void storeCategory(std::string_view text);
    // Sets p from a user's gesture; a routed p moves its macro instead.
    Driver drive(P p, float v);

    // ---- readers (any thread; they read targets, not smoothed values) ----

    MacroMap macroMap() const;
    std::string name() const;
    std::string category() const;
    // The value a control shows for p, macros applied.
    float effective(P p) const;

    // ---- audio thread ----

    // Takes a published route change (and its snap), then advances every smoothed
    // parameter by `frames`. A block of 0 or fewer frames changes nothing. Returns true
    // when a published snap was taken.
    bool beginBlock(int frames);
    // Jumps every smoothed parameter to its target.
    void snapAll();
    // The block's resolution: snaps first when `snap`, then beginBlock, then every
    // parameter resolved into ctl with the routes applied. `continuing` says ctl.to holds
    // the previous block's values (ctl.from starts there unless the block snapped).
    // Returns true when the block snapped (asked for or published).
    bool resolve(BlockCtl& ctl, int frames, float rate, bool snap, bool continuing);
    // The routes the audio thread resolves with, as last taken.
    const RouteTable& activeRoutes() const { return active_; }

private:
    RouteTable active_ {}; // audio thread only
};

// Text words: byte i of a word is character i, zero-filled.
std::uint64_t packWord(std::string_view text);
std::string unpackWord(std::uint64_t word);

} // namespace jorv::synth
