// The scene grid panel without a window: its hit map answers every part of the geometry (the
// band and HOLD and FILL before the grid, play buttons only on song rows with cells, the
// halves and squares of saved cells); the band's buttons and tooltips follow the share
// callback and the squares' states; the armed cell blinks; presses, keys and menus call the
// right callbacks (a cell not ready fires nothing, Return fires once while held, Shift picks
// the players-only scope); header moves and deletions keep the song plans in step; renames
// trim and clear; the map targets hold and fill; the three drag payloads read back, and
// payloads from outside (JSON text, wrong kinds, out-of-range or hostile fields) read as no
// payload; a drag shows beforehand what its drop will do, drops reach the main window only
// where they change something and flash for their time, and cell copies are refused where
// the grid says so; and painting every state draws what it should.
#include "ui/scenes/ScenesPanel.h"

#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "app/widgets/MapTargets.h"
#include "services/scenes/DragPayloads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jorv::ui {
namespace {

using Hit = ScenesPanel::Hit;

juce::MouseEvent panelMouse(juce::Component& c, juce::Point<int> at, juce::Point<int> down,
    juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods, 0.0f, 0.0f, 0.0f,
        0.0f, 0.0f, &c, &c, now, down.toFloat(), now, clicks, at != down);
}

// Colours through the renderer's rounding.
bool near(juce::Colour a, juce::Colour b)
{
    const auto close
        = [](juce::uint8 x, juce::uint8 y) { return std::abs(static_cast<int>(x) - static_cast<int>(y)) <= 2; };
    return close(a.getRed(), b.getRed()) && close(a.getGreen(), b.getGreen()) && close(a.getBlue(), b.getBlue());
}

// A saved song cell in which these players play (each with a sample path).
void saved(SceneGrid& grid, int row, int col, std::initializer_list<int> players, std::string name = {})
{
    SceneCell& cell = *grid.cellAt(row, col);
    cell.occupied = true;
    cell.name = std::move(name);
    cell.session.players.resize(24);
    for (int p : players) {
        cell.running[static_cast<std::size_t>(p)] = true;
        cell.session.players[static_cast<std::size_t>(p)].samplePath = "/s/" + std::to_string(p) + ".wav";
    }
    grid.stamp(row, col);
}

class ScenesPanelTest : public ::testing::Test {
protected:
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    SceneGrid grid; // 5 x 5
    ScenesPanel panel;
    std::vector<std::string> calls;

    void SetUp() override
    {
        panel.grid = &grid;
        panel.setSize(710, 383); // the main window's size for a 5 x 5 grid
        panel.onSaveInto = [this](int r, int c) { note("save", r, c); };
        panel.onPress = [this](int r, int c, SceneScope s) { note(s == SceneScope::Whole ? "snap" : "midi", r, c); };
        panel.onSquare = [this](int r, int c, int p) { note("square " + std::to_string(p), r, c); };
        panel.onGridChanged = [this] { calls.push_back("changed"); };
        panel.onDragStart = [this](int r, int c) { note("drag", r, c); };
        panel.onEscape = [this] { calls.push_back("escape"); };
        panel.onPlayRow = [this](int r) { note("play", r, -1); };
        panel.onHold = [this](bool on) { calls.push_back(on ? "hold on" : "hold off"); };
        panel.onFill = [this](bool on) { calls.push_back(on ? "fill on" : "fill off"); };
        panel.onCopied = [this](int r1, int c1, int r2, int c2, bool replaced) {
            note(replaced ? "replaced" : "copied", r1, c1);
            note("to", r2, c2);
        };
    }
    void note(const std::string& what, int r, int c)
    {
        calls.push_back(what + " " + std::to_string(r) + ":" + std::to_string(c));
    }
    void press(
        juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier))
    {
        panel.mouseDown(panelMouse(panel, at, at, mods));
        panel.mouseUp(panelMouse(panel, at, at, mods));
    }
    bool key(int code, juce::ModifierKeys mods = {}) { return panel.keyPressed(juce::KeyPress(code, mods, 0)); }
};

