// Offline render of one player of a session: a private transport, engine and stretcher pool
// play the session exactly as the live engine would, the player launches on a bar, and one
// seamless pass of its loop is cut out of the engine's output. The render page writes such a
// pass to a file; the share job renders every clip of a package with it.
//
// Everything here runs on the caller's thread and shares nothing with the live engine, so
// several renders may run at once on different threads.
#pragma once

#include "jorv/engine/SessionData.h"
#include "jorv/state/engine/Pattern.h"
#include "jorv/state/engine/SampleData.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace jorv {
struct KitSet;
struct PlayerState;
} // namespace jorv

namespace jorv::stems {
struct StemSet;
}

namespace jorv::render {

// What the caller asks of a render. The share job passes rate 48000, block 512 and `dry`.
struct Options {
    double rate = 48000.0; // output sample rate; 0 or less means 48000, at most 768000
    std::int32_t block = 512; // engine block in frames, clamped to 64-8192
    bool dry = false; // the player alone in a default session, its channel strip at defaults
    std::shared_ptr<const stems::StemSet> stems; // the sample's stems, for a player playing a subset
    bool track = false; // play the sample as a whole song on the player's deck
    double gridBpm = 0.0; // the song's grid tempo; 0 or less: no grid
    double firstDownbeatSec = 0.0; // the song's first downbeat
    std::int32_t homeBar = 0; // bar the deck starts on
    double homeSec = 0.0; // start in seconds when the song has no grid
    double maxSeconds = 0.0; // longest song render; 0 or less: to the song's end
};

// One rendered pass (not the pre-rendered loop pass jorv::Bounce).
struct Bounce {
    std::vector<float> left, right; // one pass, equal lengths
    double bars = 0.0; // the pass in bars
    float peak = 0.0f; // largest absolute sample of either channel
    bool ok = false;
    std::string why; // on failure, the reason; empty on success and when cancelled
};

// How long one pass of a player is.
struct PassLength {
    double frames = 0.0; // output frames
    double bars = 0.0;
    bool fromNotes = false; // the player's notes set the length
    bool barExact = false; // a whole musical length (notes or a set loop length), not the sample's
};

// The pass of `player` playing `sample` (a sample of no frames for none) with `notes` at
// `bpm` (at least 20) on an output of `rate`: the notes' pattern when the player plays notes,
// nothing for a kit without notes, a set loop length in loop mode, else the sample's span at
// the player's stretch. All zero when a bar would be shorter than a frame.
PassLength passLength(
    const PlayerState& player, const SampleData& sample, const std::vector<Note>& notes, double bpm, double rate);

// Renders one pass of player `index` of `session`. Blocking. Failures come back with `ok`
// false and `why` set; a set `cancel` flag (polled every block) gives an empty result
// without a reason.
Bounce bouncePlayer(const SessionData& session, int index, std::shared_ptr<const SampleData> sample,
    const Options& options, std::shared_ptr<const KitSet> kit, const std::atomic<bool>* cancel = nullptr);

namespace detail {

// The pass of a whole-song render of a song of `songSeconds` on a transport at
// `transportBpm`, for an output of `rate` whose bar lasts `framesPerBar`: from the home to
// the song's end, at most `maxSeconds` of song. A grid or home the deck could not use
// counts as the deck counts it (no grid; the song's start).
PassLength songPass(const Options& options, double songSeconds, double transportBpm, double rate, double framesPerBar);

} // namespace detail

} // namespace jorv::render
