// Songs played as decks, on the engine's players with a private track cache and no window:
// these tests prove that a long song whose path says nothing certain becomes a deck by
// itself and a short one stays a sample; that the user's play-as choice unloads and reloads
// at the next poll and reaches the user grid; that a slice player gets its mode back on
// leaving; that a full load ring is retried; that GRID edits keep the user's "1" in phase
// with the analysed first downbeat and a reset puts the analysis back; that the deck row, cue
// pads and CUE point send the right commands and log lines (a CUE preview on a stopped master
// starts it and stops it again three polls after the let-go, a loop pad waits for its bar and
// is dropped when the deck stops, the CUE point is restored once and kept from the seventh
// poll); and that the track faces show the analysis and the user's cues with their spans.
#include "ui/tracks/tests/DeckRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <vector>

namespace deckactions_test {
namespace {

using jorv::track::DeckCommand;
using jorv::ui::test::DeckRig;
using jorv::ui::test::songOf;

TEST(DeckActionsTest, LongSongsBecomeDecksByThemselves)
{
    DeckRig r;
    struct Case {
        int player;
        double seconds;
        bool deck;
    };
    for (const Case& c : {Case {0, 61.0, true}, Case {1, 59.0, false}})
        r.put(c.player, songOf(c.seconds), "/music/song " + juce::String(c.player) + ".wav");
    r.decks.syncDecks();
    EXPECT_EQ(r.drainLoads(0), 1);
    EXPECT_EQ(r.drainLoads(1), 0);
    EXPECT_TRUE(r.deckHost.strips[0].track);
    EXPECT_FALSE(r.deckHost.strips[1].track);
    EXPECT_EQ(r.decks.trackStateOf(0), 1);
    EXPECT_EQ(r.decks.trackStateOf(1), 0);
    EXPECT_EQ(r.decks.trackStateOf(2), -1) << "no song";
    EXPECT_TRUE(r.log().contains("deck: strip 1 loads song 0.wav \xc2\xb7 no grid yet"));
    const auto first = r.drain(0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, DeckCommand::kQuantize);

    r.decks.syncDecks();
    EXPECT_EQ(r.drainLoads(0), 0) << "the same sample is not loaded twice";
    EXPECT_TRUE(r.drain(0).empty()) << "nor its grid sent again";
}

TEST(DeckActionsTest, PlayAsChoiceReachesTheDeckAndTheUserGrid)
{
    DeckRig r;
    const juce::String path = "/music/Long Song.wav";
    r.put(2, songOf(70.0), path);
    const std::string key = r.keyed(path, 120.0, 0.5);
    r.decks.syncDecks();
    ASSERT_EQ(r.drainLoads(2), 1);
    EXPECT_TRUE(r.log().contains("deck: strip 3 loads Long Song.wav \xc2\xb7 120.00 BPM, the 1 at 0.500 s"));
    r.drain(2);

    r.decks.setPlayAsTrack(2, false);
    EXPECT_EQ(r.shelf.userGrids.at(key).playAs, 2);
    EXPECT_TRUE(r.log().contains("track: strip 3 \xc2\xb7 play Long Song.wav as a sample"));
    r.decks.syncDecks();
    const auto stop = r.drain(2);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].kind, DeckCommand::kUnload);
    EXPECT_TRUE(r.log().contains("deck: strip 3 unloads \xc2\xb7 plays as a sample"));
    EXPECT_FALSE(r.deckHost.strips[2].track);

    r.decks.setPlayAsTrack(2, true);
    r.decks.syncDecks();
    EXPECT_EQ(r.drainLoads(2), 1);
    EXPECT_EQ(r.shelf.userGrids.at(key).playAs, 1);
}