TEST_F(ScenesPanelTest, TheHitMapAnswersEveryPartOfTheGeometry)
{
    saved(grid, 0, 0, {0, 3});
    saved(grid, 2, 1, {1});
    grid.cellAt(2, 1)->fill = true;
    struct Case {
        juce::Point<int> at;
        Hit kind;
        int row, col;
        bool right;
        int square;
    };
    const Case cases[] = {
        {{660, 330}, Hit::holdButton, -1, -1, false, -1}, {{610, 330}, Hit::fillButton, -1, -1, false, -1},
        {{10, 40}, Hit::rowPlay, 0, -1, false, -1}, // a song row with a saved cell
        {{26, 40}, Hit::rowPlay, 0, -1, false, -1}, {{27, 40}, Hit::rowName, 0, -1, false, -1},
        {{10, 100}, Hit::rowName, 1, -1, false, -1}, // no saved cell: no play button
        {{10, 150}, Hit::rowName, 2, -1, false, -1}, // a fill row
        {{100, 15}, Hit::columnHeader, -1, 0, false, -1},
        {{96 + 117 * 4 + 115, 28}, Hit::columnHeader, -1, 4, false, -1}, {{20, 15}, Hit::allCorner, -1, -1, false, -1},
        {{100, 60}, Hit::cell, 0, 0, false, -1}, {{96 + 43, 60}, Hit::cell, 0, 0, true, -1},
        {{96 + 90, 35}, Hit::cell, 0, 0, true, 0}, {{96 + 101, 30 + 13}, Hit::cell, 0, 0, true, 1},
        {{96 + 101, 30 + 14}, Hit::cell, 0, 0, true, 3}, {{96 + 90, 30 + 53}, Hit::cell, 0, 0, true, 6},
        {{213 + 90, 35}, Hit::cell, 0, 1, true, -1}, // an empty cell has no squares
        {{20, 310}, Hit::addRow, -1, -1, false, -1}, {{96 + 117 * 5 + 5, 15}, Hit::addColumn, -1, -1, false, -1},
        {{50, 370}, Hit::communityButton, -1, -1, false, -1},
        {{300, 370}, Hit::none, -1, -1, false, -1}, // the band, between its buttons
        {{96 + 116, 60}, Hit::none, -1, -1, false, -1}, // the gap between columns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        const auto spot = panel.locate(c.at);
        EXPECT_EQ(spot.kind, c.kind);
        EXPECT_EQ(spot.row, c.row);
        EXPECT_EQ(spot.col, c.col);
        EXPECT_EQ(spot.rightHalf, c.right);
        EXPECT_EQ(spot.square, c.square);
    }

    // A grid reaching under the band: the band still answers first.
    for (int r = 0; r < 3; ++r)
        grid.addRow();
    EXPECT_EQ(panel.locate({400, 370}).kind, Hit::none);
    EXPECT_EQ(panel.locate({300, 340}).kind, Hit::cell); // above the band the cell answers
    panel.grid = nullptr;
    EXPECT_EQ(panel.locate({100, 60}).kind, Hit::none);
}

TEST_F(ScenesPanelTest, TheBandFollowsTheShareCallbackAndTheTooltipsTheSquares)
{
    EXPECT_TRUE(panel.bandButtonRect(ScenesPanel::bandShare).isEmpty());
    EXPECT_EQ(panel.bandButtonRect(ScenesPanel::bandCommunity).getX(), 9);
    EXPECT_EQ(panel.bandButtonRect(ScenesPanel::bandManual).getRight(), 701);
    EXPECT_EQ(panel.bandButtonRect(ScenesPanel::bandManual).getY(), 383 - 27);
    panel.onShare = [](int, int) {};
    const auto share = panel.bandButtonRect(ScenesPanel::bandShare);
    EXPECT_EQ(share.getX(), 9);
    EXPECT_EQ(panel.bandButtonRect(ScenesPanel::bandCommunity).getX(), share.getRight() + 8);
    EXPECT_EQ(panel.locate(share.getCentre()).kind, Hit::shareButton);

    saved(grid, 0, 0, {8, 9}, "drop"); // bank 1: squares 0 and 1
    SceneCell& cell = *grid.cellAt(0, 0);
    cell.silent[9] = true;
    cell.running[10] = true; // in the snap, off, no sound
    cell.silent[10] = true;
    cell.session.players[11].samplePath = "/s/11.wav"; // a sound, not in the snap
    panel.bank = 1;
    const auto square = [](int k) { return juce::Point<int>(96 + 89 + 13 * (k % 2) + 5, 30 + 2 + 13 * (k / 2) + 5); };
    EXPECT_EQ(panel.tooltipAt(square(0)), "9 plays when SNAP 1 fires \xe2\x80\x94 press: off");
    EXPECT_EQ(panel.tooltipAt(square(1)), "10 is off in SNAP 1 \xe2\x80\x94 its sound loads, it does not start");
    EXPECT_EQ(panel.tooltipAt(square(2)), "11 is off in SNAP 1 \xe2\x80\x94 press: plays");
    EXPECT_EQ(panel.tooltipAt(square(3)), "12 is not in SNAP 1 \xe2\x80\x94 press: plays the sound saved with it");
    EXPECT_EQ(panel.tooltipAt(square(4)), "SNAP 1 saved no sound on 13");
    EXPECT_EQ(panel.tooltipAt({610, 330}).substring(0, 19), "No fill written yet");
    panel.fillsAvailable = true;
    EXPECT_EQ(panel.tooltipAt({610, 330}), "");
}

