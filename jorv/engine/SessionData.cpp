#include "jorv/engine/SessionData.h"

#include "jorv/synth/SynthParams.h"

#include <algorithm>
#include <cmath>

namespace jorv {

namespace {

// A float in lo...hi; one that is not finite takes `fallback` (the field's default).
void fit(float& v, float lo, float hi, float fallback)
{
    v = std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

void fitInt(std::int32_t& v, std::int32_t lo, std::int32_t hi)
{
    v = std::clamp(v, lo, hi);
}

// An enumeration of `count` values; anything else is 0.
void fitChoice(std::int32_t& v, std::int32_t count)
{
    if (v < 0 || v >= count)
        v = 0;
}

void finite(float& v, float fallback)
{
    if (!std::isfinite(v))
        v = fallback;
}

std::int32_t pitchClass(std::int32_t v)
{
    const std::int32_t r = v % 12;
    return r < 0 ? r + 12 : r;
}

// Player slot or -1.
void fitSlot(std::int32_t& v)
{
    fitInt(v, -1, SessionData::kPlayerSlots - 1);
}

void fitColour(dsp::ColourEqParams& c)
{
    const dsp::ColourEqParams d;
    fit(c.hpHz, 20.0f, 2000.0f, d.hpHz);
    fit(c.lpHz, 500.0f, 20000.0f, d.lpHz);
    fit(c.bell1Hz, 80.0f, 2000.0f, d.bell1Hz);
    fit(c.bell1Db, -12.0f, 12.0f, d.bell1Db);
    fit(c.bell2Hz, 1000.0f, 12000.0f, d.bell2Hz);
    fit(c.bell2Db, -12.0f, 12.0f, d.bell2Db);
}

void fitNotes(std::vector<Note>& notes)
{
    std::erase_if(notes, [](const Note& n) { return !std::isfinite(n.start) || !std::isfinite(n.len); });
    for (Note& n : notes) {
        n.start = std::max(0.0, n.start);
        n.len = std::max(0.0, n.len);
        fit(n.vel, 0.0f, 1.0f, 1.0f);
    }
}

constexpr std::int32_t kPlayModes = 5;
constexpr std::int32_t kEffectKinds = 8; // 0 empty and the seven kinds
constexpr std::int32_t kStretchEngines = 4;
constexpr std::int32_t kKeyModes = 5;
constexpr std::int32_t kDelayFeels = 3;
constexpr std::int32_t kFamilies = 8;
constexpr std::int32_t kInstruments = 18;
constexpr std::int32_t kMaxBarsX100 = 100000; // 1000 bars
constexpr float kMaxReverbDamp = 0.8773057f; // the damping that maps to the 1000 Hz floor

} // namespace

bool SessionData::Player::Kit::loaded() const
{
    return std::any_of(paths.begin(), paths.end(), [](const std::string& p) { return !p.empty(); });
}

bool SessionData::Player::hasSound() const
{
    if (playMode == 3)
        return true;
    if (playMode == 4)
        return kit.loaded();
    return !samplePath.empty();
}

void sanitize(SessionData::Player& p)
{
    const SessionData::Player::Kit defaultKit;

    fitChoice(p.playMode, kPlayModes);
    fit(p.markerL, 0.0f, 1.0f, 0.0f);
    fit(p.markerS, 0.0f, 1.0f, 0.0f);
    fit(p.markerE, 0.0f, 1.0f, 1.0f);
    fit(p.markerLS, 0.0f, 1.0f, 0.0f);
    fit(p.markerLE, 0.0f, 1.0f, 1.0f);
    fit(p.loopXfadeMs, 0.0f, 100.0f, 10.0f);

    for (std::size_t i = 0; i < p.synth.params.size(); ++i)
        p.synth.params[i] = synth::normalise(static_cast<synth::P>(i), p.synth.params[i]);

    for (std::size_t pad = 0; pad < p.kit.volumes.size(); ++pad) {
        fit(p.kit.volumes[pad], 0.0f, 1.5f, defaultKit.volumes[pad]);
        fit(p.kit.drives[pad], 0.0f, 1.0f, defaultKit.drives[pad]);
    }
    fitInt(p.kit.keySource, 0, 2);

    fitInt(p.loopSeat, -6, 6);
    fitInt(p.loopSeatApplied, -6, 6);
    fitInt(p.loopLengthBarsX100, -1, kMaxBarsX100);
    fitInt(p.sliceType, 0, 2);
    fitInt(p.sliceGridDiv32, 1, 1024);
    fit(p.transientAmount, 0.0f, 1.0f, 0.5f);
    std::erase_if(p.sliceManual, [](float v) { return !std::isfinite(v); });
    for (float& v : p.sliceManual)
        v = std::clamp(v, 0.0f, 1.0f);
    fitInt(p.seqLengthBarsX100, 0, kMaxBarsX100);
    fitInt(p.loopStartBarsX100, 0, kMaxBarsX100);
    fit(p.sampleBpm, 20.0f, 999.0f, 124.0f);
    fit(p.pitchSemitones, -48.0f, 48.0f, 0.0f);
    fit(p.detuneCents, -100.0f, 100.0f, 0.0f);
    fit(p.fadeInMs, 0.0f, 200.0f, 0.0f);
    fit(p.fadeOutMs, 0.0f, 200.0f, 0.0f);
    p.stems &= 15;
    fit(p.gateReleaseMs, 0.0f, 2000.0f, 60.0f);

    fit(p.volume, 0.0f, 1.5f, 0.85f);
    fit(p.delaySend, 0.0f, 1.0f, 0.0f);
    fit(p.reverbSend, 0.0f, 1.0f, 0.0f);
    fit(p.pan, -1.0f, 1.0f, 0.0f);
    fitInt(p.cardView, 0, 4);
    fitInt(p.deckLaunch, 0, 2);
    fitInt(p.deckLoop, 0, 7);
    fitInt(p.deckJump, 0, 6);
    for (SessionData::Player::FxSlot& slot : p.fx) {
        fitChoice(slot.kind, kEffectKinds);
        for (float& v : slot.params)
            finite(v, 0.0f);
    }
    fit(p.sidechainAmount, 0.0f, 1.0f, 0.0f);
    fit(p.eqHpFreq, 20.0f, 20000.0f, 20.0f);
    fit(p.eqHpRes, 0.0f, 1.0f, 0.0f);
    fit(p.eqLpFreq, 20.0f, 20000.0f, 20000.0f);
    fit(p.eqLpRes, 0.0f, 1.0f, 0.0f);
    fit(p.eqMidFreq, 20.0f, 20000.0f, 1000.0f);
    fit(p.eqMidGainDb, -40.0f, 6.0f, 0.0f);
    fit(p.eqLowGainDb, -40.0f, 6.0f, 0.0f);
    fit(p.eqHighGainDb, -40.0f, 6.0f, 0.0f);
    fit(p.drive, 0.0f, 1.0f, 0.0f);

    fitChoice(p.engine, kStretchEngines);
    fitInt(p.sigBlock, 512, 16384);
    fitInt(p.sigInterval, 128, 4096);
    fit(p.sigTonality, 0.0f, 1.0f, 0.0f);
    fit(p.sigFormant, -12.0f, 12.0f, 0.0f);
    fit(p.sigFormantBase, 0.0f, 800.0f, 0.0f);
    finite(p.rbFormantScale, 0.0f);

    fitChoice(p.family, kFamilies);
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

    if (!std::isfinite(s.bpm))
        s.bpm = d.bpm;
    s.bpm = std::clamp(s.bpm, 40.0, 300.0);
    s.root = pitchClass(s.root);
    s.writtenRoot = s.writtenRoot < 0 ? -1 : pitchClass(s.writtenRoot);
    fitChoice(s.mode, kKeyModes);

    fit(s.masterVolume, 0.0f, 1.5f, d.masterVolume);
    fit(s.filterPos, -1.0f, 1.0f, d.filterPos);
    fit(s.filterRes, 0.0f, 1.0f, d.filterRes);
    fit(s.delayTimeNorm, 0.0f, 1.0f, d.delayTimeNorm);
    fitChoice(s.delayFeel, kDelayFeels);
    fit(s.delayFeedback, 0.0f, 0.95f, d.delayFeedback);
    fit(s.delayReturn, 0.0f, 1.5f, d.delayReturn);
    fit(s.delayDrive, 0.0f, 1.0f, d.delayDrive);
    fit(s.delayWow, 0.0f, 1.0f, d.delayWow);
    fitColour(s.delayColour);
    fit(s.reverbSize, 0.0f, 1.0f, d.reverbSize);
    fit(s.reverbDecay, 0.0f, 1.0f, d.reverbDecay);
    fit(s.reverbDamp, 0.0f, kMaxReverbDamp, d.reverbDamp);
    fit(s.reverbReturn, 0.0f, 1.5f, d.reverbReturn);
    fit(s.reverbPreDelayMs, 0.0f, 250.0f, d.reverbPreDelayMs);
    fit(s.reverbWidth, 0.0f, 1.0f, d.reverbWidth);
    fitColour(s.reverbColour);
    fit(s.scThresholdDb, -48.0f, 0.0f, d.scThresholdDb);
    fit(s.scRatio, 1.0f, 20.0f, d.scRatio);
    fit(s.scAttackMs, 0.1f, 100.0f, d.scAttackMs);
    fit(s.scReleaseMs, 20.0f, 800.0f, d.scReleaseMs);
    fit(s.clipDriveDb, 0.0f, 18.0f, d.clipDriveDb);
    fit(s.clipCeilingDb, -12.0f, 0.0f, d.clipCeilingDb);
    fit(s.clipSoft, 0.0f, 1.0f, d.clipSoft);
    fit(s.compThresholdDb, -30.0f, 0.0f, d.compThresholdDb);
    fit(s.compRatio, 1.0f, 20.0f, d.compRatio);
    fit(s.compAttackMs, 0.1f, 100.0f, d.compAttackMs);
    fit(s.compReleaseMs, 5.0f, 2000.0f, d.compReleaseMs);
    fit(s.compMakeupDb, 0.0f, 24.0f, d.compMakeupDb);
    fit(s.compMix, 0.0f, 1.0f, d.compMix);
    fit(s.limitCeilingDb, -12.0f, 0.0f, d.limitCeilingDb);
    fit(s.limitReleaseMs, 20.0f, 500.0f, d.limitReleaseMs);
    fit(s.limitGainDb, 0.0f, 12.0f, d.limitGainDb);

    if (s.master.slot < 0 || s.master.slot >= SessionData::kPlayerSlots)
        s.master.slot = -1;
    for (SessionData::MasterState::Correction& c : s.master.corrections)
        fitInt(c.span, 0, 4096);
    fitInt(s.master.anchor, 0, 5);

    fitInt(s.mcp.source, 0, 3);
    s.mcp.chosen
        = s.mcp.options.empty() ? 0 : std::clamp(s.mcp.chosen, 0, static_cast<std::int32_t>(s.mcp.options.size() - 1));
    for (std::vector<SessionData::Progression::LoopPick>& picks : s.mcp.loopPick)
        for (SessionData::Progression::LoopPick& pick : picks)
            finite(pick.pitch, 0.0f);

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

SessionData sanitized(SessionData session)
{
    sanitize(session);
    return session;
}

} // namespace jorv
