// Songs played as decks, on a test rig with a private track cache: a long song whose path
// says nothing certain becomes a deck by itself and a short one stays a sample; the user's
// play-as choice unloads and reloads at the next poll and reaches the user grid; a slice
// player gets its mode back on leaving; a full load ring is retried; GRID edits keep the
// user's "1" in phase with the analysed first downbeat and a reset puts the analysis back;
// the deck row, cue pads and CUE point send the right commands and log lines (a CUE preview
// on a stopped master starts it and stops it again three polls after the let-go, a loop pad
// waits for its bar and is dropped when the deck stops, the CUE point is restored once and
// kept from the seventh poll); the track faces show the analysis and user cues with their
// spans; and stem picks without a separator are stored, logged and leave the pickers dead.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "tests/support/RealtimeGuard.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TestRig.h"
#include "ui/edit/EditWindow.h"
#include "ui/strips/StripComponent.h"
#include "ui/tracks/TrackCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <vector>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;
using jorv::track::DeckCommand;

constexpr float kRate = 8000.0f;

std::shared_ptr<const jorv::SampleData> songOf(double seconds)
{
    return jorv::test::makeSample(std::vector<float>(static_cast<std::size_t>(seconds * kRate), 0.1f), {}, kRate);
}

class DecksTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;

    static juce::String log() { return jorv::ui::diag::readAll(); }

    // Puts a song on a player as the sample-loading code would.
    static void put(
        MainComponent& main, int player, std::shared_ptr<const jorv::SampleData> s, const juce::String& path)
    {
        main.book.samples[static_cast<std::size_t>(player)] = std::move(s);
        main.book.samplePaths[static_cast<std::size_t>(player)] = path;
    }

    // Makes the cache know the path under a key, with an analysis of `bpm`, its first
    // downbeat and its cues.
    static std::string keyed(MainComponent& main, const juce::String& path, double bpm, double downbeat,
        std::vector<int> cueBars = {}, int bars = 64)
    {
        const std::string key = "00000000000000aa-" + std::to_string(path.hashCode64() & 0xffff);
        jorv::ui::tracks::IndexEntry e;
        e.path = path.toStdString();
        e.size = 1;
        e.modified = 1;
        e.seconds = 120.0;
        e.key = key;
        main.shelf->cache.remember(e);
        jorv::track::TrackAnalysis a;
        a.bpm = bpm;
        a.firstDownbeatSec = downbeat;
        a.bars.resize(static_cast<std::size_t>(bars));
        for (const int b : cueBars) {
            jorv::track::HotCue c;
            c.bar = b;
            a.cues.push_back(c);
        }
        a.key.tonic = 9;
        a.key.minor = true;
        EXPECT_TRUE(main.shelf->cache.storeAnalysis(key, a));
        return key;
    }

    static std::vector<DeckCommand> drain(jorv::PlayerState& p)
    {
        std::vector<DeckCommand> out;
        DeckCommand c;
        while (p.deckCommands.pop(c))
            out.push_back(c);
        return out;
    }

    static int drainLoads(jorv::PlayerState& p)
    {
        int n = 0;
        std::unique_ptr<jorv::track::DeckLoad> load;
        while (p.deckLoads.pop(load))
            ++n;
        return n;
    }
};

TEST_F(DecksTest, LongSongsBecomeDecksByThemselves)
{
    MainComponent main(rig);
    main.bindBank(0);
    struct Case {
        int player;
        double seconds;
        bool deck;
    };
    for (const Case& c : {Case {0, 61.0, true}, Case {1, 59.0, false}})
        put(main, c.player, songOf(c.seconds), "/music/song " + juce::String(c.player) + ".wav");
    main.decks->syncDecks();
    EXPECT_EQ(drainLoads(*rig.engine.players[0]), 1);
    EXPECT_EQ(drainLoads(*rig.engine.players[1]), 0);
    EXPECT_TRUE(main.strips[0]->isTrack);
    EXPECT_FALSE(main.strips[1]->isTrack);
    EXPECT_EQ(main.decks->trackStateOf(0), 1);
    EXPECT_EQ(main.decks->trackStateOf(1), 0);
    EXPECT_EQ(main.decks->trackStateOf(2), -1) << "no song";
    EXPECT_TRUE(log().contains("deck: strip 1 loads song 0.wav \xc2\xb7 no grid yet"));
    const auto first = drain(*rig.engine.players[0]);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, DeckCommand::kQuantize);

    main.decks->syncDecks();
    EXPECT_EQ(drainLoads(*rig.engine.players[0]), 0) << "the same sample is not loaded twice";
    EXPECT_TRUE(drain(*rig.engine.players[0]).empty()) << "nor its grid sent again";
}