TEST_F(ScenesPanelTest, TheArmedCellBlinksUntilItIsCleared)
{
    panel.setArmed(1, 2);
    EXPECT_TRUE(panel.isTimerRunning());
    EXPECT_EQ(panel.getTimerInterval(), 166);
    EXPECT_TRUE(panel.blinkOn());
    panel.timerCallback();
    EXPECT_FALSE(panel.blinkOn());
    panel.setArmed(1, 2); // unchanged: the blink is not restarted
    EXPECT_FALSE(panel.blinkOn());
    panel.setArmed(-1, 5);
    EXPECT_FALSE(panel.isTimerRunning());
    EXPECT_EQ(panel.armedCol(), -1);
}

TEST_F(ScenesPanelTest, PressesReachTheirCallbacks)
{
    saved(grid, 0, 0, {0});
    SceneCell& placeholder = *grid.cellAt(0, 2);
    placeholder.name = "later";
    bool ready = true;
    panel.isReady = [&ready](const SceneCell&) { return ready; };
    press({100, 60}); // left half
    press({96 + 50, 60}); // right half
    press({96 + 90, 35}); // square 0
    press({213 + 10, 60}); // an empty cell saves the moment
    press({330 + 10, 60}); // a named placeholder does nothing
    ready = false;
    press({100, 60}); // not ready: dropped without a word
    press({10, 40}); // the row's play button
    EXPECT_EQ(calls, (std::vector<std::string> {"snap 0:0", "midi 0:0", "square 0 0:0", "save 0:1", "play 0:-1"}));
    calls.clear();
    panel.bank = 2;
    press({96 + 105, 30 + 5});
    EXPECT_EQ(calls, (std::vector<std::string> {"square 17 0:0"}));

    // HOLD flips; FILL only while fills are written, released on mouse up.
    calls.clear();
    press({660, 330});
    press({610, 330});
    panel.fillsAvailable = true;
    press({610, 330});
    press({660, 330});
    EXPECT_EQ(calls, (std::vector<std::string> {"hold on", "fill on", "fill off", "hold off"}));
}

TEST_F(ScenesPanelTest, ACellDragStartsAfterSevenPixelsAndTakesThePressBack)
{
    saved(grid, 0, 0, {0});
    const juce::Point<int> from {100, 60};
    panel.mouseDown(panelMouse(panel, from, from));
    panel.mouseDrag(panelMouse(panel, from.translated(6, 0), from));
    EXPECT_EQ(calls, (std::vector<std::string> {"snap 0:0"}));
    panel.mouseDrag(panelMouse(panel, from.translated(5, 5), from)); // 7.07: rounds to 7
    EXPECT_EQ(calls, (std::vector<std::string> {"snap 0:0", "drag 0:0"}));
}

