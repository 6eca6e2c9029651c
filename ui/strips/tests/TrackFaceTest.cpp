// The track face without a window, on a real player state whose deck record the tests
// publish: its areas follow the depth-and-height table and its pads share the row's width;
// pad presses and the pad menu set, loop, move and clear cues where the deck is; each poll
// lights the pads from the deck record and holds a moved start point for a moment; the
// beat-grid row edits the model (tempo clamped to 40-300 and rounded to hundredths, THE 1
// moved by beats, 2 ms or the mouse), reports every edit, opens only where it can and puts
// the zoom back when it closes; and the face's MIDI targets press its pads.
#include "ui/strips/TrackFace.h"

#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/MapTargets.h"
#include "app/widgets/MapTargets.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/state/engine/PlayerState.h"
#include "jorv/state/engine/SampleData.h"
#include "ui/strips/DeckRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace jorv::ui {
namespace {

using Depth = TrackFace::Depth;
using Edit = TrackFace::GridEdit;

// Each table row gives a depth and a height at a fixed width, with the four rectangles expected
// back. Neighbouring heights sit on both sides of a threshold. A strip of 39 is all pads and one
// of 40 gains the deck. The controls come in at 68, where the deck shrinks from 48 to 21 to pay
// for them. The track comes in at 100, and in a window at 150.
TEST(TrackFaceAreas, DepthAndHeightDecide)
{
    struct Case {
        Depth depth;
        int h;
        juce::Rectangle<int> deck, track, pads, controls;
    };
    const int W = 300;
    // Areas are stacked with a one-pixel gap: at 100 the deck ends at 40, the track runs from 41
    // to 53 and the pads start at 54. The controls are the exception. They start on the last pixel
    // row of the pads (71 against a pad bottom of 72), so a change to either height must keep that
    // shared row.
    for (const Case& c : {
             Case {Depth::Strip, 39, {}, {}, {0, 0, W, 39}, {}},
             Case {Depth::Strip, 40, {0, 0, W, 21}, {}, {0, 22, W, 18}, {}},
             Case {Depth::Strip, 67, {0, 0, W, 48}, {}, {0, 49, W, 18}, {}},
             Case {Depth::Strip, 68, {0, 0, W, 21}, {}, {0, 22, W, 18}, {0, 39, W, 29}},
             Case {Depth::Strip, 99, {0, 0, W, 52}, {}, {0, 53, W, 18}, {0, 70, W, 29}},
             Case {Depth::Strip, 100, {0, 0, W, 40}, {0, 41, W, 12}, {0, 54, W, 18}, {0, 71, W, 29}},
             Case {Depth::Strip, 148, {0, 0, W, 84}, {0, 85, W, 16}, {0, 102, W, 18}, {0, 119, W, 29}},
             Case {Depth::Window, 149, {0, 0, W, 108}, {}, {0, 109, W, 40}, {}},
             Case {Depth::Window, 150, {0, 0, W, 80}, {0, 81, W, 28}, {0, 110, W, 40}, {}},
             Case {Depth::Window, 220, {0, 0, W, 142}, {0, 143, W, 32}, {0, 176, W, 44}, {}},
             Case {Depth::Window, 30, {}, {}, {0, 0, W, 30}, {}},
         }) {
        const auto a = TrackFace::areasFor(c.depth, W, c.h);
        EXPECT_EQ(a.deck, c.deck) << c.h;
        EXPECT_EQ(a.track, c.track) << c.h;
        EXPECT_EQ(a.pads, c.pads) << c.h;
        EXPECT_EQ(a.controls, c.controls) << c.h;
    }
    // A face without width gets no areas at all, even at a height that would otherwise hold them.
    const auto none = TrackFace::areasFor(Depth::Strip, 0, 200);
    EXPECT_TRUE(none.deck.isEmpty() && none.pads.isEmpty() && none.controls.isEmpty());

    // The pads must fill the row exactly. 100 pixels over 8 pads is 12 each with 4 left over, and
    // the first four pads take one extra pixel each. The last pad starts at 93 and ends at 105,
    // which is the row's x of 5 plus its width of 100.
    std::vector<int> widths, xs;
    for (int i = 0; i < 8; ++i) {
        const auto r = TrackFace::padBounds({5, 2, 100, 18}, i);
        widths.push_back(r.getWidth());
        xs.push_back(r.getX());
    }
    EXPECT_EQ(widths, (std::vector<int> {13, 13, 13, 13, 12, 12, 12, 12}));
    EXPECT_EQ(xs, (std::vector<int> {5, 18, 31, 44, 57, 69, 81, 93}));
    EXPECT_TRUE(TrackFace::padBounds({0, 0, 0, 18}, 3).isEmpty());
}

// With loopBars left at 0 the cue is a plain one, which a pad press jumps to; a positive length
// makes it a loop cue.
deck::Cue cueAt(int bar, double loopBars = 0.0)
{
    deck::Cue c;
    c.bar = bar;
    c.loopBars = loopBars;
    return c;
}

// The cue lies at bar 16 and its section is 8 bars long, so it counts as playing from bar 16 up
// to, but not including, bar 24. A stopped deck inside the section leaves the pad at Set.
TEST(TrackFacePads, StatesFollowTheDeck)
{
    const deck::Cue c = cueAt(16);
    track::DeckView d;
    d.hasSong = true;
    d.playing = true;
    struct Case {
        bool playing;
        int bar;
        int mark;
        int target;
        int state;
    };
    // Of the marks tried here, only kind 1 aimed at this cue's own bar queues the pad, and it does
    // so whether the deck plays or not. With target 8, or with kind 2, the mark is ignored and the
    // position decides.
    for (const Case& k : {
             Case {true, 15, 0, track::kNoBar, CuePad::Set},
             Case {true, 16, 0, track::kNoBar, CuePad::Playing},
             Case {true, 23, 0, track::kNoBar, CuePad::Playing},
             Case {true, 24, 0, track::kNoBar, CuePad::Set},
             Case {true, track::kNoBar, 0, track::kNoBar, CuePad::Set},
             Case {false, 18, 0, track::kNoBar, CuePad::Set},
             Case {true, 3, 1, 16, CuePad::Queued},
             Case {false, 3, 1, 16, CuePad::Queued},
             Case {true, 17, 1, 8, CuePad::Playing},
             Case {true, 17, 2, 16, CuePad::Playing},
         }) {
        d.playing = k.playing;
        d.positionBar = k.bar;
        d.markKind = k.mark;
        d.targetBar = k.target;
        EXPECT_EQ(TrackFace::padState(c, 8, true, d), k.state) << k.bar << " mark " << k.mark;
    }
    // The last row left a mark and a target behind. Clearing the mark makes the position alone
    // decide the checks below, while playing stays true from that row.
    d.positionBar = 16;
    d.markKind = 0;
    EXPECT_EQ(TrackFace::padState(c, 8, false, d), CuePad::Empty) << "no usable grid";
    EXPECT_EQ(TrackFace::padState(deck::Cue {}, 8, true, d), CuePad::Empty);
    // A span of 0 is treated as 1, so the pad is lit in bar 16 and back to Set in bar 17.
    EXPECT_EQ(TrackFace::padState(c, 0, true, d), CuePad::Playing) << "a section lasts at least a bar";
    d.positionBar = 17;
    EXPECT_EQ(TrackFace::padState(c, 0, true, d), CuePad::Set);
}

// Records the pad and the bar a menu would open for instead of showing the popup, so no test waits
// on a menu. The choice made in the menu is then played by calling padMenuClosed directly.
struct MenuFace : TrackFace {
    MenuFace(Depth d)
        : TrackFace(d, juce::Colours::orange)
    {
    }
    void showPadMenu(int pad, int here, juce::PopupMenu menu) override
    {
        shown.emplace_back(pad, here);
        (void)menu;
    }
    std::vector<std::pair<int, int>> shown;
};

// Members are built in this order and destroyed in reverse. The test home and JUCE must therefore
// stay ahead of the face, and so must the player, because the face holds only a raw pointer to it.
struct TrackFaceTest : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<PlayerState> player = std::make_unique<PlayerState>(4);
    // Two minutes of constant level at 48000 frames a second, so a time in seconds times 48000 is
    // the frame the views should show.
    std::shared_ptr<SampleData> song = [] {
        auto s = std::make_shared<SampleData>();
        s->sampleRate = 48000.0f;
        s->frames = 48000 * 120;
        s->left.assign(static_cast<std::size_t>(s->frames), 0.25f);
        s->right = s->left;
        return s;
    }();
    MenuFace face {Depth::Strip};
    std::vector<std::tuple<int, int, double>> setCues;
    std::vector<std::pair<int, double>> loopCues;
    std::vector<int> hotCues, jumps;
    std::vector<double> starts;
    std::vector<std::pair<std::optional<double>, std::optional<double>>> gridEdits;

