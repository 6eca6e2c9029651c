// The engine's block: hand-overs, the 24 players, the 32 extra channels, ducking, sums,
// returns and the master chain. Audio thread; nothing here allocates, locks or frees.
#include "jorv/engine/Engine.h"
#include "jorv/engine/detail/BlockMath.h"
#include "jorv/stretch/StretchPool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace jorv {

using namespace engine_detail;

struct Engine::Block {
    const Transport& transport;
    std::int64_t start; // the block's first frame
    int n; // frames rendered
    bool playing; // the transport's play state of this block
    bool anySolo;
    int barOffset; // frames to the next bar line, 0 on one, n + 1 for none in the block
    const LiveInput* live;
    const LiveInput* extraLive;
    StageClock* clock;
};

// Charges the time since its last mark to a stage of the attached profile; without one it
// reads no clock.
struct Engine::StageClock {
    BlockProfile* profile;
    std::int64_t last = 0;

    explicit StageClock(BlockProfile* p)
        : profile(p)
    {
        if (profile == nullptr)
            return;
        profile->nanos.fill(0);
        last = now();
    }

    void charge(int stage)
    {
        if (profile == nullptr)
            return;
        const std::int64_t t = now();
        profile->nanos[static_cast<std::size_t>(stage)] += t - last;
        last = t;
    }

