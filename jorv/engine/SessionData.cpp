/*
 * Forces the numbers of a session record into legal ranges and answers whether a player has
 * something to play. Session-level sanitize fixes its own settings, then hands each player,
 * including those inside option cells, to the player-level sanitize. An option's snapshot is run
 * through the session-level function again as a copy. The local helpers edit a value in place,
 * whereas a range's fit in SessionRanges.h returns the legal value, which has to be assigned back.
 * The sanitized variants work on a by-value copy and return it.
 */
#include "jorv/engine/SessionData.h"

#include "jorv/engine/SessionRanges.h"
#include "jorv/state/synth/SynthParams.h"

#include <algorithm>
#include <cmath>

namespace jorv {

namespace R = session_ranges;

namespace {

// A float in lo...hi; one that is not finite takes `fallback` (the field's default).
void fit(float& v, float lo, float hi, float fallback)
{
    // The finite test has to come first: every comparison with NaN is false, so std::clamp would
    // hand NaN back. Infinity also takes the fallback rather than the nearer bound.
    v = std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// Integers have no non-finite state, so no fallback is needed. The caller must pass lo no greater
// than hi, as std::clamp requires.
void fitInt(std::int32_t& v, std::int32_t lo, std::int32_t hi)
{
    v = std::clamp(v, lo, hi);
}

// An enumeration of `count` values; anything else is 0.
void fitChoice(std::int32_t& v, std::int32_t count)
{
    // Resetting differs from clamping: with 8 choices, a stored 8 becomes 0, not 7.
    if (v < 0 || v >= count)
        v = 0;
}

// For values with no fixed range here: finite numbers pass however large, and only NaN and
// infinities are replaced.
void finite(float& v, float fallback)
{
    if (!std::isfinite(v))
        v = fallback;
}

std::int32_t pitchClass(std::int32_t v)
{
    const std::int32_t r = v % 12;
    // The remainder takes the sign of v in C++, so negative input needs lifting: -1 gives -1 and
    // then 11, while 14 gives 2.
    return r < 0 ? r + 12 : r;
}

// Player slot or -1.
void fitSlot(std::int32_t& v)
{
    fitInt(v, -1, SessionData::kPlayerSlots - 1);
}

void fitColour(dsp::ColourEqParams& c)
{
    c.hpHz = R::kColourHpHz.fit(c.hpHz);
    c.lpHz = R::kColourLpHz.fit(c.lpHz);
    c.bell1Hz = R::kColourBell1Hz.fit(c.bell1Hz);
    c.bell1Db = R::kColourBellDb.fit(c.bell1Db);
    c.bell2Hz = R::kColourBell2Hz.fit(c.bell2Hz);
    c.bell2Db = R::kColourBellDb.fit(c.bell2Db);
}

void fitNotes(std::vector<Note>& notes)
{
    // Such notes must go before the loop below: std::max(0.0, NaN) yields 0, which would move a
    // broken note to the start of the pattern, and positive infinity would pass through. Start and
    // length get no upper limit.
    std::erase_if(notes, [](const Note& n) { return !std::isfinite(n.start) || !std::isfinite(n.len); });
    for (Note& n : notes) {
        n.start = std::max(0.0, n.start);
        n.len = std::max(0.0, n.len);
        fit(n.vel, 0.0f, 1.0f, 1.0f);
    }
}

constexpr std::int32_t kFamilies = 8;
constexpr std::int32_t kInstruments = 18;

} // namespace

bool SessionData::Player::Kit::loaded() const
{
    return std::any_of(paths.begin(), paths.end(), [](const std::string& p) { return !p.empty(); });
}

bool SessionData::Player::hasSound() const
{
    // Only the mode's own source counts: a kit player with a samplePath but no pad paths has no
    // sound. Modes other than 3 and 4, unknown ones included, are judged by samplePath.
    if (playMode == 3)
        return true;
    if (playMode == 4)
        return kit.loaded();
    return !samplePath.empty();
}

void sanitize(SessionData::Player& p)
{
    p.playMode = R::kPlayMode.fit(p.playMode);
    // Each marker is fitted on its own; their order relative to one another is not compared.
    p.markerL = R::kMarkerStart.fit(p.markerL);
    p.markerS = R::kMarkerStart.fit(p.markerS);
    p.markerE = R::kMarkerEnd.fit(p.markerE);
    p.markerLS = R::kMarkerStart.fit(p.markerLS);
    p.markerLE = R::kMarkerEnd.fit(p.markerLE);
    p.loopXfadeMs = R::kLoopXfadeMs.fit(p.loopXfadeMs);

    // The array index doubles as the synth::P value, so the order of params must match that
    // enumeration.
    for (std::size_t i = 0; i < p.synth.params.size(); ++i)
        p.synth.params[i] = synth::normalise(static_cast<synth::P>(i), p.synth.params[i]);

    for (std::size_t pad = 0; pad < p.kit.volumes.size(); ++pad) {
        p.kit.volumes[pad] = R::kPadVolume.fit(p.kit.volumes[pad]);
        p.kit.drives[pad] = R::kPadDrive.fit(p.kit.drives[pad]);
    }
    p.kit.keySource = R::kKeySource.fit(p.kit.keySource);

    fitInt(p.loopSeat, -6, 6);
    fitInt(p.loopSeatApplied, -6, 6);
    p.loopLengthBarsX100 = R::kLoopLengthBarsX100.fit(p.loopLengthBarsX100);
    p.sliceType = R::kSliceType.fit(p.sliceType);
    p.sliceGridDiv32 = R::kSliceGridDiv32.fit(p.sliceGridDiv32);
    p.transientAmount = R::kTransientAmount.fit(p.transientAmount);
    // Bad points are removed rather than defaulted, since a default would add a slice the user
    // never placed. The remaining points keep their order and are not sorted.
    std::erase_if(p.sliceManual, [](float v) { return !std::isfinite(v); });
    for (float& v : p.sliceManual)
        v = std::clamp(v, 0.0f, 1.0f);
    p.seqLengthBarsX100 = R::kSeqLengthBarsX100.fit(p.seqLengthBarsX100);
    p.loopStartBarsX100 = R::kLoopStartBarsX100.fit(p.loopStartBarsX100);
    p.sampleBpm = R::kSampleBpm.fit(p.sampleBpm);
    p.pitchSemitones = R::kPitchSemitones.fit(p.pitchSemitones);
    p.detuneCents = R::kDetuneCents.fit(p.detuneCents);
    p.fadeInMs = R::kFadeMs.fit(p.fadeInMs);
    p.fadeOutMs = R::kFadeMs.fit(p.fadeOutMs);
    // A mask, not a clamp, because each bit is a separate stem: 19 keeps bits 1 and 2 and becomes
    // 3, while clamping to 15 would switch on all four.
    p.stems &= R::kStemBits;
    p.gateReleaseMs = R::kGateReleaseMs.fit(p.gateReleaseMs);

    p.volume = R::kVolume.fit(p.volume);
    p.delaySend = R::kSend.fit(p.delaySend);
    p.reverbSend = R::kSend.fit(p.reverbSend);
    p.pan = R::kPan.fit(p.pan);
    fitInt(p.cardView, 0, 4);
    fitInt(p.deckLaunch, 0, 2);
    fitInt(p.deckLoop, 0, 7);
    fitInt(p.deckJump, 0, 6);
    for (SessionData::Player::FxSlot& slot : p.fx) {
        slot.kind = R::kEffectKind.fit(slot.kind);
        // The legal range depends on the slot's kind, so only finiteness is enforced here.
        for (float& v : slot.params)
            finite(v, 0.0f);
    }
    p.sidechainAmount = R::kSidechainAmount.fit(p.sidechainAmount);
    p.eqHpFreq = R::kEqHpFreq.fit(p.eqHpFreq);
    p.eqHpRes = R::kEqRes.fit(p.eqHpRes);
    p.eqLpFreq = R::kEqLpFreq.fit(p.eqLpFreq);
    p.eqLpRes = R::kEqRes.fit(p.eqLpRes);
    p.eqMidFreq = R::kEqMidFreq.fit(p.eqMidFreq);
    p.eqMidGainDb = R::kEqGainDb.fit(p.eqMidGainDb);
    p.eqLowGainDb = R::kEqGainDb.fit(p.eqLowGainDb);
    p.eqHighGainDb = R::kEqGainDb.fit(p.eqHighGainDb);
    p.drive = R::kDrive.fit(p.drive);

    p.engine = R::kStretchEngine.fit(p.engine);
    p.sigBlock = R::kSigBlock.fit(p.sigBlock);
    p.sigInterval = R::kSigInterval.fit(p.sigInterval);
    p.sigTonality = R::kSigTonality.fit(p.sigTonality);
    p.sigFormant = R::kSigFormant.fit(p.sigFormant);
    p.sigFormantBase = R::kSigFormantBase.fit(p.sigFormantBase);
    finite(p.rbFormantScale, 0.0f);

    fitChoice(p.family, kFamilies);
    // Here -1 is the "none" value, so an unknown index such as 18 becomes -1 instead of selecting
    // instrument 0.
    if (p.instrument < -1 || p.instrument >= kInstruments)
        p.instrument = -1;
    fitNotes(p.notes);
    fitNotes(p.fill);
}

SessionData::Player sanitized(SessionData::Player player)
{
    sanitize(player);
    return player;
}

void sanitize(SessionData& s)
{
    const SessionData d;

    // An infinite tempo therefore becomes the default, not the maximum; a finite 20 is raised to
    // 40 by the clamp below.
    if (!std::isfinite(s.bpm))
        s.bpm = R::kDefaultBpm;
    s.bpm = std::clamp(s.bpm, R::kMinBpm, R::kMaxBpm);
    s.root = pitchClass(s.root);
    // The sign is tested before pitchClass, which would otherwise turn the "none" value -1 into
    // 11.
    s.writtenRoot = s.writtenRoot < 0 ? -1 : pitchClass(s.writtenRoot);
    s.mode = R::kKeyMode.fit(s.mode);

    s.masterVolume = R::kMasterVolume.fit(s.masterVolume);
    s.filterPos = R::kFilterPos.fit(s.filterPos);
    s.filterRes = R::kFilterRes.fit(s.filterRes);
    s.delayTimeNorm = R::kDelayTimeNorm.fit(s.delayTimeNorm);
    s.delayFeel = R::kDelayFeel.fit(s.delayFeel);
    s.delayFeedback = R::kDelayFeedback.fit(s.delayFeedback);
    s.delayReturn = R::kDelayReturn.fit(s.delayReturn);
    s.delayDrive = R::kDelayDrive.fit(s.delayDrive);
    s.delayWow = R::kDelayWow.fit(s.delayWow);
    fitColour(s.delayColour);
    s.reverbSize = R::kReverbSize.fit(s.reverbSize);
    s.reverbDecay = R::kReverbDecay.fit(s.reverbDecay);
    s.reverbDamp = R::kReverbDamp.fit(s.reverbDamp);
    s.reverbReturn = R::kReverbReturn.fit(s.reverbReturn);
    s.reverbPreDelayMs = R::kReverbPreDelayMs.fit(s.reverbPreDelayMs);
    s.reverbWidth = R::kReverbWidth.fit(s.reverbWidth);
    fitColour(s.reverbColour);
    s.scThresholdDb = R::kScThresholdDb.fit(s.scThresholdDb);
    s.scRatio = R::kScRatio.fit(s.scRatio);
    s.scAttackMs = R::kScAttackMs.fit(s.scAttackMs);
    s.scReleaseMs = R::kScReleaseMs.fit(s.scReleaseMs);
    s.clipDriveDb = R::kClipDriveDb.fit(s.clipDriveDb);
    s.clipCeilingDb = R::kClipCeilingDb.fit(s.clipCeilingDb);
    s.clipSoft = R::kClipSoft.fit(s.clipSoft);
    s.compThresholdDb = R::kCompThresholdDb.fit(s.compThresholdDb);
    s.compRatio = R::kCompRatio.fit(s.compRatio);
    s.compAttackMs = R::kCompAttackMs.fit(s.compAttackMs);
    s.compReleaseMs = R::kCompReleaseMs.fit(s.compReleaseMs);
    s.compMakeupDb = R::kCompMakeupDb.fit(s.compMakeupDb);
    s.compMix = R::kCompMix.fit(s.compMix);
    s.limitCeilingDb = R::kLimitCeilingDb.fit(s.limitCeilingDb);
    s.limitReleaseMs = R::kLimitReleaseMs.fit(s.limitReleaseMs);
    s.limitGainDb = R::kLimitGainDb.fit(s.limitGainDb);

    if (s.master.slot < 0 || s.master.slot >= SessionData::kPlayerSlots)
        s.master.slot = -1;
    for (SessionData::MasterState::Correction& c : s.master.corrections)
        fitInt(c.span, 0, 4096);
    fitInt(s.master.anchor, 0, 5);

    fitInt(s.mcp.source, 0, 3);
    // The empty case is split off because the upper bound would be -1, below the lower bound 0,
    // which std::clamp does not allow. With three candidates, a stored 7 becomes 2.
    s.mcp.chosen
        = s.mcp.options.empty() ? 0 : std::clamp(s.mcp.chosen, 0, static_cast<std::int32_t>(s.mcp.options.size() - 1));
    for (std::vector<SessionData::Progression::LoopPick>& picks : s.mcp.loopPick)
        for (SessionData::Progression::LoopPick& pick : picks)
            finite(pick.pitch, 0.0f);

    // Only shrinks: 26 players become 24, but a shorter list is not padded. Cutting first spares
    // the loop below work on dropped players.
    if (s.players.size() > static_cast<std::size_t>(SessionData::kPlayerSlots))
        s.players.resize(SessionData::kPlayerSlots);
    for (SessionData::Player& p : s.players)
        sanitize(p);

    s.options.current = s.options.slots.empty()
        ? 0
        : std::clamp(s.options.current, 0, static_cast<std::int32_t>(s.options.slots.size() - 1));
    for (SessionData::Option& o : s.options.slots) {
        fitInt(o.anchor, 0, 5);
        fitSlot(o.leader);
        fitInt(o.calls, 0, 99);
        for (SessionData::Option::CellPart& part : o.cells) {
            fitInt(part.kind, 0, 2);
            fitSlot(part.player);
            sanitize(part.p);
        }
        // The snapshot is const and may be shared with other records, so it is copied, cleaned and
        // replaced rather than edited. Other holders keep the old one, and two options that shared
        // a snapshot end up with separate copies.
        if (o.session) {
            // Options never nest: the snapshot's own options are dropped, which also ends
            // the recursion here.
            SessionData copy = *o.session;
            copy.options = {};
            sanitize(copy);
            o.session = std::make_shared<const SessionData>(std::move(copy));
        }
    }
}

// Copying the record shares its option snapshots with the caller's, yet the caller's stay
// unchanged because sanitize swaps the pointers in the copy.
SessionData sanitized(SessionData session)
{
    sanitize(session);
    return session;
}

} // namespace jorv
