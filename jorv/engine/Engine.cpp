/*
 * Builds the engine's state, readies it for a device and holds small calls made around the block
 * loop. Construction creates the player and channel objects once; prepare() must follow before the
 * first block, since the buffers start empty. Retunes and stretch switches go into rings for the
 * block thread to take, and deckCase() decides whose latency playerLatency() reports.
 */
#include "jorv/engine/Engine.h"

#include "jorv/synth/Wavetables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv {

Engine::Engine()
    : wavetables(synth::Wavetables::shared())
{
    launchAt.fill(-1);
    launchBeat.fill(0.0);
    launchFromTop.fill(false);
    stretchBar.fill(-1);
    // NaN equals nothing, itself included, so no real origin can be mistaken for this unset state.
    phaseOrigins.fill(std::numeric_limits<double>::quiet_NaN());
    for (int i = 0; i < kPlayers; ++i) {
        players[static_cast<std::size_t>(i)] = std::make_unique<PlayerState>(i);
        channels[static_cast<std::size_t>(i)] = std::make_unique<Channel>();
    }
    // Extra channels are numbered on from the players, 24 to 55.
    for (int j = 0; j < kExtras; ++j)
        extraStates[static_cast<std::size_t>(j)] = std::make_unique<PlayerState>(kPlayers + j);
}

Engine::~Engine() = default;

// Resets audio-side state only: the PlayerState settings and the posted retunes and switches stay
// as they were across a device restart.
void Engine::prepare(double rate, int block)
{
    // A NaN rate fails the first comparison and infinity the second, so both end at the default.
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : kDefaultRate;
    maxBlock = std::clamp(block, 1, kMaxBlockLimit);
    const auto m = static_cast<std::size_t>(maxBlock);

    const auto size = [](std::vector<float>& v, std::size_t count, float value) { v.assign(count, value); };
    for (auto* v : {&mainL, &mainR, &tailL, &tailR, &kickL, &kickR, &keyBusL, &keyBusR, &delaySendL, &delaySendR,
             &reverbSendL, &reverbSendR, &auditionL, &auditionR, &scratchOutL, &scratchOutR})
        size(*v, m, 0.0f);
    // A duck gain of 1 means no ducking: 1 + (1 - 1) x amount is 1 at any amount.
    size(duckGain, m, 1.0f);
    busesWritten = 0;
    // One vector holds a full block for each player: at 512 frames, 512 x 24 = 12288 floats.
    for (auto* v : {&postL, &postR, &partL, &partR})
        size(*v, m * kPlayers, 0.0f);
    size(extraPostL, m * kExtras, 0.0f);
    size(extraPostR, m * kExtras, 0.0f);
    sounding.fill(false);
    phaseOrigins.fill(std::numeric_limits<double>::quiet_NaN());

    for (std::size_t i = 0; i < channels.size(); ++i) {
        Channel& c = *channels[i];
        c.voice.prepare(sampleRate, maxBlock, static_cast<int>(i));
        c.deck.prepare(sampleRate, maxBlock);
        c.deck.setStartCounter(&deckStarts);
        c.poly.prepare();
        // Clears the filters but not the remembered parameters; a new rate still differs from
        // lastRate, so setEq() recomputes the coefficients.
        c.tone.reset();
        c.kickTone.reset();
        c.partTone.reset();
        c.synth.prepare(sampleRate, maxBlock, wavetables);
        c.kitEngine.prepare(sampleRate);
        c.partActive = c.partUsed = false;
        c.partMerge = c.synthMix = 0.0f;
        c.eventCount = 0;
        c.hasSignal = false;
        // Makes takeLive() snap to the next input's gain instead of gliding from an old one.
        c.liveOn = false;
        if (c.rackDsp == nullptr)
            c.rackDsp = std::make_unique<fx::RackDsp>();
        c.rackDsp->prepare(sampleRate, maxBlock);
        c.rackTail = 0;
        // Both gates start open and the pan gains match a centred pan, so a muted player fades out
        // from 1.
        c.mix = MixGains {};
    }
    for (ExtraChannel& x : extras) {
        x.tone.reset();
        if (x.rackDsp == nullptr)
            x.rackDsp = std::make_unique<fx::RackDsp>();
        x.rackDsp->prepare(sampleRate, maxBlock);
        x.hasSignal = false;
        x.rackTail = 0;
        x.liveOn = false;
        x.active = false;
        x.mix = MixGains {};
        x.idle = true;
    }

    masterChain.prepare(sampleRate, maxBlock);
    resting = false;
    quietFrames = 0;
    master.outPeak.set(0.0f);
    audition.prepare(sampleRate);
    tunePool.prepare(sampleRate, maxBlock, 0);

    // Full travel takes 5 ms: at 48000 Hz the step is 1/240, so a gate closes in 240 frames.
    fadeStep = static_cast<float>(1.0 / (sampleRate * 0.005));
    launchAt.fill(-1);
    launchBeat.fill(0.0);
    lastPlaying = false;

    // A scene payload survives a device restart: it goes on landing with the next blocks,
    // so no poster loses a change it was told was posted. One that has not begun landing
    // checks its lead-in again, against the new rate.
    if (currentScene != nullptr && !currentScene->started)
        currentScene->leadChecked = false;
}

