/*
 * Checks the start values, the copying and the sanitizing of the session and player records.
 * Tables pair a member pointer with its range and, for floats, its default, so one row drives
 * several tests, while settings with rules of their own are checked by hand. The sanitizing tests
 * put bad values into a record, pass it through jorv::sanitize in place or jorv::sanitized as a
 * copy, and compare the outcome with the value that a table or case names. wreckedPlayer and
 * expectPlayerInRange work as a pair: one fills a player with random bad values, the other checks
 * what sanitizing leaves. Tests share no changing state, so their order doesn't matter.
 */
#include "jorv/engine/SessionData.h"

#include "jorv/state/synth/SynthParams.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

using jorv::SessionData;
using Player = jorv::SessionData::Player;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// A float setting, its range and its default.
template <class Record> struct FloatRange {
    const char* name;
    // Used as p.*f.field, which groups as p.*(f.field) because the dot binds tighter. This lets
    // one loop reach a different member of the record on each pass.
    float Record::*field;
    float lo;
    float hi;
    // Serves twice: it is the value a fresh record must hold, and the value that NaN or either
    // infinity must turn into.
    float def;
};

// Three tests read these rows: the session defaults, the values left alone, and the session
// probes. A range or default changed in SessionData has to be changed here as well. A default may
// sit on an end of its range, as scRatio does with 20 in 1 to 20.
const FloatRange<SessionData> kMasterFloats[] = {
    {"masterVolume", &SessionData::masterVolume, 0.0f, 1.5f, 0.85f},
    {"filterPos", &SessionData::filterPos, -1.0f, 1.0f, 0.0f},
    {"filterRes", &SessionData::filterRes, 0.0f, 1.0f, 0.5f},
    {"delayTimeNorm", &SessionData::delayTimeNorm, 0.0f, 1.0f, 0.5f},
    {"delayFeedback", &SessionData::delayFeedback, 0.0f, 0.95f, 0.35f},
    {"delayReturn", &SessionData::delayReturn, 0.0f, 1.5f, 1.0f},
    {"delayDrive", &SessionData::delayDrive, 0.0f, 1.0f, 0.0f},
    {"delayWow", &SessionData::delayWow, 0.0f, 1.0f, 0.0f},
    {"reverbSize", &SessionData::reverbSize, 0.0f, 1.0f, 0.5f},
    {"reverbDecay", &SessionData::reverbDecay, 0.0f, 1.0f, 0.4f},
    {"reverbDamp", &SessionData::reverbDamp, 0.0f, 0.8773057f, 0.3f},
    {"reverbReturn", &SessionData::reverbReturn, 0.0f, 1.5f, 1.0f},
    {"reverbPreDelayMs", &SessionData::reverbPreDelayMs, 0.0f, 250.0f, 0.0f},
    {"reverbWidth", &SessionData::reverbWidth, 0.0f, 1.0f, 1.0f},
    {"scThresholdDb", &SessionData::scThresholdDb, -48.0f, 0.0f, -17.0f},
    {"scRatio", &SessionData::scRatio, 1.0f, 20.0f, 20.0f},
    {"scAttackMs", &SessionData::scAttackMs, 0.1f, 100.0f, 3.0f},
    {"scReleaseMs", &SessionData::scReleaseMs, 20.0f, 800.0f, 180.0f},
    {"clipDriveDb", &SessionData::clipDriveDb, 0.0f, 18.0f, 0.0f},
    {"clipCeilingDb", &SessionData::clipCeilingDb, -12.0f, 0.0f, 0.0f},
    {"clipSoft", &SessionData::clipSoft, 0.0f, 1.0f, 0.35f},
    {"compThresholdDb", &SessionData::compThresholdDb, -30.0f, 0.0f, 0.0f},
    {"compRatio", &SessionData::compRatio, 1.0f, 20.0f, 3.0f},
    {"compAttackMs", &SessionData::compAttackMs, 0.1f, 100.0f, 30.0f},
    {"compReleaseMs", &SessionData::compReleaseMs, 5.0f, 2000.0f, 80.0f},
    {"compMakeupDb", &SessionData::compMakeupDb, 0.0f, 24.0f, 0.0f},
    {"compMix", &SessionData::compMix, 0.0f, 1.0f, 1.0f},
    {"limitCeilingDb", &SessionData::limitCeilingDb, -12.0f, 0.0f, -0.3f},
    {"limitReleaseMs", &SessionData::limitReleaseMs, 20.0f, 500.0f, 120.0f},
    {"limitGainDb", &SessionData::limitGainDb, 0.0f, 12.0f, 0.0f},
};

// Used for the delay's and the reverb's colour record alike, so both must start from the same
// defaults. The probe for a value that is too high is hi * 10 + 10, which works because hi is
// positive in each row.
const FloatRange<jorv::dsp::ColourEqParams> kColourFloats[] = {
    {"hpHz", &jorv::dsp::ColourEqParams::hpHz, 20.0f, 2000.0f, 20.0f},
    {"lpHz", &jorv::dsp::ColourEqParams::lpHz, 500.0f, 20000.0f, 20000.0f},
    {"bell1Hz", &jorv::dsp::ColourEqParams::bell1Hz, 80.0f, 2000.0f, 400.0f},
    {"bell1Db", &jorv::dsp::ColourEqParams::bell1Db, -12.0f, 12.0f, 0.0f},
    {"bell2Hz", &jorv::dsp::ColourEqParams::bell2Hz, 1000.0f, 12000.0f, 3000.0f},
    {"bell2Db", &jorv::dsp::ColourEqParams::bell2Db, -12.0f, 12.0f, 0.0f},
};