    // At 150 pixels the strip is tall enough for deck, track, pads and controls together. The
    // callbacks only record what the face asks for. Nothing here answers by moving the deck or
    // storing a cue, so tests publish or edit the model themselves.
    void SetUp() override
    {
        face.setSize(500, 150);
        face.player = player.get();
        face.onSetCue = [this](int pad, int bar, double loop) { setCues.emplace_back(pad, bar, loop); };
        face.onLoopCue = [this](int bar, double loop) { loopCues.emplace_back(bar, loop); };
        face.onHotCue = [this](int bar) { hotCues.push_back(bar); };
        face.onJumpBar = [this](int bar) { jumps.push_back(bar); };
        face.onMoveStart = [this](double t) { starts.push_back(t); };
        face.onGridEdit = [this](std::optional<double> b, std::optional<double> t) { gridEdits.emplace_back(b, t); };
    }
    // A song at 120 BPM from 0 s: a bar lasts 2 s.
    void gridded()
    {
        face.model.sample = song;
        face.model.bpm = 120.0;
        face.model.gridValid = true;
        // Changes to the model's fields reach the face through pushModel, so each test calls it
        // after editing them.
        face.pushModel();
    }
    // Beats and bars are worked out for 120 BPM with THE 1 at 0 s: 34 s is beat 68 and bar 17.
    // They fit the model only when it has that same grid.
    void publish(bool playing, double seconds, int mark = 0, bool loop = false, double loopFrom = 0.0,
        double loopTo = 0.0)
    {
        track::DeckView v;
        v.hasSong = true;
        v.playing = playing;
        v.phase = playing ? 4 : 1;
        v.rate = 1.0;
        v.positionSec = seconds;
        v.positionBeat = seconds * 2.0;
        v.positionBar = static_cast<std::int32_t>(std::floor(seconds / 2.0));
        v.homeBeat = seconds * 2.0;
        v.markKind = mark;
        v.loopShown = loop;
        v.loopStartBar = loopFrom;
        v.loopEndBar = loopTo;
        player->deck.view.publish(v);
    }
};

