// The master bar without a window: its row laid out as numbers at the window's starting and
// smallest widths, around the 1240-pixel step and in the plug-in build, the knob placed under
// its caption and the caption strips; the bank pills with the mixer; key and mood picks that
// take AUTO back first, respelled names, key and mood set by the program; the dropped-block
// status; the beat the poll shows; double clicks that reset the key and the tempo; the host's
// transport; the tempo caption's drag (only with the grid open, six pixels, its "jorv.bpm"
// payload read back through the guarded reader); the SAMPLES spring of a dragged player; the
// CREATE, AUTO and play buttons' geometry and clicks; the prompt line's layout and Return;
// a running build that neither CREATE, Return nor the CREATE target can join; and the
// seventeen map targets with the registry's kind rules.
#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/MapTargets.h"
#include "services/scenes/DragPayloads.h"
#include "ui/master/MasterBar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using jorv::ui::MasterBar;
using R = juce::Rectangle<int>;
namespace ui = jorv::ui::test;

// Each test gets its own bar and transport, wired as the standalone program shows them. The order
// of the members matters: they are built top to bottom and destroyed bottom to top, so the scoped
// home and JUCE are up before the bar exists, and the bar goes before the transport it was built
// on and before JUCE shuts down.
struct MasterBarTest : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::Transport transport;
    std::unique_ptr<MasterBar> bar;
    // One text line per callback, in the order they fired, so a single comparison checks which
    // callbacks ran, with what arguments and in what order. Tests clear it after their set-up
    // steps and just before the action they check.
    std::vector<std::string> calls;

    void SetUp() override
    {
        // The theme's mode is not part of the bar, so it is set before the bar is built; the tests
        // that compare pixels and dot colours read the same theme.
        theme::setMode(theme::dark);
        transport.prepare(48000.0);
        bar = std::make_unique<MasterBar>(transport);
        // The visibility of this button chooses the row: hidden gives SAMPLES and TRACKS, shown
        // gives SETUP in their place. It is set before setSize because the resize is what lays the
        // row out.
        bar->settingsButton->setVisible(false); // the standalone program
        bar->setSize(1420, 52);
        bar->onBank = [this](int b) { calls.push_back("bank " + std::to_string(b)); };
        bar->onBankPressed = [this](int b) { calls.push_back("pressed " + std::to_string(b)); };
        // Both roots are logged, old and new, so a test also sees which key the bar believed it
        // was leaving.
        bar->onKey = [this](int from, int to) { calls.push_back("key " + std::to_string(from) + ">" + std::to_string(to)); };
        bar->onKeyAuto = [this](bool on) { calls.push_back(on ? "auto on" : "auto off"); };
        bar->onPrompt = [this](const juce::String& brief) { calls.push_back("prompt " + brief.toStdString()); };
        bar->onCreateSettings = [this] { calls.push_back("create settings"); };
        bar->onSamplesSpring = [this] { calls.push_back("spring"); };
    }
    // Every cell as {key, x, width}.
    std::vector<std::tuple<std::string, int, int>> cellsOf() const
    {
        // Keys and rectangles are two parallel lists: cell i of the row belongs to cellKeys[i]. A
        // cell added to one and not to the other would shift every name after it.
        std::vector<std::tuple<std::string, int, int>> out;
        for (int i = 0; i < bar->cellKeys.size(); ++i) {
            const R r = bar->row.cellBounds(i);
            out.emplace_back(bar->cellKeys[i].toStdString(), r.getX(), r.getWidth());
        }
        return out;
    }
};

