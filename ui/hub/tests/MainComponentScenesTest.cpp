// The scene grid on the real main window over a rig without a device, its engine clocked by
// hand: a press on the panel lands on its bar and the window's copies, the strips and the
// master bar then show the landed cell; drops of sounds and tempi say in the prompt line what
// they changed (and nothing when nothing changed); a copied snapshot is logged; grid edits
// stop a song only when rows come or go; held player keys save into a cell instead of
// pressing it; a player drag opens the grid and closes it again when nothing landed; the
// scene-grid hooks fill, arm, play, hold and drag as their values say; and the samples of
// saved cells are decoded on a worker thread until the cells are ready.
#include "app/Diagnostics.h"
#include "services/scenes/DragPayloads.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/BlockClock.h"
#include "tests/support/TestRig.h"
#include "ui/hub/MainComponent.h"
#include "ui/master/MasterBar.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using jorv::test::GuiTest;
using jorv::test::TestRig;

std::vector<jorv::Note> scNotes(int semitone)
{
    return {jorv::Note {0.0, 1.0, semitone, 0.8f}, jorv::Note {2.0, 1.0, semitone + 2, 0.8f}};
}

std::shared_ptr<const jorv::SampleData> scTone()
{
    auto s = std::make_shared<jorv::SampleData>();
    s->left.assign(48000, 0.25f);
    s->right = s->left;
    s->frames = 48000;
    s->sampleRate = 48000.0f;
    s->peak = 0.25f;
    return s;
}

class MainComponentScenesTest : public ::testing::Test, protected GuiTest {
protected:
    TestRig rig;
    std::vector<std::string> names;
    std::vector<float> outL = std::vector<float>(512), outR = std::vector<float>(512);
    jorv::test::HeapCounts heap {};