TEST_F(TrackFaceTest, EmptyPadsSetCuesWhereTheDeckIs)
{
    gridded();
    publish(true, 34.0, 0, true, 16.0, 24.0); // an 8-bar loop from bar 16 plays
    face.pressPad(0);
    publish(true, 34.0, 4, true, 16.0, 24.0); // its exit is pending
    face.pressPad(1);
    publish(false, 9.0); // stopped; the start point lies in bar 4
    face.pressPad(2);
    // All three presses hit empty pads. In the playing loop the cue takes the loop's first bar and
    // its length, 24 - 16 = 8. With the exit pending the loop no longer counts, and the deck's own
    // bar is used, 34 / 2 = 17. Stopped at 9 s, the bar is 4.5 rounded down to 4.
    EXPECT_EQ(setCues, (std::vector<std::tuple<int, int, double>> {{0, 16, 8.0}, {1, 17, 0.0}, {2, 4, 0.0}}));

    // Pads that hold a cue play it instead of setting one, and its loop length picks the callback:
    // none goes to onHotCue, 2 bars to onLoopCue.
    face.model.cues[3] = cueAt(8);
    face.model.cues[4] = cueAt(12, 2.0);
    face.pushModel();
    face.pressPad(3);
    face.pressPad(4);
    EXPECT_EQ(hotCues, std::vector<int> {8});
    EXPECT_EQ(loopCues, (std::vector<std::pair<int, double>> {{12, 2.0}}));
    face.onHotCue = nullptr;
    face.pressPad(3);
    EXPECT_EQ(jumps, std::vector<int> {8}) << "without a hot-cue handler the press jumps";

    setCues.clear();
    face.pressPad(8);
    face.pressPad(-1);
    // Pad 5 is empty and the deck still stands in bar 4, so a press would set a cue there. The
    // pending grid alone stops it, although gridValid is still true.
    face.model.gridPending = true;
    face.pushModel();
    face.pressPad(5);
    EXPECT_TRUE(setCues.empty()) << "outside the pads or without a usable grid nothing happens";
}

