// Capturing the engine into session data and applying session data back: every captured
// field survives a round trip, values out of range are clamped on the way in, snapped and
// smoothed applies, patterns pushed from notes, and the pieces stay off the heap.
#include "jorv/engine/SessionApply.h"

#include "jorv/engine/Engine.h"
#include "jorv/engine/SessionRanges.h"
#include "jorv/state/fx/Rack.h"
#include "tests/support/EngineHost.h"
#include "tests/support/RealtimeGuard.h"
#include "tests/support/SessionFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace jorv {
namespace {

using Player = SessionData::Player;
using test::EngineHost;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A player in which every captured field holds a legal value other than its default (the
// play mode never 0), a little different per slot so that players cannot be confused.
Player richPlayer(int i)
{
    return test::richPlayer(1 + i % 4, i);
}

// A session whose master fields all hold legal values other than their defaults.
SessionData richSession(int players)
{
    SessionData s = test::richMaster();
    for (int i = 0; i < players; ++i)
        s.players.push_back(richPlayer(i));
    return s;
}

struct MasterFloat {
    const char* name;
    float SessionData::*field;
};

const MasterFloat kMasterFloats[] = {
    {"masterVolume", &SessionData::masterVolume},
    {"filterPos", &SessionData::filterPos},
    {"filterRes", &SessionData::filterRes},
    {"delayTimeNorm", &SessionData::delayTimeNorm},
    {"delayFeedback", &SessionData::delayFeedback},
    {"delayReturn", &SessionData::delayReturn},
    {"delayDrive", &SessionData::delayDrive},
    {"delayWow", &SessionData::delayWow},
    {"reverbSize", &SessionData::reverbSize},
    {"reverbDecay", &SessionData::reverbDecay},
    {"reverbDamp", &SessionData::reverbDamp},
    {"reverbReturn", &SessionData::reverbReturn},
    {"reverbPreDelayMs", &SessionData::reverbPreDelayMs},
    {"reverbWidth", &SessionData::reverbWidth},
    {"scThresholdDb", &SessionData::scThresholdDb},
    {"scRatio", &SessionData::scRatio},
    {"scAttackMs", &SessionData::scAttackMs},
    {"scReleaseMs", &SessionData::scReleaseMs},
    {"clipDriveDb", &SessionData::clipDriveDb},
    {"clipCeilingDb", &SessionData::clipCeilingDb},
    {"clipSoft", &SessionData::clipSoft},
    {"compThresholdDb", &SessionData::compThresholdDb},
    {"compRatio", &SessionData::compRatio},
    {"compAttackMs", &SessionData::compAttackMs},
    {"compReleaseMs", &SessionData::compReleaseMs},
    {"compMakeupDb", &SessionData::compMakeupDb},
    {"compMix", &SessionData::compMix},
    {"limitCeilingDb", &SessionData::limitCeilingDb},
    {"limitReleaseMs", &SessionData::limitReleaseMs},
};

// Every captured master field of `got` equals `want` (the gain within float rounding of dB).
void expectMasterEqual(const SessionData& got, const SessionData& want)
{
    for (const MasterFloat& f : kMasterFloats)
        EXPECT_EQ(got.*f.field, want.*f.field) << f.name;
    EXPECT_NEAR(got.limitGainDb, want.limitGainDb, 1e-4f);
    EXPECT_EQ(got.delaySync, want.delaySync);
    EXPECT_EQ(got.delayFeel, want.delayFeel);
    EXPECT_EQ(got.delayPingPong, want.delayPingPong);
    EXPECT_TRUE(dsp::sameValues(got.delayColour, want.delayColour));
    EXPECT_TRUE(dsp::sameValues(got.reverbColour, want.reverbColour));
    EXPECT_EQ(got.sidechainOn, want.sidechainOn);
    EXPECT_EQ(got.clipOn, want.clipOn);
    EXPECT_EQ(got.compOn, want.compOn);
    EXPECT_EQ(got.limitOn, want.limitOn);
}

// What capture can give back of an applied player: the captured fields; the rest (paths,
// notes, roles, views and the like) stay at their defaults for the caller to fill.
Player capturedPart(const Player& p)
{
    Player out = p;
    const Player d;
    out.samplePath = d.samplePath;
    out.kit.name = d.kit.name;
    out.kit.paths = d.kit.paths;
    out.kit.keyed = d.kit.keyed;
    out.loopSeat = d.loopSeat;
    out.loopSeatApplied = d.loopSeatApplied;
    out.roles = d.roles;
    out.fillRoles = d.fillRoles;
    out.strum = d.strum;
    out.arp = d.arp;
    out.grooveLocked = d.grooveLocked;
    out.writtenOver = d.writtenOver;
    out.sliceManual = d.sliceManual;
    out.cardView = d.cardView;
    out.deckLaunch = d.deckLaunch;
    out.deckLoop = d.deckLoop;
    out.deckJump = d.deckJump;
    out.keyLink = d.keyLink;
    out.keyMaster = d.keyMaster;
    out.family = d.family;
    out.instrument = d.instrument;
    out.notes = d.notes;
    out.fill = d.fill;
    return out;
}

TEST(SessionApply, CaptureAfterApplyGivesBackEveryCapturedField)
{
    EngineHost h;
    const SessionData applied = richSession(SessionData::kPlayerSlots);
    for (const Player& p : applied.players)
        ASSERT_EQ(sanitized(p), p) << "the rich player must already be in range";

    applySession(applied, *h.engine, h.transport);
    h.step(); // the tempo request is taken at the next block
    const SessionData got = captureSession(*h.engine, h.transport);

    EXPECT_EQ(got.bpm, 133.0);
    expectMasterEqual(got, applied);
    ASSERT_EQ(got.players.size(), 24u);
    for (std::size_t i = 0; i < got.players.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "player " << i);
        EXPECT_EQ(got.players[i], capturedPart(applied.players[i]));
        // The poly flag travels as the player's, and the patch reads back with it.
        EXPECT_TRUE(got.players[i].synth == applied.players[i].synth);
    }
    // Not captured: left for the caller.
    EXPECT_EQ(got.version, 1);
    EXPECT_EQ(got.master.slot, -1);
    EXPECT_FALSE(got.bandGroove.has_value());
}

TEST(SessionApply, ValuesOutOfRangeAreClampedOnTheWayIn)
{
    EngineHost h;
    SessionData s = richSession(3);
    s.bpm = 1000.0;
    s.masterVolume = 9.0f;
    s.filterPos = kNaN;
    s.delayFeel = 7;
    s.reverbDamp = 1.0f;
    s.delayColour.hpHz = 1.0f;
    s.limitGainDb = 20.0f; // applies as 12 dB
    Player& a = s.players[0];
    a.playMode = 9; // an unknown mode plays as a loop
    a.kit.volumes[2] = 2.0f; // applies as 1.5
    a.kit.drives[3] = -1.0f;
    a.kit.keySource = 7;
    a.pan = 3.0f; // applies as 1
    a.volume = std::numeric_limits<float>::infinity();
    a.markerE = 4.0f;
    a.sampleBpm = 5.0f;
    a.pitchSemitones = 100.0f;
    a.stems = 0x7f;
    a.loopLengthBarsX100 = -50;
    a.seqLengthBarsX100 = -5;
    a.sliceType = 9;
    a.sliceGridDiv32 = 0;
    a.engine = 11;
    a.sigBlock = 3;
    a.eqHpFreq = 1.0e6f;
    a.eqMidGainDb = -90.0f;
    a.fx[1].kind = 42;
    a.fx[2].params[3] = kNaN;
    a.synth.params[0] = 1.0e9f;
    s.players[1].playMode = -3;

    applySession(s, *h.engine, h.transport);
    h.step();
    const SessionData got = captureSession(*h.engine, h.transport);

    EXPECT_EQ(got.bpm, 300.0);
    EXPECT_EQ(got.masterVolume, 1.5f);
    EXPECT_EQ(got.filterPos, 0.0f);
    EXPECT_EQ(got.delayFeel, 0);
    EXPECT_EQ(got.reverbDamp, 0.8773057f);
    EXPECT_EQ(got.delayColour.hpHz, 20.0f);
    EXPECT_NEAR(got.limitGainDb, 12.0f, 1e-4f);
    EXPECT_FLOAT_EQ(h.engine->master.limitGain.get(), std::pow(10.0f, 12.0f / 20.0f));

    const SessionData want = sanitized(s);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "player " << i);
        EXPECT_EQ(got.players[i], capturedPart(want.players[i]));
    }
    const Player& g = got.players[0];
    EXPECT_EQ(g.playMode, 0);
    EXPECT_EQ(got.players[1].playMode, 0);
    EXPECT_EQ(h.player(0).playMode(), PlayMode::Loop);
    EXPECT_EQ(g.kit.volumes[2], 1.5f);
    EXPECT_EQ(g.kit.drives[3], 0.0f);
    EXPECT_EQ(g.kit.keySource, 2);
    EXPECT_EQ(g.pan, 1.0f);
    EXPECT_EQ(g.volume, 0.85f);
    EXPECT_EQ(g.markerE, 1.0f);
    EXPECT_EQ(g.sampleBpm, 20.0f);
    EXPECT_EQ(g.pitchSemitones, 48.0f);
    EXPECT_EQ(g.stems, 15);
    EXPECT_EQ(g.loopLengthBarsX100, -1);
    EXPECT_EQ(g.seqLengthBarsX100, 0);
    EXPECT_EQ(g.sliceType, 2);
    EXPECT_EQ(g.sliceGridDiv32, 1);
    EXPECT_EQ(g.engine, 0);
    EXPECT_EQ(g.sigBlock, 512);
    EXPECT_EQ(g.eqHpFreq, 20000.0f);
    EXPECT_EQ(g.eqMidGainDb, -40.0f);
    EXPECT_EQ(g.fx[1].kind, 0);
    EXPECT_EQ(g.fx[2].params[3], 0.0f);
}