TEST_F(DecksTest, PlayAsChoiceReachesTheDeckAndTheUserGrid)
{
    MainComponent main(rig);
    main.bindBank(0);
    const juce::String path = "/music/Long Song.wav";
    put(main, 2, songOf(70.0), path);
    const std::string key = keyed(main, path, 120.0, 0.5);
    main.decks->syncDecks();
    ASSERT_EQ(drainLoads(*rig.engine.players[2]), 1);
    EXPECT_TRUE(log().contains("deck: strip 3 loads Long Song.wav \xc2\xb7 120.00 BPM, the 1 at 0.500 s"));
    drain(*rig.engine.players[2]);

    main.strips[2]->onPlayAsTrack(2, false);
    EXPECT_EQ(main.shelf->userGrids.at(key).playAs, 2);
    EXPECT_TRUE(log().contains("track: strip 3 \xc2\xb7 play Long Song.wav as a sample"));
    main.decks->syncDecks();
    const auto stop = drain(*rig.engine.players[2]);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].kind, DeckCommand::kUnload);
    EXPECT_TRUE(log().contains("deck: strip 3 unloads \xc2\xb7 plays as a sample"));
    EXPECT_FALSE(main.strips[2]->isTrack);

    main.decks->setPlayAsTrack(2, true);
    main.decks->syncDecks();
    EXPECT_EQ(drainLoads(*rig.engine.players[2]), 1);
    EXPECT_EQ(main.shelf->userGrids.at(key).playAs, 1);
}

TEST_F(DecksTest, ASlicePlayerGetsItsModeBackOnLeaving)
{
    MainComponent main(rig);
    main.bindBank(0);
    auto& state = *rig.engine.players[4];
    struct Case {
        int pickedMeanwhile; // -1: none
        int after;
    };
    for (const Case& c : {Case {-1, 2}, Case {3, 3}}) {
        state.mode.set(2);
        put(main, 4, songOf(61.0 + c.after), "/music/slice" + juce::String(c.after) + ".wav");
        main.decks->syncDecks();
        EXPECT_EQ(state.mode.get(), 0) << "a deck plays in loop mode";
        if (c.pickedMeanwhile >= 0)
            state.mode.set(c.pickedMeanwhile);
        main.decks->leaveTrack(4);
        EXPECT_EQ(state.mode.get(), c.after);
        EXPECT_FALSE(main.decks->memos[4].prevMode.has_value());
        drain(state);
        drainLoads(state);
    }
}

TEST_F(DecksTest, AFullLoadRingIsRetried)
{
    MainComponent main(rig);
    main.bindBank(0);
    auto& state = *rig.engine.players[5];
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(state.deckLoads.push(std::make_unique<jorv::track::DeckLoad>()));
    put(main, 5, songOf(65.0), "/music/wait.wav");
    main.decks->syncDecks();
    main.decks->syncDecks();
    EXPECT_EQ(main.decks->memos[5].loaded, nullptr) << "refused while three loads wait";
    std::unique_ptr<jorv::track::DeckLoad> taken;
    ASSERT_TRUE(state.deckLoads.pop(taken));
    main.decks->syncDecks();
    EXPECT_EQ(main.decks->memos[5].loaded, main.book.samples[5]);
}