TEST_F(ScenesPanelTest, KeysMoveTheCursorAndFireOnceWhileHeld)
{
    saved(grid, 1, 1, {0});
    panel.cursorRow = 0;
    panel.cursorCol = 0;
    EXPECT_TRUE(key(juce::KeyPress::downKey));
    EXPECT_TRUE(key(juce::KeyPress::rightKey));
    EXPECT_FALSE(key(juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier)); // Shift+arrow is not ours
    EXPECT_EQ(panel.cursorRow, 1);
    EXPECT_EQ(panel.cursorCol, 1);
    EXPECT_TRUE(key(juce::KeyPress::returnKey));
    EXPECT_TRUE(key(juce::KeyPress::returnKey)); // key repeat: held, fires once
    panel.keyStateChanged(false); // Return is up (no key is down in a test)
    EXPECT_TRUE(key(juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(calls, (std::vector<std::string> {"snap 1:1", "midi 1:1"}));
    for (int k = 0; k < 9; ++k)
        key(juce::KeyPress::upKey);
    EXPECT_EQ(panel.cursorRow, 0); // clamped
    EXPECT_FALSE(key(juce::KeyPress::deleteKey)); // nothing selected
    EXPECT_TRUE(key(juce::KeyPress::escapeKey));
    EXPECT_EQ(calls.back(), "escape");
}

TEST_F(ScenesPanelTest, MovingAndDeletingColumnsKeepsTheSongPlansInStep)
{
    grid = SceneGrid({"a", "b"}, {"x", "y", "z"});
    panel.grid = &grid;
    saved(grid, 0, 0, {0}, "x0");
    saved(grid, 0, 1, {1}, "y0");
    saved(grid, 0, 2, {2}, "z0");
    grid.songs[0].steps = {SongStep {0, 4}, SongStep {1, 8}, SongStep {2, 2}};
    ASSERT_TRUE(panel.moveColumn(0, 2)); // 0, 1, 2 -> 1, 2, 0
    EXPECT_EQ(grid.cols, (std::vector<std::string> {"y", "z", "x"}));
    EXPECT_EQ(grid.cellAt(0, 2)->name, "x0");
    EXPECT_EQ(grid.cellAt(0, 0)->name, "y0");
    EXPECT_EQ(grid.songs[0].steps[0].col, 2); // the step on old column 0 now names column 2
    EXPECT_EQ(grid.songs[0].steps[1].col, 0);
    EXPECT_EQ(calls, (std::vector<std::string> {"changed"}));

    panel.pressedCol = 1; // delete "z": its steps go, steps on later columns move down
    EXPECT_TRUE(key(juce::KeyPress::backspaceKey));
    EXPECT_EQ(grid.cols, (std::vector<std::string> {"y", "x"}));
    ASSERT_EQ(grid.songs[0].steps.size(), 2u);
    EXPECT_EQ(grid.songs[0].steps[0].col, 1);
    EXPECT_EQ(grid.songs[0].steps[1].col, 0);
    EXPECT_EQ(static_cast<int>(grid.cells.size()), 4);

    ASSERT_TRUE(panel.moveRow(1, 0));
    EXPECT_EQ(grid.rows, (std::vector<std::string> {"b", "a"}));
    EXPECT_EQ(grid.cellAt(1, 1)->name, "x0");
    EXPECT_TRUE(grid.songs[0].empty());
    EXPECT_FALSE(panel.moveRow(0, 0));
    EXPECT_FALSE(panel.moveColumn(0, 5));
    // The last row and column are never deleted.
    panel.pressedRow = 0;
    EXPECT_TRUE(panel.deleteSelected());
    panel.pressedRow = 0;
    EXPECT_TRUE(panel.deleteSelected());
    EXPECT_EQ(grid.rowCount(), 1);
}

TEST_F(ScenesPanelTest, HeaderDragsMoveOnlyWhileNothingIsArmedLiveOrPlaying)
{
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy);
        grid = SceneGrid();
        grid.cols[0] = "first";
        panel.liveRow = busy ? 2 : -1;
        const juce::Point<int> from {100, 15};
        panel.mouseDown(panelMouse(panel, from, from));
        panel.mouseDrag(panelMouse(panel, {96 + 117 * 2 + 10, 15}, from));
        panel.mouseUp(panelMouse(panel, {96 + 117 * 2 + 10, 15}, from));
        EXPECT_EQ(grid.cols[busy ? 0 : 2], "first");
        EXPECT_EQ(panel.pressedCol, busy ? 0 : 2); // selected either way
    }
}