TEST(SessionApply, TheLimiterGainTakesNegativeAsUnityAndStopsAtTwelveDecibels)
{
    struct Case {
        float db;
        float gain;
    };
    for (const Case c : {Case {-3.0f, 1.0f}, Case {-0.0001f, 1.0f}, Case {kNaN, 1.0f}, Case {0.0f, 1.0f},
             Case {6.0f, std::pow(10.0f, 0.3f)}, Case {12.0f, std::pow(10.0f, 0.6f)},
             Case {20.0f, std::pow(10.0f, 0.6f)}}) {
        SCOPED_TRACE(c.db);
        MasterState m;
        SessionData s;
        s.limitGainDb = c.db;
        applyMasterParams(s, m, false);
        EXPECT_FLOAT_EQ(m.limitGain.get(), c.gain);
    }
}

TEST(SessionApply, FewerPlayersApplyOnlyThoseAndCaptureAlwaysGivesTwentyFour)
{
    EngineHost h;
    h.player(5).volume.set(0.123f);
    h.player(5).mode.set(3);
    SessionData s = richSession(2);
    applySession(s, *h.engine, h.transport);
    EXPECT_EQ(h.player(0).volume.get(), s.players[0].volume);
    EXPECT_EQ(h.player(1).volume.get(), s.players[1].volume);
    EXPECT_EQ(h.player(5).volume.get(), 0.123f);
    EXPECT_EQ(h.player(5).mode.get(), 3);

    EXPECT_EQ(captureSession(*h.engine, h.transport).players.size(), 24u);
    s.players.resize(30, richPlayer(9)); // more than 24: the rest are never looked at
    applySession(s, *h.engine, h.transport);
    EXPECT_EQ(captureSession(*h.engine, h.transport).players.size(), 24u);
}