// The deck poll runs 25 times a second. Once every player's deck is as it was (a keyed song on
// a deck, a short sample beside it), a poll builds no text and touches the heap not at all;
// a new song on the deck still gets its title.
TEST_F(DecksTest, APollThatFindsNothingNewAllocatesNothing)
{
    MainComponent main(rig);
    main.bindBank(0);
    const juce::String song = "/music/Someone - A Rather Long Song.wav";
    put(main, 0, songOf(70.0), song);
    keyed(main, song, 120.0, 0.5, {0, 8});
    put(main, 0, songOf(70.0), song); // a new load: the memo learns the key
    put(main, 1, songOf(2.0), "/music/short loop.wav");
    for (int k = 0; k < 10; ++k) // the load, then the polls that restore and keep the CUE point
        main.decks->syncDecks();
    ASSERT_NE(main.decks->memos[0].loaded, nullptr);
    ASSERT_FALSE(main.decks->songKeyOf(0).empty());
    EXPECT_EQ(main.strips[0]->songShortTitle, "A Rather Long Song");

    const auto counts = jorv::test::heapOpsDuring([&] {
        for (int k = 0; k < 3; ++k)
            main.decks->syncDecks();
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";

    put(main, 0, songOf(80.0), "/music/Other - Next Song.wav");
    main.decks->syncDecks();
    EXPECT_EQ(main.strips[0]->songShortTitle, "Next Song");
}

TEST_F(DecksTest, GridEditsKeepTheOneInPhase)
{
    MainComponent main(rig);
    main.bindBank(0);
    const juce::String path = "/music/grid.wav";
    put(main, 1, songOf(90.0), path);
    main.decks->editGrid(1, 120.0, 1.0);
    EXPECT_TRUE(log().contains("track: strip 2 \xc2\xb7 GRID before the song was keyed: not kept"));

    const std::string key = keyed(main, path, 120.0, 0.5);
    put(main, 1, songOf(90.0), path); // a new load: the memo learns the key
    main.decks->syncDecks(); // the deck gets 120 BPM, the 1 at 0.5 s
    const auto& grid = [&]() -> const jorv::ui::tracks::UserGrid& { return main.shelf->userGrids.at(key); };

    main.decks->editGrid(1, 125.0, std::nullopt); // only the tempo: the deck's "1" stays
    EXPECT_DOUBLE_EQ(*grid().bpm, 125.0);
    EXPECT_NEAR(*grid().firstDownbeatSec, 0.5, 1e-9);

    main.decks->editGrid(1, 120.0, 0.5 + 2.5 * 2.0); // two and a half bars late: 2.5 rounds to 3
    EXPECT_NEAR(*grid().firstDownbeatSec, 0.5 - 0.5 * 2.0, 1e-9) << "half a bar before the analysed 1";

    main.decks->editGrid(1, 0.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(grid().bpm.has_value()) << "no tempo and no finite 1: a reset";
    EXPECT_FALSE(grid().firstDownbeatSec.has_value());
    EXPECT_TRUE(log().contains("track: strip 2 \xc2\xb7 GRID reset"));
    EXPECT_NEAR(main.decks->memos[1].sent.bpm, 120.0, 1e-9) << "the analysis' grid is back on the deck" << log();
}

TEST_F(DecksTest, DeckRowActs)
{
    MainComponent main(rig);
    main.bindBank(0);
    put(main, 0, songOf(61.0), "/music/acts.wav");
    main.decks->syncDecks();
    auto& state = *rig.engine.players[0];
    drain(state);
    const juce::String before = log();

    main.decks->deckSettings[0][1] = 0;
    main.decks->act(0, 4, 0); // LOOP 1/2 at 1/4 bar
    main.decks->deckSettings[0][1] = 7;
    main.decks->act(0, 5, 0); // LOOP x2 at 32 bars
    main.decks->act(0, 8, 0);
    EXPECT_EQ(log(), before) << "acts that do nothing write nothing";
    EXPECT_TRUE(drain(state).empty());

    main.decks->deckSettings[0][1] = 3;
    main.decks->act(0, 3, 0);
    auto c = drain(state);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, DeckCommand::kLoopIn);
    EXPECT_DOUBLE_EQ(c[0].value, 2.0);
    EXPECT_TRUE(log().contains("deck: strip 1 LOOP armed at the start point, 2 bars pressed at master beat"));

    main.decks->act(0, 0, 7); // the chip: at most NOW
    c = drain(state);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].quantize, 2);
    EXPECT_EQ(main.strips[0]->trackFace.deckControls.prefs.launch, 2);

    main.decks->deckSettings[0][2] = 2;
    main.decks->act(0, 6, 0);
    c = drain(state);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, DeckCommand::kJumpBars);
    EXPECT_EQ(c[0].bar, -4);
    EXPECT_TRUE(log().contains("JUMP -4 bars pressed at master beat"));
}

