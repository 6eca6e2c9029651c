// Changes that must land on a bar line for several players at once: switching to a scene
// cell, moving a whole player in (a transplant), landing a song option and re-picking loops
// for a new progression. Each travels as one ScenePayload.
//
// The message thread builds a payload with one of the builders below (everything it will
// apply, samples, kits and patterns included, is made here, so landing it needs no
// allocation), posts it with Engine::postScene and gets it back, spent or superseded,
// through Engine::takeRetiredScene, where it is destroyed. Between the two the audio thread
// owns it (Engine::runScene).
#pragma once

#include "jorv/engine/SessionData.h"
#include "jorv/state/engine/Pattern.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/state/sources/KitState.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace jorv {

struct SceneCell;
struct Transport;

enum class SceneScope : std::int32_t {
    Whole = 0, // tempo, master chain and every lit player's channel strip land too
    Players = 1, // players only
};

// Slots of a payload: one per player.
inline constexpr int kScenePlayers = SessionData::kPlayerSlots;

// Frames a player's new sound gets to prime before its bar, on top of its output latency.
inline constexpr std::int64_t kSceneLeadFrames = 1536;

struct ScenePayload {
    using SamplePtr = std::shared_ptr<const SampleData>;
    using KitPtr = std::shared_ptr<const KitSet>;
    using PatternPtr = std::shared_ptr<const Pattern>;

    // One player's part.
    struct Plan {
        bool lit = false; // the payload has a part for this player; an unlit plan lands nothing
        SamplePtr sample; // staged in the voice
        KitPtr kit; // staged in the kit engine
        PatternPtr pattern; // staged with setPattern (empty clears the pattern)
        PatternPtr fill; // staged with setFill (empty clears the fill)
        bool setFill = false;
        bool swapSound = false; // stop what sounds, stage sample and kit, apply every player setting
        bool setPattern = false;
        bool fromTop = false; // launched by this payload: start the loop from beat 0
        bool applyStrip = false; // also the channel strip, pan and effect rack
        PatternPtr follow; // played after the current pattern
        bool setFollow = false;
        std::int32_t followTag = -1;
        bool on = false; // plays after the hand-over; a player whose plan is not on is stopped
        bool done = false; // audio thread: this part has landed
    };

    SessionData session; // player i is player i's state after the hand-over
    double tempo = 0.0; // requested when the payload completes; 0 leaves the tempo alone
    SceneScope scope = SceneScope::Whole;
    std::int64_t bar = -1; // the bar to hand over on; -1 the next bar line
    std::int64_t tag = 0; // copied into the engine's lastSceneTag on completion
    std::array<Plan, kScenePlayers> plans {};
    bool landed = false; // audio thread: completed
    bool leadChecked = false; // audio thread: the lead-in check was made
    bool started = false; // audio thread: some player's part landed
};

using ScenePayloadPtr = std::unique_ptr<ScenePayload>;

// A follow pattern for one slot of a scene payload.
struct SceneFollow {
    bool set = false;
    std::shared_ptr<const Pattern> pattern;
    std::int32_t tag = -1;
};

// One player of a song option.
struct OptionStrip {
    std::int32_t player = -1; // slot
    std::shared_ptr<const SampleData> sample;
    std::shared_ptr<const KitSet> kit;
    SessionData::Player state;
    std::shared_ptr<const Pattern> pattern;
    std::shared_ptr<const Pattern> follow;
    std::int32_t followTag = -1;
    bool on = false;
};

// A whole player moved into a slot.
struct PlayerTransplant {
    std::int32_t player = -1; // slot
    std::shared_ptr<const SampleData> sample;
    std::shared_ptr<const KitSet> kit;
    SessionData::Player state;
    bool on = false;
    bool fromTop = false;
};

// A new loop for one player (a progression change).
struct Repick {
    std::int32_t player = -1; // slot
    std::shared_ptr<const SampleData> sample;
    SessionData::Player state;
};

// ---- Builders (message thread) ----
//
// Each sanitizes the session it puts into the payload, so the audio thread lands only values
// inside their ranges, and builds every pattern beforehand.

// Switching to a scene cell. `current` is the live session; `samples` and `kits` hold the
// decoded sample and loaded kit of each slot whose cell part needs one; `follows` (may be
// null) stages follow patterns. The caller sets `bar` and posts.
ScenePayloadPtr makeScenePayload(const SceneCell& cell, const SessionData& current,
    const std::array<std::shared_ptr<const SampleData>, kScenePlayers>& samples, SceneScope scope,
    const std::array<std::shared_ptr<const KitSet>, kScenePlayers>& kits,
    const std::array<SceneFollow, kScenePlayers>* follows);

// A song option (players only); strips for slots outside 0-23 are skipped.
ScenePayloadPtr optionPayload(const SessionData& current, std::vector<OptionStrip> strips, std::int64_t bar);

// One whole player moved in; empty for a slot outside 0-23.
ScenePayloadPtr playerPayload(const SessionData& current, PlayerTransplant transplant, std::int64_t bar);

// New samples for some players; picks outside 0-23 or without a sample are skipped.
ScenePayloadPtr repickPayload(const SessionData& current, std::vector<Repick> picks, std::int64_t bar);

// A copy of the cell whose running slots keep the live players' sounds (where the live player
// has a sample or a kit) while the cell's own notes, fills, pattern length and the kit's pad
// drives, mutes and playing flags stay.
SceneCell keepLiveSamples(const SceneCell& cell, const SessionData& current);

// The bar whose frames, as the bar lines fall on whole frames (Transport::frameAtBar), hold
// `frame`: b with frameAtBar(b) <= frame < frameAtBar(b + 1). Transport::barAt counts in
// beats and can name the bar before when a bar line was rounded down onto `frame`.
std::int64_t barHolding(const Transport& transport, std::int64_t frame);

// The bar on which a change posted now should land: stopped, the bar holding `frame`;
// playing, the next bar, or the one after when less than 0.2 s remains before the next.
std::int64_t handoverBar(const Transport& transport, std::int64_t frame);

} // namespace jorv
