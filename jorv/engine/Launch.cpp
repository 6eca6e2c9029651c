// Launches, retunes and stretch switches at bars.
#include "jorv/engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace jorv {

namespace {

void pushStop(PlayerState& s)
{
    VoiceEvent stop;
    stop.kind = VoiceEvent::kStop;
    stop.velocity = 1.0f;
    s.events.push(stop); // dropped when the ring is full
}

} // namespace

void Engine::runLaunch(const Transport& transport, std::int64_t blockStart, int frames)
{
    const std::int64_t s = blockStart;
    const std::int64_t e = s + std::max(0, frames);
    const std::int64_t g = std::max<std::int64_t>(s, 0);
    const bool playing = transport.playingThisBlock();

    // Play flag changes. A stop and a start between two blocks (the generation moved on
    // while the flag reads "playing" both times) is a restart: the stop, then the start.
    const std::int32_t generation = transport.playGeneration.load(std::memory_order_relaxed);
    const bool restarted = playing && lastPlaying && generation != lastGeneration;
    const bool justStopped = lastPlaying && (!playing || restarted);
    const bool justStarted = playing && (!lastPlaying || restarted);
    if (justStopped) {
        for (int i = 0; i < kPlayers; ++i) {
            PlayerState& ps = *players[static_cast<std::size_t>(i)];
            const std::uint8_t state = ps.playState.get();
            const std::uint8_t hotCue = ps.deck.hotCueStart.get();
            if (state == 1 || state == 2) {
                ps.playState.set(1);
                pushStop(ps);
            } else if (hotCue == 1 || hotCue == 2) {
                pushStop(ps);
            }
            // A deck started by a hot cue waits for the master's next start again.
            if (hotCue == 1 || hotCue == 2)
                ps.deck.hotCueStart.set(1);
            channels[static_cast<std::size_t>(i)]->sequencer.resetPosition();
            launchAt[static_cast<std::size_t>(i)] = -1;
            ps.launchRequest.store(-1, std::memory_order_relaxed);
        }
    }
    if (justStarted) {
        for (int i = 0; i < kPlayers; ++i) {
            const PlayerState& ps = *players[static_cast<std::size_t>(i)];
            if (ps.playState.get() == 1 || ps.deck.hotCueStart.get() == 1)
                launchAt[static_cast<std::size_t>(i)] = -2;
        }
    }
    lastPlaying = playing;
    lastGeneration = generation;

    // Each player in slot order: what it was asked, then its launch.
    for (int i = 0; i < kPlayers; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        PlayerState& ps = *players[slot];
        Channel& c = *channels[slot];

        // A plain load first keeps the common case (nothing asked) free of read-modify-writes.
        if (ps.launchRequest.load(std::memory_order_relaxed) != -1) {
            const std::int64_t request = ps.launchRequest.exchange(-1, std::memory_order_acq_rel);
            if (request != -1) {
                doze[slot].nudged = true;
                ps.playState.set(1);
                launchAt[slot] = playing ? g : -1;
                launchBeat[slot] = playing ? transport.beatAt(request) : 0.0;
            }
        }
        if (ps.launchCommand.load(std::memory_order_relaxed) != 0) {
            const std::uint8_t command = ps.launchCommand.exchange(0, std::memory_order_acq_rel);
            doze[slot].nudged = doze[slot].nudged || command != 0;
            if (command == 2) {
                ps.playState.set(0);
                launchAt[slot] = -1;
                launchFromTop[slot] = false;
                c.sequencer.resetPosition();
                pushStop(ps);
            } else if (command == 1) {
                launchFromTop[slot] = false;
                ps.playState.set(1);
                launchAt[slot] = playing ? -2 : -1;
            }
        }

        // The launch frame. "The next bar line" is decided on frames: the first bar whose
        // start frame is at or after the block start, so a block that starts exactly on a bar
        // launches in that block. Its beat is the bar's exact beat.
        if (!playing || launchAt[slot] == -1)
            continue;
        std::int64_t o = launchAt[slot];
        double beat = launchBeat[slot];
        if (o == -2) {
            const std::int64_t bar = transport.barAtOrAfter(s);
            o = transport.frameAtBar(bar);
            beat = launchFromTop[slot] ? 0.0 : 4.0 * static_cast<double>(bar);
        }

        // Sample players bring their stretcher in line first.
        const PlayMode mode = ps.playMode();
        const bool sample = mode == PlayMode::Loop || mode == PlayMode::OneShot || mode == PlayMode::Slice;
        if (sample && !deckCase(i, mode))
            c.voice.syncStretcher(ps, transport);

        // Launch when the first frame, sent early by the output latency, falls in this block.
        const std::int64_t early = o - playerLatency(i);
        if (early >= e)
            continue;
        if (mode == PlayMode::Loop) {
            VoiceEvent start;
            start.kind = VoiceEvent::kStart;
            start.offset = static_cast<std::int32_t>(std::clamp<std::int64_t>(early - s, 0, std::max(0, frames - 1)));
            start.beat = beat;
            start.velocity = 1.0f;
            ps.events.push(start);
        }
        ps.startBeat.set(beat);
        if (ps.deck.hotCueStart.get() == 1) {
            ps.deck.hotCueBar.set(beat);
            ps.deck.hotCueStart.set(2);
        }
        ps.playState.set(2);
        launchAt[slot] = -1;
        launchFromTop[slot] = false;
    }
}