TEST_F(ScenesPanelTest, RenamesTrimAndAFillRowHasNoEditor)
{
    saved(grid, 0, 0, {0}, "old");
    panel.beginRename(Hit::cell, 0, 0);
    ASSERT_TRUE(panel.renaming());
    EXPECT_EQ(panel.renameBox()->getText(), "old");
    panel.renameBox()->setText("   ", false);
    panel.commitRename();
    EXPECT_FALSE(panel.renaming());
    EXPECT_EQ(grid.cellAt(0, 0)->name, "");
    EXPECT_EQ(calls, (std::vector<std::string> {"changed"}));

    panel.beginRename(Hit::columnHeader, -1, 3);
    panel.renameBox()->setText("  chorus ", false);
    panel.commitRename();
    EXPECT_EQ(grid.cols[3], "chorus");

    panel.beginRename(Hit::rowName, 1, -1);
    panel.renameBox()->setText("kept?", false);
    EXPECT_TRUE(key(juce::KeyPress::escapeKey)); // cancels, writes nothing
    EXPECT_FALSE(panel.renaming());
    EXPECT_EQ(grid.rows[1], "");

    grid.cellAt(3, 0)->occupied = true;
    grid.cellAt(3, 0)->fill = true;
    panel.beginRename(Hit::rowName, 3, -1);
    EXPECT_FALSE(panel.renaming());

    // A double click on a row that cannot be shared renames at once.
    panel.showHeaderMenu(true, 1, false);
    EXPECT_TRUE(panel.renaming());
    panel.cancelRename();
}

TEST_F(ScenesPanelTest, MenuAnswersActOnTheGrid)
{
    saved(grid, 0, 1, {0});
    panel.cellMenuChosen(0, 1, 6);
    panel.cellMenuChosen(0, 1, 1);
    panel.cellMenuChosen(0, 1, 2);
    panel.cellMenuChosen(0, 1, 116);
    EXPECT_EQ(grid.effectiveSongPlan(0).steps.front().bars, 16);
    panel.cellMenuChosen(0, 1, 4);
    EXPECT_FALSE(grid.cellAt(0, 1)->occupied);
    panel.cellMenuChosen(0, 1, 0); // dismissed
    EXPECT_EQ(calls, (std::vector<std::string> {"midi 0:1", "snap 0:1", "save 0:1", "changed"}));

    std::vector<std::string> shares;
    panel.onShare
        = [&shares](int what, int index) { shares.push_back(std::to_string(what) + ":" + std::to_string(index)); };
    panel.headerMenuChosen(true, 0, ScenesPanel::shareRow, 2);
    panel.headerMenuChosen(false, 1, ScenesPanel::shareColumn, 2);
    panel.headerMenuChosen(true, 0, -1, 2); // no share item: nothing
    EXPECT_EQ(shares, (std::vector<std::string> {"1:0", "2:1"}));
    panel.headerMenuChosen(false, 1, -1, 1);
    EXPECT_TRUE(panel.renaming());
}

TEST_F(ScenesPanelTest, TheMapTargetsHoldAndFill)
{
    MapRegistry registry;
    panel.registerMapTargets(registry);
    const MapTarget* hold = registry.find("t.hold");
    const MapTarget* fill = registry.find("t.fill");
    ASSERT_NE(hold, nullptr);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(hold->label, "HOLD SECTION");
    EXPECT_EQ(fill->label, "FILL (HOLD)");
    EXPECT_EQ(hold->group, "SCENES GRID");
    EXPECT_EQ(hold->kind, static_cast<int>(TargetKind::toggle));
    hold->set(0.7f);
    hold->set(0.9f); // already on: nothing again
    EXPECT_EQ(hold->get(), 1.0f);
    fill->set(0.7f); // the target holds fills even with none written
    EXPECT_TRUE(panel.fillHeld);
    fill->set(0.2f);
    hold->set(0.0f);
    EXPECT_EQ(calls, (std::vector<std::string> {"hold on", "fill on", "fill off", "hold off"}));
}

// ---- Payloads ----