TEST(DeckActionsTest, ASlicePlayerGetsItsModeBackOnLeaving)
{
    DeckRig r;
    auto& state = r.player(4);
    struct Case {
        int pickedMeanwhile; // -1: none
        int after;
    };
    for (const Case& c : {Case {-1, 2}, Case {3, 3}}) {
        state.mode.set(2);
        r.put(4, songOf(61.0 + c.after), "/music/slice" + juce::String(c.after) + ".wav");
        r.decks.syncDecks();
        EXPECT_EQ(state.mode.get(), 0) << "a deck plays in loop mode";
        if (c.pickedMeanwhile >= 0)
            state.mode.set(c.pickedMeanwhile);
        r.decks.leaveTrack(4);
        EXPECT_EQ(state.mode.get(), c.after);
        EXPECT_FALSE(r.decks.memos[4].prevMode.has_value());
        r.drain(4);
        r.drainLoads(4);
    }
}

TEST(DeckActionsTest, AFullLoadRingIsRetried)
{
    DeckRig r;
    auto& state = r.player(5);
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(state.deckLoads.push(std::make_unique<jorv::track::DeckLoad>()));
    r.put(5, songOf(65.0), "/music/wait.wav");
    r.decks.syncDecks();
    r.decks.syncDecks();
    EXPECT_EQ(r.decks.memos[5].loaded, nullptr) << "refused while three loads wait";
    std::unique_ptr<jorv::track::DeckLoad> taken;
    ASSERT_TRUE(state.deckLoads.pop(taken));
    r.decks.syncDecks();
    EXPECT_EQ(r.decks.memos[5].loaded, r.book.samples[5]);
}

TEST(DeckActionsTest, GridEditsKeepTheOneInPhase)
{
    DeckRig r;
    const juce::String path = "/music/grid.wav";
    r.put(1, songOf(90.0), path);
    r.decks.editGrid(1, 120.0, 1.0);
    EXPECT_TRUE(r.log().contains("track: strip 2 \xc2\xb7 GRID before the song was keyed: not kept"));

    const std::string key = r.keyed(path, 120.0, 0.5);
    r.put(1, songOf(90.0), path); // a new load: the memo learns the key
    r.decks.syncDecks(); // the deck gets 120 BPM, the 1 at 0.5 s
    const auto& grid = [&]() -> const jorv::ui::tracks::UserGrid& { return r.shelf.userGrids.at(key); };

    r.decks.editGrid(1, 125.0, std::nullopt); // only the tempo: the deck's "1" stays
    EXPECT_DOUBLE_EQ(*grid().bpm, 125.0);
    EXPECT_NEAR(*grid().firstDownbeatSec, 0.5, 1e-9);

    r.decks.editGrid(1, 120.0, 0.5 + 2.5 * 2.0); // two and a half bars late: 2.5 rounds to 3
    EXPECT_NEAR(*grid().firstDownbeatSec, 0.5 - 0.5 * 2.0, 1e-9) << "half a bar before the analysed 1";

    r.decks.editGrid(1, 0.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(grid().bpm.has_value()) << "no tempo and no finite 1: a reset";
    EXPECT_FALSE(grid().firstDownbeatSec.has_value());
    EXPECT_TRUE(r.log().contains("track: strip 2 \xc2\xb7 GRID reset"));
    EXPECT_NEAR(r.decks.memos[1].sent.bpm, 120.0, 1e-9) << "the analysis' grid is back on the deck" << r.log();
}

TEST(DeckActionsTest, DeckRowActs)
{
    DeckRig r;
    r.put(0, songOf(61.0), "/music/acts.wav");
    r.decks.syncDecks();
    r.drain(0);
    const juce::String before = r.log();

    r.decks.deckSettings[0][1] = 0;
    r.decks.act(0, 4, 0); // LOOP 1/2 at 1/4 bar
    r.decks.deckSettings[0][1] = 7;
    r.decks.act(0, 5, 0); // LOOP x2 at 32 bars
    r.decks.act(0, 8, 0);
    EXPECT_EQ(r.log(), before) << "acts that do nothing write nothing";
    EXPECT_TRUE(r.drain(0).empty());

    r.decks.deckSettings[0][1] = 3;
    r.decks.act(0, 3, 0);
    auto c = r.drain(0);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, DeckCommand::kLoopIn);
    EXPECT_DOUBLE_EQ(c[0].value, 2.0);
    EXPECT_TRUE(r.log().contains("deck: strip 1 LOOP armed at the start point, 2 bars pressed at master beat"));

    r.decks.act(0, 0, 7); // the chip: at most NOW
    c = r.drain(0);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].quantize, 2);
    ASSERT_TRUE(r.deckHost.strips[0].prefs.has_value());
    EXPECT_EQ((*r.deckHost.strips[0].prefs)[0], 2);

    r.decks.deckSettings[0][2] = 2;
    r.decks.act(0, 6, 0);
    c = r.drain(0);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, DeckCommand::kJumpBars);
    EXPECT_EQ(c[0].bar, -4);
    EXPECT_TRUE(r.log().contains("JUMP -4 bars pressed at master beat"));
}