    void SetUp() override
    {
        rig.transport.prepare(48000.0);
        rig.engine.prepare(48000.0, 512);
    }
    void TearDown() override
    {
        for (const auto& n : names)
            ::unsetenv(n.c_str());
    }
    void set(const std::string& name, const char* value)
    {
        ::setenv(name.c_str(), value, 1);
        names.push_back(name);
    }
    // One audio block, as the device would run it.
    void block()
    {
        jorv::test::clockBlock(rig.transport, 256, false, heap, [this] {
            rig.engine.processBlock(
                rig.transport, outL.data(), outR.data(), 256, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    }
    // Blocks with the window's 40 ms poll every eighth, until `count` scenes have landed.
    bool runUntilLanded(MainComponent& main, int count)
    {
        for (int k = 0; k < 4000; ++k) {
            block();
            if (rig.engine.scenesLanded.load() >= count) {
                main.slowPoll();
                return true;
            }
            if (k % 8 == 7)
                main.slowPoll();
        }
        return false;
    }
    static juce::String log() { return jorv::ui::diag::readAll(); }
};

TEST_F(MainComponentScenesTest, APressLandsOnItsBarAndTheWindowShowsTheLandedCell)
{
    MainComponent main(rig);
    main.stopTimer();
    jorv::SceneCell& cell = *main.sceneGrid.cellAt(1, 2);
    cell.occupied = true;
    cell.name = "chorus";
    cell.session = main.project->captureProject();
    cell.session.root = 5;
    cell.session.mode = 1;
    cell.session.writtenRoot = -1; // none: the key root stands for it
    auto& part = cell.session.players[2];
    part.samplePath = "/samples/b.wav";
    part.notes = scNotes(3);
    part.fill = scNotes(7);
    part.family = 5;
    part.instrument = 13;
    cell.running[2] = true;
    main.scenes->sampleDecoded("/samples/b.wav", scTone());

    rig.transport.setPlaying(true);
    for (int k = 0; k < 40; ++k) // into bar 0
        block();
    main.scenesPanel->onPress(1, 2, jorv::SceneScope::Whole);
    EXPECT_EQ(main.scenesPanel->armedRow(), 1);
    EXPECT_EQ(main.scenesPanel->armedCol(), 2);
    ASSERT_TRUE(runUntilLanded(main, 1));
    EXPECT_GE(rig.transport.position.load(), rig.transport.frameAtBar(1));

    EXPECT_EQ(main.scenesPanel->armedRow(), -1);
    EXPECT_EQ(main.scenesPanel->liveRow, 1);
    EXPECT_EQ(main.scenesPanel->liveCol, 2);
    EXPECT_EQ(main.book.notes[2], scNotes(3));
    EXPECT_EQ(main.book.fills[2], scNotes(7));
    EXPECT_EQ(main.book.samplePaths[2], "/samples/b.wav");
    EXPECT_EQ(main.book.samples[2], main.scenes->sceneSampleCache["/samples/b.wav"]);
    EXPECT_EQ(main.book.sampleNames[2], juce::String(juce::CharPointer_UTF8("b  \xc2\xb7  1.00 s")));
    EXPECT_EQ(main.book.family[2], 5);
    EXPECT_EQ(main.book.instrument[2], 13);
    EXPECT_EQ(main.strips[2]->sample, main.book.samples[2]); // the bank was bound again
    EXPECT_EQ(main.masterBar->keyRoot, 5);
    EXPECT_EQ(main.masterBar->mood, 1);
    EXPECT_EQ(main.writtenRoot, 5);
    EXPECT_TRUE(log().contains("scenes: 2:3 landed on bar 1"));
}

TEST_F(MainComponentScenesTest, DropsOfSoundsAndTempiSayWhatTheyChanged)
{
    MainComponent main(rig);
    main.stopTimer();
    auto& grid = main.sceneGrid;
    main.book.instrument[4] = 11;
    main.book.samplePaths[4] = "/samples/bass.wav";
    for (const auto& [r, c] : std::vector<std::pair<int, int>> {{1, 0}, {1, 1}, {1, 2}, {3, 3}}) {
        jorv::SceneCell& cell = *grid.cellAt(r, c);
        cell.occupied = true;
        cell.session = main.project->captureProject();
    }
    grid.cellAt(1, 2)->running[4] = true;
    grid.stamp(1, 0);

    auto& panel = *main.scenesPanel;
    const auto targets = panel.dropTargets(jorv::ui::ScenesPanel::onRow, 1, 4);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(panel.playerDropWords(4, jorv::ui::ScenesPanel::onRow, 1, targets), "SOUND");
    EXPECT_EQ(main.masterBar->statusText,
        juce::String(
            juce::CharPointer_UTF8("SONG 2 \xc2\xb7 BASS (5) \xe2\x80\x94 2 added, silent \xc2\xb7 1 new sound")));
    EXPECT_TRUE(grid.cellAt(1, 0)->silent[4]);

    const juce::String before = main.masterBar->statusText;
    EXPECT_EQ(panel.playerDropWords(30, jorv::ui::ScenesPanel::onAll, -1, targets), "");
    EXPECT_EQ(main.masterBar->statusText, before);

    const auto all = panel.dropTargets(jorv::ui::ScenesPanel::onAll, -1, -1);
    EXPECT_EQ(panel.bpmDropWords(96.0, jorv::ui::ScenesPanel::onAll, -1, all), "BPM");
    EXPECT_EQ(main.masterBar->statusText,
        juce::String(juce::CharPointer_UTF8("ALL \xc2\xb7 96 BPM \xe2\x80\x94 4 snapshots")));
    EXPECT_EQ(grid.cellAt(3, 3)->session.bpm, 96.0);
    EXPECT_EQ(panel.bpmDropWords(101.25, jorv::ui::ScenesPanel::onCell, 1, {{1, 0}}), "BPM");
    EXPECT_EQ(main.masterBar->statusText, juce::String(juce::CharPointer_UTF8("SNAP 1 \xc2\xb7 101.3 BPM")));
    EXPECT_EQ(panel.bpmDropWords(96.0, jorv::ui::ScenesPanel::onCell, 0, {{0, 0}}), ""); // an empty cell

    // A whole player on a cell: the words follow the snap words in the prompt.
    EXPECT_EQ(panel.playerOnCellWords(4, 1, 0, jorv::SceneScope::Players), "MIDI");
    EXPECT_EQ(
        main.masterBar->statusText, juce::String(juce::CharPointer_UTF8("SNAP 1 \xe2\x80\x94 the part of BASS (5)")));
    EXPECT_TRUE(main.droppedOnGrid);

    main.scenesPanel->onCopied(0, 1, 2, 0, true);
    EXPECT_TRUE(log().contains("scenes: 1:2 -> 3:1 replaced"));

    // The squares follow the bank on screen.
    main.bindBank(2);
    EXPECT_EQ(panel.bank, 2);
}

TEST_F(MainComponentScenesTest, GridEditsStopASongOnlyWhenRowsComeOrGo)
{
    MainComponent main(rig);
    main.stopTimer();
    main.captureSceneInto(0, 0);
    main.captureSceneInto(0, 1);
    main.startSong(0);
    ASSERT_EQ(main.scenes->songRow, 0);
    main.sceneGrid.cols[1] = "verse";
    main.scenesPanel->onGridChanged();
    EXPECT_EQ(main.scenes->songRow, 0);
    main.sceneGrid.addRow();
    main.scenesPanel->onGridChanged();
    EXPECT_EQ(main.scenes->songRow, -1);
    EXPECT_EQ(main.scenesPanel->songRow, -1);
}

TEST_F(MainComponentScenesTest, HeldPlayerKeysSaveIntoTheCellInsteadOfPressingIt)
{
    MainComponent main(rig);
    main.stopTimer();
    main.captureSceneInto(0, 0);
    main.keyboard->playerKeysHeld[3] = true;
    main.scenesPanel->onPress(0, 0, jorv::SceneScope::Whole);
    EXPECT_FALSE(main.scenes->armedPending);
    EXPECT_TRUE(main.sceneGrid.cellAt(0, 0)->running[3]);
    EXPECT_TRUE(main.keyboard->playersToggled); // letting the key go selects nothing
    EXPECT_EQ(main.masterBar->statusText, juce::String(juce::CharPointer_UTF8("SNAP 1 \xe2\x80\x94 saved 4")));
}

TEST_F(MainComponentScenesTest, APlayerDragOpensTheGridAndClosesItWhenNothingLanded)
{
    MainComponent main(rig);
    main.stopTimer();
    auto& panel = *main.scenesPanel;
    const juce::DragAndDropTarget::SourceDetails player(
        jorv::ui::scenedrag::playerDragDescription(2, juce::Colours::red), nullptr, {});
    main.dragOperationStarted(player);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.dragActive);
    EXPECT_TRUE(main.masterBar->scenesOpen);
    main.dragOperationEnded(player);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.dragActive);

    // A drop that landed keeps it open; a drag of anything else leaves it alone.
    main.dragOperationStarted(player);
    panel.playerOnCellWords(2, 0, 0, jorv::SceneScope::Whole);
    main.dragOperationEnded(player);
    EXPECT_TRUE(panel.isVisible());
    const juce::DragAndDropTarget::SourceDetails other(juce::var("files"), nullptr, {});
    main.dragOperationStarted(other);
    EXPECT_FALSE(panel.dragActive);
    main.toggleScenesPanel();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(main.masterBar->scenesOpen);
}

TEST_F(MainComponentScenesTest, TheScenesHooksFillArmPlayAndDrag)
{
    set("JORV_SCENES", "demo");
    set("JORV_SONG_PLAY", "2@50");
    set("JORV_SONG_HOLD", "1");
    set("JORV_DRAG_PLAYER", "bpm=0:all:0:x:drop,5:1:0:full");
    MainComponent main(rig);
    main.stopTimer();
    // A grid of two columns: the demonstration song of row 2 has an INTRO and a VERSE only.
    main.sceneGrid = jorv::SceneGrid(std::vector<std::string>(5), std::vector<std::string>(2));
    ASSERT_TRUE(pumpUntil([&] { return main.sceneGrid.cellAt(0, 1)->occupied; }, 3000));
    EXPECT_TRUE(main.scenesPanel->isVisible());
    EXPECT_TRUE(main.sceneGrid.cellAt(0, 0)->occupied);
    EXPECT_TRUE(main.scenes->armedPending);
    EXPECT_EQ(main.scenesPanel->armedCol(), 1);

    ASSERT_TRUE(pumpUntil([&] { return main.scenes->songRow == 2; }, 3000));
    EXPECT_EQ(main.sceneGrid.cellAt(2, 0)->name, "INTRO");
    EXPECT_EQ(main.sceneGrid.cellAt(2, 1)->name, "VERSE");
    EXPECT_EQ(main.sceneGrid.effectiveSongPlan(2).steps.front().bars, 4);
    EXPECT_TRUE(main.scenes->hold);
    EXPECT_TRUE(main.scenesPanel->hold);

    // The tempo dropped on ALL: every saved cell takes the transport's tempo, each logged.
    ASSERT_TRUE(pumpUntil([&] { return log().contains("drag: cell 3:2 "); }, 4000));
    EXPECT_TRUE(log().contains("drag: cell 1:1 \"\" bpm 124.0"));
    // The player drag over cell (1, 0) is shown, not dropped.
    ASSERT_TRUE(pumpUntil([&] { return main.scenesPanel->dropHover().player == 5; }, 4000));
    EXPECT_TRUE(main.scenesPanel->dragActive);
    EXPECT_EQ(main.scenesPanel->dropHover().label, "ADD 6");
}

TEST_F(MainComponentScenesTest, SavedCellSamplesDecodeOnAWorkerThreadUntilTheCellIsReady)
{
    const juce::File wav = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("hit.wav");
    ASSERT_TRUE(jorv::test::writeWav(wav.getFullPathName().toStdString(), jorv::test::sine(440.0, 0.5)));
    MainComponent main(rig);
    main.stopTimer();
    jorv::SceneCell& cell = *main.sceneGrid.cellAt(0, 0);
    cell.occupied = true;
    cell.session = main.project->captureProject();
    cell.session.players[1].samplePath = wav.getFullPathName().toStdString();
    cell.session.players[2].samplePath = "/no/such/file.wav";
    cell.running[1] = cell.running[2] = true;
    EXPECT_FALSE(main.sceneIsReady(cell));
    main.toggleScenesPanel(); // opening the grid decodes what its cells need
    EXPECT_EQ(main.scenes->scenePathsLoading.size(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return main.scenes->scenePathsLoading.empty(); }));
    EXPECT_TRUE(main.sceneIsReady(cell));
    const auto& cache = main.scenes->sceneSampleCache;
    ASSERT_EQ(cache.count(wav.getFullPathName().toStdString()), 1u);
    EXPECT_NE(cache.at(wav.getFullPathName().toStdString()), nullptr);
    EXPECT_EQ(cache.at("/no/such/file.wav"), nullptr); // a failed decode: ready, without it
}

} // namespace