TEST(SessionApply, ASnappedApplyJumpsAndASmoothedOneGlides)
{
    for (const bool snap : {true, false}) {
        SCOPED_TRACE(snap ? "snapped" : "smoothed");
        EngineHost h(48000, 64);
        SessionData s;
        s.masterVolume = 0.25f;
        Player p;
        p.volume = 0.2f;
        p.eqMidGainDb = -6.0f;
        p.kit.volumes[0] = 0.5f;
        applyMasterParams(s, h.engine->master, snap);
        applyPlayerParams(p, h.player(0), snap, true);
        // A snapped apply asks the kit engine to take its playing mask at once.
        EXPECT_EQ((h.player(0).kitParts.load() & 0x100) != 0, snap);
        h.step();
        const MasterState& m = h.engine->master;
        const PlayerState& ps = h.player(0);
        if (snap) {
            EXPECT_EQ(m.masterVolume.smoothed, 0.25f);
            EXPECT_EQ(m.masterVolume.rampLeft, 0);
        } else {
            EXPECT_GT(m.masterVolume.smoothed, 0.25f); // 64 of 512: one eighth of the way
            EXPECT_GT(m.masterVolume.rampLeft, 0);
        }
        // The player is idle: its snapped parameters wait for their next advance, the
        // request is what a snapped apply leaves behind.
        EXPECT_EQ(ps.volume.get(), 0.2f);
        EXPECT_EQ(ps.eq.midGainDb.snapPending.load(), snap);
        EXPECT_EQ(ps.kit.padVolume[0].snapPending.load(), snap);
    }
}