TEST_F(ScenesPanelTest, PayloadsReadBackAndOutsideDataReadsAsNone)
{
    int row = -1;
    int col = -1;
    EXPECT_TRUE(scenedrag::sceneFromDescription(scenedrag::sceneDragDescription(3, 4), row, col));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 4);
    EXPECT_EQ(scenedrag::playerFromDescription(scenedrag::playerDragDescription(17, juce::Colours::red)), 17);
    EXPECT_EQ(scenedrag::colourFromDescription(
                  scenedrag::playerDragDescription(2, juce::Colour(0xff112233)), juce::Colours::black),
        juce::Colour(0xff112233));
    EXPECT_DOUBLE_EQ(scenedrag::bpmFromDescription(scenedrag::bpmDragDescription(128.5)), 128.5);
    // Each reader reads only its own kind.
    EXPECT_EQ(scenedrag::playerFromDescription(scenedrag::bpmDragDescription(120)), -1);
    EXPECT_EQ(scenedrag::bpmFromDescription(scenedrag::playerDragDescription(1, {})), 0.0);
    EXPECT_FALSE(scenedrag::sceneFromDescription(scenedrag::playerDragDescription(1, {}), row, col));

    struct Text {
        const char* json;
        int player;
        double bpm;
    };
    const Text texts[] = {
        {R"({"kind":"jorv.player"})", 0, 0.0}, // no player: player 0
        {R"({"kind":"jorv.player","player":5})", 5, 0.0}, // JSON text from another program
        {R"({"kind":"jorv.player","player":24})", -1, 0.0}, // beyond the players
        {R"({"kind":"jorv.player","player":-3})", -1, 0.0},
        {R"({"kind":"jorv.player","player":2.5})", -1, 0.0},
        {R"({"kind":"jorv.player","player":"3"})", -1, 0.0},
        {R"({"kind":"jorv.player","player":1e300})", -1, 0.0},
        {R"({"kind":"jorv.bpm","bpm":126})", -1, 126.0},
        {R"({"kind":"jorv.bpm","bpm":1e308})", -1, 0.0}, // far outside the tempo range
        {R"({"kind":"jorv.bpm","bpm":"fast"})", -1, 0.0},
        {R"({"kind":"jorv.bpm"})", -1, 0.0},
        {R"({"kind":"JORV.BPM","bpm":120})", -1, 0.0},
        {R"(["jorv.player",1])", -1, 0.0},
        {R"({"kind":"jorv.player","player":1)", -1, 0.0}, // cut short
        {"not json at all", -1, 0.0},
        {R"({"kind":"jorv.player","player":1,"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7})", -1, 0.0},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.json);
        const juce::var text(juce::String(t.json));
        EXPECT_EQ(scenedrag::playerFromDescription(text), t.player);
        EXPECT_EQ(scenedrag::bpmFromDescription(text), t.bpm);
    }
    // Deep nesting and huge texts are refused before they are read.
    std::string deep = R"({"kind":"jorv.player","player":1,"x":)";
    deep += std::string(5000, '[') + std::string(5000, ']') + "}";
    EXPECT_EQ(scenedrag::playerFromDescription(juce::var(juce::String(deep))), -1);
    std::string huge = R"({"kind":"jorv.bpm","bpm":120,"pad":")" + std::string(100000, 'x') + "\"}";
    EXPECT_EQ(scenedrag::bpmFromDescription(juce::var(juce::String(huge))), 0.0);
    const juce::var scene(juce::String(R"({"kind":"jorv.scene","row":999,"col":1})"));
    EXPECT_FALSE(scenedrag::sceneFromDescription(scene, row, col));
    EXPECT_FALSE(scenedrag::sceneFromDescription(juce::var(), row, col));
}

