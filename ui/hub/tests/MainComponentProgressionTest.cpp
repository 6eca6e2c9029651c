// The master chord progression on the main window, its engine clocked by hand: the
// producer's sheet becomes a progression (its own chords first, library alternatives that
// differ after them); the loops a choice waits for are decoded on the window's options pool;
// a locked choice names its chord loop in the prompt line and a re-pick the scene ring
// refuses is shown in amber; and opening a project starts the master section afresh. The
// progression's own rules are tested on a stand-in window in ui/master/tests.
#include "tests/support/MasterRig.h"

#include "app/Theme.h"
#include "jorv/engine/ScenePayload.h"
#include "services/master/MasterRules.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

namespace {

using jorv::test::MasterRigTest;
namespace harmony = jorv::harmony;

using jorv::test::majorChords;
using jorv::test::progressionOf;

class MainComponentProgressionTest : public MasterRigTest {
protected:
    // A decodable loop file in the test's home.
    juce::String loopFile(const char* name, double hz)
    {
        const juce::File file = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(name);
        EXPECT_TRUE(jorv::test::writeWav(file.getFullPathName().toStdString(), jorv::test::sine(hz, 2.0)));
        return file.getFullPathName();
    }
    // A synth follower of the melodies with a two-bar line, started with the transport.
    void follower(int p)
    {
        player(p, kSynth, 6);
        main->book.notes[static_cast<std::size_t>(p)]
            = {{0.0, 1.0, 0, 0.8f}, {1.0, 1.0, 4, 0.8f}, {2.0, 2.0, 7, 0.8f}, {4.0, 1.0, 9, 0.8f}, {6.0, 2.0, 4, 0.8f}};
        main->engine.players[static_cast<std::size_t>(p)]->launchCommand.store(1);
    }
};

TEST_F(MainComponentProgressionTest, TheProducersSheetBecomesAProgression)
{
    MainComponent& m = open();
    jorv::ui::AiProducer::Sheet sheet;
    EXPECT_TRUE(m.progressionFromSheet(sheet).options.empty()) << "no chords";
    sheet.recipe.target.root = "C";
    sheet.recipe.target.scale = "major";
    sheet.progression = {{0, "", 4, -1}, {7, "", 4, -1}, {9, "", 4, -1}, {5, "", 4, -1}};
    sheet.progression_id = "pop-axis";
    sheet.progressionSource = "library pop-axis, the genre's first";

    jorv::SessionData::Progression p = m.progressionFromSheet(sheet);
    ASSERT_GE(p.options.size(), 2u);
    EXPECT_LE(p.options.size(), 5u);
    EXPECT_EQ(p.source, 3);
    EXPECT_EQ(p.options[0].id, "pop-axis");
    EXPECT_NE(p.options[0].name, "pop-axis") << "the library's own name";
    EXPECT_EQ(p.options[0].why, "library pop-axis, the genre's first");
    EXPECT_EQ(p.track, p.options[0].track);
    for (std::size_t k = 1; k < p.options.size(); ++k) {
        EXPECT_NE(p.options[k].id, "pop-axis") << "listed once";
        EXPECT_FALSE(jorv::ui::master::sameTrack(p.options[k].track, p.track)) << "no copy of the producer's chords";
        EXPECT_EQ(p.options[k].track.key, p.track.key);
    }
    EXPECT_TRUE(p.loopPick.empty());

    sheet.progressionSource = "the brief's own chords";
    p = m.progressionFromSheet(sheet);
    EXPECT_EQ(p.options[0].id, "sheet");
    EXPECT_EQ(p.options[0].name, "THE BRIEF'S");
    EXPECT_EQ(p.options[0].fit, 1.0f);

    sheet.recipe.target.root.reset();
    EXPECT_EQ(m.progressionFromSheet(sheet).options.size(), 1u) << "no key: the producer's choice alone";
    sheet.progression = {{0, "", 0, -1}};
    EXPECT_TRUE(m.progressionFromSheet(sheet).options.empty()) << "steps without length spell nothing";
}

// Opening a project: what the master section heard, waited for or sent is let go; the project's
// progression and its stored picks stand, and the followers go back to the project's parts.
TEST_F(MainComponentProgressionTest, OpeningAProjectStartsTheMasterSectionAfresh)
{
    MainComponent& m = open();
    follower(5);
    play();
    runIntoBar(1);
    m.masterSection->mcp.setProgression(progressionOf({{0, 5, 7, 0}, {9, 5, 0, 7}}), "a test");
    runIntoBar(3);
    ASSERT_TRUE(m.masterSection->appliedFollow[5].follows);
    ASSERT_NE(m.engine.channels[5]->sequencer.playing, nullptr);
    m.masterSection->mcp.pendingChoice = 1;
    m.masterSection->mcp.postedRepicks = {7};

    jorv::SessionData project = m.project->captureProject();
    project.mcp = progressionOf({{2, 7}, {4, 9}});
    project.mcp.chosen = 1;
    project.mcp.loopPick = {{}, {{"/lib/stored.wav", 1.0f}}};
    project.players[5].notes.clear();
    project.players[5].roles = {};
    const int generation = m.masterSection->mcp.generation;
    m.project->applyProject(project, {});
    EXPECT_EQ(m.masterSection->mcp.pendingChoice, -1);
    EXPECT_TRUE(m.masterSection->mcp.postedRepicks.empty());
    EXPECT_GT(m.masterSection->mcp.generation, generation);
    EXPECT_FALSE(m.masterSection->appliedFollow[5].follows);
    EXPECT_EQ(m.masterSection->mcp.progression.chosen, 1);
    ASSERT_EQ(m.masterSection->mcp.progression.loopPick.size(), 2u);
    EXPECT_EQ(m.masterSection->mcp.progression.loopPick[1][0].path, "/lib/stored.wav") << "a stored pick stands";
    block();
    const jorv::Sequencer& seq = m.engine.channels[5]->sequencer;
    EXPECT_TRUE(seq.playing == nullptr || (seq.followStaged && seq.follow == nullptr))
        << "back to the project's own part, at once or at its next start";
}

TEST_F(MainComponentProgressionTest, TheWindowDecodesTheLoopsOfAChoiceAndShowsItsNotices)
{
    MainComponent& m = open();
    const juce::String a = loopFile("a.wav", 220.0), b = loopFile("b.wav", 330.0);

    // A choice that waits for its loops plays once the options pool has decoded them.
    auto q = progressionOf({{0}, {5}});
    q.loopPick.resize(2);
    q.loopPick[1] = {{a.toStdString(), 0.0f}};
    m.masterSection->mcp.setProgression(q, "with loops");
    m.masterSection->mcp.stepProgression(+1);
    EXPECT_EQ(m.masterSection->mcp.pendingChoice, 1);
    ASSERT_TRUE(pumpUntil([&] { return m.masterSection->mcp.pendingChoice < 0; }));
    EXPECT_EQ(m.masterSection->mcp.progression.chosen, 1);
    EXPECT_TRUE(logged("mcp: option 2 of 2 (its loops are in) -- B -- F(4) -- at once"));
    ASSERT_NE(m.masterSection->mcp.pickedLoops[a.toStdString()], nullptr);

    // A locked progression's choice names its chord loop in the prompt line.
    auto locked = progressionOf({{0}, {7}}, 1);
    locked.options[1].id = b.toStdString();
    m.masterSection->mcp.setProgression(locked, "locked");
    m.masterSection->mcp.stepProgression(+1);
    EXPECT_EQ(m.masterBar->statusText, "b");

    // A re-pick the full scene ring refuses is shown in amber.
    auto p = progressionOf({{0}, {7}});
    p.loopPick = {{}, {{b.toStdString(), -3.0f}}};
    m.masterSection->mcp.setProgression(p, "refused");
    ASSERT_TRUE(pumpUntil([&] { return !m.masterSection->mcp.loopsDecoding(1); }));
    block(); // the engine takes the re-pick posted for the first choice
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(m.engine.postScene(jorv::repickPayload(m.project->captureProject(), {}, bar() + 1)));
    m.masterSection->mcp.chooseProgression(1, "a test");
    EXPECT_EQ(m.masterBar->statusText, juce::String(juce::CharPointer_UTF8("queue full \xe2\x80\x94 try again")));
    EXPECT_EQ(m.masterBar->statusColour, theme::amber);
}

} // namespace