TEST(DeckActionsTest, CuePadsAndHotCues)
{
    DeckRig r;
    const juce::String path = "/music/cues.wav";
    r.put(3, songOf(120.0), path);
    const std::string key = r.keyed(path, 120.0, 0.0, {0, 16, 48});
    r.decks.syncDecks();
    r.drain(3);

    for (const int bad : {-1, 8, 100}) {
        r.decks.setCue(3, bad, 4, 0.0);
        EXPECT_FALSE(r.log().contains("cue " + juce::String(bad + 1))) << bad;
    }
    r.decks.setCue(3, 1, -5, 2.0);
    EXPECT_EQ(r.shelf.userGrids.at(key).cues[1], -1);
    EXPECT_TRUE(r.log().contains("deck: strip 4 cue 2 cleared, kept"));
    r.decks.setCue(3, 4, 20, 4.0);
    EXPECT_TRUE(r.log().contains("deck: strip 4 cue 5 set on bar 20 with a loop of 4.00 bars, kept"));
    EXPECT_EQ(r.shelf.cache.user(key).cues[4], 20) << "kept in the user file";

    ASSERT_TRUE(r.deckHost.strips[3].face.has_value());
    const auto& m = *r.deckHost.strips[3].face;
    EXPECT_EQ(m.pads[0].bar, 0);
    EXPECT_TRUE(m.pads[0].start);
    EXPECT_EQ(m.pads[1].bar, -1) << "cleared by the user";
    EXPECT_EQ(m.pads[2].bar, 48);
    EXPECT_EQ(m.pads[4].bar, 20);
    EXPECT_TRUE(m.pads[4].user);
    EXPECT_DOUBLE_EQ(m.pads[4].loopBars, 4.0);
    EXPECT_EQ(m.spans[0], 20);
    EXPECT_EQ(m.spans[2], 16);
    EXPECT_EQ(m.spans[4], 28);

    ASSERT_FALSE(r.transport().playing.load());
    r.decks.hotCue(3, 16);
    EXPECT_TRUE(r.transport().playing.load());
    const juce::String text = r.log();
    const int started = text.indexOf("deck: strip 4 hot cue on a stopped master \xc2\xb7 the master started for it");
    const int cue = text.indexOf("deck: strip 4 hot cue bar 16 pressed in its bar");
    ASSERT_GE(started, 0);
    EXPECT_GT(cue, started);
    const auto c = r.drain(3);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, DeckCommand::kHotCueJump);
    EXPECT_EQ(c[0].bar, 16);
}

// What the deck would publish after a block.
void publish(jorv::PlayerState& p, const jorv::track::DeckView& v)
{
    p.deck.view.publish(v);
}