// Feeds the defaults, the range ends, the single-value probes, the random fill in wreckedPlayer
// and the bounds in expectPlayerInRange. A player float without a row needs checks of its own, as
// rbFormantScale has: it only has to be finite, so there is no range to list.
const FloatRange<Player> kPlayerFloats[] = {
    {"markerL", &Player::markerL, 0.0f, 1.0f, 0.0f},
    {"markerS", &Player::markerS, 0.0f, 1.0f, 0.0f},
    {"markerE", &Player::markerE, 0.0f, 1.0f, 1.0f},
    {"markerLS", &Player::markerLS, 0.0f, 1.0f, 0.0f},
    {"markerLE", &Player::markerLE, 0.0f, 1.0f, 1.0f},
    {"loopXfadeMs", &Player::loopXfadeMs, 0.0f, 100.0f, 10.0f},
    {"transientAmount", &Player::transientAmount, 0.0f, 1.0f, 0.5f},
    {"sampleBpm", &Player::sampleBpm, 20.0f, 999.0f, 124.0f},
    {"pitchSemitones", &Player::pitchSemitones, -48.0f, 48.0f, 0.0f},
    {"detuneCents", &Player::detuneCents, -100.0f, 100.0f, 0.0f},
    {"fadeInMs", &Player::fadeInMs, 0.0f, 200.0f, 0.0f},
    {"fadeOutMs", &Player::fadeOutMs, 0.0f, 200.0f, 0.0f},
    {"gateReleaseMs", &Player::gateReleaseMs, 0.0f, 2000.0f, 60.0f},
    {"volume", &Player::volume, 0.0f, 1.5f, 0.85f},
    {"delaySend", &Player::delaySend, 0.0f, 1.0f, 0.0f},
    {"reverbSend", &Player::reverbSend, 0.0f, 1.0f, 0.0f},
    {"pan", &Player::pan, -1.0f, 1.0f, 0.0f},
    {"sidechainAmount", &Player::sidechainAmount, 0.0f, 1.0f, 0.0f},
    {"eqHpFreq", &Player::eqHpFreq, 20.0f, 20000.0f, 20.0f},
    {"eqHpRes", &Player::eqHpRes, 0.0f, 1.0f, 0.0f},
    {"eqLpFreq", &Player::eqLpFreq, 20.0f, 20000.0f, 20000.0f},
    {"eqLpRes", &Player::eqLpRes, 0.0f, 1.0f, 0.0f},
    {"eqMidFreq", &Player::eqMidFreq, 20.0f, 20000.0f, 1000.0f},
    {"eqMidGainDb", &Player::eqMidGainDb, -40.0f, 6.0f, 0.0f},
    {"eqLowGainDb", &Player::eqLowGainDb, -40.0f, 6.0f, 0.0f},
    {"eqHighGainDb", &Player::eqHighGainDb, -40.0f, 6.0f, 0.0f},
    {"drive", &Player::drive, 0.0f, 1.0f, 0.0f},
    {"sigTonality", &Player::sigTonality, 0.0f, 1.0f, 0.0f},
    {"sigFormant", &Player::sigFormant, -12.0f, 12.0f, 0.0f},
    {"sigFormantBase", &Player::sigFormantBase, 0.0f, 800.0f, 0.0f},
};

// An integer setting: clamped to lo...hi, or (as an enumeration) 0 / `other` outside it.
struct IntRange {
    const char* name;
    std::int32_t Player::*field;
    std::int32_t lo;
    std::int32_t hi;
    bool clamps; // false: a value outside lo...hi becomes `other`
    // The expected result for an out-of-range value when clamps is false. It isn't the start value
    // of the field: deckLoop has 0 here but starts at 3, so integer defaults are written out one
    // by one in the defaults test.
    std::int32_t other;
};

// Rows with clamps true expect the nearer end, so loopSeat 7 becomes 6. Rows with clamps false
// expect the fallback on either side, so family 8 becomes 0 and not 7: the numbers name choices,
// and a neighbouring number is no closer in meaning.
const IntRange kPlayerInts[] = {
    {"playMode", &Player::playMode, 0, 4, false, 0},
    {"loopSeat", &Player::loopSeat, -6, 6, true, 0},
    {"loopSeatApplied", &Player::loopSeatApplied, -6, 6, true, 0},
    {"loopLengthBarsX100", &Player::loopLengthBarsX100, -1, 100000, true, 0},
    {"sliceType", &Player::sliceType, 0, 2, true, 0},
    {"sliceGridDiv32", &Player::sliceGridDiv32, 1, 1024, true, 0},
    {"seqLengthBarsX100", &Player::seqLengthBarsX100, 0, 100000, true, 0},
    {"loopStartBarsX100", &Player::loopStartBarsX100, 0, 100000, true, 0},
    {"cardView", &Player::cardView, 0, 4, true, 0},
    {"deckLaunch", &Player::deckLaunch, 0, 2, true, 0},
    {"deckLoop", &Player::deckLoop, 0, 7, true, 0},
    {"deckJump", &Player::deckJump, 0, 6, true, 0},
    {"engine", &Player::engine, 0, 3, false, 0},
    {"sigBlock", &Player::sigBlock, 512, 16384, true, 0},
    {"sigInterval", &Player::sigInterval, 128, 4096, true, 0},
    {"family", &Player::family, 0, 7, false, 0},
    {"instrument", &Player::instrument, -1, 17, false, -1},
};

// The braces fill the note by position, so the arguments must stay in this order. A float NaN or
// infinity passed as start or len is still one after widening to double, which wreckedPlayer
// relies on.
jorv::Note note(double start, double len, int semi, float vel)
{
    return jorv::Note {start, len, semi, vel};
}