TEST_F(DecksTest, CuePadsAndHotCues)
{
    MainComponent main(rig);
    main.bindBank(0);
    const juce::String path = "/music/cues.wav";
    put(main, 3, songOf(120.0), path);
    const std::string key = keyed(main, path, 120.0, 0.0, {0, 16, 48});
    main.decks->syncDecks();
    auto& state = *rig.engine.players[3];
    drain(state);

    for (const int bad : {-1, 8, 100}) {
        main.decks->setCue(3, bad, 4, 0.0);
        EXPECT_FALSE(log().contains("cue " + juce::String(bad + 1))) << bad;
    }
    main.decks->setCue(3, 1, -5, 2.0);
    EXPECT_EQ(main.shelf->userGrids.at(key).cues[1], -1);
    EXPECT_TRUE(log().contains("deck: strip 4 cue 2 cleared, kept"));
    main.decks->setCue(3, 4, 20, 4.0);
    EXPECT_TRUE(log().contains("deck: strip 4 cue 5 set on bar 20 with a loop of 4.00 bars, kept"));
    EXPECT_EQ(main.shelf->cache.user(key).cues[4], 20) << "kept in the user file";

    const auto& m = main.strips[3]->trackFace.model;
    EXPECT_EQ(m.cues[0].bar, 0);
    EXPECT_TRUE(m.cues[0].start);
    EXPECT_EQ(m.cues[1].bar, -1) << "cleared by the user";
    EXPECT_EQ(m.cues[2].bar, 48);
    EXPECT_EQ(m.cues[4].bar, 20);
    EXPECT_TRUE(m.cues[4].user);
    EXPECT_DOUBLE_EQ(m.cues[4].loopBars, 4.0);
    EXPECT_EQ(m.cueSpans[0], 20);
    EXPECT_EQ(m.cueSpans[2], 16);
    EXPECT_EQ(m.cueSpans[4], 28);

    ASSERT_FALSE(main.transport.playing.load());
    main.decks->hotCue(3, 16);
    EXPECT_TRUE(main.transport.playing.load());
    const juce::String text = log();
    const int started = text.indexOf("deck: strip 4 hot cue on a stopped master \xc2\xb7 the master started for it");
    const int cue = text.indexOf("deck: strip 4 hot cue bar 16 pressed in its bar");
    ASSERT_GE(started, 0);
    EXPECT_GT(cue, started);
    const auto c = drain(state);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, DeckCommand::kHotCueJump);
    EXPECT_EQ(c[0].bar, 16);
    main.transport.setPlaying(false);
}

} // namespace