TEST(DeckActionsTest, CueHeldOnAStoppedMasterStartsItUntilLetGo)
{
    DeckRig r;
    r.put(0, songOf(61.0), "/music/cue.wav");
    r.decks.syncDecks();
    auto& state = r.player(0);
    jorv::track::DeckView v;
    v.hasSong = true;
    v.homeBeat = 8.0;
    v.cueBeat = 8.0; // stopped at the CUE point
    publish(state, v);
    ASSERT_FALSE(r.transport().playing.load());
    r.decks.act(0, 9, 0);
    EXPECT_TRUE(r.transport().playing.load());
    EXPECT_TRUE(r.log().contains("deck: strip 1 CUE held, the master started for it pressed at master beat"));
    r.decks.act(0, 10, 0); // let go away from the play button
    EXPECT_TRUE(r.log().contains("CUE released pressed at master beat"));
    for (int poll = 0; poll < 2; ++poll) {
        r.decks.pollCues(0);
        EXPECT_TRUE(r.transport().playing.load()) << "poll " << poll;
    }
    r.decks.pollCues(0);
    EXPECT_FALSE(r.transport().playing.load()) << "the third poll after the preview stops the master again";
    EXPECT_TRUE(r.log().contains("deck: strip 1 CUE let go \xc2\xb7 the master stopped again"));

    // Let go over the play button during the preview: the deck plays on, the master too.
    r.decks.act(0, 9, 0);
    v.cueHeld = true; // the deck previews from the cue
    publish(state, v);
    r.drain(0);
    r.decks.act(0, 10, 1);
    EXPECT_TRUE(r.drain(0).empty()) << "no release is sent";
    EXPECT_EQ(state.launchCommand.load(), 1) << "the player plays on";
    for (int poll = 0; poll < 4; ++poll)
        r.decks.pollCues(0);
    EXPECT_TRUE(r.transport().playing.load());
}

TEST(DeckActionsTest, LoopPadsWaitForTheirBarAndDropWhenTheDeckStops)
{
    DeckRig r;
    r.put(1, songOf(61.0), "/music/pad.wav");
    r.decks.syncDecks();
    auto& state = r.player(1);
    r.drain(1);
    jorv::track::DeckView v;
    v.hasSong = true;
    v.playing = true;
    v.positionBar = 3;
    publish(state, v);
    r.decks.jumpLoop(1, 16, 4.0);
    EXPECT_EQ(r.decks.memos[1].pendingLoopBar, 16);
    auto c = r.drain(1);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, DeckCommand::kHotCueJump);

    v.markKind = 1; // the jump still waits
    v.targetBar = 16;
    publish(state, v);
    r.decks.pollCues(1);
    EXPECT_TRUE(r.drain(1).empty());
    v.markKind = 0; // landed
    v.positionBar = 16;
    publish(state, v);
    r.decks.pollCues(1);
    c = r.drain(1);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, DeckCommand::kLoopIn);
    EXPECT_DOUBLE_EQ(c[0].value, 4.0);
    EXPECT_TRUE(r.log().contains("deck: strip 2 landed in bar 16 \xc2\xb7 its loop of 4.00 bars on"));
    EXPECT_EQ(r.decks.memos[1].pendingLoopBar, INT_MIN);

    v.positionBar = 3;
    publish(state, v);
    r.decks.jumpLoop(1, 24, 2.0);
    v.playing = false; // the deck stopped before its bar came
    v.positionBar = 24;
    publish(state, v);
    r.decks.pollCues(1);
    EXPECT_EQ(r.decks.memos[1].pendingLoopBar, INT_MIN);
    c = r.drain(1);
    EXPECT_TRUE(std::none_of(c.begin(), c.end(), [](const DeckCommand& d) { return d.kind == DeckCommand::kLoopIn; }));

    // The same hot cue twice before its bar: the second cancels, without starting the master.
    r.transport().setPlaying(true);
    v.playing = true;
    v.markKind = 1;
    v.targetBar = 8;
    publish(state, v);
    r.decks.hotCue(1, 8);
    EXPECT_TRUE(r.log().contains("deck: strip 2 hot cue bar 8 \xc2\xb7 pressed again: its wait cancelled"));
}