// Every field of a player pushed far out of range or made non-finite.
Player wreckedPlayer(std::mt19937& rng)
{
    // Draws 0 to 3, both ends included. Three of the four outcomes are non-finite in wild, while
    // in wildInt two of the four are the limits of the type.
    std::uniform_int_distribution<int> coin(0, 3);
    const auto wild = [&]() -> float {
        switch (coin(rng)) {
        case 0:
            return kNaN;
        case 1:
            return kInf;
        case 2:
            return -kInf;
        default:
            // Finite values, nearly all huge, exercise the clamping, where the cases above
            // exercise the fallback to a default. The standard doesn't fix the output of
            // distributions, so a seed may give other numbers with another standard library.
            return std::uniform_real_distribution<float>(-1e9f, 1e9f)(rng);
        }
    };
    // The two limits come up in half of the draws because arithmetic on them, such as negating the
    // lowest or adding one to the highest, would overflow.
    const auto wildInt = [&]() {
        switch (coin(rng)) {
        case 0:
            return kIntMin;
        case 1:
            return kIntMax;
        default:
            return std::uniform_int_distribution<std::int32_t>(-100000, 100000)(rng);
        }
    };
    Player p;
    // Walking the tables means that a setting added there is spoiled here without further edits.
    for (const auto& f : kPlayerFloats)
        p.*f.field = wild();
    for (const auto& f : kPlayerInts)
        p.*f.field = wildInt();
    // The settings from here on have no table row. They are spoiled by hand and checked by hand in
    // expectPlayerInRange, so a new one has to be added in both places.
    p.stems = wildInt();
    p.rbFormantScale = wild();
    for (float& v : p.synth.params)
        v = wild();
    for (std::size_t pad = 0; pad < 8; ++pad) {
        p.kit.volumes[pad] = wild();
        p.kit.drives[pad] = wild();
    }
    p.kit.keySource = wildInt();
    for (auto& slot : p.fx) {
        slot.kind = wildInt();
        for (float& v : slot.params)
            v = wild();
    }
    // A note has a finite start and a finite length in only 1 of 16 cases (1/4 times 1/4), so most
    // of these 12 notes get dropped. Over 200 rounds that still leaves about 150 of 2400 notes
    // whose bounds are really checked.
    for (int i = 0; i < 6; ++i) {
        p.sliceManual.push_back(wild());
        // The compiler may evaluate the four arguments in any order, so one seed can give
        // different notes with different compilers. The checks must therefore hold for whatever
        // values are drawn.
        p.notes.push_back(note(wild(), wild(), wildInt(), wild()));
        p.fill.push_back(note(wild(), wild(), wildInt(), wild()));
    }
    return p;
}

void expectPlayerInRange(const Player& p)
{
    for (const auto& f : kPlayerFloats) {
        // NaN compares false with everything and fails both checks, so with finite bounds this
        // pair also proves that the value is finite.
        EXPECT_GE(p.*f.field, f.lo) << f.name;
        EXPECT_LE(p.*f.field, f.hi) << f.name;
    }
    for (const auto& f : kPlayerInts) {
        // An enumeration may come out as its fallback, so the lower bound is the smaller of lo and
        // other; for instrument both are -1. The exact result for each bad value is left to the
        // integer probes.
        EXPECT_GE(p.*f.field, std::min(f.lo, f.other)) << f.name;
        EXPECT_LE(p.*f.field, f.hi) << f.name;
    }
    EXPECT_GE(p.stems, 0);
    EXPECT_LE(p.stems, 15);
    EXPECT_TRUE(std::isfinite(p.rbFormantScale));
    // The ranges come from the synth's own parameter list, so a range changed there is followed
    // here. The id doubles as the index into params.
    for (const jorv::synth::ParamSpec& s : jorv::synth::kParams) {
        const float v = p.synth.params[static_cast<std::size_t>(s.id)];
        EXPECT_GE(v, s.min) << s.key;
        EXPECT_LE(v, s.max) << s.key;
    }
    for (std::size_t pad = 0; pad < 8; ++pad) {
        EXPECT_GE(p.kit.volumes[pad], 0.0f);
        EXPECT_LE(p.kit.volumes[pad], 1.5f);
        EXPECT_GE(p.kit.drives[pad], 0.0f);
        EXPECT_LE(p.kit.drives[pad], 1.0f);
    }
    EXPECT_GE(p.kit.keySource, 0);
    EXPECT_LE(p.kit.keySource, 2);
    for (const auto& slot : p.fx) {
        EXPECT_GE(slot.kind, 0);
        EXPECT_LE(slot.kind, 7);
        // Effect parameters are only held to being finite; no range is expected of them.
        for (float v : slot.params)
            EXPECT_TRUE(std::isfinite(v));
    }
    for (float v : p.sliceManual) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    // Takes addresses because a braced list of the vectors themselves would copy both.
    for (const auto* list : {&p.notes, &p.fill}) {
        for (const jorv::Note& n : *list) {
            // Start and length have no upper limit here; they must be finite and not negative.
            EXPECT_TRUE(std::isfinite(n.start) && n.start >= 0.0);
            EXPECT_TRUE(std::isfinite(n.len) && n.len >= 0.0);
            EXPECT_GE(n.vel, 0.0f);
            EXPECT_LE(n.vel, 1.0f);
        }
    }
}

} // namespace

// ---- Defaults ----

TEST(SessionDataDefaults, SessionHoldsTheDefaultsOfItsTable)
{
    const SessionData s;
    EXPECT_EQ(s.version, 1);
    EXPECT_EQ(s.bpm, 124.0);
    EXPECT_EQ(s.root, 0);
    EXPECT_FALSE(s.keyAuto);
    EXPECT_FALSE(s.minor);
    // Kept apart from 0, which is a valid root. Sanitizing gives the same -1 for a negative value
    // such as -5.
    EXPECT_EQ(s.writtenRoot, -1);
    EXPECT_EQ(s.mode, 0);
    // Exact float comparison is right here, as no arithmetic is involved: the record must hold the
    // very value of the table's literal.
    for (const auto& f : kMasterFloats)
        EXPECT_EQ(s.*f.field, f.def) << f.name;
    EXPECT_TRUE(s.delaySync);
    EXPECT_EQ(s.delayFeel, 0);
    EXPECT_FALSE(s.delayPingPong);
    EXPECT_TRUE(s.sidechainOn);
    EXPECT_FALSE(s.clipOn);
    EXPECT_FALSE(s.compOn);
    EXPECT_TRUE(s.limitOn);
    for (const auto* colour : {&s.delayColour, &s.reverbColour})
        for (const auto& f : kColourFloats)
            EXPECT_EQ(colour->*f.field, f.def) << f.name;

    EXPECT_EQ(s.master.slot, -1);
    EXPECT_TRUE(s.master.corrections.empty());
    EXPECT_TRUE(s.master.heardFrom.empty());
    EXPECT_EQ(s.master.anchor, 0);
    EXPECT_EQ(s.master.written, jorv::harmony::ChordTrack {});

    EXPECT_EQ(s.mcp.source, 0);
    EXPECT_TRUE(s.mcp.options.empty());
    EXPECT_EQ(s.mcp.chosen, 0);
    EXPECT_EQ(s.mcp.track, jorv::harmony::ChordTrack {});
    EXPECT_TRUE(s.mcp.loopPick.empty());
    // LoopPick, and further down Option and CellPart, are built on their own because the lists
    // that hold them start empty in a new session.
    const SessionData::Progression::LoopPick pick;
    EXPECT_TRUE(pick.path.empty());
    EXPECT_EQ(pick.pitch, 0.0f);

    EXPECT_TRUE(s.players.empty());
    EXPECT_EQ(s.options.current, 0);
    EXPECT_TRUE(s.options.slots.empty());
    EXPECT_FALSE(s.bandGroove.has_value());

    const SessionData::Option option;
    EXPECT_EQ(option.state, 0);
    EXPECT_EQ(option.anchor, 0);
    EXPECT_EQ(option.leader, -1);
    EXPECT_TRUE(option.name.empty() && option.why.empty() && option.pickPath.empty());
    EXPECT_EQ(option.calls, 0);
    EXPECT_TRUE(option.cells.empty());
    // A new option has no snapshot, so code that reads one has to allow for null.
    EXPECT_EQ(option.session, nullptr);
    const SessionData::Option::CellPart part;
    EXPECT_EQ(part.kind, 0);
    EXPECT_EQ(part.col, -1);
    EXPECT_EQ(part.player, -1);
    EXPECT_EQ(part.p, Player {});
}