TEST_F(MasterBarTest, RowIsLaidOutCellByCell)
{
    using Cells = std::vector<std::tuple<std::string, int, int>>;
    // Neighbours share a one-pixel border, so a cell starts one pixel before the previous one
    // ends: SAMPLES covers 0 to 37 and TRACKS starts at 36. The exception is the space before
    // SNAPSHOT, where CREATE ends at 1236 and the next cell starts at 1240. MIX ends at 1383 + 37
    // = 1420, the bar's full width.
    EXPECT_EQ(cellsOf(),
        (Cells {{"SAMPLES", 0, 37}, {"TRACKS", 36, 37}, {"play", 72, 50}, {"CLICK", 121, 48}, {"level", 168, 42},
            {"BPM", 209, 88}, {"KEY", 296, 30}, {"SCALE", 325, 32}, {"AUTO", 356, 32}, {"MCP", 387, 308},
            {"OCT", 694, 38}, {"prompt", 731, 391}, {"CREATE", 1121, 115}, {"SNAPSHOT", 1240, 36}, {"A", 1275, 37},
            {"B", 1311, 37}, {"C", 1347, 37}, {"MIX", 1383, 37}}));
    // layoutRow returns the prompt's inner width, without its two border pixels: 391 - 2 = 389.
    EXPECT_EQ(bar->layoutRow(), 389);
    EXPECT_EQ(bar->row.cellBounds(0).getHeight(), 53) << "the row is 53 high whatever the bar's height";
    EXPECT_EQ(bar->promptBar->getBounds(), R(731, 0, 391, 53));
    // The knob sits under the CLICK caption; the tempo caption strip and the octave cell.
    EXPECT_EQ(bar->cellBounds("Level"), R(172, 14, 34, 34));
    // The 34-pixel knob is centred in the 42-pixel level cell: 168 + (42 - 34) / 2 = 172. The key
    // "Level" gives the knob's place, while the row's own key "level" names the whole cell.
    EXPECT_EQ(bar->clickLevel->getBounds(), R(172, 14, 34, 34));
    // The caption strip is the BPM cell less a border pixel on each side: 209 + 1 = 210 and 88 - 2
    // = 86. The cover over it is one pixel taller.
    EXPECT_EQ(bar->bpmCaption, R(210, 4, 86, 10));
    EXPECT_EQ(bar->gripCover.getBounds(), R(210, 4, 86, 11));
    EXPECT_EQ(bar->octaveArea, R(695, 1, 36, 51));
    EXPECT_EQ(bar->cellBounds("create"), R(1121, 0, 115, 53));
    // An unknown key gives an empty rectangle, the same answer as for a cell the present width
    // leaves out, so callers can test isEmpty for both.
    EXPECT_TRUE(bar->cellBounds("nothing").isEmpty());
    EXPECT_EQ(bar->promptBar->placeholder, juce::String(juce::CharPointer_UTF8("describe the track you want\xe2\x80\xa6")));

    struct Case {
        int width;
        bool setup;
        int cells;
        int mcp;
        int prompt;
    };
    // At 1240 the OCT cell appears and MCP grows by 100. From 1239 the prompt therefore gains one
    // pixel and loses 100 for MCP and 37 for OCT (38 less the shared border): 345 + 1 - 100 - 37 =
    // 209. With SETUP the count is 18 - 2 + 1 = 17 cells.
    for (const Case c : {Case {1100, false, 17, 206, 206}, Case {1239, false, 17, 206, 345},
             Case {1240, false, 18, 306, 209}, Case {1420, true, 17, 306, 422}}) {
        bar->settingsButton->setVisible(c.setup);
        // JUCE calls resized only when the size really changes. Each width here differs from the
        // one before it, so the visibility set just above takes effect with this call.
        bar->setSize(c.width, 52);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(bar->cellKeys.size(), c.cells);
        EXPECT_EQ(bar->cellBounds("MCP").getWidth(), c.mcp + 2);
        EXPECT_EQ(bar->layoutRow(), c.prompt);
        EXPECT_EQ(bar->cellBounds("MIX").getRight(), c.width) << "the prompt takes the spare";
        EXPECT_EQ(bar->samplesToggle->isVisible(), !c.setup);
        EXPECT_EQ(bar->tracksToggle->isVisible(), !c.setup);
        EXPECT_EQ(bar->cellKeys.contains("SETUP"), c.setup);
    }
    EXPECT_FALSE(bar->cellBounds("OCT").isEmpty());
    bar->setSize(1100, 52);
    EXPECT_TRUE(bar->cellBounds("OCT").isEmpty());
    EXPECT_TRUE(bar->octaveArea.isEmpty());
    // The shorter wording goes with the narrow row; at 1420 the placeholder was the longer one.
    EXPECT_EQ(bar->promptBar->placeholder, juce::String(juce::CharPointer_UTF8("describe the track\xe2\x80\xa6")));

    // Too narrow for the fixed cells: the prompt stays empty and the cells run past the edge.
    bar->setSize(700, 52);
    // The row itself reports the shortfall as a negative spare width, and layoutRow holds it at 0
    // so that the prompt is never given a negative width.
    EXPECT_LT(bar->row.layout({0, 0, 700, 53}), 0);
    EXPECT_EQ(bar->layoutRow(), 0);
    EXPECT_GT(bar->cellBounds("MIX").getRight(), 700);
}