TEST(DeckActionsTest, TheCuePointIsRestoredThenKeptFromTheSeventhPoll)
{
    DeckRig r;
    const juce::String path = "/music/point.wav";
    r.put(2, songOf(70.0), path);
    const std::string key = r.keyed(path, 120.0, 0.0);
    auto stored = r.shelf.cache.user(key);
    stored.cueBeat = 12.0;
    stored.cueLoopBars = 1.0;
    ASSERT_TRUE(r.shelf.cache.storeUser(key, stored));
    r.put(2, songOf(70.0), path);
    r.decks.syncDecks();
    auto& state = r.player(2);
    r.drain(2);
    jorv::track::DeckView v;
    v.hasSong = true;
    v.cueSet = true;
    v.cueBeat = 12.0;
    v.cueLoopBars = 1.0;
    publish(state, v);
    r.decks.pollCues(2);
    auto c = r.drain(2);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, DeckCommand::kSetCue);
    EXPECT_DOUBLE_EQ(c[0].value, 12.0);
    EXPECT_DOUBLE_EQ(c[0].loopBars, 1.0);
    EXPECT_TRUE(r.log().contains("deck: strip 3 CUE back on beat 12.000 with a loop of 1.00 bars"));

    v.cueBeat = 20.0; // moved on the deck
    publish(state, v);
    for (int poll = 0; poll < 6; ++poll)
        r.decks.pollCues(2);
    EXPECT_DOUBLE_EQ(*r.shelf.cache.user(key).cueBeat, 12.0) << "not kept within six polls of the load";
    r.decks.pollCues(2);
    EXPECT_DOUBLE_EQ(*r.shelf.cache.user(key).cueBeat, 20.0);
    EXPECT_TRUE(r.log().contains("deck: strip 3 CUE kept on beat 20.000 (bar 6.00) with a loop of 1.00 bars"));
    const juce::String before = r.log();
    r.decks.pollCues(2);
    EXPECT_EQ(r.log(), before) << "unchanged: nothing written";
}

TEST(DeckActionsTest, FacesWaitForTheFirstAnalysis)
{
    DeckRig r;
    const juce::String path = "/music/first.wav";
    r.put(6, songOf(61.0), path);
    r.deckHost.edit = 6; // the edit window shows the strip
    r.decks.syncDecks();
    ASSERT_TRUE(r.deckHost.strips[6].face.has_value());
    const auto face = [&]() -> const jorv::ui::DeckFace& { return *r.deckHost.strips[6].face; };
    EXPECT_EQ(face().sample, r.book.samples[6]);
    EXPECT_TRUE(face().gridPending) << "no grid on the deck and none in the cache";
    EXPECT_EQ(r.deckHost.editTrack, true) << "the edit window shows the deck";

    // The analysis lands with a grid and cues at bars 0, 16 and 48 of 64 bars.
    jorv::ui::test::landFirstAnalysis(r.shelf.results[path.toStdString()], path.toStdString());
    r.decks.syncDecks();
    EXPECT_FALSE(face().gridPending);
    EXPECT_TRUE(face().gridValid);
    EXPECT_DOUBLE_EQ(face().bpm, 128.0);
    EXPECT_EQ(face().spans[0], 16);
    EXPECT_EQ(face().spans[1], 32);
    EXPECT_EQ(face().spans[2], 16);
    EXPECT_EQ(face().pads[2].sameAs, 1);
    EXPECT_EQ(face().pads[3].bar, -1);
    EXPECT_TRUE(r.log().contains("deck: strip 7 grid 128.00 BPM, the 1 at 0.000 s"));
    EXPECT_TRUE(face().pads[0].user == false && face().pads[0].start);
}

} // namespace
} // namespace deckactions_test
