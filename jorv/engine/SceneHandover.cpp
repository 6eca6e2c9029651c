// Scene payloads that land on bars. Payloads are built and destroyed on the message thread;
// the block thread only moves them between the rings, stages what they carry and writes
// targets, so nothing here allocates or frees.
#include "jorv/engine/Engine.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/engine/SessionRanges.h"

#include <algorithm>
#include <utility>

namespace jorv {

namespace {

// A stop for whatever the player sounds, at a frame of the block.
void pushStop(PlayerState& s, std::int32_t offset)
{
    VoiceEvent stop;
    stop.kind = VoiceEvent::kStop;
    stop.offset = offset;
    stop.velocity = 1.0f;
    s.events.push(stop); // dropped when the ring is full
}

const SessionData::Player* sessionPlayer(const ScenePayload& payload, int i)
{
    const auto slot = static_cast<std::size_t>(i);
    return slot < payload.session.players.size() ? &payload.session.players[slot] : nullptr;
}

// A landed payload goes back to the message thread once there is room.
bool retireHasRoom(const Engine& engine)
{
    return engine.sceneRetire.size() < engine.sceneRetire.capacity();
}

// The payload to work on, or none. A payload that began landing always finishes first; one
// that has not can be superseded by a newer one, so payloads posted before a bar collapse to
// the newest. With the retire ring full nothing new is taken: the current payload could not
// be let go without freeing it here.
ScenePayload* payloadToLand(Engine& engine)
{
    ScenePayloadPtr& current = engine.currentScene;
    if (current != nullptr && current->landed && retireHasRoom(engine))
        engine.sceneRetire.push(std::move(current));
    for (;;) {
        if (current != nullptr && !retireHasRoom(engine)) {
            if (current->landed)
                return nullptr;
            break;
        }
        if (current != nullptr && current->landed)
            return nullptr; // defensive: a landed payload is only ever waiting for retire room
        if (current != nullptr && current->started)
            break;
        ScenePayloadPtr next;
        if (!engine.sceneRing.pop(next)) {
            if (current == nullptr)
                return nullptr;
            break;
        }
        if (current != nullptr) {
            engine.sceneRetire.push(std::move(current)); // room was checked above
            engine.scenesInFlight.fetch_sub(1, std::memory_order_acq_rel);
        }
        current = std::move(next);
    }
    return current.get();
}

// The hand-over frame: the block start s while stopped, else the payload's bar (or the next
// bar line), never before this block. Lead-in: a player that starts a new sound needs its
// latency plus the priming frames before the bar; when that no longer fits, the whole payload
// moves a bar later.
std::int64_t handOverFrame(
    const Engine& engine, const Transport& transport, ScenePayload& payload, std::int64_t s, bool playing)
{
    if (!playing)
        return s;
    std::int64_t h = payload.bar < 0 ? transport.frameAtBar(transport.barAtOrAfter(s))
                                     : std::max(transport.frameAtBar(payload.bar), s);
    if (payload.leadChecked)
        return h;
    for (int i = 0; i < Engine::kPlayers; ++i) {
        const ScenePayload::Plan& plan = payload.plans[static_cast<std::size_t>(i)];
        if (!plan.lit || plan.done || !plan.swapSound || !plan.on)
            continue;
        if (h - engine.playerLatency(i) - kSceneLeadFrames < s) {
            payload.bar = barHolding(transport, h) + 1;
            h = transport.frameAtBar(payload.bar);
            break;
        }
    }
    payload.leadChecked = true;
    return h;
}

// Where a scene lands in this block: the block's first frame s, its frames n, whether the
// transport plays, and the hand-over frame h.
struct Landing {
    std::int64_t s;
    int n;
    bool playing;
    std::int64_t h;