TEST(SessionDataDefaults, PlayerHoldsTheDefaultsOfItsTable)
{
    const Player p;
    EXPECT_TRUE(p.samplePath.empty());
    EXPECT_EQ(p.playMode, 0);
    for (const auto& f : kPlayerFloats)
        EXPECT_EQ(p.*f.field, f.def) << f.name;
    EXPECT_TRUE(p.linkSL);
    EXPECT_FALSE(p.sustainLoop);
    EXPECT_TRUE(p.synth == jorv::synth::SynthPatch {});
    EXPECT_EQ(p.loopSeat, 0);
    EXPECT_EQ(p.loopSeatApplied, 0);
    EXPECT_EQ(p.roles, jorv::harmony::DegreePart {});
    EXPECT_EQ(p.fillRoles, jorv::harmony::DegreePart {});
    EXPECT_FALSE(p.strum);
    EXPECT_FALSE(p.arp.has_value());
    EXPECT_FALSE(p.grooveLocked);
    EXPECT_EQ(p.writtenOver, jorv::harmony::ChordTrack {});
    EXPECT_EQ(p.loopLengthBarsX100, 0);
    // Pinned by hand, because kPlayerInts knows only the range: sliceType starts at the top of 0
    // to 2, and sliceGridDiv32 starts at 8 inside 1 to 1024.
    EXPECT_EQ(p.sliceType, 2);
    EXPECT_EQ(p.sliceGridDiv32, 8);
    EXPECT_TRUE(p.sliceManual.empty());
    EXPECT_EQ(p.seqLengthBarsX100, 0);
    EXPECT_EQ(p.loopStartBarsX100, 0);
    EXPECT_FALSE(p.loopFollowsRoll);
    EXPECT_FALSE(p.bpmManual);
    EXPECT_EQ(p.stems, 0);
    EXPECT_FALSE(p.gateOn);
    EXPECT_FALSE(p.mute);
    EXPECT_FALSE(p.solo);
    EXPECT_EQ(p.cardView, 0);
    EXPECT_EQ(p.deckLaunch, 0);
    EXPECT_EQ(p.deckLoop, 3);
    EXPECT_EQ(p.deckJump, 5);
    EXPECT_FALSE(p.keyLink);
    EXPECT_FALSE(p.keyMaster);
    for (const Player::FxSlot& slot : p.fx) {
        EXPECT_EQ(slot.kind, 0);
        EXPECT_TRUE(slot.on) << "not bypassed, as a new rack slot";
        for (float v : slot.params)
            EXPECT_EQ(v, 0.0f);
    }
    EXPECT_FALSE(p.isSidechainSource);
    EXPECT_EQ(p.engine, 0);
    EXPECT_TRUE(p.pitchMode);
    EXPECT_FALSE(p.poly);
    EXPECT_EQ(p.sigBlock, 4096);
    EXPECT_EQ(p.sigInterval, 1024);
    EXPECT_FALSE(p.sigFormantComp);
    EXPECT_EQ(p.bungeeHop, 0);
    EXPECT_EQ(p.rbEngine, 1);
    EXPECT_EQ(p.rbWindow, 1);
    EXPECT_EQ(p.rbTransients, 0);
    EXPECT_EQ(p.rbDetector, 0);
    EXPECT_EQ(p.rbPhase, 0);
    EXPECT_EQ(p.rbPitchQuality, 1);
    EXPECT_FALSE(p.rbSmoothing);
    EXPECT_TRUE(p.rbStereoTog);
    EXPECT_FALSE(p.rbFormantOn);
    EXPECT_EQ(p.rbFormantScale, 0.0f);
    EXPECT_EQ(p.family, 0);
    EXPECT_EQ(p.instrument, -1);
    EXPECT_TRUE(p.notes.empty());
    EXPECT_TRUE(p.fill.empty());

    EXPECT_TRUE(p.kit.name.empty());
    for (std::size_t pad = 0; pad < 8; ++pad) {
        EXPECT_TRUE(p.kit.paths[pad].empty());
        // Pads start at 1.0, unlike the player's own volume of 0.85. The same 1.0 is what a
        // non-finite pad volume turns into.
        EXPECT_EQ(p.kit.volumes[pad], 1.0f);
        EXPECT_EQ(p.kit.drives[pad], 0.0f);
        EXPECT_FALSE(p.kit.muted[pad]);
        EXPECT_TRUE(p.kit.playing[pad]);
        EXPECT_FALSE(p.kit.ducks[pad]);
    }
    EXPECT_EQ(p.kit.keySource, 0);
    EXPECT_FALSE(p.kit.keyed);
}

// ---- What a player has to play ----