namespace {

// What the deck would publish after a block.
void publish(jorv::PlayerState& p, const jorv::track::DeckView& v)
{
    p.deck.view.publish(v);
}

TEST_F(DecksTest, CueHeldOnAStoppedMasterStartsItUntilLetGo)
{
    MainComponent main(rig);
    main.bindBank(0);
    put(main, 0, songOf(61.0), "/music/cue.wav");
    main.decks->syncDecks();
    auto& state = *rig.engine.players[0];
    jorv::track::DeckView v;
    v.hasSong = true;
    v.homeBeat = 8.0;
    v.cueBeat = 8.0; // stopped at the CUE point
    publish(state, v);
    ASSERT_FALSE(main.transport.playing.load());
    main.decks->act(0, 9, 0);
    EXPECT_TRUE(main.transport.playing.load());
    EXPECT_TRUE(log().contains("deck: strip 1 CUE held, the master started for it pressed at master beat"));
    main.decks->act(0, 10, 0); // let go away from the play button
    EXPECT_TRUE(log().contains("CUE released pressed at master beat"));
    for (int poll = 0; poll < 2; ++poll) {
        main.decks->pollCues(0);
        EXPECT_TRUE(main.transport.playing.load()) << "poll " << poll;
    }
    main.decks->pollCues(0);
    EXPECT_FALSE(main.transport.playing.load()) << "the third poll after the preview stops the master again";
    EXPECT_TRUE(log().contains("deck: strip 1 CUE let go \xc2\xb7 the master stopped again"));

    // Let go over the play button during the preview: the deck plays on, the master too.
    main.decks->act(0, 9, 0);
    v.cueHeld = true; // the deck previews from the cue
    publish(state, v);
    drain(state);
    main.decks->act(0, 10, 1);
    EXPECT_TRUE(drain(state).empty()) << "no release is sent";
    EXPECT_EQ(state.launchCommand.load(), 1) << "the player plays on";
    for (int poll = 0; poll < 4; ++poll)
        main.decks->pollCues(0);
    EXPECT_TRUE(main.transport.playing.load());
    main.transport.setPlaying(false);
}

TEST_F(DecksTest, LoopPadsWaitForTheirBarAndDropWhenTheDeckStops)
{
    MainComponent main(rig);
    main.bindBank(0);
    put(main, 1, songOf(61.0), "/music/pad.wav");
    main.decks->syncDecks();
    auto& state = *rig.engine.players[1];
    drain(state);
    jorv::track::DeckView v;
    v.hasSong = true;
    v.playing = true;
    v.positionBar = 3;
    publish(state, v);
    main.decks->jumpLoop(1, 16, 4.0);
    EXPECT_EQ(main.decks->memos[1].pendingLoopBar, 16);
    auto c = drain(state);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, DeckCommand::kHotCueJump);

    v.markKind = 1; // the jump still waits
    v.targetBar = 16;
    publish(state, v);
    main.decks->pollCues(1);
    EXPECT_TRUE(drain(state).empty());
    v.markKind = 0; // landed
    v.positionBar = 16;
    publish(state, v);
    main.decks->pollCues(1);
    c = drain(state);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, DeckCommand::kLoopIn);
    EXPECT_DOUBLE_EQ(c[0].value, 4.0);
    EXPECT_TRUE(log().contains("deck: strip 2 landed in bar 16 \xc2\xb7 its loop of 4.00 bars on"));
    EXPECT_EQ(main.decks->memos[1].pendingLoopBar, INT_MIN);

    v.positionBar = 3;
    publish(state, v);
    main.decks->jumpLoop(1, 24, 2.0);
    v.playing = false; // the deck stopped before its bar came
    v.positionBar = 24;
    publish(state, v);
    main.decks->pollCues(1);
    EXPECT_EQ(main.decks->memos[1].pendingLoopBar, INT_MIN);
    c = drain(state);
    EXPECT_TRUE(std::none_of(c.begin(), c.end(), [](const DeckCommand& d) { return d.kind == DeckCommand::kLoopIn; }));

    // The same hot cue twice before its bar: the second cancels, without starting the master.
    main.transport.setPlaying(true);
    v.playing = true;
    v.markKind = 1;
    v.targetBar = 8;
    publish(state, v);
    main.decks->hotCue(1, 8);
    EXPECT_TRUE(log().contains("deck: strip 2 hot cue bar 8 \xc2\xb7 pressed again: its wait cancelled"));
    main.transport.setPlaying(false);
}