void Engine::runRetune(const Transport& transport, std::int64_t blockStart, int frames)
{
    const std::int64_t s = blockStart;
    const std::int64_t e = s + std::max(0, frames);
    const bool playing = transport.playingThisBlock();

    // The newest retune wins.
    Retune r;
    while (retunes.pop(r)) {
        retuneBar = r.bar;
        retuneSemitones = r.semitones;
        retunePending = true;
    }
    if (!retunePending)
        return;

    // It lands at the start of its bar (at once while stopped or without a bar).
    const std::int64_t handover = !playing || retuneBar < 0 ? s : transport.frameAtBar(retuneBar);
    if (playing && handover >= e)
        return;

    // Every player takes its new pitch; held sequencer notes that run across the hand-over
    // end there, so no note carries the old key past the bar.
    const double b = transport.beatAt(std::max(s, handover));
    for (int i = 0; i < kPlayers; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        PlayerState& ps = *players[slot];
        Channel& c = *channels[slot];
        const float semis = retuneSemitones[slot];
        ps.pitchSemitones.set(std::isfinite(semis) ? semis : 0.0f);
        c.synth.pitchSnap = true;
        const double origin = ps.startBeat.get();
        if (std::isfinite(b) && std::isfinite(origin))
            c.sequencer.cutHeld(b - origin);
    }
    retunePending = false;
    nudgeAll = true;
}

void Engine::runStretch(const Transport& transport, std::int64_t blockStart, int frames)
{
    const std::int64_t e = blockStart + std::max(0, frames);
    const bool playing = transport.playingThisBlock();

    // Take every switch; a later one for the same player replaces an earlier one.
    StretchSwitch sw;
    while (stretchSwitches.pop(sw)) {
        if (sw.player < 0 || sw.player >= kPlayers)
            continue;
        const auto slot = static_cast<std::size_t>(sw.player);
        stretchBar[slot] = sw.bar;
        stretchPitchMode[slot] = sw.pitchMode;
        stretchPending[slot] = true;
        players[slot]->stretchWaiting.set(!sw.pitchMode);
    }

    // A pending switch lands in the block that holds its bar (at once while stopped, for a
    // player that does not play, or without a bar).
    for (int i = 0; i < kPlayers; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        if (!stretchPending[slot])
            continue;
        PlayerState& ps = *players[slot];
        const bool due
            = !playing || ps.playState.get() != 2 || stretchBar[slot] < 0 || transport.frameAtBar(stretchBar[slot]) < e;
        if (!due)
            continue;
        ps.pitchMode.set(stretchPitchMode[slot]);
        ps.stretchWaiting.set(false);
        stretchPending[slot] = false;
        doze[slot].nudged = true;
    }
}

} // namespace jorv
