// The engine's block: hand-overs, the 24 players, the 32 extra channels, ducking, sums,
// returns and the master chain. Audio thread; nothing here allocates, locks or frees.
//
// Each step of the block is a function of its own; the steps are forced inline, so naming
// them costs the block nothing over one long function.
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

namespace {

// A loop player playing a song takes its sidechain role from its stems; -1 outside a song.
[[gnu::always_inline]] inline void followStemRole(PlayerState& s, Engine::Channel& c, bool inDeck)
{
    if (!inDeck) {
        c.stemKey = -1;
        return;
    }
    const int stems = s.stems.get() & 15;
    const int k = stems == 0 || stems == 15 ? 0 : stems & 1;
    if (c.stemKey >= 0 && k != c.stemKey)
        s.isSidechainSource.set(k != 0);
    c.stemKey = k;
}

// A replaced slice table waits in the channel until the retire ring has room.
[[gnu::always_inline]] inline void takeSliceTables(PlayerState& s, Engine::Channel& c)
{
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
}

// Nothing of the player can sound in this block. A waiting sample wakes only a player whose
// block takes it in (the voice of a sample mode); a synth, a kit or a song leaves it waiting
// for a sample mode.
[[gnu::always_inline]] inline bool playerSilent(
    PlayerState& s, Engine::Channel& c, bool sampleMode, bool poly, bool inDeck, bool liveIn)
{
    const bool takesSample = sampleMode && !inDeck;
    bool idle = !voiceActive(c.voice) && (!takesSample || s.samples.empty()) && !c.poly.anyActive()
        && !c.synth.isSounding() && !c.kitEngine.isSounding() && c.eventCount == 0 && s.events.empty() && !liveIn
        && !c.hasSignal && !c.partActive && c.rackTail == 0;
    if (idle && sampleMode && poly)
        idle = s.heldKeys[0].load(std::memory_order_relaxed) == 0 && s.heldKeys[1].load(std::memory_order_relaxed) == 0;
    return idle && !c.deck.isSounding() && !(inDeck && c.deck.busy(s));
}

// Adds the live input into the pair with the channel's ramped live gain.
[[gnu::always_inline]] inline void addLive(
    Param<float>& liveGain, const float* inL, const float* inR, float* mL, float* mR, int n)
{
    for (int k = 0; k < n; ++k) {
        const float g = liveGain.nextRamp();
        mL[k] += finiteOr(inL[k], 0.0f) * g;
        mR[k] += finiteOr(inR[k], 0.0f) * g;
    }
}

} // namespace

struct Engine::SourcesHeard {
    bool partInUse = false; // the kit rendered into the part pair
    bool otherSounded = false; // the synth or the kit sounded in this block
};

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