TEST_F(ScenesPanelTest, ADragShowsWhatItsDropWillDo)
{
    saved(grid, 0, 0, {4}); // a song cell holding player 4
    saved(grid, 0, 1, {0});
    saved(grid, 3, 0, {4}); // a fill cell holding player 4
    grid.cellAt(3, 0)->fill = true;
    saved(grid, 3, 1, {0}); // a fill cell without it
    grid.cellAt(3, 1)->fill = true;
    const juce::var p4 = scenedrag::playerDragDescription(4, juce::Colour(0xff00ff00));
    const juce::var tempo = scenedrag::bpmDragDescription(120.04);
    struct Case {
        juce::var description;
        juce::Point<int> at;
        const char* label;
        ScenesPanel::DropOn on;
        bool whole;
        bool fillPlayer;
    };
    const Case cases[] = {
        {p4, {100, 60}, "5 \xc2\xb7 SNAP", ScenesPanel::onCell, false, false},
        {p4, {150, 60}, "5 \xc2\xb7 MIDI", ScenesPanel::onCell, false, false},
        {p4, {213 + 10, 60}, "ADD 5", ScenesPanel::onCell, true, false}, // a song cell without it
        {p4, {330 + 10, 60}, "ADD 5", ScenesPanel::onCell, true, false}, // an empty cell
        {p4, {100, 30 + 55 * 3 + 20}, "5 \xc2\xb7 PLAYER", ScenesPanel::onCell, true, true},
        {p4, {213 + 10, 30 + 55 * 3 + 20}, "", ScenesPanel::onCell, true, false}, // a fill cell without it
        {p4, {30, 40}, "5 \xc2\xb7 PLAYER", ScenesPanel::onRow, true, false},
        {p4, {30, 100}, "", ScenesPanel::onCell, true, false}, // a row with nothing saved
        {p4, {20, 15}, "5 \xc2\xb7 PLAYER", ScenesPanel::onAll, true, false},
        {tempo, {100, 60}, "120 BPM", ScenesPanel::onCell, true, false},
        {tempo, {330 + 10, 60}, "", ScenesPanel::onCell, true, false}, // an empty cell
        {tempo, {213 + 10, 15}, "120 BPM", ScenesPanel::onColumn, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y << " " << c.label);
        panel.updateDropHover(c.description, c.at);
        const auto& d = panel.dropHover();
        EXPECT_EQ(d.label, juce::String(juce::CharPointer_UTF8(c.label)));
        EXPECT_EQ(d.on, c.on);
        EXPECT_EQ(d.whole, c.whole);
        EXPECT_EQ(d.fillPlayer, c.fillPlayer);
        if (*c.label != 0)
            EXPECT_EQ(d.colour, c.description == p4 ? 0xff00ff00u : theme::amber.getARGB());
    }

    // ALL over a grid whose only saved cells are fills without the player: no target.
    grid = SceneGrid();
    saved(grid, 2, 2, {0});
    grid.cellAt(2, 2)->fill = true;
    panel.updateDropHover(p4, {20, 15});
    EXPECT_TRUE(panel.dropHover().label.isEmpty());
    EXPECT_TRUE(panel.dropTargets(ScenesPanel::onAll, -1, 4).empty());
    EXPECT_EQ(panel.dropTargets(ScenesPanel::onAll, -1, -1).size(), 1u);
}

TEST_F(ScenesPanelTest, DropsReachTheWindowOnlyWhereTheyChangeSomethingAndFlash)
{
    saved(grid, 0, 0, {4});
    saved(grid, 0, 2, {1});
    std::vector<std::string> asked;
    juce::String answer = "ADDED";
    panel.playerOnCellWords = [&](int p, int r, int c, SceneScope s) {
        asked.push_back("cell " + std::to_string(p) + " " + std::to_string(r) + ":" + std::to_string(c)
            + (s == SceneScope::Players ? " midi" : " snap"));
        return answer;
    };
    panel.playerDropWords = [&](int p, ScenesPanel::DropOn on, int index, const ScenesPanel::Cells& cells) {
        asked.push_back("sound " + std::to_string(p) + " on " + std::to_string(on) + " " + std::to_string(index) + " x"
            + std::to_string(cells.size()));
        return answer;
    };
    panel.bpmDropWords = [&](double bpm, ScenesPanel::DropOn on, int index, const ScenesPanel::Cells& cells) {
        asked.push_back("bpm " + std::to_string(static_cast<int>(bpm)) + " on " + std::to_string(on) + " "
            + std::to_string(index) + " x" + std::to_string(cells.size()));
        return juce::String("BPM");
    };
    const juce::var p4 = scenedrag::playerDragDescription(4, juce::Colours::green);
    panel.dropAt(p4, {150, 60}, nullptr);
    EXPECT_EQ(panel.flashCells(), (ScenesPanel::Cells {{0, 0}}));
    EXPECT_EQ(calls, (std::vector<std::string> {"changed"}));
    EXPECT_TRUE(panel.dropHover().label.isEmpty()); // the hover goes with the drop
    panel.dropAt(p4, {30, 40}, nullptr);
    panel.dropAt(scenedrag::bpmDragDescription(90), {20, 15}, nullptr);
    panel.dropAt(scenedrag::bpmDragDescription(90), {100, 60}, nullptr);
    answer = "";
    panel.dropAt(p4, {213 + 10, 60}, nullptr);
    EXPECT_EQ(asked,
        (std::vector<std::string> {
            "cell 4 0:0 midi", "sound 4 on 1 0 x2", "bpm 90 on 3 -1 x2", "bpm 90 on 0 0 x1", "cell 4 0:1 snap"}));
    EXPECT_EQ(calls.size(), 4u); // the refused drop changed nothing
    EXPECT_EQ(panel.flashCells(), (ScenesPanel::Cells {{0, 0}})); // the last successful drop's
}