// A press on a bank pill is reported before the bank is changed. That order lets the handler close
// the mixer first, so that the pill can light as soon as the bank is set.
TEST_F(MasterBarTest, BankPillsFollowTheBankAndTheMixer)
{
    bar->setMixerOpen(true);
    EXPECT_TRUE(bar->mixToggle->on);
    EXPECT_FALSE(bar->bankA->on || bar->bankB->on || bar->bankC->on) << "no bank lit while the mixer is open";
    bar->onBankPressed = [this](int b) {
        calls.push_back("pressed " + std::to_string(b));
        bar->setMixerOpen(false); // what the main window does: close the mixer
    };
    bar->bankB->onClick();
    EXPECT_EQ(calls, (std::vector<std::string> {"pressed 1", "bank 1"}));
    EXPECT_TRUE(bar->bankB->on);
    EXPECT_FALSE(bar->bankA->on || bar->mixToggle->on);
    // Pressing the bank already shown still reports the press, since the mixer may have to close,
    // but reports no change of bank.
    bar->bankB->onClick();
    EXPECT_EQ(calls, (std::vector<std::string> {"pressed 1", "bank 1", "pressed 1"}));
    // Banks run from 0 to 2. Values outside are ignored, not clamped: clamping would have left
    // bank 2 or 0 here instead of 1.
    bar->setBank(3);
    bar->setBank(-1);
    EXPECT_EQ(bar->bank, 1);
    EXPECT_EQ(calls.size(), 3u);
}

