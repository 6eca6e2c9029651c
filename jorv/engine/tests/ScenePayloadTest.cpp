// The message-thread half of scene payloads: what each builder puts into a payload, keeping
// live sounds in a cell, and the bar a change posted now lands on.
#include "jorv/engine/ScenePayload.h"

#include "jorv/engine/SceneGrid.h"
#include "jorv/state/engine/Transport.h"

#include <gtest/gtest.h>

#include <limits>

namespace jorv {
namespace {

using Player = SessionData::Player;
using Plan = ScenePayload::Plan;

// Each call makes a new object, so comparisons of sample pointers tell two slots apart even when
// both samples carry the same name.
std::shared_ptr<const SampleData> sampleNamed(const char* name)
{
    auto s = std::make_shared<SampleData>();
    s->name = name;
    return s;
}

// One note of one beat at the given start, in a pattern four beats long. As each call allocates
// afresh, a pointer match later means the very pattern handed in was passed on.
std::shared_ptr<const Pattern> patternOf(double start)
{
    auto p = std::make_shared<Pattern>();
    p->notes = {{start, 1.0, 0, 1.0f}};
    p->lengthBeats = 4.0;
    return p;
}

// Apart from the path the player keeps its defaults, so two of these with the same path count as
// the same sound.
Player loopPlayer(const char* path)
{
    Player p;
    p.samplePath = path;
    return p;
}

// A live session of 24 loop players, player i holding "i.wav".
SessionData liveSession()
{
    SessionData s;
    // A path of its own for each slot makes a player landing in the wrong slot show up in the
    // checks.
    for (int i = 0; i < 24; ++i)
        s.players.push_back(loopPlayer((std::to_string(i) + ".wav").c_str()));
    return s;
}

// Offers both a sample and a kit for all 24 slots. A null sample or kit in a plan is then the
// builder's choice and not the result of an empty input.
struct CellInputs {
    std::array<std::shared_ptr<const SampleData>, 24> samples;
    std::array<std::shared_ptr<const KitSet>, 24> kits;
    CellInputs()
    {
        for (std::size_t i = 0; i < 24; ++i) {
            samples[i] = sampleNamed("cell");
            kits[i] = std::make_shared<KitSet>();
        }
    }
};

TEST(ScenePayloadBuild, ACellLightsItsRunningSlotsAndSwapsOnlyChangedSounds)
{
    const SessionData live = liveSession();
    SceneCell cell;
    cell.occupied = true;
    cell.session = live;
    cell.session.bpm = 97.0;
    for (int i : {0, 1, 2, 3, 4, 5, 6})
        cell.running[static_cast<std::size_t>(i)] = true;
    // Running and silent together give a plan that is lit but not on: the slot takes the cell's
    // state without sounding.
    cell.silent[1] = true;
    // 0: only glide settings differ (no swap); 1: silent; 2: another marker; 3: another
    // sample; 4: a kit player with a loaded kit; 5: a synth player (no sample, no kit);
    // 6: a NaN never matches itself.
    cell.session.players[0].volume = 0.2f;
    cell.session.players[0].pitchSemitones = 5.0f;
    cell.session.players[0].synth.params[0] += 1.0f;
    cell.session.players[0].kit.volumes[0] = 0.3f;
    cell.session.players[0].pan = 0.5f;
    cell.session.players[2].markerL = 0.25f;
    cell.session.players[3].samplePath = "other.wav";
    cell.session.players[4].playMode = 4;
    cell.session.players[4].kit.paths[2] = "snare.wav";
    // Starting from a default player drops "5.wav", so the slot has neither a path nor kit files
    // and differs from the live loop player.
    cell.session.players[5] = Player {};
    cell.session.players[5].playMode = 3;
    // The NaN goes into a copy of the live session, leaving the cell's player 6 ordinary. A
    // comparison with NaN is unequal whatever the other side holds, so the slot swaps its sound
    // instead of being taken as unchanged.
    SessionData liveNaN = live;
    liveNaN.players[6].transientAmount = std::numeric_limits<float>::quiet_NaN();

    const CellInputs in;
    // The plans must come out the same for both scopes; what the scope changes here is the tempo,
    // 97 for the whole scene and 0 when only players are launched.
    for (const SceneScope scope : {SceneScope::Whole, SceneScope::Players}) {
        SCOPED_TRACE(static_cast<int>(scope));
        const ScenePayloadPtr p = makeScenePayload(cell, liveNaN, in.samples, scope, in.kits, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->scope, scope);
        EXPECT_EQ(p->tempo, scope == SceneScope::Whole ? 97.0 : 0.0);
        // A cell's payload names no bar when built, unlike the option and repick builders, which
        // store the bar they are given.
        EXPECT_EQ(p->bar, -1);
        EXPECT_EQ(p->tag, 0);
        EXPECT_EQ(p->session.players.size(), 24u);

        const auto& pl = p->plans;
        EXPECT_TRUE(pl[0].lit && pl[0].on);
        EXPECT_FALSE(pl[0].swapSound);
        // A sample was on offer for slot 0, but an unchanged sound stages nothing.
        EXPECT_EQ(pl[0].sample, nullptr);
        EXPECT_TRUE(pl[1].lit);
        EXPECT_FALSE(pl[1].on);
        EXPECT_TRUE(pl[2].swapSound);
        EXPECT_EQ(pl[2].sample, in.samples[2]);
        // The play mode decides which of the two inputs is taken: slot 2 leaves its kit behind,
        // while slot 4 in mode 4 receives one.
        EXPECT_EQ(pl[2].kit, nullptr);
        EXPECT_TRUE(pl[3].swapSound);
        EXPECT_EQ(pl[3].sample, in.samples[3]);
        EXPECT_TRUE(pl[4].swapSound);
        EXPECT_EQ(pl[4].kit, in.kits[4]);
        // The swap flag comes from comparing the two players, not from having something to load,
        // so it is set here with both pointers null.
        EXPECT_TRUE(pl[5].swapSound);
        EXPECT_EQ(pl[5].sample, nullptr); // no sample path: nothing to stage
        EXPECT_EQ(pl[5].kit, nullptr);
        EXPECT_TRUE(pl[6].swapSound);
        for (std::size_t i = 7; i < 24; ++i) {
            EXPECT_FALSE(pl[i].lit);
            EXPECT_FALSE(pl[i].on); // a player not running in the cell is stopped
        }
        for (const Plan& plan : pl) {
            // The notes and fills match the live ones and no follows were passed, so no pattern
            // work is staged. Restarting from the top and applying the strip belong to the other
            // builders.
            EXPECT_FALSE(plan.setPattern || plan.setFill || plan.setFollow || plan.applyStrip || plan.fromTop);
            EXPECT_FALSE(plan.done);
        }
        EXPECT_FALSE(p->landed || p->started || p->leadChecked);
    }
}

// A pattern is staged when the cell's notes differ from the current ones, and fills are compared
// separately. Without a set length the pattern grows by doubling from 4 beats until the last note
// fits: 5.5 gives 8. A set length is in hundredths of a bar, so 300 is 3 bars of 4 beats.
TEST(ScenePayloadBuild, ACellsPatternsFollowTheLengthRuleAndOnlyChangedListsAreStaged)
{
    const SessionData live = liveSession();
    SceneCell cell;
    cell.occupied = true;
    cell.session = live;
    cell.running.fill(true);
    Player& a = cell.session.players[0];
    a.notes = {{0.0, 1.0, 0, 1.0f}, {4.5, 1.0, 2, 0.5f}}; // ends at 5.5: 8 beats
    a.fill = {{0.0, 0.5, 1, 1.0f}};
    Player& b = cell.session.players[1];
    b.notes = {{0.0, 1.0, 0, 1.0f}};
    b.seqLengthBarsX100 = 300; // 12 beats whatever the notes
    SessionData current = live;
    current.players[2].notes = {{0.0, 1.0, 0, 1.0f}}; // the cell clears player 2's notes
    current.players[3].notes = {{1.0, 1.0, 0, 1.0f}};
    cell.session.players[3].notes = {{1.0, 1.0, 0, 0.9f}}; // another velocity is another list

    const CellInputs in;
    const ScenePayloadPtr p = makeScenePayload(cell, current, in.samples, SceneScope::Players, in.kits, nullptr);
    const auto& pl = p->plans;
    // Stops the test here if nothing was staged, since the next lines read through the pattern
    // pointer.
    ASSERT_TRUE(pl[0].setPattern);
    EXPECT_EQ(pl[0].pattern->lengthBeats, 8.0);
    EXPECT_EQ(pl[0].pattern->notes, a.notes);
    ASSERT_TRUE(pl[0].setFill);
    EXPECT_EQ(pl[0].fill->lengthBeats, 4.0);
    EXPECT_EQ(pl[1].pattern->lengthBeats, 12.0);
    // Both fills are empty, hence equal, so the fill is left alone even though the notes of this
    // player changed.
    EXPECT_FALSE(pl[1].setFill);
    EXPECT_TRUE(pl[2].setPattern);
    EXPECT_EQ(pl[2].pattern, nullptr); // staging an empty pattern clears it
    EXPECT_TRUE(pl[3].setPattern);
    EXPECT_FALSE(pl[4].setPattern);
}

TEST(ScenePayloadBuild, ACellOnlyReachesTheSlotsBothSessionsHaveAndFollowsOnlyLitOnes)
{
    SceneCell cell;
    cell.occupied = true;
    // Three players in the cell against two in the live session: the shorter list sets the limit,
    // so slot 2 stays unlit although it is marked as running.
    cell.session.players = {loopPlayer("a.wav"), loopPlayer("b.wav"), loopPlayer("c.wav")};
    cell.running.fill(true);
    SessionData current;
    current.players = {loopPlayer("x.wav"), loopPlayer("y.wav")};
    std::array<SceneFollow, 24> follows {};
    for (SceneFollow& f : follows)
        f = {true, patternOf(0.0), 7};
    // Slot 1 stays lit but loses its follow, which shows that a follow needs both a lit slot and
    // its own set flag.
    follows[1].set = false;

    const CellInputs in;
    const ScenePayloadPtr p = makeScenePayload(cell, current, in.samples, SceneScope::Whole, in.kits, &follows);
    EXPECT_TRUE(p->plans[0].lit);
    EXPECT_TRUE(p->plans[1].lit);
    EXPECT_FALSE(p->plans[2].lit); // beyond the live session's players
    EXPECT_TRUE(p->plans[0].setFollow);
    EXPECT_EQ(p->plans[0].followTag, 7);
    EXPECT_EQ(p->plans[0].follow, follows[0].pattern);
    EXPECT_FALSE(p->plans[1].setFollow);
    EXPECT_FALSE(p->plans[2].setFollow);
}

// Out-of-range values are handled field by field: a tempo of 900 is cut to the limit of 300,
// whereas mode 12 falls back to 0 and a NaN volume to 0.85. The whole scope is used because a
// players-only payload would report a tempo of 0.
TEST(ScenePayloadBuild, ACellsSessionIsBroughtIntoRange)
{
    SceneCell cell;
    cell.occupied = true;
    cell.session = liveSession();
    cell.session.bpm = 900.0;
    cell.session.players[0].playMode = 12;
    cell.session.players[0].volume = std::numeric_limits<float>::quiet_NaN();
    cell.running[0] = true;
    const CellInputs in;
    const ScenePayloadPtr p = makeScenePayload(cell, liveSession(), in.samples, SceneScope::Whole, in.kits, nullptr);
    EXPECT_EQ(p->tempo, 300.0);
    EXPECT_EQ(p->session.players[0].playMode, 0);
    EXPECT_EQ(p->session.players[0].volume, 0.85f);
}

TEST(ScenePayloadBuild, AnOptionLandsItsStripsFromTheTopAndLeavesTheRestPlaying)
{
    const SessionData live = liveSession();
    std::vector<OptionStrip> strips(5);
    strips[0].player = 2; // a sample: swap
    strips[0].sample = sampleNamed("opt");
    strips[0].state = loopPlayer("opt.wav");
    strips[0].pattern = patternOf(1.0);
    strips[0].follow = patternOf(2.0);
    strips[0].followTag = -2;
    strips[0].on = true;
    strips[1].player = 3; // no sample, no kit, same mode: no swap
    // A copy of the live player, so the volume set next is the one difference, and volume does not
    // count as a change of sound.
    strips[1].state = live.players[3];
    strips[1].state.volume = 0.1f;
    strips[2].player = 4; // another mode: swap
    strips[2].state.playMode = 3;
    // 24 is the first index past the last slot; together with -1 below it covers both ends of the
    // range check.
    strips[3].player = 24; // outside: skipped
    strips[3].sample = sampleNamed("lost");
    strips[4].player = -1;

    // The strips are moved into the builder and must not be read afterwards, so the pointer needed
    // for the comparison is kept first.
    const auto pattern = strips[0].pattern;
    const ScenePayloadPtr p = optionPayload(live, std::move(strips), 12);
    EXPECT_EQ(p->scope, SceneScope::Players);
    EXPECT_EQ(p->bar, 12);
    EXPECT_EQ(p->tempo, 0.0);
    const auto& pl = p->plans;
    EXPECT_TRUE(pl[2].lit && pl[2].swapSound && pl[2].on && pl[2].fromTop && pl[2].setPattern && pl[2].setFollow);
    EXPECT_EQ(pl[2].sample->name, "opt");
    EXPECT_EQ(pl[2].pattern, pattern);
    EXPECT_EQ(pl[2].followTag, -2);
    EXPECT_EQ(p->session.players[2].samplePath, "opt.wav");
    EXPECT_TRUE(pl[3].lit);
    EXPECT_FALSE(pl[3].swapSound);
    // This strip never sets its on flag, so a lit slot is stopped by it.
    EXPECT_FALSE(pl[3].on);
    // The new volume reaches the session even though no sound is swapped.
    EXPECT_EQ(p->session.players[3].volume, 0.1f);
    EXPECT_TRUE(pl[4].swapSound);
    for (std::size_t i : {0u, 1u, 5u, 23u}) {
        EXPECT_FALSE(pl[i].lit);
        // An unlit slot means the opposite of what it does in a cell's payload: there it is
        // stopped, here it plays on.
        EXPECT_TRUE(pl[i].on) << "slot " << i << " keeps playing";
    }
}

TEST(ScenePayloadBuild, ATransplantKeepsTheSlotsMuteAndSoloAndStagesItsNotes)
{
    SessionData live = liveSession();
    // Live has mute set and the incoming state has it cleared, so a true result can only come from
    // the live slot.
    live.players[6].mute = true;
    live.players[6].solo = true;
    PlayerTransplant t;
    t.player = 6;
    t.state = loopPlayer("6.wav"); // the same sound...
    t.state.mute = false;
    t.state.notes = {{0.0, 1.0, 3, 1.0f}, {10.0, 1.0, 3, 1.0f}};
    t.state.fill = {{0.0, 0.25, 1, 1.0f}};
    t.on = true;
    t.fromTop = true;

    ScenePayloadPtr p = playerPayload(live, t, 3);
    ASSERT_NE(p, nullptr);
    const Plan& plan = p->plans[6];
    EXPECT_TRUE(plan.lit && plan.applyStrip && plan.setPattern && plan.setFill && plan.on && plan.fromTop);
    EXPECT_FALSE(plan.swapSound); // ...with no sample or kit given: nothing to swap
    // The last note ends at beat 11, which is past 8, so the length doubles to 16 rather than
    // stopping at 12. The fill ends at 0.25 and keeps the shortest length, 4.
    EXPECT_EQ(plan.pattern->lengthBeats, 16.0);
    EXPECT_EQ(plan.fill->lengthBeats, 4.0);
    EXPECT_TRUE(p->session.players[6].mute);
    EXPECT_TRUE(p->session.players[6].solo);
    EXPECT_EQ(p->session.players[6].notes, t.state.notes);
    for (std::size_t i = 0; i < 24; ++i)
        if (i != 6)
            EXPECT_TRUE(!p->plans[i].lit && p->plans[i].on);

    // Another sound, or a sample given, swaps; a player without notes clears the pattern.
    t.state.markerE = 0.5f;
    t.state.notes.clear();
    t.state.fill.clear();
    p = playerPayload(live, t, 3);
    EXPECT_TRUE(p->plans[6].swapSound);
    // The live player has no notes either, yet the pattern is still staged: a transplant does not
    // compare lists as a cell does, so the null pattern clears whatever is playing.
    EXPECT_TRUE(p->plans[6].setPattern);
    EXPECT_EQ(p->plans[6].pattern, nullptr);
    EXPECT_EQ(p->plans[6].fill, nullptr);
    // Puts the same sound back, without the changed marker, so that the sample alone is what
    // causes the swap.
    t.state = loopPlayer("6.wav");
    t.sample = sampleNamed("s");
    EXPECT_TRUE(playerPayload(live, t, 3)->plans[6].swapSound);
}

TEST(ScenePayloadBuild, ATransplantBeyondTheSessionGrowsItAndOutsideTheSlotsGivesNothing)
{
    SessionData small;
    small.players.resize(2);
    PlayerTransplant t;
    t.player = 20;
    t.state = loopPlayer("far.wav");
    const ScenePayloadPtr p = playerPayload(small, t, -1);
    ASSERT_NE(p, nullptr);
    // The session grows to all 24 slots, not just to the 21 that slot 20 would need.
    EXPECT_EQ(p->session.players.size(), 24u);
    EXPECT_EQ(p->session.players[20].samplePath, "far.wav");
    // Slot 20 had no live player to take a mute from, so it ends up unmuted.
    EXPECT_FALSE(p->session.players[20].mute);

    for (int slot : {-1, 24, 1000}) {
        t.player = slot;
        EXPECT_EQ(playerPayload(small, t, 0), nullptr) << slot;
    }
}

// Of the four picks, two land: one is dropped for its null sample and one for slot 30, which is
// out of range. Patterns are not touched, so a new sound plays the notes already there, from the
// top.
TEST(ScenePayloadBuild, ARepickSwapsOnlyPicksThatCarryASample)
{
    const SessionData live = liveSession();
    std::vector<Repick> picks(4);
    picks[0] = {1, sampleNamed("new"), loopPlayer("new.wav")};
    picks[1] = {2, nullptr, loopPlayer("none.wav")};
    picks[2] = {30, sampleNamed("far"), loopPlayer("far.wav")};
    picks[3] = {5, sampleNamed("five"), loopPlayer("five.wav")};
    const ScenePayloadPtr p = repickPayload(live, std::move(picks), 9);
    EXPECT_EQ(p->bar, 9);
    EXPECT_EQ(p->scope, SceneScope::Players);
    const auto& pl = p->plans;
    EXPECT_TRUE(pl[1].lit && pl[1].swapSound && pl[1].on && pl[1].fromTop);
    EXPECT_FALSE(pl[1].setPattern);
    EXPECT_EQ(pl[1].sample->name, "new");
    EXPECT_EQ(p->session.players[1].samplePath, "new.wav");
    EXPECT_FALSE(pl[2].lit);
    // A pick without a sample is dropped whole: its path must not reach the session, or the
    // session would name a sound that was never staged.
    EXPECT_EQ(p->session.players[2].samplePath, "2.wav");
    EXPECT_TRUE(pl[5].lit);
    for (const Plan& plan : pl)
        EXPECT_TRUE(plan.on);
}

// The sound, with its path, markers and volume, comes from the live player. The notes, fill,
// length and the kit's drives, muted and playing flags stay the cell's. This applies to running
// slots whose live player has a sample or kit.
TEST(ScenePayloadBuild, KeepingLiveSamplesKeepsTheLiveSoundAndTheCellsOwnParts)
{
    SessionData live = liveSession();
    live.players[0].volume = 0.3f;
    live.players[0].markerL = 0.4f;
    live.players[1] = Player {}; // no sample, no kit: the cell's player stays
    live.players[2] = Player {};
    live.players[2].playMode = 4;
    live.players[2].kit.paths[0] = "kick.wav";
    // Differs from the cell's 0.1, so the result for player 2 shows the kit's files and its drives
    // coming from different sides.
    live.players[2].kit.drives[0] = 0.9f;

    SceneCell cell;
    cell.occupied = true;
    cell.session = liveSession();
    for (Player& p : cell.session.players) {
        p.samplePath = "cell.wav";
        p.notes = {{0.0, 2.0, 5, 1.0f}};
        p.fill = {{1.0, 1.0, 6, 1.0f}};
        p.seqLengthBarsX100 = 200;
        p.kit.drives[0] = 0.1f;
        p.kit.muted[0] = true;
        p.kit.playing[1] = false;
    }
    // Player 3 has a live sample too, so its missing running flag is all that keeps the cell's
    // sound there.
    cell.running[0] = cell.running[1] = cell.running[2] = true;

    const SceneCell kept = keepLiveSamples(cell, live);
    const Player& a = kept.session.players[0];
    EXPECT_EQ(a.samplePath, "0.wav");
    EXPECT_EQ(a.volume, 0.3f);
    EXPECT_EQ(a.markerL, 0.4f);
    EXPECT_EQ(a.notes, cell.session.players[0].notes);
    EXPECT_EQ(a.fill, cell.session.players[0].fill);
    EXPECT_EQ(a.seqLengthBarsX100, 200);
    EXPECT_EQ(a.kit.drives[0], 0.1f);
    EXPECT_TRUE(a.kit.muted[0]);
    EXPECT_FALSE(a.kit.playing[1]);
    EXPECT_EQ(kept.session.players[1].samplePath, "cell.wav");
    EXPECT_EQ(kept.session.players[2].kit.paths[0], "kick.wav");
    EXPECT_EQ(kept.session.players[2].kit.drives[0], 0.1f);
    EXPECT_EQ(kept.session.players[3].samplePath, "cell.wav"); // not running: untouched
}

// At 120 bpm a beat is 24000 frames and a fifth of a second is 9600. While stopped, the bar
// holding the frame is returned, so 3 bars and 5 frames give 3. While playing it is the next bar,
// or the one after when fewer than 9600 frames remain: one frame before bar 5 gives 6.
TEST(ScenePayloadBuild, TheHandoverBarLeavesAFifthOfASecondBeforeTheBarLine)
{
    Transport t;
    t.prepare(48000.0);
    t.setBpm(120.0); // a bar is 96000 frames
    t.beginBlock();
    struct Case {
        bool playing;
        std::int64_t frame;
        std::int64_t bar;
    };
    for (const Case c : {Case {false, 0, 0}, Case {false, 96000 * 3 + 5, 3}, Case {true, 0, 1},
             Case {true, 96000 - 4800, 2}, // 0.1 s before the line: the bar after the next
             Case {true, 96000 - 9599, 2}, Case {true, 96000 - 9600, 1}, // exactly 0.2 s left is enough
             Case {true, 96000, 2}, Case {true, 5 * 96000 - 1, 6}}) {
        SCOPED_TRACE(testing::Message() << (c.playing ? "playing" : "stopped") << " at " << c.frame);
        // The playing state is read from the transport, while the position is passed in as an
        // argument.
        t.playing.store(c.playing);
        EXPECT_EQ(handoverBar(t, c.frame), c.bar);
    }
}

// Bar 1 starts at 92903.23 but its line sits on frame 92903. Dividing that frame by the bar length
// gives just under 1 and would report bar 0, so the lookup has to agree with frameAtBar instead.
// The frame before each line must still belong to the previous bar.
TEST(ScenePayloadBuild, TheBarHoldingAFrameFollowsTheBarLinesOnWholeFrames)
{
    Transport t;
    t.prepare(48000.0);
    t.setBpm(124.0); // a bar is 92903.2 frames: bar lines are rounded onto frames
    t.beginBlock();
    for (std::int64_t bar = 1; bar < 40; ++bar) {
        const std::int64_t line = t.frameAtBar(bar);
        EXPECT_EQ(barHolding(t, line), bar);
        EXPECT_EQ(barHolding(t, line - 1), bar - 1);
    }
    EXPECT_EQ(barHolding(t, 0), 0);
    // Frames before zero round down to bar -1; cutting off the fraction would put them in bar 0.
    EXPECT_EQ(barHolding(t, -1), -1);
    // A fifth of a second before a rounded-down line still counts from the right bar.
    t.playing.store(true);
    // Bar 5 starts at 464516.13, so its line is frame 464516. Standing on it, the next line is a
    // full bar away, and the answer is 6.
    EXPECT_EQ(handoverBar(t, t.frameAtBar(5)), 6);
}

} // namespace
} // namespace jorv