    // The hand-over's frame in the block (the first while stopped).
    std::int64_t offset() const { return playing ? std::clamp<std::int64_t>(h - s, 0, std::max(0, n - 1)) : 0; }
};

// Player i's part of the payload: what it stops, stages and launches.
void startPart(
    Engine& engine, const Transport& transport, ScenePayload& payload, int i, const Landing& at, bool stopped)
{
    const auto slot = static_cast<std::size_t>(i);
    ScenePayload::Plan& plan = payload.plans[slot];
    PlayerState& ps = *engine.players[slot];
    Engine::Channel& c = *engine.channels[slot];
    if (plan.swapSound) {
        if (!stopped) {
            const std::int64_t stopAt = plan.on ? 0 : at.offset();
            pushStop(ps, static_cast<std::int32_t>(stopAt));
            c.sequencer.resetPosition();
        }
        // Staging calls that cannot take their object leave it in the plan.
        if (plan.sample != nullptr)
            c.voice.stageSample(ps, std::move(plan.sample));
        if (plan.kit != nullptr)
            c.kitEngine.stageKit(ps, std::move(plan.kit));
    }
    if (plan.setPattern)
        c.sequencer.stagePattern(ps, std::move(plan.pattern));
    if (plan.setFollow)
        c.sequencer.stageFollow(ps, std::move(plan.follow), plan.followTag, barHolding(transport, at.h));
    if (plan.setFill)
        c.sequencer.stageFill(ps, std::move(plan.fill));

    if (plan.swapSound) {
        if (const SessionData::Player* p = sessionPlayer(payload, i)) {
            applyPlayerParams(*p, ps, false, false);
            if (plan.applyStrip)
                applyRack(p->fx, ps.rack);
        }
        if (plan.on) {
            ps.playState.set(1);
            engine.launchAt[slot] = at.playing ? -2 : -1;
            engine.launchFromTop[slot] = plan.fromTop;
        } else {
            ps.playState.set(0);
            engine.launchAt[slot] = -1;
            engine.launchFromTop[slot] = false;
        }
    } else if (plan.on && stopped) {
        // A player this payload launches starts as the payload asks, like a swapped one.
        ps.playState.set(1);
        engine.launchAt[slot] = at.playing ? -2 : -1;
        engine.launchFromTop[slot] = plan.fromTop;
    }
}

// Each player's part, as soon as it is due. True while some part is still to come.
bool startDueParts(Engine& engine, const Transport& transport, ScenePayload& payload, const Landing& at)
{
    const std::int64_t e = at.s + at.n;
    bool waiting = false;
    for (int i = 0; i < Engine::kPlayers; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        ScenePayload::Plan& plan = payload.plans[slot];
        if (plan.done)
            continue;
        if (!plan.lit) {
            plan.done = true;
            continue;
        }
        const bool stopped = engine.players[slot]->playState.get() == 0;
        if (at.playing) {
            const bool primes = plan.on && (plan.swapSound || plan.setPattern || stopped);
            const std::int64_t due = primes ? at.h - engine.playerLatency(i) - kSceneLeadFrames : at.h;
            if (due >= e) {
                waiting = true;
                continue;
            }
        }
        plan.done = true;
        payload.started = true;
        startPart(engine, transport, payload, i, at, stopped);
    }
    return waiting;
}

// Completion: the payload's master (for a whole scene) and player settings, the players it
// turns off stop at the hand-over (frame o of the block), its tempo is asked for, and it
// counts as landed.
void completeScene(Engine& engine, ScenePayload& payload, bool playing, std::int32_t o)
{
    if (payload.scope == SceneScope::Whole)
        applyMasterParams(payload.session, engine.master, false);
    for (int i = 0; i < Engine::kPlayers; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const ScenePayload::Plan& plan = payload.plans[slot];
        PlayerState& ps = *engine.players[slot];
        const SessionData::Player* p = sessionPlayer(payload, i);
        if (plan.lit && p != nullptr) {
            const bool strip = plan.applyStrip || payload.scope == SceneScope::Whole;
            if (plan.swapSound) {
                const bool snap = playing && plan.on;
                if (strip)
                    applyChannelParams(*p, ps, snap);
                if (plan.applyStrip) {
                    ps.pan.set(session_ranges::kPan.fit(p->pan));
                    if (snap)
                        ps.pan.requestSnap();
                }
            } else {
                applyPlayerParams(*p, ps, false, strip);
                if (plan.applyStrip) {
                    ps.pan.set(session_ranges::kPan.fit(p->pan));
                    applyRack(p->fx, ps.rack);
                }
            }
        }
        if (!plan.on && ps.playState.get() != 0) {
            ps.playState.set(0);
            engine.launchAt[slot] = -1;
            engine.channels[slot]->sequencer.resetPosition();
            pushStop(ps, o);
        }
    }
    if (payload.tempo > 0.0)
        engine.requestedBpm.store(payload.tempo, std::memory_order_relaxed);
    payload.landed = true;
    engine.lastSceneTag.store(payload.tag, std::memory_order_relaxed);
    if (payload.tag < 0) // bit 63: a transplant
        engine.lastTransplantTag.store(payload.tag, std::memory_order_relaxed);
    engine.scenesLanded.fetch_add(1, std::memory_order_release);
    engine.scenesInFlight.fetch_sub(1, std::memory_order_acq_rel);
    if (retireHasRoom(engine))
        engine.sceneRetire.push(std::move(engine.currentScene));
}

} // namespace

bool Engine::postScene(ScenePayloadPtr payload)
{
    if (payload == nullptr)
        return false;
    // A kit the payload carries lands on the block thread: its player's read caches go first.
    for (std::size_t i = 0; i < payload->plans.size() && i < players.size(); ++i)
        if (payload->plans[i].kit != nullptr && players[i] != nullptr)
            readyKitStore(players[i]->kit);
    // Counted before the push: the block thread may land the payload (and count it off)
    // before push() even returns here.
    scenesInFlight.fetch_add(1, std::memory_order_acq_rel);
    if (!sceneRing.push(std::move(payload))) {
        scenesInFlight.fetch_sub(1, std::memory_order_acq_rel);
        return false; // the payload is still the caller's and dies with it there
    }
    return true;
}

ScenePayloadPtr Engine::takeRetiredScene()
{
    ScenePayloadPtr out;
    sceneRetire.pop(out);
    return out;
}

void Engine::runScene(const Transport& transport, std::int64_t s, int frames)
{
    runSceneAs(transport, s, frames, transport.playingThisBlock());
}

void Engine::landScenesNow(const Transport& transport)
{
    // Each call lands at most one payload; the ring holds at most its capacity.
    const std::int64_t at = transport.position.load(std::memory_order_relaxed);
    for (std::size_t k = 0; k <= sceneRing.capacity() + 1; ++k)
        runSceneAs(transport, at, 0, false);
}

void Engine::runSceneAs(const Transport& transport, std::int64_t s, int frames, bool playing)
{
    ScenePayload* payload = payloadToLand(*this);
    if (payload == nullptr)
        return;
    // A landing writes into any player's state: none of them may sleep through it.
    nudgeAll = true;
    const int n = std::max(0, frames);
    const Landing at {s, n, playing, handOverFrame(*this, transport, *payload, s, playing)};
    const bool waiting = startDueParts(*this, transport, *payload, at);
    // Completion waits for every part and for the block that holds the hand-over frame.
    if (waiting || (playing && at.h >= s + n))
        return;
    completeScene(*this, *payload, playing, static_cast<std::int32_t>(at.offset()));
}

} // namespace jorv