TEST_F(TrackFaceTest, PadMenuOffersWhatTheBarAllows)
{
    gridded();
    face.model.cues[1] = cueAt(8, 4.0);
    face.pushModel();
    // 17 s at 2 s a bar is 8.5, so the menu opens for bar 8.
    publish(false, 17.0); // the start point in bar 8
    face.padMenu(1);
    ASSERT_EQ(face.shown.size(), 1u);
    EXPECT_EQ(face.shown[0], (std::pair<int, int> {1, 8}));
    // Pads and bars count from 0 in the code and from 1 in the menu's text: pad 1 is "cue 2" and
    // bar 8 is "bar 9".
    auto items = face.padMenuItems(1, 8);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "Clear cue 2");
    EXPECT_TRUE(items[0].enabled);
    EXPECT_EQ(items[1].text, "Move cue 2 here (bar 9)");
    EXPECT_FALSE(items[1].enabled) << "the cue is already there";
    EXPECT_TRUE(face.padMenuItems(1, 3)[1].enabled);
    // An empty pad has nothing to clear, so its only item is the one with id 2, and a bar of -1
    // disables it.
    items = face.padMenuItems(5, -1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, 2);
    EXPECT_FALSE(items[0].enabled) << "no position, no place to set it";

    // Id 2 puts the cue at the given bar and id 1 clears it, reported as bar -1. Id 0 is a menu
    // closed without a choice. The last call has id 2 but no position, so four calls leave two
    // reports.
    face.padMenuClosed(1, 3, 2);
    face.padMenuClosed(1, 3, 1);
    face.padMenuClosed(1, 3, 0);
    face.padMenuClosed(5, -1, 2);
    EXPECT_EQ(setCues, (std::vector<std::tuple<int, int, double>> {{1, 3, 0.0}, {1, -1, 0.0}}))
        << "a moved cue loses its loop; a dismissal does nothing";
}

TEST_F(TrackFaceTest, PollLightsPadsAndHoldsAMovedStart)
{
    gridded();
    face.model.cues[2] = cueAt(16);
    // The span of 8 bars ends the cue's section at bar 24. 33 s falls in bar 16 and lights the
    // pad; 49 s falls in bar 24 and is just past it.
    face.model.cueSpans[2] = 8;
    face.pushModel();
    publish(true, 33.0); // bar 16
    face.poll(false);
    EXPECT_EQ(face.pads[2]->state, CuePad::Playing);
    EXPECT_TRUE(face.pads[0]->isNext) << "the first empty pad invites";
    EXPECT_FALSE(face.pads[2]->isNext);
    EXPECT_EQ(face.trackView.playFrame, 33 * 48000);
    EXPECT_GT(face.deckView.framesPerSecond, 0.0);
    publish(true, 49.0); // bar 24
    face.poll(false);
    EXPECT_EQ(face.pads[2]->state, CuePad::Set);

    publish(false, 10.0);
    face.poll(false);
    EXPECT_TRUE(face.deckView.dragMovesStart);
    // The request goes out at once, but the deck reports its old position until it has moved. The
    // face shows the requested place meanwhile, so the playhead does not jump back to 10 s.
    face.moveStart(30.0);
    EXPECT_EQ(starts, std::vector<double> {30.0});
    face.poll(false);
    EXPECT_EQ(face.trackView.playFrame, 30 * 48000) << "the deck still reports 10 s";
    // Moving the request's time 200 ms into the past ages it beyond the 180 ms hold without the
    // test having to sleep.
    face.pendingStartMs -= 200.0;
    face.poll(false);
    EXPECT_EQ(face.trackView.playFrame, 10 * 48000) << "after 180 ms the deck's own position shows";

    face.moveStart(500.0);
    EXPECT_EQ(starts.back(), 120.0) << "held to the song";
}