TEST(SessionDataKit, LoadedOnlyWhenAPadHasAPath)
{
    Player::Kit kit;
    EXPECT_FALSE(kit.loaded());
    kit.name = "808 set";
    kit.volumes.fill(0.3f);
    kit.keyed = true;
    EXPECT_FALSE(kit.loaded()) << "the name and levels play no part";
    // A fresh kit for each pad shows that every pad is looked at. If one kit were filled step by
    // step, the path on pad 0 would hide a failure on a later pad.
    for (std::size_t pad = 0; pad < 8; ++pad) {
        Player::Kit one;
        one.paths[pad] = "/k/pad.wav";
        EXPECT_TRUE(one.loaded()) << pad;
    }
    Player::Kit blank;
    // The test is for an empty string and nothing more: spaces aren't trimmed away.
    blank.paths[3] = " ";
    EXPECT_TRUE(blank.loaded()) << "any non-empty path counts";
}

TEST(SessionDataPlayer, HasSoundByMode)
{
    struct Case {
        std::int32_t mode;
        bool sample;
        bool kit;
        bool sound;
    };
    // Modes 0, 1 and 2 need a sample, mode 3 needs nothing and mode 4 needs a kit. What a mode
    // doesn't use is ignored, so mode 2 with only a kit is silent, and so is mode 4 with only a
    // sample. The last two rows use numbers outside 0 to 4; they follow the sample rule, in line
    // with sanitizing, which turns such modes into 0.
    const Case cases[] = {
        {0, false, false, false},
        {0, true, false, true},
        {1, true, false, true},
        {2, false, true, false},
        {2, true, false, true},
        {3, false, false, true},
        {3, true, true, true},
        {4, true, false, false},
        {4, false, true, true},
        {9, true, false, true},
        {-1, false, true, false},
    };
    for (const Case& c : cases) {
        Player p;
        p.playMode = c.mode;
        if (c.sample)
            p.samplePath = "/s/loop.wav";
        if (c.kit)
            p.kit.paths[6] = "/k/hat.wav";
        EXPECT_EQ(p.hasSound(), c.sound) << "mode " << c.mode << " sample " << c.sample << " kit " << c.kit;
    }
}

TEST(SessionDataValue, CopiesPlayersDeeplyAndSharesOptionSnapshots)
{
    SessionData a;
    a.players.resize(24);
    a.players[5].notes.push_back(note(1.0, 0.5, 3, 0.7f));
    a.players[5].kit.paths[0] = "/k/kick.wav";
    SessionData::Option option;
    // The pointer is to a const session, so no holder can change the snapshot through it, and
    // copies can share it.
    option.session = std::make_shared<const SessionData>();
    a.options.slots.push_back(option);

    // The copy must own its notes and kit paths, so the two edits to b below must not show in a.
    SessionData b = a;
    b.players[5].notes[0].semi = 9;
    b.players[5].kit.paths[0].clear();
    EXPECT_EQ(a.players[5].notes[0].semi, 3);
    EXPECT_TRUE(a.players[5].kit.loaded());
    EXPECT_EQ(b.options.slots[0].session, a.options.slots[0].session) << "snapshots are shared, not copied";

    // From here on only c is read, as b has been moved from. The 9 shows that the move carried
    // over b's edited note.
    SessionData c = std::move(b);
    EXPECT_EQ(c.players.size(), 24u);
    EXPECT_EQ(c.players[5].notes[0].semi, 9);
}

// ---- Bringing records into range ----

TEST(SessionDataSanitize, DefaultsAndInRangeValuesAreLeftAlone)
{
    Player p;
    // A new player must pass through unchanged. This would also catch a default that lies outside
    // its own range.
    EXPECT_EQ(jorv::sanitized(p), p);

    // Every setting at either end of its range stays there.
    for (bool top : {false, true}) {
        // All the listed settings sit at the same end together, so an off-by-one at a limit, or a
        // strict comparison where the limit itself is allowed, shows up here.
        Player edge;
        for (const auto& f : kPlayerFloats)
            edge.*f.field = top ? f.hi : f.lo;
        for (const auto& f : kPlayerInts)
            edge.*f.field = top ? f.hi : f.lo;
        edge.stems = top ? 15 : 0;
        edge.kit.volumes.fill(top ? 1.5f : 0.0f);
        edge.kit.drives.fill(top ? 1.0f : 0.0f);
        edge.kit.keySource = top ? 2 : 0;
        edge.fx[2].kind = top ? 7 : 0;
        // These must come back untouched with kind 0 as well as kind 7, since finite effect
        // parameters aren't clamped.
        edge.fx[2].params = {-60.0f, 20.0f, 0.1f, 2000.0f, 24.0f, 1.0f, 5.0f, 4095.0f};
        edge.sliceManual = {0.0f, 0.5f, 1.0f};
        // A length of 0 and a velocity of 0 are legal and must not get a note dropped.
        edge.notes = {note(0.0, 0.0, -24, 0.0f), note(63.75, 0.25, 7, 1.0f)};
        EXPECT_EQ(jorv::sanitized(edge), edge) << (top ? "top" : "bottom");
    }

    SessionData s;
    s.players.resize(24);
    s.players[3].samplePath = "/a.wav";
    s.master.slot = 3;
    const SessionData same = jorv::sanitized(s);
    for (const auto& f : kMasterFloats)
        EXPECT_EQ(same.*f.field, s.*f.field) << f.name;
    EXPECT_TRUE(jorv::dsp::sameValues(same.delayColour, s.delayColour));
    EXPECT_TRUE(jorv::dsp::sameValues(same.reverbColour, s.reverbColour));
    EXPECT_EQ(same.bpm, s.bpm);
    EXPECT_EQ(same.players, s.players);
    EXPECT_EQ(same.master, s.master);
    EXPECT_EQ(same.mcp, s.mcp);
}