    static std::int64_t now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

namespace {

constexpr int kStopFade = Voice::kStopFadeFrames;

bool voiceActive(const Voice& v)
{
    return v.playing || v.fadeOutLeft > 0 || v.ringCount > 0 || v.tailPos < v.tailSize || v.pendingSample != nullptr
        || v.parkedSample != nullptr;
}

bool isSampleMode(PlayMode m)
{
    return m == PlayMode::Loop || m == PlayMode::OneShot || m == PlayMode::Slice;
}

// Moves the poly bank's finished samples into the player's sample retire ring while it has
// room, keeping the rest in order at the front of the list; then offers waiting voices again.
void retirePoly(PolyBank& bank, PlayerState& s)
{
    int kept = 0;
    bool full = false;
    for (int k = 0; k < bank.retiredCount; ++k) {
        auto& r = bank.retired[static_cast<std::size_t>(k)];
        if (r == nullptr)
            continue;
        if (!full && s.sampleRetire.push(std::move(r)))
            continue;
        full = true;
        if (kept != k)
            bank.retired[static_cast<std::size_t>(kept)] = std::move(r);
        ++kept;
    }
    bank.retiredCount = kept;
    for (auto& v : bank.voices)
        if (v.retirePending)
            bank.retire(v);
}

synth::SynthEvent noteEntry(const VoiceEvent& e, int n, std::uint8_t kind)
{
    synth::SynthEvent out;
    out.frame = std::clamp(e.offset, 0, std::max(0, n - 1));
    out.kind = kind;
    out.note = static_cast<std::int32_t>(std::lround(std::clamp(finiteOr(e.note, 0.0f), -1.0e6f, 1.0e6f)));
    out.velocity = clampFinite(e.velocity, 0.0f, 1.0f, 0.0f);
    out.live = e.live;
    return out;
}

} // namespace

void Engine::takeNoteEvents(PlayerState& s, Channel& c, int n)
{
    VoiceEvent e;
    while (s.events.pop(e)) {
        std::uint8_t kind = 0;
        switch (e.kind) {
        case VoiceEvent::kStop:
            kind = synth::StopSequenced;
            break;
        case VoiceEvent::kKill:
            kind = synth::Kill;
            break;
        case VoiceEvent::kTrigger:
            kind = synth::NoteOn;
            break;
        case VoiceEvent::kNoteOff:
            kind = synth::NoteOff;
            break;
        default:
            continue; // starts and unknown kinds are not notes
        }
        if (c.eventCount < kMaxNoteEvents)
            c.events[static_cast<std::size_t>(c.eventCount++)] = noteEntry(e, n, kind);
    }
    synth::SynthEngine::sortEvents(c.events.data(), c.eventCount);
}

void Engine::addTail(int n)
{
    addInto(mainL.data(), tailL.data(), n);
    addInto(mainR.data(), tailR.data(), n);
}

void Engine::stopVoiceAsTail(PlayerState& s, Channel& c, const Transport& transport, int n)
{
    Voice& v = c.voice;
    if (!voiceActive(v))
        return;
    v.synced = v.triggeredNote = v.finishLoop = v.held = false;
    if (v.playing && v.fadeOutLeft == 0)
        v.startFadeOut(kStopFade);
    v.processBlock(s, transport, tailL.data(), tailR.data(), n, false);
    addTail(n);
}

void Engine::idlePlayer(PlayerState& s, Channel& c, const Block& b)
{
    c.synthMix = s.playMode() == PlayMode::Synth ? 1.0f : 0.0f;
    s.busy.set(0);
    s.level.set(decayed(s.level.get()));
    snapFinite(s.volume);
    snapFinite(s.sumGain);
    snapFinite(s.pan);
    c.mix.mute = s.mute.get() ? 0.0f : 1.0f;
    c.mix.solo = !b.anySolo || s.solo.get() ? 1.0f : 0.0f;
    s.outLevel.set(decayed(s.outLevel.get()));
}

void Engine::renderPlayer(int i, const Block& b)
{
    PlayerState& s = *players[static_cast<std::size_t>(i)];
    Channel& c = *channels[static_cast<std::size_t>(i)];
    const Transport& t = b.transport;
    const int n = b.n;
    const auto stretch = static_cast<std::size_t>(i) * static_cast<std::size_t>(maxBlock);
    float* mL = mainL.data();
    float* mR = mainR.data();
    float* pL = partL.data() + stretch;
    float* pR = partR.data() + stretch;

    // D1. Live input.
    const float* inL = nullptr;
    const float* inR = nullptr;
    takeLive(b.live != nullptr ? &b.live[i] : nullptr, c.liveGain, c.liveOn, n, inL, inR);
    const bool liveIn = inL != nullptr;

    // D2. Mode set-up; a loop player playing a song takes its sidechain role from its stems.
    const PlayMode mode = s.playMode();
    const bool sampleMode = isSampleMode(mode);
    c.eventCount = 0;
    const bool inDeck = deckCase(i, mode);
    if (inDeck) {
        const int stems = s.stems.get() & 15;
        const int k = stems == 0 || stems == 15 ? 0 : stems & 1;
        if (c.stemKey >= 0 && k != c.stemKey)
            s.isSidechainSource.set(k != 0);
        c.stemKey = k;
    } else {
        c.stemKey = -1;
    }

    // D3. Poly bank set-up.
    const bool poly = s.poly.get();
    if (sampleMode && !poly && c.poly.anyActive()) {
        c.poly.silence();
        s.heldKeys[0].store(0, std::memory_order_relaxed);
        s.heldKeys[1].store(0, std::memory_order_relaxed);
        s.voiceGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    const SampleData* sample = c.voice.sample.get();
    if (sampleMode && poly) {
        const double sampleRateOf = sample != nullptr ? usableRate(sample->sampleRate) : sampleRate;
        const StretchParams sp = s.stretchParams(t.bpm(), sampleRateOf, sampleRate, 0.0f);
        c.poly.setBaseRate(sp.tempoRatio != 0.0 ? sp.pitchRatio / sp.tempoRatio : 1.0);
        c.poly.gateOn = s.gateOn.get();
        const float releaseMs = clampFinite(s.gateReleaseMs.get(), 0.0f, 600000.0f, 0.0f);
        c.poly.gateReleaseFrames = std::max(1, static_cast<int>(releaseMs / 1000.0f * static_cast<float>(sampleRate)));
        c.poly.fadeInMs = std::max(0.0f, finiteOr(s.fadeInMs.get(), 0.0f));
        c.poly.fadeOutMs = std::max(0.0f, finiteOr(s.fadeOutMs.get(), 0.0f));
        c.poly.sustainStart = c.poly.sustainEnd = -1;
        c.poly.sustainXfade = 0;
        if (sample != nullptr) {
            const PlaySpan span = s.playSpanAt(sample->frames, sample->sampleRate, s.loopLengthBarsX100.get());
            if (span.loopStart >= 0 && span.loopEnd > span.loopStart) {
                const double ms = std::max(0.0f, finiteOr(s.loopXfadeMs.get(), 0.0f));
                const double wanted = std::min(1.0e9, usableRate(sample->sampleRate) * ms * 0.001);
                c.poly.sustainStart = span.loopStart;
                c.poly.sustainEnd = span.loopEnd;
                c.poly.sustainXfade = std::max<std::int32_t>(0,
                    std::min({static_cast<std::int32_t>(std::lround(wanted)), span.loopStart,
                        span.loopEnd - span.loopStart}));
            }
        }
    }

    // D4. Slice tables: a replaced table waits in the channel until the retire ring has room.
    if (c.parkedSlices != nullptr)
        s.sliceRetire.push(std::move(c.parkedSlices));
    while (c.parkedSlices == nullptr && !s.sliceSets.empty()) {
        std::shared_ptr<const SliceSet> incoming;
        s.sliceSets.pop(incoming);
        c.parkedSlices = std::move(c.slices);
        c.slices = std::move(incoming);
        if (c.parkedSlices != nullptr)
            s.sliceRetire.push(std::move(c.parkedSlices));
    }

    // D5. The voice's slice table and the poly bank's retired samples.
    c.voice.slices = mode == PlayMode::Slice ? c.slices.get() : nullptr;
    retirePoly(c.poly, s);

    // D6. Kit sync.
    c.kitEngine.syncKit(s);
    c.kitEngine.syncParts(s, b.playing, b.barOffset, n);

    // D7. Sequencer.
    runSequencer(s, c, t, n, mode);

    // D8. Events by mode.
    if (mode == PlayMode::Synth || mode == PlayMode::Kit) {
        takeNoteEvents(s, c, n);
    } else if (mode == PlayMode::Loop && c.wasSynthOrKit && s.playState.get() == 2 && b.playing) {
        // Back from the synth or the kit: pick the loop up in phase with the bar grid.
        VoiceEvent start;
        start.kind = VoiceEvent::kStart;
        start.velocity = 1.0f;
        start.beat = s.startBeat.get();
        s.events.push(start);
    }
    c.wasSynthOrKit = mode == PlayMode::Synth || mode == PlayMode::Kit;

    // D9. Idle test. A waiting sample wakes only a player whose block takes it in (the voice
    // of a sample mode); a synth, a kit or a song leaves it waiting for a sample mode.
    const bool takesSample = sampleMode && !inDeck;
    bool idle = !voiceActive(c.voice) && (!takesSample || s.samples.empty()) && !c.poly.anyActive()
        && !c.synth.isSounding() && !c.kitEngine.isSounding() && c.eventCount == 0 && s.events.empty() && !liveIn
        && !c.hasSignal && !c.partActive && c.rackTail == 0;
    if (idle && sampleMode && poly)
        idle = s.heldKeys[0].load(std::memory_order_relaxed) == 0 && s.heldKeys[1].load(std::memory_order_relaxed) == 0;
    if (idle)
        idle = !c.deck.isSounding() && !(inDeck && c.deck.busy(s));

    // D10. The first idle block after a sounding one clears the DSP state once.
    const auto slot = static_cast<std::size_t>(i);
    const bool wasSounding = sounding[slot];
    sounding[slot] = !idle;
    c.partUsed = false;
    if (idle && wasSounding) {
        c.tone.reset();
        c.kickTone.reset();
        c.partTone.reset();
        c.rackDsp->reset();
    }

    // D11. Idle: only the meters and the mix follow the user.
    if (idle) {
        idlePlayer(s, c, b);
        return;
    }

    // D12. Sources.
    b.clock->charge(BlockProfile::kStrip);
    const float mixBefore = c.synthMix;
    const float mixTarget = mode == PlayMode::Synth ? 1.0f : 0.0f;
    c.synthMix = stepTowards(c.synthMix, mixTarget, static_cast<float>(n) / static_cast<float>(kSynthFadeFrames));
    const float mixAfter = c.synthMix;

    const bool partBus = s.kit.partBus.get();
    bool partInUse = false;
    bool otherSounded = false; // the synth or the kit sounded in this block
    const auto deckTail = [&] {
        if (!c.deck.isSounding())
            return;
        c.deck.handOver();
        c.deck.process(s, t, tailL.data(), tailR.data(), n, false);
        addTail(n);
    };
    const auto synthTail = [&] {
        if (!c.synth.isSounding())
            return;
        c.synth.kill();
        c.synth.process(s, t, nullptr, 0, tailL.data(), tailR.data(), n);
        addTail(n);
        otherSounded = true;
    };
    const auto kitTail = [&] {
        if (!c.kitEngine.isSounding())
            return;
        c.kitEngine.kill();
        c.kitEngine.process(s, t, sampleRate, nullptr, 0, tailL.data(), tailR.data(), nullptr, nullptr, n,
            partBus ? pL : nullptr, partBus ? pR : nullptr, nullptr);
        addTail(n);
        partInUse = partBus;
        otherSounded = true;
    };
    const auto polyStems = [&] {
        c.poly.stems = c.voice.stems.get();
        c.poly.stemSelection = s.stems.get() & 15;
        c.poly.stemFadeFrames = static_cast<std::int32_t>(std::lround(0.005 * sampleRate));
    };
    const auto releasedPoly = [&] {
        if (!c.poly.anyActive())
            return;
        c.poly.releaseAll();
        polyStems();
        c.poly.renderAdd(mL, mR, n);
    };

    bool kickToKey = false;
    if (mode == PlayMode::Synth) {
        c.synth.process(s, t, c.events.data(), c.eventCount, mL, mR, n);
        otherSounded = true;
        stopVoiceAsTail(s, c, t, n);
        deckTail();
        kitTail();
        releasedPoly();
        s.busy.set(c.synth.isSounding() || c.voice.busy() || c.kitEngine.isSounding() ? 1 : 0);
    } else if (mode == PlayMode::Kit) {
        const bool kickKey = s.isSidechainSource.get() && s.kit.keySource.get() == 0;
        c.kitEngine.process(s, t, sampleRate, c.events.data(), c.eventCount, mL, mR, kickKey ? kickL.data() : nullptr,
            kickKey ? kickR.data() : nullptr, n, partBus ? pL : nullptr, partBus ? pR : nullptr, nullptr);
        partInUse = partBus;
        otherSounded = true;
        stopVoiceAsTail(s, c, t, n);
        deckTail();
        synthTail();
        releasedPoly();
        s.busy.set(c.kitEngine.isSounding() || c.voice.busy() || c.synth.isSounding() ? 1 : 0);
    } else if (inDeck) {
        c.deck.process(s, t, mL, mR, n, true);
        stopVoiceAsTail(s, c, t, n);
        synthTail();
        kitTail();
        releasedPoly();
        s.busy.set(c.deck.isSounding() || c.voice.busy() ? 1 : 0);
    } else {
        c.voice.processBlock(s, t, mL, mR, n, true);
        deckTail();
        synthTail();
        kitTail();
        if (poly) {
            const Voice& v = c.voice;
            const SampleData* vs = v.sample.get();
            const std::int32_t start = v.spanStart;
            std::int32_t end = v.spanEnd;
            if (vs != nullptr) {
                end = mode == PlayMode::Slice ? s.playSpanAt(vs->frames, vs->sampleRate, s.loopLengthBarsX100.get()).end
                                              : std::min(std::max(start + 1, vs->frames), v.spanEnd);
            }
            const int ownNote = v.sliceIndex >= 0
                ? v.sliceIndex
                : static_cast<int>(std::lround(std::clamp(v.pitchOffset, -1000.0f, 1000.0f)));
            c.poly.syncHeld(s, v.sample, start, end, v.isLoop, 1.0f, ownNote, true,
                mode == PlayMode::Slice ? c.slices.get() : nullptr);
            polyStems();
            c.poly.renderAdd(mL, mR, n);
        }
    }

    // D13. Poly retire again, after the render.
    retirePoly(c.poly, s);

    // D14. Live input, with the ramped live gain.
    if (liveIn) {
        for (int k = 0; k < n; ++k) {
            const float g = c.liveGain.nextRamp();
            mL[k] += finiteOr(inL[k], 0.0f) * g;
            mR[k] += finiteOr(inR[k], 0.0f) * g;
        }
    }

    // D15. The part pair fades into the main pair when a rack would otherwise miss it.
    bool mergeComplete = false;
    if (partInUse) {
        const float target = s.rack.hasEffect() && s.sidechainAmount.get() <= 0.0f ? 1.0f : 0.0f;
        // Judged as the block begins: in the block where the merge reaches 1 the part pair
        // still carries the share not yet merged, and that share must be summed too.
        mergeComplete = target == 1.0f && c.partMerge >= 1.0f;
        if (c.kitEngine.apartUsed && c.partMerge == target && target == 1.0f) {
            // Arrived: the step leaves the share where it is on every frame, so one share
            // serves the block.
            const float share = c.partMerge;
            const float rest = 1.0f - share;
            for (int k = 0; k < n; ++k) {
                mL[k] += pL[k] * share;
                mR[k] += pR[k] * share;
                pL[k] *= rest;
                pR[k] *= rest;
            }
        } else if (c.kitEngine.apartUsed && (c.partMerge > 0.0f || target == 1.0f)) {
            for (int k = 0; k < n; ++k) {
                c.partMerge = stepTowards(c.partMerge, target, fadeStep);
                mL[k] += pL[k] * c.partMerge;
                mR[k] += pR[k] * c.partMerge;
                pL[k] *= 1.0f - c.partMerge;
                pR[k] *= 1.0f - c.partMerge;
            }
        } else {
            c.partMerge = target;
        }
    }

    // D16. Rack.
    b.clock->charge(mode == PlayMode::Synth ? BlockProfile::kSynth
            : mode == PlayMode::Kit         ? BlockProfile::kKit
            : inDeck                        ? BlockProfile::kDeck
                                            : BlockProfile::kSample);
    if (c.rackDsp->process(s.rack, mL, mR, n, tunePool))
        c.rackTail = c.rackDsp->heard ? std::max(0, c.rackDsp->tailFrames) : std::max(0, c.rackTail - n);
    else
        c.rackTail = 0;
    b.clock->charge(BlockProfile::kRack);

    // D17, D18. Channel EQ and drive.
    s.eq.beginBlock(n);
    s.drive.advance(n);
    runInsert(c.tone, s, mixBefore, mixAfter, mL, mR, n);

    // D19. The part pair's own insert.
    bool partToneRan = false;
    if (partInUse && ((c.kitEngine.apartUsed && !mergeComplete) || c.partActive)) {
        runInsert(c.partTone, s, mixBefore, mixAfter, pL, pR, n);
        partToneRan = true;
    } else if (!partInUse && c.partActive) {
        // The insert's tail plays out into the silent part pair.
        zero(pL, n);
        zero(pR, n);
        runInsert(c.partTone, s, mixBefore, mixAfter, pL, pR, n);
        partToneRan = true;
    } else {
        c.partTone.reset();
    }
    float partPeak = 0.0f;
    if (partToneRan && !pairPeak(pL, pR, n, partPeak)) {
        zero(pL, n);
        zero(pR, n);
        c.partTone.reset();
    }
    c.partActive = partToneRan && partPeak > kSignalFloor;
    c.partUsed = partToneRan;

    // D20. Meters. A source or setting that produced a non-finite sample silences the block
    // and clears the state it may have poisoned.
    float mainPeak = 0.0f;
    if (!pairPeak(mL, mR, n, mainPeak)) {
        zero(mL, n);
        zero(mR, n);
        c.tone.reset();
        c.rackDsp->reset();
    }
    float peak = mainPeak;
    if (partToneRan) {
        peak = 0.0f;
        for (int k = 0; k < n; ++k)
            peak = std::max(peak, std::max(std::fabs(mL[k] + pL[k]), std::fabs(mR[k] + pR[k])));
    }
    s.level.set(std::max(decayed(s.level.get()), peak));
    if (sampleMode && !otherSounded && !liveIn) {
        // A sample source's own state keeps it sounding; the flag only lets earlier signal go.
        if (c.hasSignal)
            c.hasSignal = mainPeak > kSignalFloor;
    } else {
        c.hasSignal = mainPeak > kSignalFloor;
    }

    // D21. The kick pair's insert.
    if (mode == PlayMode::Kit && s.isSidechainSource.get() && s.kit.keySource.get() == 0 && c.kitEngine.kickSounded) {
        runInsert(c.kickTone, s, mixBefore, mixAfter, kickL.data(), kickR.data(), n);
        kickToKey = true;
    } else {
        c.kickTone.reset();
    }

    // D22. Fader and key.
    const bool toKey = s.isSidechainSource.get() && (mode != PlayMode::Kit || s.kit.keySource.get() == 1);
    faderAndKey(s, c.mix, mL, mR, postL.data() + stretch, postR.data() + stretch, pL, pR, c.partUsed, toKey,
        kickL.data(), kickR.data(), kickToKey, n);
    b.clock->charge(BlockProfile::kStrip);
}

void Engine::renderExtra(int j, const Block& b)
{
    PlayerState& s = *extraStates[static_cast<std::size_t>(j)];
    ExtraChannel& x = extras[static_cast<std::size_t>(j)];
    const int n = b.n;
    float* mL = mainL.data();
    float* mR = mainR.data();

    // E1, E2.
    const float* inL = nullptr;
    const float* inR = nullptr;
    takeLive(b.extraLive != nullptr ? &b.extraLive[j] : nullptr, x.liveGain, x.liveOn, n, inL, inR);
    if (inL != nullptr) {
        for (int k = 0; k < n; ++k) {
            const float g = x.liveGain.nextRamp();
            mL[k] = finiteOr(inL[k], 0.0f) * g;
            mR[k] = finiteOr(inR[k], 0.0f) * g;
        }
    } else if (x.hasSignal || x.rackTail > 0) {
        zero(mL, n); // tails ring out
        zero(mR, n);
    } else {
        // E7. Idle: the first idle block clears the DSP state; the mix follows the user at once.
        if (x.active) {
            x.tone.reset();
            x.rackDsp->reset();
        }
        x.active = false;
        s.level.set(decayed(s.level.get()));
        snapFinite(s.volume);
        snapFinite(s.sumGain);
        snapFinite(s.pan);
        snapFinite(s.drive);
        snapFinite(s.eq);
        x.mix.mute = s.mute.get() ? 0.0f : 1.0f;
        x.mix.solo = !b.anySolo || s.solo.get() ? 1.0f : 0.0f;
        s.outLevel.set(decayed(s.outLevel.get()));
        return;
    }
    x.active = true;

    // E3. Rack.
    b.clock->charge(BlockProfile::kStrip);
    if (x.rackDsp->process(s.rack, mL, mR, n, tunePool))
        x.rackTail = x.rackDsp->heard ? std::max(0, x.rackDsp->tailFrames) : std::max(0, x.rackTail - n);
    else
        x.rackTail = 0;
    b.clock->charge(BlockProfile::kRack);

    // E4. Channel EQ and drive.
    s.eq.beginBlock(n);
    s.drive.advance(n);
    runInsert(x.tone, s, 0.0f, 0.0f, mL, mR, n);

    // E5. Meters, fader and key.
    float peak = 0.0f;
    if (!pairPeak(mL, mR, n, peak)) {
        zero(mL, n);
        zero(mR, n);
        x.tone.reset();
        x.rackDsp->reset();
    }
    s.level.set(std::max(decayed(s.level.get()), peak));
    x.hasSignal = peak > kSignalFloor;
    const auto stretch = static_cast<std::size_t>(j) * static_cast<std::size_t>(maxBlock);
    faderAndKey(s, x.mix, mL, mR, extraPostL.data() + stretch, extraPostR.data() + stretch, nullptr, nullptr, false,
        s.isSidechainSource.get(), nullptr, nullptr, false, n);
}

void Engine::processBlock(const Transport& transport, float* outL, float* outR, int frames, const float* clickL,
    const float* clickR, const LiveInput* live, float* recordL, float* recordR, const LiveInput* extraLive)
{
    const int requested = std::max(0, frames);
    const bool record = recordL != nullptr && recordR != nullptr;
    const auto silenceFrom = [&](int from) {
        if (requested <= from)
            return;
        zero(outL != nullptr ? outL + from : nullptr, requested - from);
        zero(outR != nullptr ? outR + from : nullptr, requested - from);
        if (record) {
            zero(recordL + from, requested - from);
            zero(recordR + from, requested - from);
        }
    };

    // Before the first prepare there is nothing to render with.
    if (mainL.empty()) {
        silenceFrom(0);
        return;
    }

    // A. Block set-up.
    StageClock clock(profile);
    const int n = std::min(requested, maxBlock);
    if (requested > maxBlock) {
        silenceFrom(maxBlock);
        truncatedBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    if (n < 1)
        return;
    float* outLeft = outL != nullptr ? outL : scratchOutL.data();
    float* outRight = outR != nullptr ? outR : scratchOutR.data();
    deckStarts = 1;
    for (float* x : {outLeft, outRight, keyBusL.data(), keyBusR.data(), delaySendL.data(), delaySendR.data(),
             reverbSendL.data(), reverbSendR.data()})
        zero(x, n);

    // B. Hand-overs.
    const std::int64_t start = transport.position.load(std::memory_order_relaxed);
    const double bpm = transport.bpm();
    masterChain.beginBlock(master, n, bpm);
    runScene(transport, start, n);
    runLaunch(transport, start, n);
    runRetune(transport, start, n);
    runStretch(transport, start, n);

    // C. Block-wide values.
    bool anySolo = false;
    for (int i = 0; i < kPlayers; ++i) {
        PlayerState& s = *players[static_cast<std::size_t>(i)];
        phaseOrigins[static_cast<std::size_t>(i)]
            = s.playState.get() == 2 ? s.startBeat.get() : std::numeric_limits<double>::quiet_NaN();
        for (auto& p : s.kit.padPeak) {
            const float v = p.get();
            if (v > 0.0f)
                p.set(decayed(v));
        }
        anySolo = anySolo || s.solo.get();
    }
    for (const auto& s : extraStates)
        anySolo = anySolo || s->solo.get();
    const bool playing = transport.playingThisBlock();
    const std::int64_t nextBar = transport.frameAtBar(transport.barAtOrAfter(start));
    const int barOffset = static_cast<int>(std::clamp<std::int64_t>(saturatingSub(nextBar, start), 0, n + 1));
    const Block block {transport, start, n, playing, anySolo, barOffset, live, extraLive, &clock};
    clock.charge(BlockProfile::kSetup);

    // D. Players.
    for (int i = 0; i < kPlayers; ++i)
        renderPlayer(i, block);

    // E. Extra channels.
    for (int j = 0; j < kExtras; ++j)
        renderExtra(j, block);
    clock.charge(BlockProfile::kStrip);

    // Rest: while nothing can sound, the silent block needs no sums, returns or chain.
    // Anything that can sound leaves the rest in its own block.
    audition.tempo.store(bpm, std::memory_order_relaxed);
    const bool click = clickL != nullptr && clickR != nullptr;
    float clickPeak = 0.0f;
    const bool quiet = !playing && channelsQuiet() && !audition.isBusy()
        && (!click || (pairPeak(clickL, clickR, n, clickPeak) && clickPeak == 0.0f));
    if (resting && quiet) {
        for (ExtraChannel& x : extras)
            x.idle = !x.active && x.rackTail == 0;
        if (record) {
            zero(recordL, n);
            zero(recordR, n);
        }
        masterChain.skipBlock(master, n);
        clock.charge(BlockProfile::kMaster);
        wakeServices();
        return;
    }
    resting = false;

    // F. The key bus complete, the ducker turns it into a gain per frame.
    masterChain.runDucker(master, keyBusL.data(), keyBusR.data(), duckGain.data(), n);

    // G. Sums.
    const auto m = static_cast<std::size_t>(maxBlock);
    for (int i = 0; i < kPlayers; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        if (!sounding[slot])
            continue;
        Channel& c = *channels[slot];
        duckAndSum(*players[slot], c.mix, anySolo, postL.data() + slot * m, postR.data() + slot * m,
            partL.data() + slot * m, partR.data() + slot * m, c.partUsed, outLeft, outRight, n);
    }
    for (int j = 0; j < kExtras; ++j) {
        const auto slot = static_cast<std::size_t>(j);
        ExtraChannel& x = extras[slot];
        if (x.active)
            duckAndSum(*extraStates[slot], x.mix, anySolo, extraPostL.data() + slot * m, extraPostR.data() + slot * m,
                nullptr, nullptr, false, outLeft, outRight, n);
        x.idle = !x.active && x.rackTail == 0;
    }

    // H. Returns, audition, master.
    clock.charge(BlockProfile::kMix);
    masterChain.addSendReturns(
        master, delaySendL.data(), delaySendR.data(), reverbSendL.data(), reverbSendR.data(), outLeft, outRight, n);
    clock.charge(BlockProfile::kReturns);
    const float* extraL = click ? clickL : nullptr;
    const float* extraR = click ? clickR : nullptr;
    if (audition.isBusy()) {
        if (click) {
            std::copy(clickL, clickL + n, auditionL.begin());
            std::copy(clickR, clickR + n, auditionR.begin());
        } else {
            zero(auditionL.data(), n);
            zero(auditionR.data(), n);
        }
        if (audition.render(transport, auditionL.data(), auditionR.data(), n)) {
            extraL = auditionL.data();
            extraR = auditionR.data();
        }
    }
    masterChain.processMaster(
        master, outLeft, outRight, extraL, extraR, n, record ? recordL : nullptr, record ? recordR : nullptr);

    // Whatever came in from outside (the click) never leaves as a non-number.
    for (int k = 0; k < n; ++k) {
        outLeft[k] = finiteOr(outLeft[k], 0.0f);
        outRight[k] = finiteOr(outRight[k], 0.0f);
    }
    clock.charge(BlockProfile::kMaster);
    judgeRest(quiet, outLeft, outRight, n);

    // I. The workers that sleep until a block leaves them something.
    wakeServices();
}

bool Engine::channelsQuiet() const
{
    for (const bool s : sounding)
        if (s)
            return false;
    for (const ExtraChannel& x : extras)
        if (x.active)
            return false;
    return true;
}

void Engine::judgeRest(bool quiet, const float* outL, const float* outR, int n)
{
    float peak = 0.0f;
    if (!restWhenQuiet || !quiet || !masterChain.settled() || !pairPeak(outL, outR, n, peak) || peak >= kRestFloor) {
        quietFrames = 0;
        return;
    }
    quietFrames += n;
    if (static_cast<double>(quietFrames) < kRestHoldSeconds * sampleRate)
        return;
    masterChain.clear(master);
    resting = true;
    quietFrames = 0;
}

void Engine::wakeServices()
{
    // Any fixed rate tells a key change; the pool's own is the device's.
    const auto rate = static_cast<unsigned>(std::lround(sampleRate));
    for (int i = 0; i < kPlayers; ++i) {
        PlayerState& s = *players[static_cast<std::size_t>(i)];
        Channel::Told& told = channels[static_cast<std::size_t>(i)]->told;
        if (WakeSignal* pool = s.stretchWake.load(std::memory_order_acquire)) {
            const StretchKey key = StretchPool::keyFor(s, rate);
            const std::int32_t taken = s.freshTaken.load(std::memory_order_relaxed);
            if (!(key == told.key) || taken != told.taken || !s.stretcherRetire.empty())
                pool->raise();
            told.key = key;
            told.taken = taken;
        }
        if (WakeSignal* render = s.renderWake.load(std::memory_order_acquire)) {
            const std::size_t bounces = s.bounces.size();
            if (!s.renderRequests.empty() || !s.bounceRetire.empty() || bounces < told.bounces)
                render->raise();
            told.bounces = bounces;
        }
    }
}

} // namespace jorv