TEST_F(TrackFaceTest, GridEditsOnASongWithoutAGrid)
{
    // The song has a first downbeat but no valid grid. Moving by a beat, halving, doubling and
    // resetting are refused and report nothing.
    face.model.sample = song;
    face.model.masterBpm = 320.0;
    face.model.firstDownbeatSeconds = 0.1;
    face.pushModel();
    EXPECT_FALSE(face.halfPill.pressable || face.doublePill.pressable || face.resetPill.pressable);
    EXPECT_FALSE(face.editGrid(Edit::Beat, 1));
    EXPECT_FALSE(face.editGrid(Edit::Half, 0));
    EXPECT_FALSE(face.editGrid(Edit::Double, 0));
    EXPECT_FALSE(face.editGrid(Edit::Reset, 0));
    EXPECT_TRUE(gridEdits.empty());

    // A fine step does start a grid: it takes the master tempo, 320 held to 300, and moves THE 1
    // by 2 ms, from 0.1 to 0.102 s. The result counts as the user's own grid, which makes RESET
    // pressable.
    EXPECT_TRUE(face.editGrid(Edit::Fine, 1));
    EXPECT_EQ(face.model.bpm, 300.0) << "the master tempo, clamped";
    EXPECT_NEAR(face.model.firstDownbeatSeconds, 0.102, 1e-12);
    EXPECT_TRUE(face.model.gridValid && face.model.userGrid);
    ASSERT_EQ(gridEdits.size(), 1u);
    EXPECT_EQ(gridEdits[0].first, 300.0);
    EXPECT_NEAR(*gridEdits[0].second, 0.102, 1e-12);
    EXPECT_TRUE(face.resetPill.pressable && face.halfPill.pressable);
    EXPECT_TRUE(face.deckView.gridValid) << "the views redraw the new grid at once";
}