TEST(SessionDataSanitize, PlayerFloatsAreClampedAndNonFiniteTakeTheDefault)
{
    for (const auto& f : kPlayerFloats) {
        struct Probe {
            float in;
            float out;
        };
        // An infinity takes the default even though one end of the range is nearer: volume gives
        // 0.85 for infinity but 1.5 for 1e30. The last probe lies inside the range and must pass
        // unchanged; both sides use the same expression, so they can be compared exactly.
        const Probe probes[] = {
            {kNaN, f.def},
            {kInf, f.def},
            {-kInf, f.def},
            {f.hi + 1000.0f, f.hi},
            {f.lo - 1000.0f, f.lo},
            {1e30f, f.hi},
            {-1e30f, f.lo},
            {(f.lo + f.hi) * 0.5f, (f.lo + f.hi) * 0.5f},
        };
        for (const Probe& probe : probes) {
            // A fresh player for each probe keeps the other fields at their defaults, so a failure
            // points to the one field that was set.
            Player p;
            p.*f.field = probe.in;
            EXPECT_EQ(jorv::sanitized(p).*f.field, probe.out) << f.name << " from " << probe.in;
        }
    }
}

TEST(SessionDataSanitize, PlayerIntegersAreClampedOrFallBackToNone)
{
    for (const auto& f : kPlayerInts) {
        // Worked through: for sigInterval, 127 gives 128 and 4097 gives 4096, while for instrument
        // both -2 and 18 give -1.
        const std::int32_t below = f.clamps ? f.lo : f.other;
        const std::int32_t above = f.clamps ? f.hi : f.other;
        struct Probe {
            std::int32_t in;
            std::int32_t out;
        };
        // The ends themselves must stay, and one step past them must not. Computing lo - 1 and hi
        // + 1 can't overflow, as the table's limits lie far from those of the type.
        const Probe probes[] = {
            {f.lo, f.lo},
            {f.hi, f.hi},
            {f.lo - 1, below},
            {f.hi + 1, above},
            {kIntMin, below},
            {kIntMax, above},
        };
        for (const Probe& probe : probes) {
            Player p;
            p.*f.field = probe.in;
            EXPECT_EQ(jorv::sanitized(p).*f.field, probe.out) << f.name << " from " << probe.in;
        }
    }

    // The play mode in detail: anything but 0-4 is a loop player.
    const std::pair<std::int32_t, std::int32_t> modes[]
        = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {7, 0}, {kIntMin, 0}};
    for (const auto& [in, out] : modes) {
        Player p;
        p.playMode = in;
        EXPECT_EQ(jorv::sanitized(p).playMode, out) << in;
    }

    // Stems keep their four low bits, as the project reader does (-1 reads as 15).
    const std::pair<std::int32_t, std::int32_t> stems[] = {{0, 0}, {5, 5}, {15, 15}, {31, 15}, {16, 0}, {-1, 15}};
    // Keeping low bits differs from clamping: 16 is 10000 in binary and gives 0, where a clamp
    // would give 15. 31 is 11111 and gives 15.
    for (const auto& [in, out] : stems) {
        Player p;
        p.stems = in;
        EXPECT_EQ(jorv::sanitized(p).stems, out) << in;
    }
}