TEST_F(ScenesPanelTest, CellCopiesAreRefusedWhereTheGridSaysSo)
{
    saved(grid, 0, 0, {0}, "src");
    saved(grid, 0, 1, {1}, "target");
    saved(grid, 3, 0, {2}, "fill");
    grid.cellAt(3, 0)->fill = true;
    grid.cellAt(1, 1)->name = "placeholder";
    panel.setArmed(2, 2);
    panel.liveRow = 2;
    panel.liveCol = 3;
    const juce::var from = scenedrag::sceneDragDescription(0, 0);
    const auto cellAt = [](int r, int c) { return juce::Point<int>(96 + 117 * c + 10, 30 + 55 * r + 10); };
    for (const auto& [r, c] : std::vector<std::pair<int, int>> {{0, 0}, {1, 1}, {2, 2}, {2, 3}, {3, 1}})
        panel.dropAt(from, cellAt(r, c), &panel);
    panel.dropAt(from, cellAt(4, 4), nullptr); // a scene from elsewhere
    EXPECT_TRUE(calls.empty());
    panel.updateCopyHover(0, 0, cellAt(0, 1));
    EXPECT_EQ(panel.copyHover().mode, 2);
    panel.updateCopyHover(0, 0, cellAt(4, 4));
    EXPECT_EQ(panel.copyHover().mode, 1);

    panel.dropAt(from, cellAt(0, 1), &panel);
    panel.dropAt(from, cellAt(4, 4), &panel);
    EXPECT_EQ(calls, (std::vector<std::string> {"replaced 0:0", "to 0:1", "copied 0:0", "to 4:4"}));
    EXPECT_EQ(grid.cellAt(0, 1)->name, "src");
    EXPECT_EQ(grid.cellAt(0, 1)->number, 4); // a new number above every other
    EXPECT_EQ(grid.cellAt(4, 4)->number, 5);
    EXPECT_EQ(grid.cellAt(0, 0)->number, 1); // the source keeps its own
}

// ---- Drawing ----

TEST_F(ScenesPanelTest, PaintingDrawsEveryState)
{
    saved(grid, 0, 0, {0, 1}, "verse");
    saved(grid, 0, 1, {2});
    saved(grid, 3, 0, {3}, "fill");
    grid.cellAt(3, 0)->fill = true;
    panel.liveRow = 0;
    panel.liveCol = 0;
    panel.setArmed(0, 1);
    panel.songRow = 0;
    panel.songStepRow = 0;
    panel.songStepCol = 0;
    panel.songBar = 3;
    panel.songBars = 8;
    panel.songStepKind = 1;
    panel.fillRow = 3;
    panel.fillCol = 0;
    panel.padRows = 2;
    panel.padCols = 2;
    panel.hold = true;
    panel.fillsAvailable = true;
    panel.onShare = [](int, int) {};
    panel.shareOpen = true;
    panel.updateDropHover(scenedrag::playerDragDescription(5, juce::Colours::red), {30, 40});

    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        juce::Graphics g(image);
        panel.paint(g);
    }
    EXPECT_EQ(image.getPixelAt(0, 0), theme::seam);
    EXPECT_EQ(image.getPixelAt(97, 55), theme::green); // the live cell's bar
    EXPECT_TRUE(near(image.getPixelAt(96 + 117 + 5, 30 + 50), theme::track.overlaidWith(theme::amber.withAlpha(0.3f))));
    EXPECT_EQ(image.getPixelAt(97, 30 + 55 * 3 + 30), theme::blue); // the playing fill, not held
    const auto lit = image.getPixelAt(96 + 89 + 1, 32 + 1); // player 0's square, lit
    EXPECT_EQ(lit, theme::reshade(theme::channel[0]));

    // With the blink off the armed cell shows no wash.
    panel.timerCallback();
    {
        juce::Graphics g(image);
        panel.paint(g);
    }
    EXPECT_EQ(image.getPixelAt(96 + 117 + 5, 30 + 50), theme::track);

    // No grid: only the frame and the inner panel.
    panel.grid = nullptr;
    juce::Image bare(juce::Image::ARGB, 200, 100, true);
    panel.setSize(200, 100);
    {
        juce::Graphics g(bare);
        panel.paint(g);
    }
    EXPECT_EQ(bare.getPixelAt(0, 0), theme::seam);
    EXPECT_EQ(bare.getPixelAt(100, 50), theme::panel);
}

} // namespace
} // namespace jorv::ui