[[gnu::always_inline]] inline void Engine::setUpPolyBank(
    PlayerState& s, Channel& c, const Transport& t, bool sampleMode, bool poly)
{
    if (sampleMode && !poly && c.poly.anyActive()) {
        c.poly.silence();
        s.heldKeys[0].store(0, std::memory_order_relaxed);
        s.heldKeys[1].store(0, std::memory_order_relaxed);
        s.voiceGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    if (!sampleMode || !poly)
        return;
    const SampleData* sample = c.voice.sample.get();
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
    if (sample == nullptr)
        return;
    const PlaySpan span = s.playSpanAt(sample->frames, sample->sampleRate, s.loopLengthBarsX100.get());
    if (span.loopStart >= 0 && span.loopEnd > span.loopStart) {
        const double ms = std::max(0.0f, finiteOr(s.loopXfadeMs.get(), 0.0f));
        const double wanted = std::min(1.0e9, usableRate(sample->sampleRate) * ms * 0.001);
        c.poly.sustainStart = span.loopStart;
        c.poly.sustainEnd = span.loopEnd;
        c.poly.sustainXfade = std::max<std::int32_t>(0,
            std::min({static_cast<std::int32_t>(std::lround(wanted)), span.loopStart, span.loopEnd - span.loopStart}));
    }
}

[[gnu::always_inline]] inline void Engine::takeModeEvents(
    PlayerState& s, Channel& c, PlayMode mode, bool playing, int n)
{
    if (mode == PlayMode::Synth || mode == PlayMode::Kit) {
        takeNoteEvents(s, c, n);
    } else if (mode == PlayMode::Loop && c.wasSynthOrKit && s.playState.get() == 2 && playing) {
        // Back from the synth or the kit: pick the loop up in phase with the bar grid.
        VoiceEvent start;
        start.kind = VoiceEvent::kStart;
        start.velocity = 1.0f;
        start.beat = s.startBeat.get();
        s.events.push(start);
    }
    c.wasSynthOrKit = mode == PlayMode::Synth || mode == PlayMode::Kit;
}

[[gnu::always_inline]] inline void Engine::polyStems(PlayerState& s, Channel& c)
{
    c.poly.stems = c.voice.stems.get();
    c.poly.stemSelection = s.stems.get() & 15;
    c.poly.stemFadeFrames = static_cast<std::int32_t>(std::lround(0.005 * sampleRate));
}

[[gnu::always_inline]] inline void Engine::renderHeldPoly(PlayerState& s, Channel& c, PlayMode mode, int n)
{
    const Voice& v = c.voice;
    const SampleData* vs = v.sample.get();
    const std::int32_t start = v.spanStart;
    std::int32_t end = v.spanEnd;
    if (vs != nullptr) {
        end = mode == PlayMode::Slice ? s.playSpanAt(vs->frames, vs->sampleRate, s.loopLengthBarsX100.get()).end
                                      : std::min(std::max(start + 1, vs->frames), v.spanEnd);
    }
    const int ownNote = v.sliceIndex >= 0 ? v.sliceIndex
                                          : static_cast<int>(std::lround(std::clamp(v.pitchOffset, -1000.0f, 1000.0f)));
    c.poly.syncHeld(
        s, v.sample, start, end, v.isLoop, 1.0f, ownNote, true, mode == PlayMode::Slice ? c.slices.get() : nullptr);
    polyStems(s, c);
    c.poly.renderAdd(mainL.data(), mainR.data(), n);
}

[[gnu::always_inline]] inline Engine::SourcesHeard Engine::renderSources(
    PlayerState& s, Channel& c, const Block& b, PlayMode mode, bool inDeck, bool poly, float* pL, float* pR)
{
    const Transport& t = b.transport;
    const int n = b.n;
    float* mL = mainL.data();
    float* mR = mainR.data();
    const bool partBus = s.kit.partBus.get();
    SourcesHeard heard;
    // The sources the mode does not play hand what still sounds to the tail pair.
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
        heard.otherSounded = true;
    };
    const auto kitTail = [&] {
        if (!c.kitEngine.isSounding())
            return;
        c.kitEngine.kill();
        c.kitEngine.process(s, t, sampleRate, nullptr, 0, tailL.data(), tailR.data(), nullptr, nullptr, n,
            partBus ? pL : nullptr, partBus ? pR : nullptr, nullptr);
        addTail(n);
        heard.partInUse = partBus;
        heard.otherSounded = true;
    };
    const auto releasedPoly = [&] {
        if (!c.poly.anyActive())
            return;
        c.poly.releaseAll();
        polyStems(s, c);
        c.poly.renderAdd(mL, mR, n);
    };

    if (mode == PlayMode::Synth) {
        c.synth.process(s, t, c.events.data(), c.eventCount, mL, mR, n);
        heard.otherSounded = true;
        stopVoiceAsTail(s, c, t, n);
        deckTail();
        kitTail();
        releasedPoly();
        s.busy.set(c.synth.isSounding() || c.voice.busy() || c.kitEngine.isSounding() ? 1 : 0);
    } else if (mode == PlayMode::Kit) {
        const bool kickKey = s.isSidechainSource.get() && s.kit.keySource.get() == 0;
        c.kitEngine.process(s, t, sampleRate, c.events.data(), c.eventCount, mL, mR, kickKey ? kickL.data() : nullptr,
            kickKey ? kickR.data() : nullptr, n, partBus ? pL : nullptr, partBus ? pR : nullptr, nullptr);
        heard.partInUse = partBus;
        heard.otherSounded = true;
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
        if (poly)
            renderHeldPoly(s, c, mode, n);
    }
    return heard;
}

