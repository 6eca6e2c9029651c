// The strips' callbacks in the main window, on a test rig: each reaches the player of the
// bank shown; an instrument pick empties the crate and takes a kit player back to the mode it
// had before the kit (a kit before the kit meaning loop) with its part carried; notes drawn
// in a strip's roll are kept for the player and mirrored into the edit window on it, without
// reaching the ring twice; the view of a strip is remembered per player and handed back when
// the bank comes round; a control-row change on the focused strip re-reads the edit window's
// row once and does not come back; a deck seek waits while the deck's ring is full; the roll
// length re-reads the strip's row; Alt+Tab switches the focused strip between wave and roll;
// and the 24 targets of every strip's control row are registered by position.
#include "ui/hub/MainComponent.h"

#include "app/widgets/MapTargets.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/TestRig.h"
#include "tests/support/SampleFixtures.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/strips/StripComponent.h"

#include <gtest/gtest.h>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;

class MainComponentStripsTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;
};

TEST_F(MainComponentStripsTest, InstrumentPickEmptiesTheCrateAndLeavesTheKit)
{
    MainComponent main(rig);
    main.bindBank(2);
    struct Case {
        int before; // the mode before the kit
        int after;
    };
    for (const Case& c : {Case {2, 2}, Case {4, 0}, Case {1, 1}}) {
        auto& player = *rig.engine.players[17]; // strip 1 of bank C
        player.mode.set(4);
        main.book.mirrors[17].modeBeforeKit = c.before;
        main.book.crates[17].resize(3);
        main.book.pickIndex[17] = 2;
        main.strips[1]->onPickInstrument(1, 4, 11, "bass");
        EXPECT_EQ(player.mode.get(), c.after) << c.before;
        EXPECT_TRUE(main.book.crates[17].empty());
        EXPECT_EQ(main.book.pickIndex[17], 0);
        EXPECT_EQ(main.book.family[17], 4);
        EXPECT_EQ(main.book.instrument[17], 11);
        EXPECT_EQ(main.book.instrumentName[17], "bass");
        auto& row = *main.strips[1]->controls;
        const jorv::ui::Pill* pills[] = {row.loopPill.get(), row.oneShotPill.get(), row.slicePill.get()};
        EXPECT_TRUE(pills[c.after]->on) << "the strip shows the new mode";
    }
    // The same instrument again still empties the crate; a sample mode stays.
    auto& player = *rig.engine.players[17];
    player.mode.set(1);
    main.book.crates[17].resize(2);
    main.strips[1]->onPickInstrument(1, 4, 11, "bass");
    EXPECT_TRUE(main.book.crates[17].empty());
    EXPECT_EQ(player.mode.get(), 1);
}

TEST_F(MainComponentStripsTest, NotesDrawnInARollAreKeptAndMirrored)
{
    MainComponent main(rig);
    main.bindBank(1);
    main.showEditWindow(2, jorv::ui::EditWindow::roll);
    ASSERT_EQ(main.focusStrip, 2);
    auto& roll = *main.strips[2]->roll;
    roll.setNotes({});
    roll.notes.push_back({1.0, 0.25, 3, 0.8f});
    roll.publish();
    EXPECT_EQ(main.book.notes[10], roll.notes) << "strip 2 of bank B is player 10";
    EXPECT_EQ(main.editWindow->notes, roll.notes) << "the edit window on the strip shows them";
    int patterns = 0;
    std::shared_ptr<const jorv::Pattern> p;
    while (rig.engine.players[10]->patterns.pop(p))
        ++patterns;
    EXPECT_EQ(patterns, 1) << "the roll's own hand-off only";

    main.strips[5]->onNotesEdited(5, {{0.0, 1.0, 0, 0.5f}});
    EXPECT_EQ(main.book.notes[13].size(), 1u);
    EXPECT_EQ(main.editWindow->notes, roll.notes) << "another strip leaves the window alone";
}

TEST_F(MainComponentStripsTest, EditWindowPartsWaitingForRoomReachTheirPlayerAfterARebind)
{
    MainComponent main(rig);
    main.bindBank(0);
    main.showEditWindow(1, jorv::ui::EditWindow::roll);
    auto& ring = rig.engine.players[1]->patterns;
    const auto filler = std::make_shared<const jorv::Pattern>();
    std::shared_ptr<const jorv::Pattern> p;
    while (ring.pop(p)) { }
    while (ring.push(std::shared_ptr<const jorv::Pattern>(filler))) { }
    const std::vector<jorv::Note> part {{0.0, 1.0, 0, 0.5f}, {1.0, 1.0, 4, 0.5f}};
    main.editWindow->setNotes(part); // the ring is full: the part waits

    main.showEditWindow(4, jorv::ui::EditWindow::roll); // the window moves on
    main.editWindow->setNotes({{2.0, 1.0, 7, 0.5f}});
    while (ring.pop(p)) { }
    main.slowPoll(); // every player's waiting part is retried, whatever the window shows
    ASSERT_TRUE(ring.pop(p));
    EXPECT_EQ(p->notes, part);
    EXPECT_FALSE(ring.pop(p));
}

