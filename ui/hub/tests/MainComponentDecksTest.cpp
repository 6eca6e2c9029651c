// The main window's side of songs played as decks (the deck actions themselves are tested on
// their own rig, ui/tracks/tests): a deck poll that finds nothing new allocates nothing all
// the way to the strips' titles; the deck actions' face reaches the strip's track face and,
// for the strip it shows, the edit window's face and deck row; and stem picks without a
// separator are stored, logged with the pickers' words and leave the pickers dead.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "tests/support/RealtimeGuard.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TestRig.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/strips/StripComponent.h"
#include "ui/tracks/tests/TrackFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;
using jorv::ui::test::songOf;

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
};

// The deck poll runs 25 times a second. Once every player's deck is as it was (a keyed song on
// a deck, a short sample beside it), a poll builds no text and touches the heap not at all;
// a new song on the deck still gets its title.
TEST_F(DecksTest, APollThatFindsNothingNewAllocatesNothing)
{
    MainComponent main(rig);
    main.bindBank(0);
    const juce::String song = "/music/Someone - A Rather Long Song.wav";
    put(main, 0, songOf(70.0), song);
    jorv::ui::test::keySong(main.shelf->cache, song, 120.0, 0.5, {0, 8});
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

TEST_F(DecksTest, TheFaceShowsOnTheStripAndInTheEditWindow)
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
    jorv::ui::test::landFirstAnalysis(main.shelf->results[path.toStdString()], path.toStdString());
    main.decks->syncDecks();
    EXPECT_FALSE(face.gridPending);
    EXPECT_TRUE(face.gridValid);
    EXPECT_DOUBLE_EQ(face.bpm, 128.0);
    EXPECT_EQ(face.cueSpans[1], 32);
    EXPECT_EQ(face.cues[2].sameAs, 1);
    EXPECT_EQ(face.cues[3].bar, -1);
    EXPECT_TRUE(face.cues[0].user == false && face.cues[0].start);
    EXPECT_EQ(main.editWindow->trackFace.model, face) << "the window's face is the strip's";
    EXPECT_TRUE(main.editWindow->deckRow.gridValid);
    EXPECT_DOUBLE_EQ(main.editWindow->deckRow.bpm, 128.0);
}

} // namespace