void Engine::resetExtraMix(int index)
{
    if (index < 0 || index >= kExtras)
        return;
    PlayerState& s = *extraStates[static_cast<std::size_t>(index)];
    s.volume.set(0.85f);
    s.pan.set(0.0f);
    s.sumGain.set(1.0f);
    s.mute.set(false);
    s.solo.set(false);
    s.delaySend.set(0.0f);
    s.reverbSend.set(0.0f);
    s.sidechainAmount.set(0.0f);
    s.isSidechainSource.set(false);
    s.eq.hpFreq.set(20.0f);
    s.eq.hpRes.set(0.0f);
    s.eq.lpFreq.set(20000.0f);
    s.eq.lpRes.set(0.0f);
    s.eq.midFreq.set(1000.0f);
    s.eq.midGainDb.set(0.0f);
    s.eq.lowGainDb.set(0.0f);
    s.eq.highGainDb.set(0.0f);
    s.drive.set(0.0f);
    s.rack.clear();
}

// Adds separate counters, so one block in which two players ran short can count twice.
std::int64_t Engine::droppedBlocks() const
{
    std::int64_t sum = truncatedBlocks.load(std::memory_order_relaxed);
    for (const auto& c : channels)
        sum += c->voice.droppedBlocks() + c->deck.droppedBlocks();
    return sum;
}

bool Engine::retuneAtBar(std::int64_t bar, const std::array<float, kPlayers>& semitones)
{
    Retune r;
    r.bar = bar;
    r.semitones = semitones;
    return retunes.push(std::move(r));
}

void Engine::stretchAtBar(int player, std::int64_t bar, bool pitchMode)
{
    if (player < 0 || player >= kPlayers)
        return;
    // The push result is ignored, so the caller never learns of a switch lost to a full ring.
    stretchSwitches.push(StretchSwitch {player, bar, pitchMode});
}

// A song still waiting in the ring counts too, so the answer turns true before the deck holds it.
// The index is unchecked and must be 0-23.
bool Engine::deckCase(int player, PlayMode mode) const
{
    const auto i = static_cast<std::size_t>(player);
    return mode == PlayMode::Loop && (channels[i]->deck.hasSong() || !players[i]->deckLoads.empty());
}

int Engine::playerLatency(int player) const
{
    const auto i = static_cast<std::size_t>(player);
    const PlayMode mode = players[i]->playMode();
    if (mode == PlayMode::Synth || mode == PlayMode::Kit)
        return 0;
    if (deckCase(player, mode))
        return std::max(0, channels[i]->deck.latencyFrames());
    // Without a stretcher the voice adds no delay, so its starts need no lead.
    const IStretcher* stretcher = channels[i]->voice.active;
    return stretcher != nullptr ? std::max(0, stretcher->latencyOutputFrames()) : 0;
}

} // namespace jorv