TEST(SessionApply, NotesAndFillsBecomePatternsOfTheRightLength)
{
    struct Case {
        std::vector<Note> notes;
        std::int32_t seqLengthBarsX100;
        double beats;
    };
    const Case cases[] = {
        {{{0.0, 1.0, 0, 1.0f}}, 0, 4.0},
        {{{0.0, 4.0, 0, 1.0f}}, 0, 4.0}, // ends exactly at 4: still one bar
        {{{3.5, 1.0, 0, 1.0f}}, 0, 8.0},
        {{{20.0, 1.0, 0, 1.0f}}, 0, 32.0},
        {{{63.0, 1.0, 0, 1.0f}}, 0, 64.0},
        {{{100.0, 90.0, 0, 1.0f}}, 0, 128.0},
        {{{0.0, 1.0, 0, 1.0f}}, 150, 6.0}, // a length of its own wins
        {{{0.0, 30.0, 0, 1.0f}}, 100, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.notes.front().start << "+" << c.notes.front().len << ", length "
                                        << c.seqLengthBarsX100);
        EngineHost h;
        SessionData s;
        Player p;
        p.notes = c.notes;
        p.fill = {{0.5, 0.25, 2, 0.5f}};
        p.seqLengthBarsX100 = c.seqLengthBarsX100;
        s.players = {p};
        applySession(s, *h.engine, h.transport);
        std::shared_ptr<const Pattern> pattern;
        ASSERT_TRUE(h.player(0).patterns.pop(pattern));
        EXPECT_EQ(pattern->lengthBeats, c.beats);
        EXPECT_EQ(pattern->notes, c.notes);
        std::shared_ptr<const Pattern> fill;
        ASSERT_TRUE(h.player(0).fills.pop(fill));
        EXPECT_EQ(fill->lengthBeats, 4.0);
        EXPECT_EQ(fill->notes, p.fill);
    }
}

TEST(SessionApply, EmptyNoteListsPushNothingAndAFullRingDropsTheNewPattern)
{
    EngineHost h;
    SessionData s;
    s.players.resize(1);
    applySession(s, *h.engine, h.transport);
    EXPECT_TRUE(h.player(0).patterns.empty());
    EXPECT_TRUE(h.player(0).fills.empty());

    s.players[0].notes = {{0.0, 1.0, 0, 1.0f}};
    for (int k = 0; k < 5; ++k)
        applySession(s, *h.engine, h.transport);
    EXPECT_EQ(h.player(0).patterns.size(), 3u); // the ring holds three; the rest were dropped
}

TEST(SessionApply, NotesThatAreNotFiniteNeverReachAPattern)
{
    EngineHost h;
    SessionData s;
    Player p;
    p.notes = {{0.0, 1.0, 0, 1.0f}, {std::nan(""), 1.0, 1, 1.0f}, {1.0, -2.0, 2, 3.0f}};
    s.players = {p};
    applySession(s, *h.engine, h.transport);
    std::shared_ptr<const Pattern> pattern;
    ASSERT_TRUE(h.player(0).patterns.pop(pattern));
    ASSERT_EQ(pattern->notes.size(), 2u);
    EXPECT_EQ(pattern->notes[1].len, 0.0);
    EXPECT_EQ(pattern->notes[1].vel, 1.0f);
}

TEST(SessionApply, TheRackIsAppliedInIdentityOrderAndCapturedInRunningOrder)
{
    Engine e;
    PlayerState& ps = *e.players[0];
    std::array<Player::FxSlot, 6> slots {};
    slots[0] = {1, true, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}};
    slots[1] = {5, false, {0.9f}};
    slots[2] = {42, true, {}}; // no such kind: the slot stays empty
    ps.rack.move(0, 4);
    applyRack(slots, ps.rack);
    EXPECT_EQ(ps.rack.order.get(), fx::Rack::kIdentityOrder);
    EXPECT_EQ(ps.rack.at(0)->kind.get(), fx::Effect::comp);
    EXPECT_FALSE(ps.rack.at(0)->bypass.get());
    EXPECT_EQ(ps.rack.at(0)->params[7].get(), 0.8f);
    EXPECT_EQ(ps.rack.at(1)->kind.get(), fx::Effect::crusher);
    EXPECT_TRUE(ps.rack.at(1)->bypass.get());
    EXPECT_EQ(ps.rack.at(2)->kind.get(), fx::Effect::empty);

    // The user drags the first slot to the back: a capture saves the running order.
    ps.rack.move(0, 5);
    Transport t;
    const SessionData got = captureSession(e, t);
    const auto& fx = got.players[0].fx;
    EXPECT_EQ(fx[0].kind, 5);
    EXPECT_FALSE(fx[0].on);
    EXPECT_EQ(fx[5].kind, 1);
    EXPECT_TRUE(fx[5].on);
    EXPECT_EQ(fx[5].params[0], 0.1f);
}

TEST(SessionApply, ThePiecesNeverTouchTheHeap)
{
    Engine e;
    const SessionData s = richSession(1);
    PlayerState& ps = *e.players[0];
    const test::HeapCounts counts = test::heapOpsDuring([&] {
        for (const bool snap : {false, true}) {
            applyMasterParams(s, e.master, snap);
            applyPlayerParams(s.players[0], ps, snap, true);
            applyChannelParams(s.players[0], ps, snap);
            applyRack(s.players[0].fx, ps.rack);
        }
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
}

} // namespace
} // namespace jorv