[[gnu::always_inline]] inline bool Engine::mergePartPair(PlayerState& s, Channel& c, float* pL, float* pR, int n)
{
    float* mL = mainL.data();
    float* mR = mainR.data();
    const float target = s.rack.hasEffect() && s.sidechainAmount.get() <= 0.0f ? 1.0f : 0.0f;
    // Judged as the block begins: in the block where the merge reaches 1 the part pair
    // still carries the share not yet merged, and that share must be summed too.
    const bool mergeComplete = target == 1.0f && c.partMerge >= 1.0f;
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
    return mergeComplete;
}

[[gnu::always_inline]] inline void Engine::runRack(
    fx::RackDsp& dsp, PlayerState& s, std::int32_t& rackTail, float* left, float* right, int n)
{
    if (dsp.process(s.rack, left, right, n, tunePool))
        rackTail = dsp.heard ? std::max(0, dsp.tailFrames) : std::max(0, rackTail - n);
    else
        rackTail = 0;
}

[[gnu::always_inline]] inline bool Engine::runPartInsert(PlayerState& s, Channel& c, bool partInUse, bool mergeComplete,
    float mixBefore, float mixAfter, float* pL, float* pR, int n)
{
    bool ran = false;
    if (partInUse && ((c.kitEngine.apartUsed && !mergeComplete) || c.partActive)) {
        runInsert(c.partTone, s, mixBefore, mixAfter, pL, pR, n);
        ran = true;
    } else if (!partInUse && c.partActive) {
        // The insert's tail plays out into the silent part pair.
        zero(pL, n);
        zero(pR, n);
        runInsert(c.partTone, s, mixBefore, mixAfter, pL, pR, n);
        ran = true;
    } else {
        c.partTone.reset();
    }
    float partPeak = 0.0f;
    if (ran && !pairPeak(pL, pR, n, partPeak)) {
        zero(pL, n);
        zero(pR, n);
        c.partTone.reset();
    }
    c.partActive = ran && partPeak > kSignalFloor;
    c.partUsed = ran;
    return ran;
}

[[gnu::always_inline]] inline void Engine::meterPlayer(
    PlayerState& s, Channel& c, bool ownSignalOnly, bool partToneRan, const float* pL, const float* pR, int n)
{
    float* mL = mainL.data();
    float* mR = mainR.data();
    // A source or setting that produced a non-finite sample silences the block and clears
    // the state it may have poisoned.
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
    if (ownSignalOnly) {
        // A sample source's own state keeps it sounding; the flag only lets earlier signal go.
        if (c.hasSignal)
            c.hasSignal = mainPeak > kSignalFloor;
    } else {
        c.hasSignal = mainPeak > kSignalFloor;
    }
}

[[gnu::always_inline]] inline bool Engine::runKickInsert(
    PlayerState& s, Channel& c, PlayMode mode, float mixBefore, float mixAfter, int n)
{
    if (mode == PlayMode::Kit && s.isSidechainSource.get() && s.kit.keySource.get() == 0 && c.kitEngine.kickSounded) {
        runInsert(c.kickTone, s, mixBefore, mixAfter, kickL.data(), kickR.data(), n);
        return true;
    }
    c.kickTone.reset();
    return false;
}