// Every row starts with THE 1 at 1.0 s. A beat at 120 BPM is 0.5 s, so a beat later gives 1.5.
// Doubling 200 would give 400 and is held to 300; halving 60 would give 30 and is held to 40.
// Frame 24000 at 48000 a second is 0.5 s. Tempo edits leave THE 1 where it was.
TEST_F(TrackFaceTest, GridEditsTable)
{
    struct Case {
        const char* name;
        double bpm;
        Edit edit;
        double value;
        double wantBpm;
        double wantFirst;
    };
    for (const Case& c : {
             Case {"a beat later at 120", 120.0, Edit::Beat, 1, 120.0, 1.5},
             Case {"a beat earlier at 120", 120.0, Edit::Beat, -1, 120.0, 0.5},
             Case {"x2 at 200", 200.0, Edit::Double, 0, 300.0, 1.0},
             Case {"x2 at 300", 300.0, Edit::Double, 0, 300.0, 1.0},
             Case {"half at 60", 60.0, Edit::Half, 0, 40.0, 1.0},
             Case {"typed 123.456", 120.0, Edit::BpmField, 123.456, 123.46, 1.0},
             Case {"typed 320", 120.0, Edit::BpmField, 320.0, 300.0, 1.0},
             Case {"slower at 40", 40.0, Edit::BpmStep, -1, 40.0, 1.0},
             Case {"faster at 127.99", 127.99, Edit::BpmStep, 1, 128.0, 1.0},
             Case {"downbeat at frame 24000", 120.0, Edit::DownbeatAt, 24000, 120.0, 0.5},
             Case {"shifted 0.25 s", 120.0, Edit::Shift, 0.25, 120.0, 1.25},
         }) {
        // The model is built afresh for each row, so the tempo and THE 1 left by one edit do not
        // feed the next.
        face.model = {};
        face.model.sample = song;
        face.model.bpm = c.bpm;
        face.model.gridValid = true;
        face.model.firstDownbeatSeconds = 1.0;
        face.pushModel();
        gridEdits.clear();
        EXPECT_TRUE(face.editGrid(c.edit, c.value)) << c.name;
        EXPECT_NEAR(face.model.bpm, c.wantBpm, 1e-9) << c.name;
        EXPECT_NEAR(face.model.firstDownbeatSeconds, c.wantFirst, 1e-9) << c.name;
        // An edit held at its limit, such as x2 at 300, still returns true and is reported once,
        // although the numbers stay the same.
        ASSERT_EQ(gridEdits.size(), 1u) << c.name;
        EXPECT_NEAR(*gridEdits[0].first, c.wantBpm, 1e-9) << c.name;
    }

    gridEdits.clear();
    // The list was cleared just before, so the single entry expected after RESET also shows that
    // these two refused edits reported nothing.
    EXPECT_FALSE(face.editGrid(Edit::BpmField, -5.0)) << "a tempo that is not positive is dropped";
    EXPECT_FALSE(face.editGrid(Edit::Shift, std::nan(""))) << "THE 1 must stay a number";
    face.model.userGrid = true;
    face.pushModel();
    const TrackFace::Model before = face.model;
    EXPECT_TRUE(face.editGrid(Edit::Reset, 0));
    ASSERT_EQ(gridEdits.size(), 1u);
    // RESET reports neither a tempo nor a downbeat. Two empty values are how the receiver tells it
    // from an edit.
    EXPECT_FALSE(gridEdits[0].first.has_value() || gridEdits[0].second.has_value());
    EXPECT_TRUE(face.model == before) << "RESET changes nothing here";
}

TEST_F(TrackFaceTest, GridRowOpensWhereItCanAndRestoresTheZoom)
{
    face.setGridOpen(true);
    EXPECT_FALSE(face.gridOpen) << "no song";
    gridded();
    face.model.gridPending = true;
    face.pushModel();
    face.setGridOpen(true);
    EXPECT_FALSE(face.gridOpen) << "the song is still being read";
    face.model.gridPending = false;
    face.model.firstDownbeatSeconds = 0.75;
    face.pushModel();
    // A strip of 60 is below the 68 pixels at which the controls area appears, so the row has no
    // place to go.
    face.setSize(500, 60);
    face.setGridOpen(true);
    EXPECT_FALSE(face.gridOpen) << "no transport row to stand in for";

    face.setSize(500, 150);
    publish(false, 20.0);
    starts.clear();
    face.setGridOpen(true);
    ASSERT_TRUE(face.gridOpen);
    // Opening the row on a stopped deck asks for a start at the model's first downbeat, 0.75 s,
    // instead of the 20 s where it stood. The zoom goes to index 1 for the edit, and closing
    // brings back index 4.
    EXPECT_EQ(starts, std::vector<double> {0.75}) << "the stopped deck waits at THE 1";
    EXPECT_EQ(face.deckView.zoomIndex, 1);
    EXPECT_TRUE(face.deckView.gridEdit);
    EXPECT_FALSE(face.deckControls.isVisible()) << "the row stands in for the transport row";
    EXPECT_TRUE(face.beatStepper.isVisible() && face.resetPill.isVisible());
    EXPECT_TRUE(face.pads[0]->isVisible()) << "the pads stay in a strip";

    const int x = face.areas.controls.getX();
    EXPECT_GE(face.gridLabels[2].getX(), x + 102);
    EXPECT_GE(face.resetPill.getX(), x + 265);
    EXPECT_EQ(face.gridLabels[0].getBottom(), face.beatStepper.getY()) << "labels sit above their controls";

    face.setGridOpen(false);
    EXPECT_EQ(face.deckView.zoomIndex, 4) << "back to 8 bars";
    EXPECT_FALSE(face.deckView.gridEdit);
    EXPECT_TRUE(face.deckControls.isVisible());

    // Losing the controls area also closes the row, but by another way than setGridOpen(false):
    // the zoom index stays at 1.
    face.setGridOpen(true);
    face.setSize(500, 60);
    EXPECT_FALSE(face.gridOpen) << "a layout without a transport row closes it";
    EXPECT_EQ(face.deckView.zoomIndex, 1) << "without putting the zoom back";
}

