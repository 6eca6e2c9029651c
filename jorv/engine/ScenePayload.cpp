/*
 * Builds the payloads that change players at a bar line, and picks the bar they land on. In each
 * payload the session holds the players' states after the hand-over, while the plans say what has
 * to be staged to get there. The cell builder compares the target session with the live one and
 * plans the differences; the option, transplant and re-pick builders start from a copy of the live
 * session with all plans unlit and light only the slots they change. States are sanitized before
 * plans are derived from them, because the comparisons and patterns should rest on the values that
 * will land.
 */
#include "jorv/engine/ScenePayload.h"

#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/state/engine/Transport.h"

#include <algorithm>

namespace jorv {

namespace {

using Player = SessionData::Player;

// Whether two saved players make the same sound source: everything that decides what the
// voice, the slicer and the stretcher play. The synth sound, tuning, stems, gate, the
// channel strip, effects, kit levels and notes are not part of it; they glide or are staged
// without stopping the player. Floats compare by value, so a NaN never matches.
bool contentEquals(const Player& a, const Player& b)
{
    // A setting missing from this list can change without `swapSound` being set by the comparison,
    // so a new field that shapes what the voice plays has to be added here. Of the kit only the
    // pad paths count.
    return a.samplePath == b.samplePath && a.playMode == b.playMode && a.markerL == b.markerL && a.markerS == b.markerS
        && a.markerE == b.markerE && a.linkSL == b.linkSL && a.markerLS == b.markerLS && a.markerLE == b.markerLE
        && a.sustainLoop == b.sustainLoop && a.loopXfadeMs == b.loopXfadeMs && a.kit.paths == b.kit.paths
        && a.loopLengthBarsX100 == b.loopLengthBarsX100 && a.sliceType == b.sliceType
        && a.sliceGridDiv32 == b.sliceGridDiv32 && a.transientAmount == b.transientAmount
        && a.sliceManual == b.sliceManual && a.seqLengthBarsX100 == b.seqLengthBarsX100
        && a.loopStartBarsX100 == b.loopStartBarsX100 && a.loopFollowsRoll == b.loopFollowsRoll
        && a.sampleBpm == b.sampleBpm && a.bpmManual == b.bpmManual && a.fadeInMs == b.fadeInMs
        && a.fadeOutMs == b.fadeOutMs && a.engine == b.engine && a.pitchMode == b.pitchMode && a.poly == b.poly
        && a.sigBlock == b.sigBlock && a.sigInterval == b.sigInterval && a.sigTonality == b.sigTonality
        && a.sigFormant == b.sigFormant && a.sigFormantComp == b.sigFormantComp && a.sigFormantBase == b.sigFormantBase
        && a.bungeeHop == b.bungeeHop && a.rbEngine == b.rbEngine && a.rbWindow == b.rbWindow
        && a.rbTransients == b.rbTransients && a.rbDetector == b.rbDetector && a.rbPhase == b.rbPhase
        && a.rbPitchQuality == b.rbPitchQuality && a.rbSmoothing == b.rbSmoothing && a.rbStereoTog == b.rbStereoTog
        && a.rbFormantOn == b.rbFormantOn && a.rbFormantScale == b.rbFormantScale;
}

// A payload over `current` for the posters that change some players and leave the rest
// playing: players only, every plan on and unlit.
ScenePayloadPtr playersOnlyPayload(const SessionData& current, std::int64_t bar)
{
    auto payload = std::make_unique<ScenePayload>();
    payload->session = current;
    // The live copy is sanitized too, since untouched players travel in the same session as the
    // changed ones.
    sanitize(payload->session);
    payload->scope = SceneScope::Players;
    payload->bar = bar;
    // A plan's `on` defaults to false, which would mean stopped after the hand-over, so it is
    // raised for all slots, including those the builder leaves unlit.
    for (ScenePayload::Plan& plan : payload->plans)
        plan.on = true;
    return payload;
}

// Has to pass before playerAt, whose cast would turn slot -1, the default of the strip structs,
// into a huge index.
bool validSlot(std::int32_t slot)
{
    return slot >= 0 && slot < kScenePlayers;
}

// The session's player at `slot`, the list grown with default players to hold it.
Player& playerAt(SessionData& session, std::int32_t slot)
{
    const auto need = static_cast<std::size_t>(slot) + 1;
    // Grows straight to the full slot count: a list of 3 asked for slot 5 gets kScenePlayers
    // entries, not 6. Growing can move the players, so a reference from an earlier call must not
    // be kept across another one.
    if (session.players.size() < need)
        session.players.resize(std::max(need, static_cast<std::size_t>(kScenePlayers)));
    return session.players[static_cast<std::size_t>(slot)];
}

// Null for a player without notes; together with `setPattern` that clears the pattern instead of
// leaving the old one.
std::shared_ptr<const Pattern> notesPattern(const Player& player)
{
    return player.notes.empty() ? nullptr : makePattern(player.notes, patternLengthFor(player));
}

// Unlike notes, a fill has the fixed length kFillBeats, however short its notes are.
std::shared_ptr<const Pattern> fillPattern(const Player& player)
{
    return player.fill.empty() ? nullptr : makePattern(player.fill, kFillBeats);
}

} // namespace

// Lights only the slots the cell runs. The others keep the default plan, unlit and not on, unlike
// the plans of playersOnlyPayload.
ScenePayloadPtr makeScenePayload(const SceneCell& cell, const SessionData& current,
    const std::array<std::shared_ptr<const SampleData>, kScenePlayers>& samples, SceneScope scope,
    const std::array<std::shared_ptr<const KitSet>, kScenePlayers>& kits,
    const std::array<SceneFollow, kScenePlayers>* follows)
{
    auto payload = std::make_unique<ScenePayload>();
    payload->session = cell.session;
    sanitize(payload->session);
    payload->scope = scope;
    payload->tempo = scope == SceneScope::Whole ? payload->session.bpm : 0.0;

    const SessionData& target = payload->session;
    // A slot needs an entry in both lists to be compared. With 24 target players and 8 live ones,
    // slots 8 to 23 get no plan.
    const std::size_t count
        = std::min({target.players.size(), current.players.size(), static_cast<std::size_t>(kScenePlayers)});
    for (std::size_t i = 0; i < count; ++i) {
        if (!cell.running[i])
            continue;
        ScenePayload::Plan& plan = payload->plans[i];
        const Player& next = target.players[i];
        const Player& live = current.players[i];
        plan.lit = true;
        plan.on = !cell.silent[i];
        // Sound, notes and fill are compared separately, so a cell that differs only in its notes
        // stages a pattern and lets the sound run on. The caller's sample and kit are ignored when
        // the sound is unchanged.
        plan.swapSound = !contentEquals(next, live);
        if (plan.swapSound && !next.samplePath.empty())
            plan.sample = samples[i];
        if (plan.swapSound && next.kit.loaded())
            plan.kit = kits[i];
        plan.setPattern = next.notes != live.notes;
        if (plan.setPattern)
            plan.pattern = notesPattern(next);
        plan.setFill = next.fill != live.fill;
        if (plan.setFill)
            plan.fill = fillPattern(next);
    }

    // Runs after the plans are made because it depends on `lit`: a follow pattern for a slot that
    // takes no part is dropped.
    if (follows != nullptr) {
        for (std::size_t i = 0; i < payload->plans.size(); ++i) {
            ScenePayload::Plan& plan = payload->plans[i];
            const SceneFollow& follow = (*follows)[i];
            if (!plan.lit || !follow.set)
                continue;
            plan.follow = follow.pattern;
            plan.setFollow = true;
            plan.followTag = follow.tag;
        }
    }
    return payload;
}

ScenePayloadPtr optionPayload(const SessionData& current, std::vector<OptionStrip> strips, std::int64_t bar)
{
    ScenePayloadPtr payload = playersOnlyPayload(current, bar);
    for (OptionStrip& strip : strips) {
        if (!validSlot(strip.player))
            continue;
        ScenePayload::Plan& plan = payload->plans[static_cast<std::size_t>(strip.player)];
        Player& slot = playerAt(payload->session, strip.player);
        sanitize(strip.state);
        plan.lit = true;
        // Narrower than contentEquals: only a new sample, a new kit or another play mode restarts
        // the sound. It must be worked out before the pointers are moved out below, which leaves
        // them null, and before the slot's old state is overwritten.
        plan.swapSound = strip.sample != nullptr || strip.kit != nullptr || strip.state.playMode != slot.playMode;
        plan.sample = std::move(strip.sample);
        plan.kit = std::move(strip.kit);
        plan.pattern = std::move(strip.pattern);
        // Set even when the strip brings no pattern, so that a null one clears what the slot
        // played before. The same goes for the follow pattern.
        plan.setPattern = true;
        plan.follow = std::move(strip.follow);
        plan.setFollow = true;
        plan.followTag = strip.followTag;
        plan.on = strip.on;
        plan.fromTop = true;
        slot = std::move(strip.state);
    }
    return payload;
}

ScenePayloadPtr playerPayload(const SessionData& current, PlayerTransplant transplant, std::int64_t bar)
{
    if (!validSlot(transplant.player))
        return nullptr;
    ScenePayloadPtr payload = playersOnlyPayload(current, bar);
    Player& slot = playerAt(payload->session, transplant.player);
    // A copy, because the slot is overwritten next and the old state is still needed for mute,
    // solo and the comparison.
    const Player old = slot;
    sanitize(transplant.state);
    slot = std::move(transplant.state);
    // Mute and solo belong to the slot, not to the player moved in, so a muted slot stays muted.
    slot.mute = old.mute;
    slot.solo = old.solo;

    ScenePayload::Plan& plan = payload->plans[static_cast<std::size_t>(transplant.player)];
    plan.lit = true;
    plan.applyStrip = true;
    plan.setPattern = true;
    plan.setFill = true;
    plan.on = transplant.on;
    plan.fromTop = transplant.fromTop;
    // Tested before the sample and kit are moved into the plan. A transplant with the same content
    // and no new sample or kit leaves the sound running.
    plan.swapSound = transplant.sample != nullptr || transplant.kit != nullptr || !contentEquals(slot, old);
    plan.sample = std::move(transplant.sample);
    plan.kit = std::move(transplant.kit);
    // Built from the slot, as `transplant.state` has been moved from by now.
    plan.pattern = notesPattern(slot);
    plan.fill = fillPattern(slot);
    return payload;
}

ScenePayloadPtr repickPayload(const SessionData& current, std::vector<Repick> picks, std::int64_t bar)
{
    ScenePayloadPtr payload = playersOnlyPayload(current, bar);
    for (Repick& pick : picks) {
        if (!validSlot(pick.player) || pick.sample == nullptr)
            continue;
        sanitize(pick.state);
        // The picked state replaces the whole player in the session, but no pattern is staged:
        // `setPattern` stays false.
        playerAt(payload->session, pick.player) = std::move(pick.state);
        ScenePayload::Plan& plan = payload->plans[static_cast<std::size_t>(pick.player)];
        plan.lit = true;
        plan.swapSound = true;
        plan.on = true;
        plan.fromTop = true;
        plan.sample = std::move(pick.sample);
    }
    return payload;
}

SceneCell keepLiveSamples(const SceneCell& cell, const SessionData& current)
{
    SceneCell copy = cell;
    const std::size_t count
        = std::min({cell.session.players.size(), current.players.size(), static_cast<std::size_t>(kScenePlayers)});
    for (std::size_t i = 0; i < count; ++i) {
        const Player& live = current.players[i];
        // A stopped slot, or one whose live player has neither sample nor kit, keeps the cell's
        // own sound.
        if (!cell.running[i] || (live.samplePath.empty() && !live.kit.loaded()))
            continue;
        const Player& own = cell.session.players[i];
        // Starts from the live player and puts the cell's sequence fields back, so settings not
        // named below follow the live sound.
        Player kept = live;
        kept.notes = own.notes;
        kept.fill = own.fill;
        kept.seqLengthBarsX100 = own.seqLengthBarsX100;
        kept.kit.drives = own.kit.drives;
        kept.kit.muted = own.kit.muted;
        kept.kit.playing = own.kit.playing;
        copy.session.players[i] = std::move(kept);
    }
    return copy;
}

std::int64_t barHolding(const Transport& transport, std::int64_t frame)
{
    // The correction is one bar at most, either way. If barAt says 4 for a frame on which bar 5
    // begins, the first test moves it to 5.
    std::int64_t bar = transport.barAt(frame);
    if (transport.frameAtBar(bar + 1) <= frame)
        ++bar;
    else if (transport.frameAtBar(bar) > frame)
        --bar;
    return bar;
}

std::int64_t handoverBar(const Transport& transport, std::int64_t frame)
{
    const std::int64_t bar = barHolding(transport, frame);
    if (!transport.playing.load(std::memory_order_relaxed))
        return bar;
    const double rate = transport.sampleRate.load(std::memory_order_relaxed);
    // At 48000 Hz the margin is 9600 frames: with 9599 left before the next line the change waits
    // for the one after, with exactly 9600 it takes the next.
    const auto margin = static_cast<std::int64_t>(0.2 * rate);
    return transport.frameAtBar(bar + 1) - frame < margin ? bar + 2 : bar + 1;
}

} // namespace jorv