void Engine::renderPlayer(int i, const Block& b)
{
    const auto slot = static_cast<std::size_t>(i);
    PlayerState& s = *players[slot];
    Channel& c = *channels[slot];
    const int n = b.n;
    const auto stretch = slot * static_cast<std::size_t>(maxBlock);
    float* mL = mainL.data();
    float* mR = mainR.data();
    float* pL = partL.data() + stretch;
    float* pR = partR.data() + stretch;

    const float* inL = nullptr;
    const float* inR = nullptr;
    takeLive(b.live != nullptr ? &b.live[i] : nullptr, c.liveGain, c.liveOn, n, inL, inR);
    const bool liveIn = inL != nullptr;

    // What the block has to play: the mode's set-up, the hand-overs from the other threads
    // and the sequencer's notes.
    const PlayMode mode = s.playMode();
    const bool sampleMode = isSampleMode(mode);
    c.eventCount = 0;
    const bool inDeck = deckCase(i, mode);
    followStemRole(s, c, inDeck);
    const bool poly = s.poly.get();
    setUpPolyBank(s, c, b.transport, sampleMode, poly);
    takeSliceTables(s, c);
    c.voice.slices = mode == PlayMode::Slice ? c.slices.get() : nullptr;
    retirePoly(c.poly, s);
    c.kitEngine.syncKit(s);
    c.kitEngine.syncParts(s, b.playing, b.barOffset, n);
    runSequencer(s, c, b.transport, n, mode);
    takeModeEvents(s, c, mode, b.playing, n);

    // The first silent block after a sounding one clears the DSP state once; a silent player
    // only lets its meters and its mix follow the user.
    const bool idle = playerSilent(s, c, sampleMode, poly, inDeck, liveIn);
    const bool wasSounding = sounding[slot];
    sounding[slot] = !idle;
    c.partUsed = false;
    if (idle && wasSounding) {
        c.tone.reset();
        c.kickTone.reset();
        c.partTone.reset();
        c.rackDsp->reset();
    }
    if (idle) {
        idlePlayer(s, c, b);
        return;
    }

    b.clock->charge(BlockProfile::kStrip);
    const float mixBefore = c.synthMix;
    const float mixTarget = mode == PlayMode::Synth ? 1.0f : 0.0f;
    c.synthMix = stepTowards(c.synthMix, mixTarget, static_cast<float>(n) / static_cast<float>(kSynthFadeFrames));
    const float mixAfter = c.synthMix;
    const SourcesHeard heard = renderSources(s, c, b, mode, inDeck, poly, pL, pR);
    retirePoly(c.poly, s);
    if (liveIn)
        addLive(c.liveGain, inL, inR, mL, mR, n);
    // The part pair fades into the main pair when a rack would otherwise miss it.
    const bool mergeComplete = heard.partInUse && mergePartPair(s, c, pL, pR, n);

    b.clock->charge(mode == PlayMode::Synth ? BlockProfile::kSynth
            : mode == PlayMode::Kit         ? BlockProfile::kKit
            : inDeck                        ? BlockProfile::kDeck
                                            : BlockProfile::kSample);
    runRack(*c.rackDsp, s, c.rackTail, mL, mR, n);
    b.clock->charge(BlockProfile::kRack);

    s.eq.beginBlock(n);
    s.drive.advance(n);
    runInsert(c.tone, s, mixBefore, mixAfter, mL, mR, n);
    const bool partToneRan = runPartInsert(s, c, heard.partInUse, mergeComplete, mixBefore, mixAfter, pL, pR, n);
    meterPlayer(s, c, sampleMode && !heard.otherSounded && !liveIn, partToneRan, pL, pR, n);
    const bool kickToKey = runKickInsert(s, c, mode, mixBefore, mixAfter, n);

    const bool toKey = s.isSidechainSource.get() && (mode != PlayMode::Kit || s.kit.keySource.get() == 1);
    faderAndKey(s, c.mix, mL, mR, postL.data() + stretch, postR.data() + stretch, pL, pR, c.partUsed, toKey,
        kickL.data(), kickR.data(), kickToKey, n);
    b.clock->charge(BlockProfile::kStrip);
}

[[gnu::always_inline]] inline void Engine::idleExtra(PlayerState& s, ExtraChannel& x, const Block& b)
{
    // The first idle block clears the DSP state; the mix follows the user at once.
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
}

void Engine::renderExtra(int j, const Block& b)
{
    PlayerState& s = *extraStates[static_cast<std::size_t>(j)];
    ExtraChannel& x = extras[static_cast<std::size_t>(j)];
    const int n = b.n;
    float* mL = mainL.data();
    float* mR = mainR.data();

    // The live input, or silence while a tail rings out.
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
        zero(mL, n);
        zero(mR, n);
    } else {
        idleExtra(s, x, b);
        return;
    }
    x.active = true;

    b.clock->charge(BlockProfile::kStrip);
    runRack(*x.rackDsp, s, x.rackTail, mL, mR, n);
    b.clock->charge(BlockProfile::kRack);

    s.eq.beginBlock(n);
    s.drive.advance(n);
    runInsert(x.tone, s, 0.0f, 0.0f, mL, mR, n);

    // Meters, fader and key; a non-finite sample silences the block and clears the state.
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

