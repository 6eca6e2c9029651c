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
    const int n = std::max(0, frames);
    const std::int64_t e = s + n;

    // A landed payload goes back to the message thread once there is room.
    const auto retireHasRoom = [this] { return sceneRetire.size() < sceneRetire.capacity(); };
    if (currentScene != nullptr && currentScene->landed && retireHasRoom())
        sceneRetire.push(std::move(currentScene));

    // The payload to work on. A payload that began landing always finishes first; one
    // that has not can be superseded by a newer one, so payloads posted before a bar
    // collapse to the newest. With the retire ring full nothing new is taken: the current
    // payload could not be let go without freeing it here.
    for (;;) {
        if (currentScene != nullptr && !retireHasRoom()) {
            if (currentScene->landed)
                return;
            break;
        }
        if (currentScene != nullptr && currentScene->landed)
            return; // defensive: a landed payload is only ever waiting for retire room
        if (currentScene != nullptr && currentScene->started)
            break;
        ScenePayloadPtr next;
        if (!sceneRing.pop(next)) {
            if (currentScene == nullptr)
                return;
            break;
        }
        if (currentScene != nullptr) {
            sceneRetire.push(std::move(currentScene)); // room was checked above
            scenesInFlight.fetch_sub(1, std::memory_order_acq_rel);
        }
        currentScene = std::move(next);
    }
    ScenePayload& payload = *currentScene;

    // The hand-over frame: the block start while stopped, else the payload's bar (or the next
    // bar line), never before this block.
    std::int64_t h = s;
    if (playing)
        h = payload.bar < 0 ? transport.frameAtBar(transport.barAtOrAfter(s))
                            : std::max(transport.frameAtBar(payload.bar), s);

    // Lead-in: a player that starts a new sound needs its latency plus the priming
    // frames before the bar; when that no longer fits, the whole payload moves a bar later.
    if (playing && !payload.leadChecked) {
        for (int i = 0; i < kPlayers; ++i) {
            const ScenePayload::Plan& plan = payload.plans[static_cast<std::size_t>(i)];
            if (!plan.lit || plan.done || !plan.swapSound || !plan.on)
                continue;
            if (h - playerLatency(i) - kSceneLeadFrames < s) {
                payload.bar = barHolding(transport, h) + 1;
                h = transport.frameAtBar(payload.bar);
                break;
            }
        }
        payload.leadChecked = true;
    }

    // Each player's part, as soon as it is due: what it stops, stages and launches.
    bool waiting = false;
    for (int i = 0; i < kPlayers; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        ScenePayload::Plan& plan = payload.plans[slot];
        if (plan.done)
            continue;
        if (!plan.lit) {
            plan.done = true;
            continue;
        }
        PlayerState& ps = *players[slot];
        Channel& c = *channels[slot];
        const bool stopped = ps.playState.get() == 0;
        if (playing) {
            const bool primes = plan.on && (plan.swapSound || plan.setPattern || stopped);
            const std::int64_t due = primes ? h - playerLatency(i) - kSceneLeadFrames : h;
            if (due >= e) {
                waiting = true;
                continue;
            }
        }
        plan.done = true;
        payload.started = true;

        if (plan.swapSound) {
            if (!stopped) {
                const std::int64_t at
                    = plan.on || !playing ? 0 : std::clamp<std::int64_t>(h - s, 0, std::max(0, n - 1));
                pushStop(ps, static_cast<std::int32_t>(at));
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
            c.sequencer.stageFollow(ps, std::move(plan.follow), plan.followTag, barHolding(transport, h));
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
                launchAt[slot] = playing ? -2 : -1;
                launchFromTop[slot] = plan.fromTop;
            } else {
                ps.playState.set(0);
                launchAt[slot] = -1;
                launchFromTop[slot] = false;
            }
        } else if (plan.on && stopped) {
            // A player this payload launches starts as the payload asks, like a swapped one.
            ps.playState.set(1);
            launchAt[slot] = playing ? -2 : -1;
            launchFromTop[slot] = plan.fromTop;
        }
    }

    // Completion waits for every part and for the block that holds the hand-over frame.
    if (waiting || (playing && h >= e))
        return;
    const auto o = static_cast<std::int32_t>(playing ? std::clamp<std::int64_t>(h - s, 0, std::max(0, n - 1)) : 0);

    // Completion: the payload's master (for a whole scene) and player settings, the players it
    // turns off stop at the hand-over, its tempo is asked for, and it counts as landed.
    if (payload.scope == SceneScope::Whole)
        applyMasterParams(payload.session, master, false);
    for (int i = 0; i < kPlayers; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const ScenePayload::Plan& plan = payload.plans[slot];
        PlayerState& ps = *players[slot];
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
            launchAt[slot] = -1;
            channels[slot]->sequencer.resetPosition();
            pushStop(ps, o);
        }
    }
    if (payload.tempo > 0.0)
        requestedBpm.store(payload.tempo, std::memory_order_relaxed);
    payload.landed = true;
    lastSceneTag.store(payload.tag, std::memory_order_relaxed);
    if (payload.tag < 0) // bit 63: a transplant
        lastTransplantTag.store(payload.tag, std::memory_order_relaxed);
    scenesLanded.fetch_add(1, std::memory_order_release);
    scenesInFlight.fetch_sub(1, std::memory_order_acq_rel);
    if (retireHasRoom())
        sceneRetire.push(std::move(currentScene));
}

} // namespace jorv
