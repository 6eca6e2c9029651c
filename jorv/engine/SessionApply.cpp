/*
 * Carries settings both ways between plain session data and the live parameters of the master
 * section, the players and their effect racks. Capturing reads the parameters into a session;
 * applying fits numbers into their ranges, sets them and, on request, makes them jump instead of
 * glide. A full load goes through applySession, which sets the tempo and master first and then
 * takes each player through its parameters, pan, mute, solo, rack and patterns, while the smaller
 * apply functions land one part alone. Note lists become patterns here as well, with a length that
 * is either given or derived from the notes, and on a load they reach the players through rings.
 */
#include "jorv/engine/SessionApply.h"

#include "jorv/engine/Engine.h"
#include "jorv/engine/MasterState.h"
#include "jorv/engine/SessionRanges.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/state/fx/Rack.h"
#include "jorv/synth/SynthPatch.h"

#include <algorithm>
#include <cmath>

namespace jorv {

namespace R = session_ranges;

namespace {

using Player = SessionData::Player;

// A target, and with `snap` the request that the parameter jump to it at its next advance.
void put(Param<float>& param, float value, bool snap)
{
    // The target goes in before the snap request. The other way round, an advance between the two
    // calls could spend the request on the old target.
    param.set(value);
    if (snap)
        param.requestSnap();
}

// The two bells have frequency ranges of their own but share one gain range.
void putColour(dsp::ColourEqControls& controls, const dsp::ColourEqParams& params, bool snap)
{
    put(controls.hpHz, R::kColourHpHz.fit(params.hpHz), snap);
    put(controls.lpHz, R::kColourLpHz.fit(params.lpHz), snap);
    put(controls.bell1Hz, R::kColourBell1Hz.fit(params.bell1Hz), snap);
    put(controls.bell1Db, R::kColourBellDb.fit(params.bell1Db), snap);
    put(controls.bell2Hz, R::kColourBell2Hz.fit(params.bell2Hz), snap);
    put(controls.bell2Db, R::kColourBellDb.fit(params.bell2Db), snap);
}

dsp::ColourEqParams colourTargets(const dsp::ColourEqControls& c)
{
    // The braces fill the struct by position, so this order has to follow the order in which
    // ColourEqParams declares its members.
    return {c.hpHz.get(), c.lpHz.get(), c.bell1Hz.get(), c.bell1Db.get(), c.bell2Hz.get(), c.bell2Db.get()};
}

// The counterpart of applyMasterParams: a master setting added to one has to be added to the
// other, or it is lost between saving and loading.
void captureMaster(const MasterState& m, SessionData& s)
{
    s.masterVolume = m.masterVolume.get();
    s.filterPos = m.filterPos.get();
    s.filterRes = m.filterRes.get();
    s.delayTimeNorm = m.delayTimeNorm.get();
    s.delaySync = m.delaySync.load(std::memory_order_relaxed);
    s.delayFeel = m.delayFeel.load(std::memory_order_relaxed);
    s.delayFeedback = m.delayFeedback.get();
    s.delayPingPong = m.delayPingPong.load(std::memory_order_relaxed);
    s.delayReturn = m.delayReturn.get();
    s.delayDrive = m.delayDrive.get();
    s.delayWow = m.delayWow.get();
    s.delayColour = colourTargets(m.delayColour);
    s.reverbSize = m.reverbSize.get();
    s.reverbDecay = m.reverbDecay.get();
    s.reverbDamp = m.reverbDamp.get();
    s.reverbReturn = m.reverbReturn.get();
    s.reverbPreDelayMs = m.reverbPreDelayMs.get();
    s.reverbWidth = m.reverbWidth.get();
    s.reverbColour = colourTargets(m.reverbColour);
    s.sidechainOn = m.sidechainOn.get();
    s.scThresholdDb = m.scThresholdDb.get();
    s.scRatio = m.scRatio.get();
    s.scAttackMs = m.scAttackMs.get();
    s.scReleaseMs = m.scReleaseMs.get();
    s.clipOn = m.clipOn.get();
    s.clipDriveDb = m.clipDriveDb.get();
    s.clipCeilingDb = m.clipCeilingDb.get();
    s.clipSoft = m.clipSoft.get();
    s.compOn = m.compOn.get();
    s.compThresholdDb = m.compThresholdDb.get();
    s.compRatio = m.compRatio.get();
    s.compAttackMs = m.compAttackMs.get();
    s.compReleaseMs = m.compReleaseMs.get();
    s.compMakeupDb = m.compMakeupDb.get();
    s.compMix = m.compMix.get();
    s.limitOn = m.limitOn.get();
    s.limitCeilingDb = m.limitCeilingDb.get();
    s.limitReleaseMs = m.limitReleaseMs.get();
    const float gain = m.limitGain.get();
    // The live gain is linear and the session keeps decibels: 1.0 becomes 0 dB and 2.0 about 6.02
    // dB. The floor of 1e-6 keeps the logarithm finite by stopping at -120 dB, and an unreadable
    // gain counts as unity.
    s.limitGainDb = 20.0f * std::log10(std::isfinite(gain) ? std::max(gain, 1e-6f) : 1.0f);
}

// Fills in what the live parameters know. The sample path, kit paths, notes and fill are not among
// them and stay as they are in `p`, so a caller that needs them has to add them from elsewhere.
void capturePlayer(const PlayerState& st, Player& p)
{
    p.playMode = st.mode.get();
    p.markerL = st.markerL.get();
    p.markerS = st.markerS.get();
    p.markerE = st.markerE.get();
    p.linkSL = st.linkSL.get();
    p.markerLS = st.markerLS.get();
    p.markerLE = st.markerLE.get();
    p.sustainLoop = st.sustainLoop.get();
    p.loopXfadeMs = st.loopXfadeMs.get();
    p.synth = synth::capturePatch(st);

    // Loaded once before the loop so that all pads are read from the same moment.
    const std::uint16_t parts = st.kitParts.load(std::memory_order_relaxed);
    for (int pad = 0; pad < SessionData::kKitPads; ++pad) {
        const auto k = static_cast<std::size_t>(pad);
        p.kit.volumes[k] = st.kit.padVolume[k].get();
        p.kit.drives[k] = st.kit.padDrive[k].get();
        p.kit.muted[k] = st.kit.padMuted[k].get();
        // The shift binds before the mask: with `parts` at 0x05, pads 0 and 2 are playing.
        p.kit.playing[k] = (parts >> pad & 1u) != 0;
        p.kit.ducks[k] = st.kit.padDucks[k].get();
    }
    p.kit.keySource = st.kit.keySource.get();

    p.sliceType = st.sliceType.get();
    p.sliceGridDiv32 = st.sliceGridDiv32.get();
    p.transientAmount = st.transientAmount.get();
    p.loopLengthBarsX100 = st.loopLengthBarsX100.get();
    p.seqLengthBarsX100 = st.seqLengthBarsX100.get();
    p.loopStartBarsX100 = st.loopStartBarsX100.get();
    p.loopFollowsRoll = st.loopFollowsRoll.get();
    p.sampleBpm = st.sampleBpm.get();
    p.bpmManual = st.bpmManual.get();
    p.pitchSemitones = st.pitchSemitones.get();
    p.detuneCents = st.detuneCents.get();
    p.fadeInMs = st.fadeInMs.get();
    p.fadeOutMs = st.fadeOutMs.get();
    p.stems = st.stems.get();
    p.gateOn = st.gateOn.get();
    p.gateReleaseMs = st.gateReleaseMs.get();

    p.volume = st.volume.get();
    p.pan = st.pan.get();
    p.mute = st.mute.get();
    p.solo = st.solo.get();
    p.delaySend = st.delaySend.get();
    p.reverbSend = st.reverbSend.get();
    p.sidechainAmount = st.sidechainAmount.get();
    p.isSidechainSource = st.isSidechainSource.get();

    // Saved slot s is the rack slot at place s: a saved rack always reads back in running order.
    for (int place = 0; place < SessionData::kFxSlots; ++place) {
        Player::FxSlot& out = p.fx[static_cast<std::size_t>(place)];
        // Goes by place rather than by storage index, which lets applyRack restore the rack with
        // the plain identity order.
        const fx::Slot* slot = st.rack.at(place);
        // A place without a slot leaves the default entry in the session.
        if (slot == nullptr)
            continue;
        out.kind = static_cast<std::int32_t>(slot->kind.get());
        // The session stores the opposite of the live flag: `on` here is not bypassed there.
        out.on = !slot->bypass.get();
        for (int k = 0; k < SessionData::kFxParams; ++k)
            out.params[static_cast<std::size_t>(k)] = slot->params[static_cast<std::size_t>(k)].get();
    }

    p.eqHpFreq = st.eq.hpFreq.get();
    p.eqHpRes = st.eq.hpRes.get();
    p.eqLpFreq = st.eq.lpFreq.get();
    p.eqLpRes = st.eq.lpRes.get();
    p.eqMidFreq = st.eq.midFreq.get();
    p.eqMidGainDb = st.eq.midGainDb.get();
    p.eqLowGainDb = st.eq.lowGainDb.get();
    p.eqHighGainDb = st.eq.highGainDb.get();
    p.drive = st.drive.get();

    p.engine = st.engine.get();
    p.pitchMode = st.pitchMode.get();
    p.poly = st.poly.get();
    p.sigBlock = st.sigBlock.get();
    p.sigInterval = st.sigInterval.get();
    p.sigTonality = st.sigTonality.get();
    p.sigFormant = st.sigFormant.get();
    p.sigFormantComp = st.sigFormantComp.get();
    p.sigFormantBase = st.sigFormantBase.get();
    p.bungeeHop = st.bungeeHop.get();
    p.rbEngine = st.rbEngine.get();
    p.rbWindow = st.rbWindow.get();
    p.rbTransients = st.rbTransients.get();
    p.rbDetector = st.rbDetector.get();
    p.rbPhase = st.rbPhase.get();
    p.rbPitchQuality = st.rbPitchQuality.get();
    p.rbSmoothing = st.rbSmoothing.get();
    p.rbStereoTog = st.rbStereoTog.get();
    p.rbFormantOn = st.rbFormantOn.get();
    p.rbFormantScale = st.rbFormantScale.get();
}

// A new pattern into a single-producer ring of the message thread; a full ring drops it here.
void pushPattern(SpscRing<std::shared_ptr<const Pattern>, 4>& ring, std::shared_ptr<const Pattern> pattern)
{
    ring.push(std::move(pattern));
}

} // namespace

// Takes the length from the player's own notes and sequence length; the fill has no influence on
// it.
double patternLengthFor(const Player& player)
{
    return patternLengthFor(player.notes, player.seqLengthBarsX100);
}

double patternLengthFor(const std::vector<Note>& notes, std::int32_t seqLengthBarsX100)
{
    // A length of 1 or more wins over the notes. It is in hundredths of a bar with four beats to
    // the bar, so 250 is 2.5 bars or 10 beats. Zero or less means the length is derived below.
    if (seqLengthBarsX100 >= 1)
        return static_cast<double>(seqLengthBarsX100) / 100.0 * 4.0;
    // Without notes there is no end to measure, so the pattern gets one bar.
    if (notes.empty())
        return 4.0;
    // Starts far below any real position, so the first note end replaces it. The latest end
    // counts, which need not be that of the last note in the list.
    double end = -1e300;
    for (const Note& n : notes)
        end = std::max(end, n.start + n.len);
    // Forgives rounding in start plus length: notes that end a hair past 8.0 still give 8 beats
    // instead of 16. The first size that holds the end is taken, so an end at 8.5 gives 16.
    end -= 1e-9;
    for (const double beats : {4.0, 8.0, 16.0, 32.0, 64.0})
        if (beats >= end)
            return beats;
    // The largest size, used for every end past 64 beats, even one beyond 128.
    return 128.0;
}

// Copies the notes, so the caller may change or drop its list afterwards. The result is shared as
// const because other holders may be reading it.
std::shared_ptr<const Pattern> makePattern(const std::vector<Note>& notes, double lengthBeats)
{
    auto p = std::make_shared<Pattern>();
    p->notes = notes;
    p->lengthBeats = lengthBeats;
    return p;
}

// Starts from a default player, so the fields capturePlayer does not fill have their default
// values here.
SessionData::Player capturePlayerState(const PlayerState& state)
{
    Player p;
    capturePlayer(state, p);
    return p;
}

SessionData captureSession(const Engine& engine, const Transport& transport)
{
    SessionData s;
    s.bpm = transport.bpm();
    captureMaster(engine.master, s);
    // All slots are created up front, which makes the indexing below valid and gives a captured
    // session one entry for each player slot.
    s.players.assign(static_cast<std::size_t>(SessionData::kPlayerSlots), Player {});
    for (int i = 0; i < SessionData::kPlayerSlots; ++i)
        capturePlayer(*engine.players[static_cast<std::size_t>(i)], s.players[static_cast<std::size_t>(i)]);
    return s;
}

// `snap` reaches only the values that go through put. Switches such as `sidechainOn` and the
// delay's sync, feel and ping-pong have no glide and are set directly.
void applyMasterParams(const SessionData& s, MasterState& m, bool snap)
{
    put(m.masterVolume, R::kMasterVolume.fit(s.masterVolume), snap);
    put(m.filterPos, R::kFilterPos.fit(s.filterPos), snap);
    put(m.filterRes, R::kFilterRes.fit(s.filterRes), snap);
    put(m.delayTimeNorm, R::kDelayTimeNorm.fit(s.delayTimeNorm), snap);
    // Relaxed order is enough for a setting that stands on its own; nothing else is published
    // through it.
    m.delaySync.store(s.delaySync, std::memory_order_relaxed);
    m.delayFeel.store(R::kDelayFeel.fit(s.delayFeel), std::memory_order_relaxed);
    put(m.delayFeedback, R::kDelayFeedback.fit(s.delayFeedback), snap);
    m.delayPingPong.store(s.delayPingPong, std::memory_order_relaxed);
    put(m.delayReturn, R::kDelayReturn.fit(s.delayReturn), snap);
    put(m.delayDrive, R::kDelayDrive.fit(s.delayDrive), snap);
    put(m.delayWow, R::kDelayWow.fit(s.delayWow), snap);
    putColour(m.delayColour, s.delayColour, snap);
    put(m.reverbSize, R::kReverbSize.fit(s.reverbSize), snap);
    put(m.reverbDecay, R::kReverbDecay.fit(s.reverbDecay), snap);
    put(m.reverbDamp, R::kReverbDamp.fit(s.reverbDamp), snap);
    put(m.reverbReturn, R::kReverbReturn.fit(s.reverbReturn), snap);
    put(m.reverbPreDelayMs, R::kReverbPreDelayMs.fit(s.reverbPreDelayMs), snap);
    put(m.reverbWidth, R::kReverbWidth.fit(s.reverbWidth), snap);
    putColour(m.reverbColour, s.reverbColour, snap);
    m.sidechainOn.set(s.sidechainOn);
    put(m.scThresholdDb, R::kScThresholdDb.fit(s.scThresholdDb), snap);
    put(m.scRatio, R::kScRatio.fit(s.scRatio), snap);
    put(m.scAttackMs, R::kScAttackMs.fit(s.scAttackMs), snap);
    put(m.scReleaseMs, R::kScReleaseMs.fit(s.scReleaseMs), snap);
    m.clipOn.set(s.clipOn);
    put(m.clipDriveDb, R::kClipDriveDb.fit(s.clipDriveDb), snap);
    put(m.clipCeilingDb, R::kClipCeilingDb.fit(s.clipCeilingDb), snap);
    put(m.clipSoft, R::kClipSoft.fit(s.clipSoft), snap);
    m.compOn.set(s.compOn);
    put(m.compThresholdDb, R::kCompThresholdDb.fit(s.compThresholdDb), snap);
    put(m.compRatio, R::kCompRatio.fit(s.compRatio), snap);
    put(m.compAttackMs, R::kCompAttackMs.fit(s.compAttackMs), snap);
    put(m.compReleaseMs, R::kCompReleaseMs.fit(s.compReleaseMs), snap);
    put(m.compMakeupDb, R::kCompMakeupDb.fit(s.compMakeupDb), snap);
    put(m.compMix, R::kCompMix.fit(s.compMix), snap);
    m.limitOn.set(s.limitOn);
    put(m.limitCeilingDb, R::kLimitCeilingDb.fit(s.limitCeilingDb), snap);
    put(m.limitReleaseMs, R::kLimitReleaseMs.fit(s.limitReleaseMs), snap);
    // A negative (or unreadable) gain is unity exactly; above 12 dB is 12 dB.
    const float gainDb = s.limitGainDb;
    // Turns decibels back into linear gain: 6 dB gives about 1.995, and 20 dB is held at 12 dB,
    // about 3.98. Infinity counts as unreadable and gives 1.0, not the 12 dB limit. A live gain
    // below 1.0 is captured as negative decibels and therefore comes back as unity.
    put(m.limitGain, gainDb < 0.0f || !std::isfinite(gainDb) ? 1.0f : std::pow(10.0f, std::min(gainDb, 12.0f) / 20.0f),
        snap);
}

// Covers levels, sends, equaliser, drive and sidechain. Pan, mute, solo and the rack are left
// alone, so a caller that wants them has to set them itself, as applySession does.
void applyChannelParams(const Player& p, PlayerState& st, bool snap)
{
    put(st.volume, R::kVolume.fit(p.volume), snap);
    put(st.delaySend, R::kSend.fit(p.delaySend), snap);
    put(st.reverbSend, R::kSend.fit(p.reverbSend), snap);
    put(st.sidechainAmount, R::kSidechainAmount.fit(p.sidechainAmount), snap);
    put(st.eq.hpFreq, R::kEqHpFreq.fit(p.eqHpFreq), snap);
    put(st.eq.hpRes, R::kEqRes.fit(p.eqHpRes), snap);
    put(st.eq.lpFreq, R::kEqLpFreq.fit(p.eqLpFreq), snap);
    put(st.eq.lpRes, R::kEqRes.fit(p.eqLpRes), snap);
    put(st.eq.midFreq, R::kEqMidFreq.fit(p.eqMidFreq), snap);
    put(st.eq.midGainDb, R::kEqGainDb.fit(p.eqMidGainDb), snap);
    put(st.eq.lowGainDb, R::kEqGainDb.fit(p.eqLowGainDb), snap);
    put(st.eq.highGainDb, R::kEqGainDb.fit(p.eqHighGainDb), snap);
    put(st.drive, R::kDrive.fit(p.drive), snap);
    st.isSidechainSource.set(p.isSidechainSource);
    // Fitted before the cast, so narrowing to eight bits cannot wrap an outlying number into a
    // different valid source.
    st.kit.keySource.set(static_cast<std::uint8_t>(R::kKeySource.fit(p.kit.keySource)));
    for (std::size_t pad = 0; pad < st.kit.padDucks.size(); ++pad)
        st.kit.padDucks[pad].set(p.kit.ducks[pad]);
}

// Sets the sound, slicing, stretching, kit and synth settings. With `withChannel` false the
// channel strip keeps its present values, which also leaves the kit's key source and pad ducks
// untouched, since those are set with the strip.
void applyPlayerParams(const Player& p, PlayerState& st, bool snap, bool withChannel)
{
    st.mode.set(R::kPlayMode.fit(p.playMode));

    put(st.markerL, R::kMarkerStart.fit(p.markerL), snap);
    put(st.markerS, R::kMarkerStart.fit(p.markerS), snap);
    put(st.markerE, R::kMarkerEnd.fit(p.markerE), snap);
    put(st.markerLS, R::kMarkerStart.fit(p.markerLS), snap);
    put(st.markerLE, R::kMarkerEnd.fit(p.markerLE), snap);
    put(st.loopXfadeMs, R::kLoopXfadeMs.fit(p.loopXfadeMs), snap);
    put(st.sampleBpm, R::kSampleBpm.fit(p.sampleBpm), snap);
    put(st.pitchSemitones, R::kPitchSemitones.fit(p.pitchSemitones), snap);
    put(st.detuneCents, R::kDetuneCents.fit(p.detuneCents), snap);
    put(st.fadeInMs, R::kFadeMs.fit(p.fadeInMs), snap);
    put(st.fadeOutMs, R::kFadeMs.fit(p.fadeOutMs), snap);
    put(st.gateReleaseMs, R::kGateReleaseMs.fit(p.gateReleaseMs), snap);

    // Collects the pads in a local word. With `snap`, bit 8 is set next to them: pads 0 and 3
    // playing give 0x009 without it and 0x109 with it.
    std::uint16_t parts = snap ? 0x100 : 0;
    for (std::size_t pad = 0; pad < st.kit.padVolume.size(); ++pad) {
        put(st.kit.padVolume[pad], R::kPadVolume.fit(p.kit.volumes[pad]), snap);
        put(st.kit.padDrive[pad], R::kPadDrive.fit(p.kit.drives[pad]), snap);
        st.kit.padMuted[pad].set(p.kit.muted[pad]);
        if (p.kit.playing[pad])
            parts = static_cast<std::uint16_t>(parts | 1u << pad);
    }
    // One store for the whole word, so a reader sees either the old set of playing pads or the new
    // one, never a mixture.
    st.kitParts.store(parts, std::memory_order_relaxed);

    st.linkSL.set(p.linkSL);
    st.sustainLoop.set(p.sustainLoop);
    st.sliceType.set(R::kSliceType.fit(p.sliceType));
    st.sliceGridDiv32.set(R::kSliceGridDiv32.fit(p.sliceGridDiv32));
    st.transientAmount.set(R::kTransientAmount.fit(p.transientAmount));
    st.loopLengthBarsX100.set(R::kLoopLengthBarsX100.fit(p.loopLengthBarsX100));
    st.seqLengthBarsX100.set(R::kSeqLengthBarsX100.fit(p.seqLengthBarsX100));
    st.loopStartBarsX100.set(R::kLoopStartBarsX100.fit(p.loopStartBarsX100));
    st.loopFollowsRoll.set(p.loopFollowsRoll);
    st.bpmManual.set(p.bpmManual);
    // Bits outside the known stems are dropped rather than carried into the player.
    st.stems.set(p.stems & R::kStemBits);
    st.gateOn.set(p.gateOn);

    st.engine.set(R::kStretchEngine.fit(p.engine));
    st.pitchMode.set(p.pitchMode);
    st.poly.set(p.poly);
    st.sigBlock.set(R::kSigBlock.fit(p.sigBlock));
    st.sigInterval.set(R::kSigInterval.fit(p.sigInterval));
    st.sigTonality.set(R::kSigTonality.fit(p.sigTonality));
    st.sigFormant.set(R::kSigFormant.fit(p.sigFormant));
    st.sigFormantComp.set(p.sigFormantComp);
    st.sigFormantBase.set(R::kSigFormantBase.fit(p.sigFormantBase));
    st.bungeeHop.set(p.bungeeHop);
    st.rbEngine.set(p.rbEngine);
    st.rbWindow.set(p.rbWindow);
    st.rbTransients.set(p.rbTransients);
    st.rbDetector.set(p.rbDetector);
    st.rbPhase.set(p.rbPhase);
    st.rbPitchQuality.set(p.rbPitchQuality);
    st.rbSmoothing.set(p.rbSmoothing);
    st.rbStereoTog.set(p.rbStereoTog);
    st.rbFormantOn.set(p.rbFormantOn);
    // A NaN or infinite scale becomes 0; finite values pass through unchanged.
    st.rbFormantScale.set(R::finiteOr(p.rbFormantScale, 0.0f));

    // The saved session's poly flag is the player's own (above), not the patch's.
    synth::applyPatch(st, p.synth, snap, false);

    // The strip gets the same `snap` as the rest, so a jump on load covers both.
    if (withChannel)
        applyChannelParams(p, st, snap);
}

void applyRack(const std::array<Player::FxSlot, SessionData::kFxSlots>& slots, fx::Rack& rack)
{
    // Must come before the loop. rack.at looks slots up by place, so with the old order still in
    // force the saved entries would go into other slots than the ones that end up at those places.
    rack.order.set(fx::Rack::kIdentityOrder);
    for (int place = 0; place < SessionData::kFxSlots; ++place) {
        fx::Slot* slot = rack.at(place);
        if (slot == nullptr)
            continue;
        const Player::FxSlot& saved = slots[static_cast<std::size_t>(place)];
        const auto kind = static_cast<fx::Effect>(saved.kind);
        // Targets and bypass first, the kind last: a block that sees the new kind sees its
        // settings with it.
        for (int k = 0; k < SessionData::kFxParams; ++k)
            slot->params[static_cast<std::size_t>(k)].set(R::finiteOr(saved.params[static_cast<std::size_t>(k)], 0.0f));
        slot->bypass.set(!saved.on);
        // An effect that is not available leaves its place empty, while its parameters and bypass
        // have still been set. The later places do not move up.
        slot->kind.set(fx::available(kind) ? kind : fx::Effect::empty);
    }
}

// Loads with `snap` on, so the parameters jump to the session's values instead of gliding from the
// previous ones. Sample and kit files are not loaded here.
void applySession(const SessionData& session, Engine& engine, Transport& transport)
{
    // Only an unreadable tempo falls back to the default; a finite one goes to the transport as it
    // is.
    transport.setBpm(std::isfinite(session.bpm) ? session.bpm : R::kDefaultBpm);
    applyMasterParams(session, engine.master, true);
    // Slots past the end of the session's list keep their present settings, and list entries past
    // the last slot are ignored.
    const std::size_t count = std::min(session.players.size(), static_cast<std::size_t>(SessionData::kPlayerSlots));
    for (std::size_t i = 0; i < count; ++i) {
        // Works on a sanitized copy, as the session is const and the rack, notes and fill below
        // are taken from the same cleaned values.
        const Player p = sanitized(session.players[i]);
        PlayerState& st = *engine.players[i];
        applyPlayerParams(p, st, true, true);
        // Pan is set separately because neither applyPlayerParams nor applyChannelParams touches
        // it.
        put(st.pan, R::kPan.fit(p.pan), true);
        st.mute.set(p.mute);
        st.solo.set(p.solo);
        applyRack(p.fx, st.rack);
        // An empty list pushes nothing, whereas a payload plan with `setPattern` stages a null
        // pattern to clear the old one.
        if (!p.notes.empty())
            pushPattern(st.patterns, makePattern(p.notes, patternLengthFor(p)));
        if (!p.fill.empty())
            pushPattern(st.fills, makePattern(p.fill, kFillBeats));
    }
}

} // namespace jorv