TEST_F(TrackFaceTest, WindowFaceRowReplacesThePads)
{
    MenuFace window {Depth::Window};
    window.setSize(600, 220);
    window.model.sample = song;
    window.model.bpm = 120.0;
    window.model.gridValid = true;
    window.pushModel();
    EXPECT_FALSE(window.deckControls.isVisible()) << "no transport row in the window";
    window.setGridOpen(true);
    ASSERT_TRUE(window.gridOpen);
    EXPECT_FALSE(window.pads[0]->isVisible());
    // At a height of 220 the pads area starts at 176 and is 44 tall. The sum is 176 + 1 + 7 + 10 =
    // 194, where (43 - 28) / 2 is rounded down to 7.
    EXPECT_EQ(window.beatStepper.getY(), window.areas.pads.getY() + 1 + (43 - 28) / 2 + 10);
    // The inset is used when the face is laid out, hence the direct call to resized(). It is taken
    // off the left, and the deck view keeps the rest: 600 - 56 = 544.
    window.viewsInset = 56;
    window.resized();
    EXPECT_EQ(window.deckView.getX(), 56);
    EXPECT_EQ(window.deckView.getWidth(), 544);
    EXPECT_EQ(window.viewsArea(), window.areas.deck.getUnion(window.areas.track));
}

TEST_F(TrackFaceTest, MapTargetsPressThePads)
{
    gridded();
    face.model.cues[0] = cueAt(2);
    face.pushModel();
    MapRegistry reg;
    // Target names are the given prefix plus a cue number counted from 1, so "s2.cue1" presses pad
    // 0, whose cue is at bar 2.
    face.registerMapTargets(reg, "s2.", "SCREEN POSITION 2");
    ASSERT_NE(reg.find("s2.cue8"), nullptr);
    EXPECT_EQ(reg.find("s2.cue1")->label, "CUE 1");
    EXPECT_NE(reg.find("s2.deckloop"), nullptr) << "the transport row's targets come with the strip's face";
    // A value of 1 is the press and 0 the release. Only the press may act, or one tap of a MIDI
    // button would fire the cue twice.
    reg.apply("s2.cue1", 1.0f);
    reg.apply("s2.cue1", 0.0f);
    EXPECT_EQ(hotCues, std::vector<int> {2}) << "one press, nothing on release";

    MenuFace window {Depth::Window};
    MapRegistry other;
    window.registerMapTargets(other, "w.", "W");
    EXPECT_EQ(other.find("w.deckloop"), nullptr);
}

TEST_F(TrackFaceTest, ReadingTheTrackHidesThePads)
{
    face.model.sample = song;
    face.model.gridPending = true;
    face.pushModel();
    EXPECT_FALSE(face.pads[0]->isVisible());
    // Once the reading ends the pads come back even though no grid was found. Being shown and
    // being usable are separate: gridUsable() stays false until the model has a valid grid.
    face.model.gridPending = false;
    face.pushModel();
    EXPECT_TRUE(face.pads[0]->isVisible());
    EXPECT_FALSE(face.gridUsable()) << "no grid yet";
    EXPECT_FALSE(face.deckControls.chip.live);
}

} // namespace
} // namespace jorv::ui