TEST(SessionDataSanitize, KitEffectsSynthSlicesAndNotes)
{
    Player p;
    // By pad: 2.0 is cut to 1.5, NaN and infinity become the default 1.0, -1.0 is raised to 0.0,
    // and the rest stay.
    p.kit.volumes = {2.0f, kNaN, 0.5f, -1.0f, 1.5f, kInf, 1.0f, 0.0f};
    // For drives the default and the lower end are both 0.0, so NaN, -1.0 and minus infinity come
    // out alike.
    p.kit.drives = {2.0f, kNaN, 0.5f, -1.0f, 1.0f, -kInf, 0.25f, 0.0f};
    p.kit.keySource = 5;
    // An effect kind is a choice, so 9 falls back to 0 and not to the highest kind, 7. keySource
    // above is clamped instead: 5 gives 2, and -3 gives 0.
    p.fx[0].kind = 9;
    p.fx[1].kind = 7;
    p.fx[1].params = {kNaN, 3.0f, kInf, -kInf, 0.0f, 1.0f, 2.0f, 3.0f};
    p.fx[2].kind = -2;
    p.synth.params[jorv::synth::FltCutoff] = kNaN;
    p.synth.params[jorv::synth::O1Unison] = 99.0f;
    p.synth.params[jorv::synth::AmpAtt] = -5.0f;
    // Non-finite slice points are removed, not replaced, and the others are clamped to 0...1 in
    // place. The order is kept and nothing is sorted, so 1.4 and -1.0 end up as 1.0 followed by
    // 0.0.
    p.sliceManual = {0.2f, kNaN, 1.4f, -1.0f, kInf};
    p.notes = {note(1.0, 0.5, 60, 2.0f), note(kNaN, 1.0, 1, 0.5f), note(2.0, kInf, 2, 0.5f), note(-3.0, -1.0, 3, kNaN),
        note(4.0, 1.0, 4, -0.5f)};
    p.fill = {note(-kInf, 1.0, 0, 1.0f)};

    jorv::sanitize(p);
    EXPECT_EQ(p.kit.volumes, (std::array<float, 8> {1.5f, 1.0f, 0.5f, 0.0f, 1.5f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(p.kit.drives, (std::array<float, 8> {1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.25f, 0.0f}));
    EXPECT_EQ(p.kit.keySource, 2);
    Player other;
    other.kit.keySource = -3;
    EXPECT_EQ(jorv::sanitized(other).kit.keySource, 0);

    EXPECT_EQ(p.fx[0].kind, 0);
    EXPECT_EQ(p.fx[1].kind, 7);
    // Only the three non-finite entries turn into 0.0; the slot keeps its kind and its other
    // values.
    EXPECT_EQ(p.fx[1].params, (std::array<float, 8> {0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(p.fx[2].kind, 0);

    EXPECT_EQ(p.synth.params[jorv::synth::FltCutoff], 20000.0f) << "not finite: the parameter's default";
    EXPECT_EQ(p.synth.params[jorv::synth::O1Unison], 7.0f);
    // The lower end of this parameter is 0.3, so a negative value doesn't come out as 0.
    EXPECT_EQ(p.synth.params[jorv::synth::AmpAtt], 0.3f);

    EXPECT_EQ(p.sliceManual, (std::vector<float> {0.2f, 1.0f, 0.0f}));

    // An assertion, not an expectation: the lines below index three notes, which would read past
    // the end if fewer were left.
    ASSERT_EQ(p.notes.size(), 3u) << "notes without a finite start or length are dropped";
    EXPECT_EQ(p.notes[0], note(1.0, 0.5, 60, 1.0f));
    // The start of -3.0 and the length of -1.0 are raised to 0.0. The NaN velocity becomes 1.0, so
    // a bad velocity alone never costs a note its place, unlike a non-finite start or length.
    EXPECT_EQ(p.notes[1], note(0.0, 0.0, 3, 1.0f));
    EXPECT_EQ(p.notes[2], note(4.0, 1.0, 4, 0.0f));
    EXPECT_TRUE(p.fill.empty());
}

TEST(SessionDataSanitize, AWreckedPlayerComesOutInRangeAndStaysThere)
{
    // One generator runs through all the rounds, so each round gets a different player, while the
    // fixed seed lets a failure be repeated.
    std::mt19937 rng(99u);
    for (int round = 0; round < 200; ++round) {
        Player p = wreckedPlayer(rng);
        jorv::sanitize(p);
        expectPlayerInRange(p);
        // Sanitizing has to map its own output to itself, or a player that is sanitized at several
        // stages would drift a little each time.
        EXPECT_EQ(jorv::sanitized(p), p) << "a second pass changes nothing";
    }
}

// The scene payload builders and the hand-over may sanitize a player wherever they run.
TEST(SessionDataSanitize, APlayerIsSanitizedWithoutTouchingTheHeap)
{
    std::mt19937 rng(5u);
    Player p = wreckedPlayer(rng);
    // Longer than the buffer that common string implementations keep inside the object, so copying
    // the path would need a heap block and show up in the count.
    p.samplePath = "/a/rather/long/path/to/a/sample/that/is/not/short.wav";
    // The player is built before counting starts, and the in-place form is used because a copy
    // would allocate. Bad notes and slice points therefore have to be dropped within the storage
    // their vectors already own.
    const auto counts = jorv::test::heapOpsDuring([&] { jorv::sanitize(p); });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
    expectPlayerInRange(p);
}

TEST(SessionDataSanitize, SessionSettingsAreBroughtIntoRange)
{
    for (const auto& f : kMasterFloats) {
        const std::pair<float, float> probes[] = {{kNaN, f.def}, {kInf, f.def}, {f.hi + 100.0f, f.hi},
            {f.lo - 100.0f, f.lo}, {(f.lo + f.hi) * 0.5f, (f.lo + f.hi) * 0.5f}};
        for (const auto& [in, out] : probes) {
            SessionData s;
            s.*f.field = in;
            EXPECT_EQ(jorv::sanitized(s).*f.field, out) << f.name << " from " << in;
        }
    }
    for (const auto& f : kColourFloats) {
        SessionData s;
        // One session covers both records: the delay colour gets a value that is too high (a limit
        // of 12 gives 130) and the reverb colour gets NaN. Different expected results would also
        // expose the two being mixed up.
        s.delayColour.*f.field = f.hi * 10.0f + 10.0f;
        s.reverbColour.*f.field = kNaN;
        const SessionData out = jorv::sanitized(s);
        EXPECT_EQ(out.delayColour.*f.field, f.hi) << f.name;
        EXPECT_EQ(out.reverbColour.*f.field, f.def) << f.name;
    }

    struct Case {
        const char* name;
        // Plain function pointers are enough because the lambdas capture nothing; kNaN and kIntMin
        // are constants at namespace scope.
        void (*set)(SessionData&);
        bool (*check)(const SessionData&);
    };
    // The rules differ by setting. bpm is clamped to 40...300, and NaN gives 124. root wraps
    // around 12, so 13 gives 1 and -1 gives 11; the lowest integer must land in 0...11 too.
    // writtenRoot wraps 14 to 2, but -5 gives -1 and not 7. A master slot of 24 or -5 becomes -1
    // and not the nearest slot, while 23 is kept even though the session has no players.
    const Case cases[] = {
        {"bpm NaN", [](SessionData& s) { s.bpm = std::nan(""); }, [](const SessionData& s) { return s.bpm == 124.0; }},
        {"bpm 1000", [](SessionData& s) { s.bpm = 1000.0; }, [](const SessionData& s) { return s.bpm == 300.0; }},
        {"bpm 0", [](SessionData& s) { s.bpm = 0.0; }, [](const SessionData& s) { return s.bpm == 40.0; }},
        {"root 13", [](SessionData& s) { s.root = 13; }, [](const SessionData& s) { return s.root == 1; }},
        {"root -1", [](SessionData& s) { s.root = -1; }, [](const SessionData& s) { return s.root == 11; }},
        {"root min", [](SessionData& s) { s.root = kIntMin; },
            [](const SessionData& s) { return s.root >= 0 && s.root < 12; }},
        {"writtenRoot -5", [](SessionData& s) { s.writtenRoot = -5; },
            [](const SessionData& s) { return s.writtenRoot == -1; }},
        {"writtenRoot 14", [](SessionData& s) { s.writtenRoot = 14; },
            [](const SessionData& s) { return s.writtenRoot == 2; }},
        {"mode 4", [](SessionData& s) { s.mode = 4; }, [](const SessionData& s) { return s.mode == 4; }},
        {"mode 7", [](SessionData& s) { s.mode = 7; }, [](const SessionData& s) { return s.mode == 0; }},
        {"delayFeel 2", [](SessionData& s) { s.delayFeel = 2; }, [](const SessionData& s) { return s.delayFeel == 2; }},
        {"delayFeel 3", [](SessionData& s) { s.delayFeel = 3; }, [](const SessionData& s) { return s.delayFeel == 0; }},
        {"limitGainDb 20", [](SessionData& s) { s.limitGainDb = 20.0f; },
            [](const SessionData& s) { return s.limitGainDb == 12.0f; }},
        {"limitGainDb -4", [](SessionData& s) { s.limitGainDb = -4.0f; },
            [](const SessionData& s) { return s.limitGainDb == 0.0f; }},
        {"master slot 24", [](SessionData& s) { s.master.slot = 24; },
            [](const SessionData& s) { return s.master.slot == -1; }},
        {"master slot -5", [](SessionData& s) { s.master.slot = -5; },
            [](const SessionData& s) { return s.master.slot == -1; }},
        {"master slot 23", [](SessionData& s) { s.master.slot = 23; },
            [](const SessionData& s) { return s.master.slot == 23; }},
        {"anchor 9", [](SessionData& s) { s.master.anchor = 9; },
            [](const SessionData& s) { return s.master.anchor == 5; }},
        {"correction span",
            [](SessionData& s) {
                // A span is clamped to 0...4096. The entry with a span of 0 stays in the list,
                // which is why the check can index both.
                s.master.corrections = {{5000, {}}, {-2, {}}};
            },
            [](const SessionData& s) {
                return s.master.corrections[0].span == 4096 && s.master.corrections[1].span == 0;
            }},
        {"mcp source 8", [](SessionData& s) { s.mcp.source = 8; },
            [](const SessionData& s) { return s.mcp.source == 3; }},
        {"chosen beyond",
            [](SessionData& s) {
                // chosen is an index, so its upper limit is the last option: 7 with three options
                // gives 2. Without options it becomes 0, so a value of 0 doesn't prove that there
                // is an option to read.
                s.mcp.options.resize(3);
                s.mcp.chosen = 7;
            },
            [](const SessionData& s) { return s.mcp.chosen == 2; }},
        {"chosen without choices", [](SessionData& s) { s.mcp.chosen = 4; },
            [](const SessionData& s) { return s.mcp.chosen == 0; }},
        {"chosen negative",
            [](SessionData& s) {
                s.mcp.options.resize(3);
                s.mcp.chosen = -1;
            },
            [](const SessionData& s) { return s.mcp.chosen == 0; }},
        {"pick pitch",
            [](SessionData& s) {
                s.mcp.loopPick = {{{"/a.wav", kNaN}}};
            },
            [](const SessionData& s) { return s.mcp.loopPick[0][0].pitch == 0.0f; }},
        {"players beyond 24", [](SessionData& s) { s.players.resize(30); },
            [](const SessionData& s) { return s.players.size() == 24; }},
        {"fewer players stay", [](SessionData& s) { s.players.resize(3); },
            [](const SessionData& s) { return s.players.size() == 3; }},
        {"players sanitized",
            [](SessionData& s) {
                s.players.resize(2);
                // Set on the second player, so that sanitizing only the first would fail.
                s.players[1].volume = 9.0f;
            },
            [](const SessionData& s) { return s.players[1].volume == 1.5f; }},
        {"current beyond",
            [](SessionData& s) {
                // current follows the same rule as chosen: 15 with three slots gives 2, and an
                // empty list gives 0.
                s.options.slots.resize(3);
                s.options.current = 15;
            },
            [](const SessionData& s) { return s.options.current == 2; }},
        {"current without options", [](SessionData& s) { s.options.current = 3; },
            [](const SessionData& s) { return s.options.current == 0; }},
        {"option fields",
            [](SessionData& s) {
                // Two options reach both ends in one case: leader is held to -1...23 and calls to
                // 0...99, and a negative anchor becomes 0.
                s.options.slots.resize(2);
                s.options.slots[0].leader = 40;
                s.options.slots[0].calls = 150;
                s.options.slots[0].anchor = -3;
                s.options.slots[1].leader = -7;
                s.options.slots[1].calls = -1;
            },
            [](const SessionData& s) {
                const auto& o = s.options.slots;
                return o[0].leader == 23 && o[0].calls == 99 && o[0].anchor == 0 && o[1].leader == -1
                    && o[1].calls == 0;
            }},
        {"cell parts",
            [](SessionData& s) {
                s.options.slots.resize(1);
                SessionData::Option::CellPart part;
                // kind 5 is cut to 2 and player 30 to 23, unlike the master slot, which drops to
                // -1 when it is too high. col is kept as given, even at -9. The player stored
                // inside the part goes through the player rules too, so its pan of 3.0 becomes
                // 1.0.
                part.kind = 5;
                part.col = -9;
                part.player = 30;
                part.p.pan = 3.0f;
                s.options.slots[0].cells.push_back(part);
            },
            [](const SessionData& s) {
                const auto& part = s.options.slots[0].cells[0];
                return part.kind == 2 && part.col == -9 && part.player == 23 && part.p.pan == 1.0f;
            }},
    };
    for (const Case& c : cases) {
        SessionData s;
        c.set(s);
        jorv::sanitize(s);
        EXPECT_TRUE(c.check(s)) << c.name;
    }
}

TEST(SessionDataSanitize, OptionSnapshotsAreReplacedBySanitizedCopiesWithoutOptions)
{
    auto inner = std::make_shared<SessionData>();
    inner->masterVolume = 40.0f;
    inner->players.resize(2);
    inner->players[1].playMode = 12;
    inner->options.slots.resize(2);
    inner->options.current = 1;
    // Keeps the first snapshot alive after s lets go of it. Its address therefore can't be reused
    // for the new copy, which makes the pointer comparison below reliable, and its contents can
    // still be read at the end.
    const std::shared_ptr<const SessionData> original = inner;

    SessionData s;
    s.options.slots.resize(1);
    s.options.slots[0].session = original;
    jorv::sanitize(s);

    const auto& snapshot = s.options.slots[0].session;
    // Stops the test on null, since the checks below read through the pointer.
    ASSERT_NE(snapshot, nullptr);
    EXPECT_NE(snapshot, original) << "the shared snapshot itself is never changed";
    EXPECT_EQ(snapshot->masterVolume, 1.5f);
    EXPECT_EQ(snapshot->players[1].playMode, 0);
    EXPECT_TRUE(snapshot->options.slots.empty()) << "options never nest";
    EXPECT_EQ(snapshot->options.current, 0);
    // Copies of a session share their snapshots, so changing one in place would alter the other
    // sessions that hold it. The old values, 40.0 and two nested slots, must still be there.
    EXPECT_EQ(original->masterVolume, 40.0f);
    EXPECT_EQ(original->options.slots.size(), 2u);
}
