// The master bar on the main window, its engine clocked by hand: the chord screen follows the
// master chord progression the master's hearing made (its choices, the chord that sounds
// while playing, counted from the beat the master started on, the arrows and their map
// targets stepping the choice), the bar's seventeen targets and the chord screen's six are
// registered with the window's, the option arrows ask for the next option that has not
// failed, and a key picked on the bar, the tempo field and the metronome reach the rig.
#include "tests/support/MasterRig.h"

#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/MapTargets.h"

#include <gtest/gtest.h>

namespace {

using jorv::test::MasterRigTest;

constexpr int kBarSynthMode = 3;

class MasterBarOnWindowTest : public MasterRigTest { };

TEST_F(MasterBarOnWindowTest, TheChordScreenFollowsTheProgressionAndItsArrows)
{
    setEnv("JORV_MASTER_HEARING", "fake:C.G.Am.F|Dm.G");
    setEnv("JORV_MASTER", "3:mono");
    MainComponent& m = open(0, 1);
    player(3, kBarSynthMode, 6);
    ASSERT_TRUE(pumpUntil([] { return logged("master hook: player 4"); }));
    ASSERT_EQ(m.masterSection->mcp.progression.options.size(), 2u);
    auto& screen = *m.masterBar->chordScreen;

    EXPECT_EQ(screen.choiceCount, 2);
    EXPECT_EQ(screen.choice, m.masterSection->mcp.progression.chosen);
    ASSERT_EQ(screen.chords.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(screen.chords[static_cast<std::size_t>(i)].name.startsWith(juce::String("CGAF").substring(i, i + 1)));
    EXPECT_EQ(screen.getBounds(), m.masterBar->cellBounds("MCP"));
    EXPECT_TRUE(logged("chords 387,0 308x53 rows 1 walk choice 1/2 cycle 4 of 4")) << "the screen in the log";
    EXPECT_EQ(screen.masterColour, theme::channel[3]);

    // The arrows' map targets step the progression; a value below 0.5 does nothing.
    const auto& registry = m.mapRegistry;
    for (const char* id : {"t.mcpprev", "t.mcpnext", "t.optionprev", "t.optionnext", "chords.simpler", "chords.complex"})
        EXPECT_NE(registry.find(id), nullptr) << id;
    EXPECT_EQ(registry.find("t.mcpnext")->highlight, &screen.nextHit);
    EXPECT_EQ(registry.find("chords.complex")->group, "CHORDS");
    registry.apply("t.mcpnext", 0.49f);
    EXPECT_EQ(m.masterSection->mcp.progression.chosen, 0);
    registry.apply("t.mcpnext", 1.0f);
    EXPECT_EQ(m.masterSection->mcp.progression.chosen, 1);
    EXPECT_EQ(screen.choice, 1);
    EXPECT_EQ(screen.chords.size(), 2u) << "the second choice: two chords";
    EXPECT_FALSE(screen.arrowLive(jorv::ui::ChordScreen::next));
    registry.apply("chords.simpler", 1.0f);
    EXPECT_EQ(screen.choice, 0);
    jorv::ui::test::click(screen.nextHit, {10, 20});
    EXPECT_EQ(screen.choice, 1) << "the arrow's click steps like its target";

    // Playing: the sounding chord follows the transport through the master poll.
    registry.apply("chords.simpler", 1.0f);
    play();
    runIntoBar(1);
    m.masterSection->poll();
    EXPECT_EQ(screen.sounding, 1) << "bar 1 of four chords a bar";
    runIntoBar(2);
    m.masterSection->poll();
    EXPECT_EQ(screen.sounding, 2);

    // The master launched on the next bar line: its progression is counted from the beat it
    // started on, not from the song's first bar.
    m.engine.players[3]->launchCommand.store(1);
    runIntoBar(4);
    m.masterSection->poll();
    ASSERT_EQ(m.engine.players[3]->playState.get(), 2);
    const int startBar = static_cast<int>(m.engine.players[3]->startBeat.get() / 4.0);
    ASSERT_GE(startBar, 2);
    EXPECT_EQ(screen.sounding, 4 - startBar) << "counted from bar " << startBar << ", not from bar 0";
}

TEST_F(MasterBarOnWindowTest, BarControlsReachTheRigAndTheirTargetsAreRegistered)
{
    MainComponent& m = open(0, 1);
    auto& bar = *m.masterBar;
    for (const char* id : {"t.play", "t.bpm", "t.key", "t.scale", "t.keyauto", "t.click", "t.clicklevel", "t.screena",
             "t.screenb", "t.screenc", "t.scenes", "t.mixer", "t.samples", "t.tracks", "t.createsettings", "t.settings",
             "t.create"})
        EXPECT_NE(m.mapRegistry.find(id), nullptr) << id;

    m.mapRegistry.apply("t.click", 1.0f);
    EXPECT_TRUE(rig.click.on.load());
    EXPECT_EQ(bar.clickPill->word, "ON");
    m.mapRegistry.apply("t.clicklevel", 0.25f);
    EXPECT_EQ(rig.click.level.load(), 0.25f);
    m.mapRegistry.apply("t.screenc", 1.0f);
    EXPECT_EQ(m.bank, 2);
    EXPECT_TRUE(bar.bankC->on);

    // The option arrows and their targets step past failed options to the one asked for.
    m.create->options.slots.resize(4);
    for (int i : {0, 3})
        m.create->options.slots[static_cast<std::size_t>(i)].state = 2;
    for (int i : {1, 2})
        m.create->options.slots[static_cast<std::size_t>(i)].state = 3;
    m.create->options.current = 0;
    m.masterBar->chordScreen->onOption(1);
    EXPECT_TRUE(logged("options: option 4 is not built yet")) << "no session of its own here";
    m.create->options.current = 3;
    m.mapRegistry.apply("t.optionprev", 1.0f);
    EXPECT_TRUE(logged("options: option 1 is not built yet"));
    m.create->options.slots.resize(2);
    m.create->options.current = 0;
    const int asked = count("options: option ");
    m.mapRegistry.apply("t.optionnext", 1.0f); // [built, failed]: nowhere to go
    EXPECT_EQ(count("options: option "), asked);

    // The tempo field's drag sets the transport's tempo for the next block.
    bar.poll();
    jorv::ui::test::pressAndDrag(*bar.bpmField, {40, 30}, {60, 30});
    block();
    EXPECT_DOUBLE_EQ(rig.transport.bpm(), 126.0) << "20 pixels of 0.3 BPM";

    // A key picked on the bar keeps the project key and says so; a new project's prompt is empty.
    bar.keyField->listClosed(3);
    EXPECT_EQ(bar.keyRoot, 2);
    EXPECT_EQ(m.project->captureProject().root, 2);
    bar.promptBar->setText("dusty drums");
    m.project->startFreshProject();
    EXPECT_TRUE(bar.promptBar->editor.isEmpty());
    EXPECT_TRUE(bar.promptBar->editorEmpty);
}

} // namespace