[[gnu::always_inline]] inline bool Engine::blockWideValues()
{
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
    return anySolo;
}

[[gnu::always_inline]] inline void Engine::sumChannels(bool anySolo, float* outL, float* outR, int n)
{
    const auto m = static_cast<std::size_t>(maxBlock);
    for (int i = 0; i < kPlayers; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        if (!sounding[slot])
            continue;
        Channel& c = *channels[slot];
        duckAndSum(*players[slot], c.mix, anySolo, postL.data() + slot * m, postR.data() + slot * m,
            partL.data() + slot * m, partR.data() + slot * m, c.partUsed, outL, outR, n);
    }
    for (int j = 0; j < kExtras; ++j) {
        const auto slot = static_cast<std::size_t>(j);
        ExtraChannel& x = extras[slot];
        if (x.active)
            duckAndSum(*extraStates[slot], x.mix, anySolo, extraPostL.data() + slot * m, extraPostR.data() + slot * m,
                nullptr, nullptr, false, outL, outR, n);
        x.idle = !x.active && x.rackTail == 0;
    }
}

[[gnu::always_inline]] inline void Engine::runMaster(const Transport& transport, float* outL, float* outR,
    const float* clickL, const float* clickR, float* recordL, float* recordR, int n, StageClock& clock)
{
    masterChain.addSendReturns(
        master, delaySendL.data(), delaySendR.data(), reverbSendL.data(), reverbSendR.data(), outL, outR, n);
    clock.charge(BlockProfile::kReturns);
    const bool click = clickL != nullptr && clickR != nullptr;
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
    masterChain.processMaster(master, outL, outR, extraL, extraR, n, recordL, recordR);

    // Whatever came in from outside (the click) never leaves as a non-number.
    for (int k = 0; k < n; ++k) {
        outL[k] = finiteOr(outL[k], 0.0f);
        outR[k] = finiteOr(outR[k], 0.0f);
    }
    clock.charge(BlockProfile::kMaster);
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

    // Frames beyond the longest block come out silent; the buses start empty.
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
    zero(outLeft, n);
    zero(outRight, n);
    // The buses, as far as a block since they were last cleared wrote to them: a resting block
    // that ran no channel leaves them clear.
    if (busesWritten > 0) {
        for (float* x : {keyBusL.data(), keyBusR.data(), delaySendL.data(), delaySendR.data(), reverbSendL.data(),
                 reverbSendR.data()})
            zero(x, busesWritten);
        busesWritten = 0;
    }

    // What the other threads handed over lands before any player renders. A resting chain's
    // stages are set only if the block leaves the rest.
    const std::int64_t start = transport.position.load(std::memory_order_relaxed);
    const double bpm = transport.bpm();
    const bool stagesWait = resting;
    master.beginBlock(n);
    if (!stagesWait)
        masterChain.setStages(master, bpm);
    runScene(transport, start, n);
    runLaunch(transport, start, n);
    runRetune(transport, start, n);
    runStretch(transport, start, n);

    const bool playing = transport.playingThisBlock();
    // In a resting, stopped block only the channels that have something to do run.
    const bool dozing = resting && !playing;
    bool anyRuns = true;
    if (dozing)
        anyRuns = chooseWakers(live, extraLive, n);
    else
        wakeEveryone();
    const bool anySolo = anyRuns && blockWideValues();
    // The next bar line matters only to the channels that run.
    int barOffset = n + 1;
    if (anyRuns) {
        const std::int64_t nextBar = transport.frameAtBar(transport.barAtOrAfter(start));
        barOffset = static_cast<int>(std::clamp<std::int64_t>(saturatingSub(nextBar, start), 0, n + 1));
    }
    const Block block {transport, start, n, playing, anySolo, barOffset, live, extraLive, &clock};
    clock.charge(BlockProfile::kSetup);

    if (anyRuns) {
        busesWritten = n;
        renderChannels(block, dozing);
    }
    clock.charge(BlockProfile::kStrip);

    // Rest: while nothing can sound, the silent block needs no sums, returns or chain.
    // Anything that can sound leaves the rest in its own block.
    audition.tempo.store(bpm, std::memory_order_relaxed);
    const bool click = clickL != nullptr && clickR != nullptr;
    float clickPeak = 0.0f;
    const bool quiet = !playing && channelsQuiet() && !audition.isBusy()
        && (!click || (pairPeak(clickL, clickR, n, clickPeak) && clickPeak == 0.0f));
    if (resting && quiet) {
        // A channel that slept through the block was left idle as it fell asleep.
        for (int j = 0; j < kExtras; ++j)
            if (extraDoze[static_cast<std::size_t>(j)].runs) {
                ExtraChannel& x = extras[static_cast<std::size_t>(j)];
                x.idle = !x.active && x.rackTail == 0;
            }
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
    busesWritten = n;
    if (stagesWait)
        masterChain.setStages(master, bpm);

    // The key bus complete, the ducker turns it into a gain per frame; then the sums, the
    // returns, the audition and the master chain.
    masterChain.runDucker(master, keyBusL.data(), keyBusR.data(), duckGain.data(), n);
    sumChannels(anySolo, outLeft, outRight, n);
    clock.charge(BlockProfile::kMix);
    runMaster(
        transport, outLeft, outRight, clickL, clickR, record ? recordL : nullptr, record ? recordR : nullptr, n, clock);
    judgeRest(quiet, outLeft, outRight, n);

    // The workers that sleep until a block leaves them something.
    wakeServices();
}

namespace {

bool liveOpen(const Engine::LiveInput* live, int channel)
{
    if (live == nullptr)
        return false;
    const Engine::LiveInput& in = live[channel];
    return in.left != nullptr || in.right != nullptr;
}

} // namespace

void Engine::wakeEveryone()
{
    serviceAll = false;
    dozeRounds = 0;
    for (Doze& d : doze) {
        d.runs = true;
        d.nudged = false;
    }
    for (ExtraDoze& d : extraDoze)
        d.runs = true;
    dozeFrames = 0;
    nudgeAll = false;
}

bool Engine::chooseWakers(const LiveInput* live, const LiveInput* extraLive, int n)
{
    dozeFrames += n;
    serviceAll = dozeFrames >= kDozeServiceFrames;
    if (serviceAll) {
        dozeFrames = 0;
        dozeRounds = (dozeRounds + 1) % kDozeRoundsPerRefresh;
    }
    const bool refresh = (serviceAll && dozeRounds == 0) || nudgeAll;
    nudgeAll = false;
    bool any = false;
    for (int i = 0; i < kPlayers; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        Doze& d = doze[slot];
        bool runs = refresh || !d.asleep || d.nudged;
        if (!runs) {
            const PlayerState& s = *players[slot];
            runs = s.knocks.load(std::memory_order_acquire) != d.knocksSeen
                || (s.heldKeys[0].load(std::memory_order_relaxed) | s.heldKeys[1].load(std::memory_order_relaxed)) != 0
                || s.mode.get() != d.modeSeen || s.kitParts.load(std::memory_order_relaxed) != d.kitPartsSeen
                || liveOpen(live, i);
        }
        d.nudged = false;
        d.runs = runs;
        any = any || runs;
    }
    for (int j = 0; j < kExtras; ++j) {
        ExtraDoze& d = extraDoze[static_cast<std::size_t>(j)];
        d.runs = refresh || !d.asleep || liveOpen(extraLive, j);
        any = any || d.runs;
    }
    return any;
}

bool Engine::mayDoze(const PlayerState& s, const Channel& c, std::size_t slot) const
{
    // A deck out of its mode runs only while it sounds; what waits for it (the quantize every
    // player's deck is told as a project opens) waits for the mode, and a change of mode
    // wakes the player.
    const bool inDeck = deckCase(static_cast<int>(slot), s.playMode());
    if (sounding[slot] || voiceActive(c.voice) || c.poly.anyActive() || c.poly.retiredCount > 0
        || c.parkedSlices != nullptr || (inDeck ? c.deck.busy(s) : c.deck.isSounding()) || c.partActive
        || c.hasSignal || c.rackTail > 0)
        return false;
    const Sequencer& q = c.sequencer;
    if (q.patternParked != nullptr || q.followParked != nullptr || q.fillParked != nullptr
        || q.nextFillParked != nullptr)
        return false;
    const KitEngine& kit = c.kitEngine;
    if (kit.isSounding() || kit.parkedCount > 0 || kit.doneWaiting || kit.retiring != nullptr)
        return false;
    if (s.level.get() != 0.0f || s.outLevel.get() != 0.0f || s.busy.get() != 0)
        return false;
    for (const auto& peak : s.kit.padPeak)
        if (peak.get() != 0.0f)
            return false;
    if ((s.heldKeys[0].load(std::memory_order_relaxed) | s.heldKeys[1].load(std::memory_order_relaxed)) != 0)
        return false;
    const std::uint16_t parts = s.kitParts.load(std::memory_order_relaxed);
    if ((parts & 0x100) != 0 || (parts & 0xff) != s.kit.kitPadsLit.get())
        return false;
    // Nothing handed over waits in a ring but what waits for the player to play (a sample for
    // a sample mode or a command for a deck out of its mode, which a change of mode wakes it
    // for; a primed stretcher, taken at the launch): from here on, any hand-over knocks.
    return s.events.empty() && s.stemSets.empty() && s.patterns.empty() && s.fills.empty()
        && s.follows.empty() && s.sliceSets.empty() && s.renderRequests.empty()
        && s.bounces.empty() && s.deckLoads.empty() && (!inDeck || s.deckCommands.empty()) && s.kit.kitInbox.empty()
        && s.kit.storeInbox.empty();
}

void Engine::renderChannels(const Block& b, bool dozing)
{
    for (int i = 0; i < kPlayers; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        Doze& d = doze[slot];
        if (!d.runs)
            continue;
        Channel& c = *channels[slot];
        PlayerState& s = *players[slot];
        if (d.asleep) {
            idlePlayer(s, c, b);
            d.asleep = false;
        }
        // Read before the block, so a hand-over or a change that comes while it runs still
        // wakes it.
        const std::uint32_t knocks = s.knocks.load(std::memory_order_acquire);
        const std::int32_t mode = s.mode.get();
        renderPlayer(i, b);
        if (dozing && mayDoze(s, c, slot)) {
            d.asleep = true;
            d.knocksSeen = knocks;
            d.modeSeen = mode;
            d.kitPartsSeen = s.kitParts.load(std::memory_order_relaxed);
        }
    }
    for (int j = 0; j < kExtras; ++j) {
        const auto slot = static_cast<std::size_t>(j);
        ExtraDoze& d = extraDoze[slot];
        if (!d.runs)
            continue;
        ExtraChannel& x = extras[slot];
        PlayerState& s = *extraStates[slot];
        if (d.asleep) {
            idleExtra(s, x, b);
            d.asleep = false;
        }
        renderExtra(j, b);
        d.asleep = dozing && !x.active && !x.hasSignal && x.rackTail == 0 && s.level.get() == 0.0f
            && s.outLevel.get() == 0.0f;
    }
}

bool Engine::channelsQuiet() const
{
    for (const bool s : sounding)
        if (s)
            return false;
    for (int j = 0; j < kExtras; ++j)
        if (!extraDoze[static_cast<std::size_t>(j)].asleep && extras[static_cast<std::size_t>(j)].active)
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
    // Any fixed rate tells a key change; the pool's own is the device's. A player that slept
    // through the block left its workers nothing but a changed key, looked at in turn.
    const auto rate = static_cast<unsigned>(std::lround(sampleRate));
    for (int i = 0; i < kPlayers; ++i)
        if (serviceAll || doze[static_cast<std::size_t>(i)].runs)
            wakeServicesOf(i, rate);
}

void Engine::wakeServicesOf(int i, unsigned rate)
{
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

} // namespace jorv