TEST_F(DecksTest, TheCuePointIsRestoredThenKeptFromTheSeventhPoll)
{
    MainComponent main(rig);
    main.bindBank(0);
    const juce::String path = "/music/point.wav";
    put(main, 2, songOf(70.0), path);
    const std::string key = keyed(main, path, 120.0, 0.0);
    auto stored = main.shelf->cache.user(key);
    stored.cueBeat = 12.0;
    stored.cueLoopBars = 1.0;
    ASSERT_TRUE(main.shelf->cache.storeUser(key, stored));
    put(main, 2, songOf(70.0), path);
    main.decks->syncDecks();
    auto& state = *rig.engine.players[2];
    drain(state);
    jorv::track::DeckView v;
    v.hasSong = true;
    v.cueSet = true;
    v.cueBeat = 12.0;
    v.cueLoopBars = 1.0;
    publish(state, v);
    main.decks->pollCues(2);
    auto c = drain(state);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].kind, DeckCommand::kSetCue);
    EXPECT_DOUBLE_EQ(c[0].value, 12.0);
    EXPECT_DOUBLE_EQ(c[0].loopBars, 1.0);
    EXPECT_TRUE(log().contains("deck: strip 3 CUE back on beat 12.000 with a loop of 1.00 bars"));

    v.cueBeat = 20.0; // moved on the deck
    publish(state, v);
    for (int poll = 0; poll < 6; ++poll)
        main.decks->pollCues(2);
    EXPECT_DOUBLE_EQ(*main.shelf->cache.user(key).cueBeat, 12.0) << "not kept within six polls of the load";
    main.decks->pollCues(2);
    EXPECT_DOUBLE_EQ(*main.shelf->cache.user(key).cueBeat, 20.0);
    EXPECT_TRUE(log().contains("deck: strip 3 CUE kept on beat 20.000 (bar 6.00) with a loop of 1.00 bars"));
    const juce::String before = log();
    main.decks->pollCues(2);
    EXPECT_EQ(log(), before) << "unchanged: nothing written";
}

TEST_F(DecksTest, StemPicksWithoutASeparator)
{
    MainComponent main(rig);
    main.bindBank(2);
    main.decks->pickStem(16, 6);
    EXPECT_EQ(rig.engine.players[16]->stems.get(), 6);
    EXPECT_TRUE(log().contains("stems: strip 17 plays BASS+VOCALS (no separator here)"));
    const juce::String before = log();
    main.decks->pickStem(24, 1);
    main.decks->pickStem(-1, 1);
    EXPECT_EQ(log(), before);
    main.decks->pollStems();
    EXPECT_FALSE(main.strips[0]->stemStatus.available);
    EXPECT_FALSE(main.strips[0]->bodyStems.hitTest(5, 10)) << "a picker without a separator takes no clicks";
}

} // namespace

namespace {

TEST_F(DecksTest, FacesWaitForTheFirstAnalysis)
{
    MainComponent main(rig);
    main.bindBank(0);
    const juce::String path = "/music/first.wav";
    put(main, 6, songOf(61.0), path);
    main.showEditWindow(6, jorv::ui::EditWindow::face);
    main.decks->syncDecks();
    const auto& face = main.strips[6]->trackFace.model;
    EXPECT_EQ(face.sample, main.book.samples[6]);
    EXPECT_TRUE(face.gridPending) << "no grid on the deck and none in the cache";
    EXPECT_TRUE(main.editWindow->trackFace.model.gridPending);
    EXPECT_FALSE(main.editWindow->deckRow.gridValid) << "the window's deck row gets no grid meanwhile";
    EXPECT_EQ(main.editWindow->deckRow.sample, main.book.samples[6]);

    // The analysis lands with a grid and cues at bars 0, 16 and 48 of 64 bars.
    auto& r = main.shelf->results[path.toStdString()];
    r.path = path.toStdString();
    r.key = "00000000000000bb-1"; // pads show only for a keyed song
    r.asTrack = true;
    r.analysedNow = true;
    r.hasBeat = true;
    r.bpm = 128.0;
    r.barEnd = 64;
    for (const int b : {0, 16, 48}) {
        jorv::track::HotCue c;
        c.bar = b;
        r.cues.push_back(c);
    }
    r.cues[2].repeatOf = 1;
    main.decks->syncDecks();
    EXPECT_FALSE(face.gridPending);
    EXPECT_TRUE(face.gridValid);
    EXPECT_DOUBLE_EQ(face.bpm, 128.0);
    EXPECT_EQ(face.cueSpans[0], 16);
    EXPECT_EQ(face.cueSpans[1], 32);
    EXPECT_EQ(face.cueSpans[2], 16);
    EXPECT_EQ(face.cues[2].sameAs, 1);
    EXPECT_EQ(face.cues[3].bar, -1);
    EXPECT_TRUE(main.editWindow->deckRow.gridValid);
    EXPECT_TRUE(log().contains("deck: strip 7 grid 128.00 BPM, the 1 at 0.000 s"));
    EXPECT_TRUE(face.cues[0].user == false && face.cues[0].start);
}

} // namespace