TEST_F(MainComponentStripsTest, EditWindowLoopChangesWaitingForRoomReachTheirPlayerAfterARebind)
{
    MainComponent main(rig);
    main.bindBank(0);
    auto& state = *rig.engine.players[2];
    state.seqLengthBarsX100.set(100);
    main.showEditWindow(2, jorv::ui::EditWindow::roll);
    main.editWindow->setNotes({{0.0, 1.0, 0, 0.5f}});
    auto& ring = state.patterns;
    const auto filler = std::make_shared<const jorv::Pattern>();
    std::shared_ptr<const jorv::Pattern> p;
    while (ring.pop(p)) { }
    while (ring.push(std::shared_ptr<const jorv::Pattern>(filler))) { }
    main.editWindow->setLoop(4.0, 8.0); // no room: the loop waits with its part
    EXPECT_EQ(state.seqLengthBarsX100.get(), 100);

    main.showEditWindow(5, jorv::ui::EditWindow::roll);
    main.slowPoll();
    EXPECT_EQ(state.seqLengthBarsX100.get(), 100) << "still no room";
    while (ring.pop(p)) { }
    main.slowPoll();
    EXPECT_EQ(state.seqLengthBarsX100.get(), 200);
    EXPECT_EQ(state.loopStartBarsX100.get(), 100);
    ASSERT_TRUE(ring.pop(p));
    EXPECT_EQ(p->notes.size(), 1u);
}

TEST_F(MainComponentStripsTest, ViewsAreRememberedPerPlayer)
{
    MainComponent main(rig);
    rig.engine.players[3]->mode.set(3);
    rig.engine.players[11]->mode.set(3);
    main.bindBank(0);
    auto& strip = *main.strips[3];
    struct Case {
        bool beside, roll;
        int code;
    };
    for (const Case& c : {Case {false, false, 1}, Case {false, true, 2}, Case {true, false, 3}, Case {true, true, 4}}) {
        strip.rollBeside = c.beside;
        strip.rollView = c.roll;
        strip.onViewChanged(3);
        EXPECT_EQ(main.book.viewCodes[3], c.code);
    }
    strip.setViewCode(2); // the roll alone for player 4
    main.bindBank(1);
    EXPECT_FALSE(strip.rollView) << "player 12 has no view of its own";
    main.bindBank(0);
    EXPECT_TRUE(strip.rollView) << "player 4's roll comes back";
    EXPECT_FALSE(strip.rollBeside);
}

TEST_F(MainComponentStripsTest, ControlChangesOnTheFocusedStripResyncTheWindowOnce)
{
    MainComponent main(rig);
    main.bindBank(0);
    main.showEditWindow(4, jorv::ui::EditWindow::face);
    int windowSyncs = 0;
    int stripSyncs = 0;
    main.editWindow->controls.onRelayout = [&] { ++windowSyncs; };
    main.strips[4]->controls->onRelayout = [&] { ++stripSyncs; };
    rig.engine.players[4]->sampleBpm.set(97.0f);
    main.strips[4]->controls->sync(); // ends with onControlsChanged
    EXPECT_EQ(windowSyncs, 1);
    EXPECT_EQ(stripSyncs, 1) << "no echo back into the strip";
    main.strips[5]->controls->sync();
    EXPECT_EQ(windowSyncs, 1) << "another strip leaves the window alone";
}

TEST_F(MainComponentStripsTest, DeckSeekWaitsWhileTheRingIsFull)
{
    MainComponent main(rig);
    main.bindBank(0);
    auto& ring = rig.engine.players[2]->deckCommands;
    jorv::track::DeckCommand filler;
    int pushed = 0;
    while (ring.push(filler))
        ++pushed;
    EXPECT_EQ(pushed, 31);
    main.strips[2]->trackFace.onMoveStart(12.5);
    EXPECT_DOUBLE_EQ(main.decks->wires[2].seekSeconds, 12.5);
    jorv::track::DeckCommand out;
    ASSERT_TRUE(ring.pop(out));
    main.strips[2]->trackFace.onMoveStart(3.0);
    EXPECT_DOUBLE_EQ(main.decks->wires[2].seekSeconds, -1.0);
}