// A pick by hand first switches AUTO off and then reports the key, so a listener never receives a
// hand-picked key while AUTO still counts as on.
TEST_F(MasterBarTest, KeyAndMoodPicksTakeAutoBackAndRespell)
{
    bar->keyAuto->onClick();
    EXPECT_TRUE(bar->keyAuto->on);
    calls.clear();
    bar->keyField->listClosed(5); // the fifth choice, E
    EXPECT_EQ(calls, (std::vector<std::string> {"auto off", "key 0>4"}));
    EXPECT_FALSE(bar->keyAuto->on);
    // The list's choices count from 1 and the roots from 0, so choice 5 becomes root 4, which is E
    // counted from C.
    EXPECT_EQ(bar->keyRoot, 4);

    bar->keyAuto->onClick();
    calls.clear();
    bar->scaleField->listClosed(2); // major
    EXPECT_EQ(calls, (std::vector<std::string> {"auto off"})) << "a mood has no callback of its own";
    EXPECT_EQ(bar->mood, 1);
    EXPECT_EQ(bar->scaleField->overrideText, "maj");
    EXPECT_EQ(bar->scaleField->getTooltip(), "SCALE: major");

    // Minor spells the black keys with flats, major with sharps. The twelve places stay the same,
    // so an index keeps meaning the same pitch when the names change.
    bar->setKeyAndMood(0, "minor");
    EXPECT_EQ(bar->keyField->items,
        juce::StringArray({"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"}));
    bar->setKeyAndMood(0, "major");
    EXPECT_EQ(bar->keyField->items,
        juce::StringArray({"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}));
    EXPECT_EQ(bar->keyField->index, 0);

    calls.clear();
    // Roots wrap into 0 to 11: 15 becomes 3. The mood's name is matched without regard to case or
    // to the space at its end.
    bar->setKeyAndMood(15, "Dorian ");
    EXPECT_EQ(bar->keyRoot, 3);
    EXPECT_EQ(bar->mood, 2);
    EXPECT_EQ(bar->keyField->index, 3);
    // A negative root wraps upwards, -1 to 11. The plain C++ remainder would give -1, which is no
    // place in the list.
    bar->setKeyAndMood(-1, "blues");
    EXPECT_EQ(bar->keyRoot, 11);
    EXPECT_EQ(bar->mood, 2) << "an unknown mood keeps the mood";
    EXPECT_TRUE(calls.empty()) << "the program's key reports nothing";

    // A double click on KEY picks C like any other pick.
    bar->keyAuto->onClick();
    calls.clear();
    bar->keyField->mouseDoubleClick(ui::mouse(*bar->keyField, {5, 20}, {5, 20}, {}, 2));
    EXPECT_EQ(calls, (std::vector<std::string> {"auto off", "key 11>0"}));
}

TEST_F(MasterBarTest, StatusDroppedBlocksOctaveAndClick)
{
    bar->showStatus("saved", theme::green);
    EXPECT_EQ(bar->promptBar->status, "saved");
    EXPECT_TRUE(bar->promptBar->showDot);
    // A dropped-block count takes precedence over the ordinary status. A status set meanwhile is
    // kept and comes up once the count is back at 0, as "later" does below.
    bar->setDroppedBlocks(3);
    EXPECT_EQ(bar->promptBar->status, "DROPPED 3");
    EXPECT_EQ(bar->promptBar->dotColour, theme::red);
    bar->showStatus("later", theme::amber);
    EXPECT_EQ(bar->promptBar->status, "DROPPED 3") << "whatever status is set";
    bar->setDroppedBlocks(0);
    EXPECT_EQ(bar->promptBar->status, "later");
    EXPECT_EQ(bar->promptBar->dotColour, theme::amber);

    // Said again only when the count crosses zero.
    struct Case {
        std::int64_t from, to;
        bool said;
    };
    for (const Case c : {Case {0, 1, true}, Case {7, 0, true}, Case {1, 2, false}, Case {0, 0, false}}) {
        bar->setDroppedBlocks(c.from);
        // The marker is written straight into the prompt, past the bar. If it is still there after
        // the next count, the bar did not write its status again.
        bar->promptBar->status = "marker";
        bar->setDroppedBlocks(c.to);
        EXPECT_EQ(bar->promptBar->status != "marker", c.said) << c.from << " to " << c.to;
    }

    bar->setOctave(-2);
    EXPECT_EQ(bar->octave, -2);
    bar->clickPill->onClick();
    EXPECT_TRUE(bar->clickPill->on);
    EXPECT_EQ(bar->clickPill->word, "ON");
    bar->setClick(false);
    EXPECT_EQ(bar->clickPill->word, "OFF");
}

// The poll copies the transport's state into the controls. The light is the whole beat within the
// bar: 5.7 is beat 5, and 5 mod 4 = 1. Both the pre-roll and a stopped transport give -1, which
// lights nothing.
TEST_F(MasterBarTest, PollShowsPlayTempoAndBeat)
{
    struct Case {
        bool playing;
        double beat;
        int shown;
    };
    for (const Case c : {Case {true, 5.7, 1}, Case {true, 3.99, 3}, Case {true, -0.5, -1}, Case {false, 5.7, -1}}) {
        transport.playing.store(c.playing);
        transport.position.store(transport.frameAtBeat(c.beat));
        bar->poll();
        EXPECT_EQ(bar->playButton->playing, c.playing);
        EXPECT_EQ(bar->playButton->beat, c.shown) << c.beat;
        EXPECT_EQ(bar->playButton->beatsPerBar, 4);
    }
    // applyBpm changes the tempo itself, while pendingBpm holds a tempo asked for by a control.
    // 98.25 is exact in binary, so the text really tests how a half is rounded.
    transport.applyBpm(98.25);
    bar->poll();
    EXPECT_FLOAT_EQ(bar->bpmField->value, 98.25f);
    EXPECT_EQ(bar->bpmField->format(bar->bpmField->value), "98.3") << "halves away from zero";
    // Zero means nothing has been asked for. If showing the tempo counted as an edit, every poll
    // would send the tempo back to the transport as a new request.
    EXPECT_EQ(transport.pendingBpm.load(), 0.0) << "polling never sets the tempo";

    // The tempo field's double click returns to the tempo the bar was built with.
    bar->bpmField->mouseDoubleClick(ui::mouse(*bar->bpmField, {10, 30}, {10, 30}, {}, 2));
    EXPECT_EQ(transport.pendingBpm.load(), 124.0);
}

TEST_F(MasterBarTest, PlayButtonStartsAndStopsWithALogLine)
{
    bar->playButton->onClick();
    EXPECT_TRUE(transport.playing.load());
    bar->playButton->onClick();
    EXPECT_FALSE(transport.playing.load());
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("transport: stopped by the bar's play button"));
}

TEST_F(MasterBarTest, HostControlLocksPlayAndTempo)
{
    // The grid is opened first so that the grip would be live; what switches it off below is then
    // the host's control and not a closed grid.
    bar->setScenesOpen(true);
    bar->setHostControlled(true);
    EXPECT_FALSE(bar->playButton->isEnabled() || bar->bpmField->isEnabled());
    EXPECT_TRUE(bar->playButton->synced && bar->bpmField->inert);
    EXPECT_EQ(bar->bpmCaptionText(), "SYNC");
    EXPECT_FALSE(bar->gripLive());
    bar->setHostControlled(true); // unchanged
    EXPECT_TRUE(bar->playButton->synced);
    bar->setHostControlled(false);
    EXPECT_TRUE(bar->playButton->isEnabled() && bar->bpmField->isEnabled());
    EXPECT_FALSE(bar->playButton->synced || bar->bpmField->inert);
    EXPECT_EQ(bar->bpmCaptionText(), "MASTER BPM");
}

TEST_F(MasterBarTest, TempoCaptionDragsOnlyWithTheGridOpen)
{
    // The caption strip covers x 210 to 296 and y 4 to 14, so this point lies in it and the later
    // (250, 30) lies below it, on the field.
    const juce::Point<float> at(250, 8); // on the "MASTER BPM" caption
    const auto press = [&](float dx) {
        // No mouse-up is sent between presses, so the flag is cleared by hand; otherwise a drag
        // begun by one press would still show in the next.
        bar->dragStarted = false;
        bar->mouseDown(ui::mouse(*bar, at, at));
        bar->mouseDrag(ui::mouse(*bar, at.translated(dx, 0), at, juce::ModifierKeys::leftButtonModifier, 1, true));
    };
    // A container for the drag: the bar's parent, as the main window is.
    struct Holder : juce::Component, juce::DragAndDropContainer {
    } holder;
    holder.setSize(1420, 300);
    // JUCE looks for the drag container among the parents of the component being dragged, so the
    // bar must sit inside one before a drag can start.
    holder.addAndMakeVisible(*bar);

    bar->mouseMove(ui::mouse(*bar, at, at));
    EXPECT_FALSE(bar->gripHover) << "the grid is closed";
    // Ten pixels is past the six-pixel threshold, so it is the closed grid alone that holds the
    // drag back.
    press(10);
    EXPECT_FALSE(bar->dragArmed || bar->dragStarted);

    bar->setScenesOpen(true);
    bar->mouseMove(ui::mouse(*bar, at, at));
    EXPECT_TRUE(bar->gripHover);
    bar->mouseMove(ui::mouse(*bar, {250, 30}, {250, 30}));
    EXPECT_FALSE(bar->gripHover);
    press(5);
    EXPECT_TRUE(bar->dragArmed);
    EXPECT_FALSE(bar->dragStarted) << "five pixels are not a drag";
    press(6);
    EXPECT_TRUE(bar->dragStarted);
    bar->mouseDown(ui::mouse(*bar, {250, 30}, {250, 30}));
    EXPECT_FALSE(bar->dragArmed) << "a press below the caption belongs to the field";

    // The payload is the current tempo, and reads back through the scene grid's guarded reader.
    transport.applyBpm(131.5);
    const juce::var description = jorv::ui::scenedrag::bpmDragDescription(transport.bpm());
    EXPECT_EQ(jorv::ui::scenedrag::bpmFromDescription(description), 131.5);
    // The reader accepts the payload as JSON text too. 131.5 is exact in binary, so the
    // comparisons need no tolerance.
    EXPECT_EQ(jorv::ui::scenedrag::bpmFromDescription(juce::var(juce::String("{\"kind\":\"jorv.bpm\",\"bpm\":131.5}"))),
        131.5);

    bar->setHostControlled(true);
    press(20);
    EXPECT_FALSE(bar->dragStarted) << "no drag while a host drives the tempo";
    // The holder is local to this test and is destroyed before the fixture's bar, so the bar is
    // taken out of it first.
    holder.removeChildComponent(bar.get());
}

TEST_F(MasterBarTest, PlayerDraggedOntoSamplesSpringsItOnce)
{
    juce::Component source;
    const auto details = [&](const juce::var& description, juce::Point<int> p) {
        return juce::DragAndDropTarget::SourceDetails(description, &source, p);
    };
    const juce::var player = jorv::ui::scenedrag::playerDragDescription(3, theme::channel[3]);
    const juce::Point<int> inside = bar->cellBounds("SAMPLES").getCentre();
    EXPECT_TRUE(bar->isInterestedInDragSource(details(player, inside)));
    // Interest depends on the kind of payload as well as on the place: a tempo or a scene held
    // over the same point is refused.
    EXPECT_FALSE(bar->isInterestedInDragSource(details(jorv::ui::scenedrag::bpmDragDescription(120.0), inside)));
    EXPECT_FALSE(bar->isInterestedInDragSource(details(jorv::ui::scenedrag::sceneDragDescription(0, 0), inside)));

    // Kept inside for 500 ms: one spring, though the drag keeps moving.
    bar->itemDragMove(details(player, inside));
    EXPECT_TRUE(bar->samplesToggle->dragGlow);
    bar->itemDragMove(details(player, inside.translated(2, 0)));
    // The spring comes from a timer on the message thread, so the test has to run the message loop
    // for it to arrive.
    EXPECT_TRUE(ui::pumpUntil([&] { return !calls.empty(); }));
    // 700 ms is longer than the 500 ms hover, so a second timer started by the move above would
    // have fired by now.
    ui::pump(700); // and no second spring
    EXPECT_EQ(calls, (std::vector<std::string> {"spring"}));
    EXPECT_FALSE(bar->samplesToggle->dragGlow);

    // Leaving the cell (or ending the drag) before the spring stops it.
    calls.clear();
    // Two hovers are begun and both ended, the first by moving to a point outside the cell and the
    // second by a drop. The 1200 ms wait outlasts both delays.
    bar->itemDragMove(details(player, inside));
    bar->itemDragMove(details(player, {800, 20}));
    bar->itemDragMove(details(player, inside));
    bar->itemDropped(details(player, inside));
    ui::pump(1200);
    EXPECT_TRUE(calls.empty());

    // Leaving and coming back: the first hover's spring finds a newer generation and does
    // nothing; the second one springs.
    bar->itemDragMove(details(player, inside));
    // The generation is kept while the first hover is live, so that its late timer can be played
    // by hand after the hover has ended. Each spring carries the generation it was started with
    // and acts only if that is still the current one.
    const int first = bar->samplesHoverGeneration;
    bar->itemDragExit(details(player, inside));
    bar->itemDragMove(details(player, inside));
    bar->springSamples(first);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(bar->samplesToggle->dragGlow);
    bar->springSamples(bar->samplesHoverGeneration);
    EXPECT_EQ(calls, (std::vector<std::string> {"spring"}));
    ui::pump(1200);
    EXPECT_EQ(calls, (std::vector<std::string> {"spring"})) << "the timers find the hover ended";

    // The plug-in build shows SETUP and no SAMPLES: nothing interests the bar.
    bar->settingsButton->setVisible(true);
    // Changing the button's visibility does not move the cells, so the row is laid out again by
    // hand; after that the old point no longer belongs to a SAMPLES cell.
    bar->resized();
    EXPECT_FALSE(bar->isInterestedInDragSource(details(player, inside)));
}

TEST_F(MasterBarTest, CreateButtonCornerAndABuildUnderWay)
{
    auto& build = *bar->buildButton;
    ASSERT_EQ(build.getWidth(), 115);
    // At 113 wide the corner takes the last 24 pixels and a gap of 4 stands before it, which
    // leaves 113 - 24 - 4 = 85 for the main part. Pixel 84 is therefore the last of the main part
    // and 89 the first of the corner.
    build.setSize(113, 53);
    EXPECT_EQ(build.mainPart(), R(0, 0, 85, 53));
    EXPECT_EQ(build.cornerPart(), R(89, 0, 24, 53));
    EXPECT_FALSE(build.hitTest(86, 10)) << "the gap lets clicks through";
    EXPECT_TRUE(build.hitTest(84, 10) && build.hitTest(89, 10));

    bar->promptBar->setText("dark disco");
    ui::click(build, {40, 20});
    ui::click(build, {100, 20});
    EXPECT_EQ(calls, (std::vector<std::string> {"prompt dark disco", "create settings"}));

    // While a build runs neither the button, Return in the prompt nor the map target starts
    // another; the corner still opens the settings.
    calls.clear();
    build.busy = true;
    ui::click(build, {40, 20});
    bar->promptBar->editor.onReturnKey();
    jorv::ui::MapRegistry registry;
    bar->registerMapTargets(registry);
    registry.apply("t.create", 1.0f);
    ui::click(build, {100, 20});
    EXPECT_EQ(calls, (std::vector<std::string> {"create settings"}));
    build.busy = false;
    // A press swallowed during the build is not remembered: the same value sent again now starts
    // one.
    registry.apply("t.create", 1.0f);
    bar->promptBar->editor.onReturnKey();
    EXPECT_EQ(calls, (std::vector<std::string> {"create settings", "prompt dark disco", "prompt dark disco"}));
}

TEST_F(MasterBarTest, AutoToggleAndPlayLights)
{
    auto& automatic = *bar->keyAuto;
    EXPECT_EQ(automatic.getTooltip(), "AUTO: let the MASTER track set the key");
    automatic.setSize(32, 53);
    EXPECT_FALSE(automatic.hitTest(0, 10)) << "the outer ring takes no clicks";
    EXPECT_FALSE(automatic.hitTest(31, 10));
    EXPECT_TRUE(automatic.hitTest(30, 51));
    // The button acts on release and only if the pointer is still over it; x 40 lies beyond its
    // width of 32.
    automatic.mouseDown(ui::mouse(automatic, {10, 10}, {10, 10}));
    automatic.mouseUp(ui::mouse(automatic, {40, 10}, {10, 10}));
    EXPECT_TRUE(calls.empty()) << "released outside";
    ui::click(automatic, {10, 10});
    EXPECT_EQ(calls, (std::vector<std::string> {"auto on"}));
    EXPECT_EQ(automatic.getTooltip(), "AUTO: no track is MASTER yet - the key stays where it is");
    automatic.masterTrack = 3;
    // The track was written straight into the field, so the tooltip has to be rebuilt by this
    // call.
    automatic.syncTooltip();
    EXPECT_EQ(automatic.getTooltip(), "AUTO: the key follows track 3 - touch NOTE or SCALE to take it back");

    std::vector<int> xs;
    for (int i = 0; i < 4; ++i)
        xs.push_back(jorv::ui::TransportButton::beatLight(48, 4, i).getX());
    // Four lights of 8 with gaps of 2 take 4 x 8 + 3 x 2 = 38 pixels. Centred in 48 they start at
    // (48 - 38) / 2 = 5 and then step by 10.
    EXPECT_EQ(xs, (std::vector<int> {5, 15, 25, 35}));
    EXPECT_EQ(jorv::ui::TransportButton::beatLight(48, 4, 0), R(5, 35, 8, 5));

    // Playing, the current beat's light is filled; in the pre-roll (beat -1) none is.
    auto& play = *bar->playButton;
    // The button must be as wide as the 48 given to beatLight, or the sampled points would miss
    // the lights. Row 37 is the middle of a light that covers y 35 to 40.
    play.setSize(48, 53);
    play.playing = true;
    const auto filled = [&play] {
        const juce::Image image = ui::render(play, juce::Colours::black);
        std::vector<bool> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(ui::sameColour(image.getPixelAt(jorv::ui::TransportButton::beatLight(48, 4, i).getCentreX(), 37),
                theme::amber));
        return out;
    };
    play.beat = 1;
    EXPECT_EQ(filled(), (std::vector<bool> {false, true, false, false}));
    play.beat = -1;
    EXPECT_EQ(filled(), (std::vector<bool> {false, false, false, false}));
}

TEST_F(MasterBarTest, PromptLineLaysOutItsStatus)
{
    auto& prompt = *bar->promptBar;
    prompt.setSize(400, 53);
    // The inner height is 53 - 4 = 49, and the editor's 26 pixels are centred in it: 2 + 11 = 13
    // from the top.
    EXPECT_EQ(prompt.editor.getBounds(), R(2, 2 + (49 - 26) / 2, 396, 26));
    EXPECT_TRUE(prompt.statusArea.isEmpty());
    EXPECT_EQ(prompt.editor.getTooltip(), "");

    const juce::String longText = "a status far longer than fifty-five percent of the line can ever hold, cut short";
    prompt.setText("dark disco");
    bar->showStatus(longText, theme::green);
    // 396 x 0.55 = 217.8, cut to 217. The text is too long for that, so the editor's tooltip
    // carries it whole.
    EXPECT_EQ(prompt.statusArea.getWidth(), static_cast<int>(396 * 0.55)) << "at most 55 % of the inner width";
    EXPECT_EQ(prompt.editor.getTooltip(), longText);
    EXPECT_FALSE(prompt.dotOnly) << "the field is not empty";

    // An empty field, a dot, and a placeholder that would not fit beside the status.
    prompt.setText({});
    EXPECT_TRUE(prompt.dotOnly);
    EXPECT_EQ(prompt.statusArea.getWidth(), 30);
    // Typing reports its change through the message loop.
    using jorv::ui::test::pumpUntil;
    prompt.editor.setText("d", true);
    EXPECT_TRUE(pumpUntil([&] { return !prompt.dotOnly; })) << "the first character brings the status back";
    prompt.editor.setText({}, true);
    EXPECT_TRUE(pumpUntil([&] { return prompt.dotOnly; }));

    calls.clear();
    prompt.editor.onReturnKey();
    EXPECT_EQ(calls, (std::vector<std::string> {"prompt "})) << "Return in an empty field still submits";
}

TEST_F(MasterBarTest, MapTargetsDriveTheBarsControls)
{
    jorv::ui::MapRegistry registry;
    bar->registerMapTargets(registry);
    std::vector<std::string> ids;
    for (const auto& t : registry.all()) {
        ids.push_back(t.id);
        EXPECT_EQ(t.group, "TRANSPORT");
    }
    // The ids come back in the order they were registered. "t.settings" is among them although
    // SETUP is hidden here, so the set of targets does not depend on which cells are shown.
    EXPECT_EQ(ids,
        (std::vector<std::string> {"t.play", "t.bpm", "t.key", "t.scale", "t.keyauto", "t.click", "t.clicklevel",
            "t.screena", "t.screenb", "t.screenc", "t.scenes", "t.mixer", "t.samples", "t.tracks", "t.createsettings",
            "t.settings", "t.create"}));
    EXPECT_EQ(registry.find("t.screenb")->label, "SCREEN B (9-16)");

    // PLAY / STOP: 127 while playing does nothing, 0 stops, a second 0 does nothing.
    transport.setPlaying(true);
    // The value states the wanted condition and is not a toggle: a controller that repeats 127
    // must not stop a transport already playing.
    registry.apply("t.play", 1.0f);
    EXPECT_TRUE(transport.playing.load());
    registry.apply("t.play", 0.0f);
    EXPECT_FALSE(transport.playing.load());
    registry.apply("t.play", 0.0f);
    EXPECT_FALSE(transport.playing.load());

    registry.apply("t.key", 0.5f);
    EXPECT_EQ(bar->keyField->index, 6);
    EXPECT_EQ(calls.back(), "key 0>6") << "a controller's key retunes like a pick";

    calls.clear();
    registry.apply("t.screenb", 1.0f);
    registry.apply("t.screenb", 1.0f);
    // A value below one half is no press, so 0.49 adds nothing to the log.
    registry.apply("t.screenc", 0.49f);
    EXPECT_EQ(calls, (std::vector<std::string> {"pressed 1", "bank 1", "pressed 1"}));

    registry.apply("t.bpm", 0.25f);
    EXPECT_EQ(transport.pendingBpm.load(), 105.0);
    registry.apply("t.clicklevel", 0.8f);
    EXPECT_FLOAT_EQ(bar->clickLevel->value, 0.8f);

    calls.clear();
    registry.apply("t.createsettings", 1.0f);
    EXPECT_EQ(calls, (std::vector<std::string> {"create settings"}));
    // The callback here only writes to the log and opens nothing, so the flag is set by hand to
    // play the open panel.
    bar->createSettingsOpen = true;
    registry.apply("t.createsettings", 0.7f);
    EXPECT_EQ(calls.size(), 1u) << "already open";
    EXPECT_EQ(registry.find("t.createsettings")->get(), 1.0f);

    registry.apply("t.keyauto", 1.0f);
    EXPECT_TRUE(bar->keyAuto->on);
    registry.apply("t.keyauto", 0.6f);
    EXPECT_TRUE(bar->keyAuto->on);
    int scenes = 0;
    // onScenes works as a toggle and must report back through setScenesOpen. The target compares
    // the wanted state with the reported one and calls only when they differ, which is why 1, 1, 0
    // gives two calls and not three.
    bar->onScenes = [&] { bar->setScenesOpen(++scenes % 2 == 1); };
    registry.apply("t.scenes", 1.0f);
    registry.apply("t.scenes", 1.0f);
    EXPECT_EQ(scenes, 1);
    registry.apply("t.scenes", 0.0f);
    EXPECT_EQ(scenes, 2);
    EXPECT_FALSE(bar->snapshotButton->on);
}

TEST_F(MasterBarTest, PaintsTheOctaveAndTheTempoGrip)
{
    // Pixels of one colour inside an area of the painted bar.
    const auto count = [this](juce::Rectangle<int> area, juce::Colour colour) {
        // The bar is painted afresh for every count, so each result reflects the state set just
        // before it.
        const juce::Image image = ui::render(*bar);
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt(x, y) == colour ? 1 : 0;
        return n;
    };
    // The top 12 pixels are left out so that the count covers the number and not the caption above
    // it.
    const juce::Rectangle<int> value = bar->octaveArea.withTrimmedTop(12);
    EXPECT_EQ(count(value, theme::blue), 0) << "0 reads in the dim colour";
    bar->setOctave(1);
    EXPECT_GT(count(value, theme::blue), 0);
    bar->setOctave(-2);
    EXPECT_GT(count(value, theme::blue), 0);

    // The grip's six dots sit right of the caption only while the grid is open.
    const auto& c = bar->bpmCaption;
    const int tw = static_cast<int>(std::ceil(theme::textWidthF(theme::mono(8, true), "MASTER BPM")));
    // The caption is centred, so its right end is the middle plus half the text's width, and the
    // dots start 4 pixels on. Two columns and three rows of 2-pixel dots with 1-pixel gaps make 5
    // by 8, of which 6 x 4 = 24 pixels are coloured.
    const juce::Rectangle<int> dots(c.getX() + c.getWidth() / 2 + tw / 2 + 4, c.getY() + c.getHeight() / 2 - 4, 5, 8);
    EXPECT_EQ(count(dots, theme::dim2), 0);
    bar->setScenesOpen(true);
    EXPECT_EQ(count(dots, theme::dim2), 24) << "six 2 x 2 dots";
    bar->setHostControlled(true);
    EXPECT_EQ(count(dots, theme::dim2), 0);
}

} // namespace