TEST_F(MainComponentStripsTest, AltTabSwitchesTheFocusedStripsView)
{
    MainComponent main(rig);
    rig.engine.players[0]->mode.set(3);
    main.bindBank(0);
    main.setFocusSlot(0);
    auto& strip = *main.strips[0];
    ASSERT_FALSE(strip.rollView);
    const juce::KeyPress altTab(juce::KeyPress::tabKey, juce::ModifierKeys::altModifier, 0);
    EXPECT_TRUE(main.windowShortcut(altTab));
    EXPECT_TRUE(strip.rollView);
    EXPECT_TRUE(main.windowShortcut(altTab));
    EXPECT_FALSE(strip.rollView);
}

TEST_F(MainComponentStripsTest, EveryStripRegistersItsTargets)
{
    MainComponent main(rig);
    for (int s = 0; s < 8; ++s) {
        const std::string prefix = "s" + std::to_string(s) + ".";
        for (const char* suffix : {"vol", "bpm", "release", "stem.music", "end"}) {
            const auto* t = main.mapRegistry.find(prefix + suffix);
            ASSERT_NE(t, nullptr) << prefix << suffix;
            EXPECT_EQ(t->group, "SCREEN POSITION " + std::to_string(s + 1));
        }
    }
    // A target acts on the player of the bank shown.
    main.bindBank(1);
    main.mapRegistry.set("s3.synth", 1.0f);
    EXPECT_EQ(rig.engine.players[11]->mode.get(), 3);
    EXPECT_EQ(rig.engine.players[3]->mode.get(), 0);
}

} // namespace

// Playing a strip's sample as a track hands the song to the player's deck at the next deck
// poll, on the grid its analysis landed with, shows the strip's track face with the song and
// the deck row's stored preferences, and leaving unloads the deck at the next poll.
TEST_F(MainComponentStripsTest, PlayAsTrackShowsTheTrackFace)
{
    MainComponent main(rig);
    main.bindBank(0);
    auto& player = *rig.engine.players[3];
    main.strips[3]->onPlayAsTrack(3, true);
    EXPECT_EQ(main.decks->trackStateOf(3), -1) << "no sample, no song";

    main.book.samples[3] = jorv::test::makeSample(std::vector<float>(48000, 0.25f));
    main.book.samplePaths[3] = "/music/short.wav";
    main.decks->deckSettings[3] = {1, 9, 2};
    EXPECT_EQ(main.decks->trackStateOf(3), 0) << "a one-second sample plays as a sample";
    main.strips[3]->onPlayAsTrack(3, true);
    EXPECT_EQ(main.decks->trackStateOf(3), 1);
    auto& landed = main.shelf->results.at("/music/short.wav");
    landed.hasBeat = true; // its analysis lands with a grid
    landed.bpm = 100.0;
    main.decks->syncDecks();
    std::unique_ptr<jorv::track::DeckLoad> load;
    ASSERT_TRUE(player.deckLoads.pop(load));
    EXPECT_EQ(load->sample, main.book.samples[3]);
    EXPECT_EQ(load->grid.bpm, 100.0);
    auto& face = main.strips[3]->trackFace;
    EXPECT_EQ(face.model.sample, main.book.samples[3]);
    EXPECT_TRUE(face.gridUsable());
    EXPECT_EQ(face.deckControls.prefs, (jorv::ui::DeckControls::Prefs {1, 7, 2}));
    EXPECT_TRUE(face.deckControls.chip.live);
    EXPECT_TRUE(main.strips[3]->isTrack);

    main.bindBank(1);
    main.decks->syncDecks();
    EXPECT_FALSE(main.strips[3]->isTrack) << "the strip now shows player 12, which plays no song";
    main.bindBank(0);
    main.decks->syncDecks();
    EXPECT_TRUE(main.strips[3]->isTrack);

    main.strips[3]->onPlayAsTrack(3, false);
    EXPECT_EQ(main.decks->trackStateOf(3), 0);
    main.decks->syncDecks();
    EXPECT_FALSE(main.strips[3]->isTrack);
    jorv::track::DeckCommand c;
    ASSERT_TRUE(player.deckCommands.pop(c));
    EXPECT_EQ(c.kind, jorv::track::DeckCommand::kQuantize) << "sent with the load";
    ASSERT_TRUE(player.deckCommands.pop(c));
    EXPECT_EQ(c.kind, jorv::track::DeckCommand::kUnload);
}
