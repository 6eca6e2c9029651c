// The deck row and its three small widgets, without a window: the clock's texts and the
// strip row's cells follow their width and position tables; the row's lights, CUE look and
// chip progress follow what the deck published (read with a bounded number of tries); the
// launch chip, the CUE button and the row's controls answer synthesised mouse events and
// MIDI-map values as designed, and acts that the row's state forbids never leave it.
#include "ui/strips/DeckControls.h"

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
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace jorv::ui {
namespace {

using Act = DeckControls::Act;
// Used in place of a number that is unknown: barText must answer it with the dash, and a NaN
// cueBeat makes readRow compare seconds instead of beats.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys kRight(juce::ModifierKeys::rightButtonModifier);

// The text for a reading that cannot be shown, spelled as the three UTF-8 bytes of the em dash so
// that the comparison does not depend on the source file's encoding.
std::string dash()
{
    return "\xe2\x80\x94";
}

TEST(DeckClockTexts, BarAndBeatAndTimeLeft)
{
    struct Case {
        double bars;
        const char* text;
    };
    // Bars count from 0 in the value and from 1 in the text, and beats count forwards even before
    // the start. For -0.375 the floor is bar -1, shown as 0, and the remaining 0.625 bar is 2.5
    // beats, so the third beat: "0.3". 3.9999999 reads "5.1", not "4.4", because a position a hair
    // short of a bar line counts as on it. Values far out of range or NaN give the dash.
    for (const Case& c : {Case {0.0, "1.1"}, Case {-0.375, "0.3"}, Case {2.5, "3.3"}, Case {-0.5, "0.3"},
             Case {-1.0, "0.1"}, Case {-2.0, "-1.1"}, Case {3.9999999, "5.1"}, Case {-1e9, nullptr}, Case {kNaN, nullptr}})
        EXPECT_EQ(deck::barText(c.bars), c.text != nullptr ? std::string(c.text) : dash()) << c.bars;

    // U+2212, the real minus sign; an ASCII hyphen in the expected text would not match.
    const std::string minus = "\xe2\x88\x92";
    struct Left {
        double seconds;
        std::string text;
    };
    // Part seconds round up, so 187.2 becomes 188 and reads 3:08, while exactly 187 stays 3:07.
    // The rounding comes before the split into minutes, which is why 59.01 reads 1:00 and not
    // 0:60. Minutes never roll over into hours.
    for (const Left& c : {Left {187.2, minus + "3:08"}, Left {187.0, minus + "3:07"}, Left {0.0, minus + "0:00"},
             Left {59.01, minus + "1:00"}, Left {3600.0, minus + "60:00"}, Left {-1.0, dash()}})
        EXPECT_EQ(deck::leftText(c.seconds), c.text) << c.seconds;
}

TEST(DeckStripCells, WidthsDecideWhatFits)
{
    struct Case {
        int width;
        bool stems;
        int half, clock, stretch, stem;
        bool jump;
    };
    // Each pair of rows sits on both sides of a threshold. A cell costs its width plus one line:
    // the stretch cell needs 438 - 393 = 45 for 44, the clock 393 - 292 = 101 for 100. With stems
    // the limits move up by 217 for the full picker (393 + 217 = 610) or by 51 for the small one
    // (393 + 51 = 444). The stretch cell comes only with the full picker: at 609 the small picker
    // leaves room for it, yet it stays 0.
    for (const Case& c : {
             Case {438, false, 22, 100, 44, 0, true},
             Case {437, false, 22, 100, 0, 0, true},
             Case {393, false, 22, 100, 0, 0, true},
             Case {392, false, 22, 0, 0, 0, true},
             Case {292, false, 22, 0, 0, 0, true},
             Case {291, false, 22, 0, 0, 0, false},
             Case {211, false, 22, 0, 0, 0, false},
             Case {210, false, 0, 0, 0, 0, false},
             Case {655, true, 22, 100, 44, 216, true},
             Case {654, true, 22, 100, 0, 216, true},
             Case {610, true, 22, 100, 0, 216, true},
             Case {609, true, 22, 100, 0, 50, true},
             Case {444, true, 22, 100, 0, 50, true},
             Case {443, true, 22, 0, 0, 50, true},
             Case {343, true, 22, 0, 0, 50, true},
             Case {342, true, 22, 0, 0, 50, false},
             Case {262, true, 22, 0, 0, 50, false},
             Case {261, true, 0, 0, 0, 50, false},
         }) {
        const deck::StripCells got = deck::stripCells(c.width, c.stems);
        EXPECT_EQ(got.halfPill, c.half) << c.width << " stems " << c.stems;
        EXPECT_EQ(got.clock, c.clock) << c.width << " stems " << c.stems;
        EXPECT_EQ(got.stretch, c.stretch) << c.width << " stems " << c.stems;
        EXPECT_EQ(got.stemPicker, c.stem) << c.width << " stems " << c.stems;
        EXPECT_EQ(got.jumpGroup, c.jump) << c.width << " stems " << c.stems;
    }
}

// A deck record as a playing or stopped deck on a grid publishes it.
track::DeckView deckAt(bool playing, double beats)
{
    track::DeckView v;
    v.hasSong = true;
    v.playing = playing;
    v.positionBeat = beats;
    // Floor, not truncation, so that beats before the start fall in a negative bar: -1.5 beats is
    // -0.375 bars and therefore bar -1, where a plain cast would give 0.
    v.positionBar = static_cast<std::int32_t>(std::floor(beats / 4.0));
    // Half a second per beat, which is 120 BPM and matches gridded(); tests that need another time
    // overwrite this field afterwards.
    v.positionSec = beats * 0.5;
    // Start point and cue share beat 0, so a stopped deck made here counts as waiting on its cue
    // until a test moves one of them.
    v.homeBar = 0;
    v.homeBeat = 0.0;
    v.cueBeat = 0.0;
    v.cueSec = 0.0;
    return v;
}

// Song and master both run at 120, so time left is not scaled unless a test changes one tempo.
// Master beat 6 lies in the middle of the bar that spans beats 4 to 8.
deck::RowInputs gridded()
{
    deck::RowInputs in;
    in.gridValid = true;
    in.bpm = 120.0;
    in.hasSample = true;
    in.songSeconds = 100.0;
    in.masterBeat = 6.0;
    in.masterTempo = 120.0;
    return in;
}

TEST(DeckRowReadout, LightsFollowWhatIsPending)
{
    const deck::RowInputs in = gridded();
    track::DeckView d = deckAt(true, 8.0);

    // The record is changed step by step, so each check inherits the fields set before it.
    // loopShown stays true through kinds 0, 3 and 4, which shows that the mark kind can put the
    // light out by itself.
    d.loopShown = true;
    d.markKind = 0;
    EXPECT_TRUE(deck::readRow(d, in, false).loopLit) << "a running loop";
    d.markKind = 3;
    // The last argument of readRow is the blink phase: the same record is marked with true and
    // unmarked with false.
    EXPECT_FALSE(deck::readRow(d, in, false).loopLit) << "a loop placed ahead is not lit";
    EXPECT_FALSE(deck::readRow(d, in, false).loopMarked);
    EXPECT_TRUE(deck::readRow(d, in, true).loopMarked) << "it blinks";
    d.markKind = 4;
    EXPECT_TRUE(deck::readRow(d, in, false).loopMarked) << "the exit is pending";
    // With loopShown off, only kind 5 can be lighting the loop here.
    d.loopShown = false;
    d.markKind = 5;
    EXPECT_TRUE(deck::readRow(d, in, false).loopLit) << "armed at the start point";

    d.markKind = 2;
    // The deck stands at beat 8, which is bar 2, so target 6 lies ahead and target 0 behind; the
    // direction comes from comparing the two bars.
    d.targetBar = 6;
    auto r = deck::readRow(d, in, false);
    EXPECT_TRUE(r.jumpForwardMarked);
    EXPECT_FALSE(r.jumpBackMarked);
    d.targetBar = 0;
    r = deck::readRow(d, in, false);
    EXPECT_FALSE(r.jumpForwardMarked);
    EXPECT_TRUE(r.jumpBackMarked);
    // kNoBar is a marker and not a position, so it has to be ruled out before the comparison, or
    // it would count as lying ahead or behind.
    d.targetBar = track::kNoBar;
    r = deck::readRow(d, in, false);
    EXPECT_FALSE(r.jumpForwardMarked || r.jumpBackMarked) << "no target bar, no jump shown";

    deck::RowInputs noGrid = in;
    noGrid.gridValid = false;
    d.targetBar = 6;
    // Kind 5 lit the loop above with a valid grid, so the missing grid is what puts the light out.
    d.markKind = 5;
    r = deck::readRow(d, noGrid, false);
    EXPECT_FALSE(r.loopLit || r.jumpForwardMarked || r.jumpBackMarked) << "a row that is not live lights nothing";
    EXPECT_EQ(r.barText, dash());
}

TEST(DeckRowReadout, CueLookAndTimeLeft)
{
    const deck::RowInputs in = gridded();
    track::DeckView d = deckAt(false, 0.0);
    EXPECT_EQ(deck::readRow(d, in, false).cueState, 1) << "the stopped deck waits on its cue";
    // positionBeat is still 0 and equal to the cue, so the change to state 2 shows that a stopped
    // deck is judged by its start point.
    d.homeBeat = 8.0;
    EXPECT_EQ(deck::readRow(d, in, false).cueState, 2) << "the start point lies elsewhere";
    // NaN equals nothing, so a comparison in beats could never find the deck on its cue. The
    // seconds take over with a tolerance that must cover the 0.00005 s between the two values.
    d.cueBeat = kNaN;
    d.positionSec = 4.00005;
    d.cueSec = 4.0;
    EXPECT_EQ(deck::readRow(d, in, false).cueState, 1) << "without beats, the seconds decide";
    d.playing = true;
    EXPECT_EQ(deck::readRow(d, in, false).cueState, 0);
    // The deck is still marked as playing, so a held CUE takes precedence over the playing look.
    d.cueHeld = true;
    EXPECT_EQ(deck::readRow(d, in, false).cueState, 3);
    d.cueLoopBars = 2.0;
    EXPECT_TRUE(deck::readRow(d, in, false).cueLoopArmed);
    track::DeckView empty;
    EXPECT_FALSE(deck::readRow(empty, in, false).cueKnown) << "no song, the CUE look stays";

    track::DeckView t = deckAt(true, 0.0);
    // Replaces the time that deckAt derived from the beat: 100 - 70.5 leaves 29.5 s, which rounds
    // up to 0:30.
    t.positionSec = 70.5;
    auto r = deck::readRow(t, in, false);
    // The literal is split in two because a hex escape takes in every hex digit that follows;
    // unsplit, the 0 of the time would become part of the last byte.
    EXPECT_EQ(r.leftText, "\xe2\x88\x92" "0:30");
    EXPECT_TRUE(r.warn) << "29.5 s left";
    deck::RowInputs faster = in;
    // 240 / 120 doubles the speed, so the 100 s of song that remain last 50 s. The time left is
    // playing time, not song time.
    faster.masterTempo = 240.0; // the song plays twice as fast
    t.positionSec = 0.0;
    EXPECT_EQ(deck::readRow(t, faster, false).leftText, "\xe2\x88\x92" "0:50");
    deck::RowInputs noSample = in;
    noSample.hasSample = false;
    EXPECT_EQ(deck::readRow(t, noSample, false).leftText, dash());
}

TEST(DeckRowReadout, ChipProgressByQuantiseOrLoop)
{
    deck::RowInputs in = gridded();
    track::DeckView d = deckAt(true, 8.0);
    d.markKind = 1;
    d.quantize = 0;
    // The current bar runs from beat 4 to beat 8, so progress is (6 - 4) / 4 = 0.5.
    in.masterBeat = 6.0;
    EXPECT_FLOAT_EQ(deck::readRow(d, in, false).progress, 0.5f) << "beat 6 is half way through bar 2";
    d.quantize = 1;
    // A sixteenth is a quarter of a beat, so 0.1 beat past beat 6 is 0.1 / 0.25 = 0.4 of the step.
    // 6.1 has no exact binary form, hence the tolerance.
    in.masterBeat = 6.1;
    EXPECT_NEAR(deck::readRow(d, in, false).progress, 0.4f, 1e-5f) << "sixteenths";
    d.quantize = 2;
    // -1 is the value for no progress to show; 0 would mean a wait that has just begun.
    EXPECT_FLOAT_EQ(deck::readRow(d, in, false).progress, -1.0f) << "at once: nothing to wait for";
    // quantize is still 2 from the step above, so the wait for a loop's end is measured along the
    // loop and not by the quantise step: beat 12 is bar 3, and (3 - 2) / (4 - 2) = 0.5.
    d.markKind = 4;
    d.loopStartBar = 2.0;
    d.loopEndBar = 4.0;
    d.positionBeat = 12.0; // bar 3, half way through the loop
    EXPECT_FLOAT_EQ(deck::readRow(d, in, false).progress, 0.5f);
    d.markKind = 5;
    EXPECT_FLOAT_EQ(deck::readRow(d, in, false).progress, -1.0f) << "an armed loop waits for nothing";
    d.markKind = 1;
    in.masterBeat.reset();
    EXPECT_FLOAT_EQ(deck::readRow(d, in, false).progress, -1.0f) << "no master beat";
}

// ---------------------------------------------------------------------------------------
// Widgets

struct ListChip : LaunchChip {
    ListChip()
        : LaunchChip(juce::Colours::orange)
    {
    }
    // Keeps the menu instead of opening it, so a test can read its entries and then play the
    // user's choice by calling listClosed itself.
    void showList(juce::PopupMenu menu) override
    {
        ++lists;
        shown = std::move(menu);
    }
    int lists = 0;
    juce::PopupMenu shown;
};

// Members are built in this order and destroyed in reverse, so the home exists before JUCE starts
// and outlasts its shutdown. Both are ready before a test body creates its first component.
struct DeckWidgets : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F(DeckWidgets, LaunchChipClicksAndList)
{
    ListChip chip;
    chip.setSize(60, 29);
    std::vector<deck::Launch> changes;
    chip.onChange = [&](deck::Launch v) { changes.push_back(v); };
    EXPECT_EQ(chip.getTooltip(), "Cues, loops and jumps land on the next bar - press for the next");

    // Starting from Bar, three clicks pass through every setting and come back to the start, and
    // each one reports exactly once.
    for (deck::Launch expected : {deck::Sixteenth, deck::Now, deck::Bar}) {
        test::click(chip, {30, 14});
        EXPECT_EQ(chip.value, expected);
    }
    EXPECT_EQ(changes, (std::vector<deck::Launch> {deck::Sixteenth, deck::Now, deck::Bar}));

    chip.mouseDown(test::mouse(chip, {30, 14}, {30, 14}, kLeft));
    // x = 70 is beyond the 60-pixel chip, so a press counts as a click only if it is also released
    // inside.
    chip.mouseUp(test::mouse(chip, {70, 14}, {30, 14}, juce::ModifierKeys()));
    EXPECT_EQ(chip.value, deck::Bar) << "a release outside does not cycle";

    chip.mouseDown(test::mouse(chip, {30, 14}, {30, 14}, kRight));
    // The release carries no modifiers, so it looks like that of a left click; the chip has to
    // remember that the press was a pop-up click.
    chip.mouseUp(test::mouse(chip, {30, 14}, {30, 14}, juce::ModifierKeys()));
    EXPECT_EQ(chip.lists, 1);
    EXPECT_EQ(chip.value, deck::Bar) << "the pop-up click opens the list and cycles nothing";
    juce::StringArray entries;
    // Flattens the menu to one string, with a star on the ticked entry, so that texts, order and
    // tick are checked together.
    for (juce::PopupMenu::MenuItemIterator it(chip.shown); it.next();)
        entries.add(it.getItem().text + (it.getItem().isTicked ? " *" : ""));
    EXPECT_EQ(entries.joinIntoString("|"), "BAR  -  on the next bar *|1/16  -  on the next sixteenth|NOW  -  at once");

    changes.clear();
    // A marker text: it survives only as long as the chip does not rebuild its tooltip, which
    // makes a needless rebuild visible.
    chip.setTooltip("kept");
    // Results count from 1 in menu order, so 1 is Bar and 3 is Now. 0 is what JUCE returns for a
    // menu closed without a choice.
    chip.listClosed(1);
    EXPECT_EQ(changes, std::vector<deck::Launch> {deck::Bar}) << "the current entry still reports";
    EXPECT_EQ(chip.getTooltip(), "kept") << "and rebuilds no tooltip";
    chip.listClosed(3);
    EXPECT_EQ(chip.value, deck::Now);
    EXPECT_EQ(chip.getTooltip(), "Cues, loops and jumps land at once - press for the next");
    chip.listClosed(0);
    // The two reports are Bar and Now from the calls above; the 0 added none.
    EXPECT_EQ(changes.size(), 2u) << "a dismissed list changes nothing";

    chip.live = false;
    changes.clear();
    test::click(chip, {30, 14});
    chip.mouseDown(test::mouse(chip, {30, 14}, {30, 14}, kRight));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(chip.lists, 1) << "a chip that is not live opens no list";
    EXPECT_EQ(chip.value, deck::Now);
}

TEST_F(DeckWidgets, LaunchChipGeometryAndFill)
{
    // The frame takes one pixel on each side, so height 31 leaves 29. One more pixel of height
    // moves both texts down by two, and the word stays 10 below the caption.
    auto a = LaunchChip::areasFor(60, 31); // inner height 29
    EXPECT_EQ(a.caption.getY(), 2);
    EXPECT_EQ(a.word.getY(), 12);
    a = LaunchChip::areasFor(60, 32); // inner height 30
    EXPECT_EQ(a.caption.getY(), 4);
    EXPECT_EQ(a.word.getY(), 14);
    EXPECT_EQ(a.dashX[0], 19);
    EXPECT_EQ(a.dashX[2], 35);

    LaunchChip chip(juce::Colours::orange);
    chip.setSize(60, 31);
    chip.setTooltip({});
    EXPECT_FALSE(chip.hitTest(0, 10)) << "the frame takes no clicks";
    // (1, 1) and (58, 29) are the first and last pixels inside the one-pixel frame of a 60 by 31
    // chip.
    EXPECT_TRUE(chip.hitTest(1, 1));
    EXPECT_TRUE(chip.hitTest(58, 29));
    EXPECT_FALSE(chip.hitTest(59, 29));

    // Sets the state, then paints the chip afresh and samples one pixel near the left edge, well
    // within the half that a progress of 0.5 covers.
    const auto fillAt = [&chip](float progress, bool live) {
        chip.progress = progress;
        chip.live = live;
        return test::render(chip).getPixelAt(3, 20);
    };
    // The picture without progress is the reference for the two checks below; the background may
    // be painted or left transparent.
    const juce::Colour bare = fillAt(-1.0f, true);
    EXPECT_TRUE(test::sameColour(bare, theme::panel) || bare.getAlpha() == 0);
    EXPECT_FALSE(test::sameColour(fillAt(0.5f, true), bare)) << "the progress fills the chip's left";
    EXPECT_TRUE(test::sameColour(fillAt(0.5f, false), bare)) << "not while the chip is not live";
}

TEST_F(DeckWidgets, CueButtonPressesAndReleases)
{
    juce::Component parent;
    // Both offsets are non-zero so that local and screen coordinates differ: (5, 6) in the button
    // becomes (100 + 20 + 5, 50 + 10 + 6) = (125, 66). A release reported in local coordinates
    // would fail.
    parent.setBounds(100, 50, 200, 100);
    CueButton cue;
    parent.addAndMakeVisible(cue);
    cue.setBounds(20, 10, 44, 29);
    int presses = 0;
    std::vector<juce::Point<int>> releases;
    cue.onPress = [&] { ++presses; };
    cue.onRelease = [&](juce::Point<int> p) { releases.push_back(p); };

    cue.mouseDown(test::mouse(cue, {5, 5}, {5, 5}, kRight));
    // This release looks like any other, so the button may report a release only for a press it
    // accepted; otherwise the owner would get an end without a start.
    cue.mouseUp(test::mouse(cue, {5, 5}, {5, 5}, juce::ModifierKeys()));
    EXPECT_EQ(presses, 0) << "a pop-up click is no press";
    EXPECT_TRUE(releases.empty());

    test::click(cue, {5, 6});
    EXPECT_EQ(presses, 1);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0], cue.localPointToGlobal(juce::Point<int>(5, 6))) << "on screen";

    cue.enabled = false;
    test::click(cue, {5, 6});
    EXPECT_EQ(presses, 1) << "a disabled button ignores presses";
    EXPECT_EQ(releases.size(), 1u);
}

TEST_F(DeckWidgets, CueButtonLooks)
{
    CueButton cue;
    cue.setSize(44, 29);
    // Sets all three inputs on every call, so no look depends on the one before it. loopArmed is
    // left out and keeps whatever the test last gave it.
    const auto at = [&cue](int state, bool blink, bool enabled, int x, int y) {
        cue.state = state;
        cue.blink = blink;
        cue.enabled = enabled;
        return test::render(cue).getPixelAt(x, y);
    };
    EXPECT_TRUE(test::sameColour(at(1, false, true, 2, 2), theme::amber)) << "on the cue: filled";
    EXPECT_EQ(at(1, false, false, 2, 2).getAlpha(), 0) << "disabled: text only";
    EXPECT_EQ(at(0, false, true, 2, 2).getAlpha(), 0) << "playing: text only";
    // x = 0 is on the outline, so this pixel shows the frame alone: absent in one blink phase,
    // amber in the other.
    EXPECT_EQ(at(2, false, true, 0, 10).getAlpha(), 0);
    EXPECT_TRUE(test::sameColour(at(2, true, true, 0, 10), theme::amber)) << "elsewhere: framed in the blink phase";
    const juce::Colour held = at(3, false, true, 2, 2);
    EXPECT_FALSE(test::sameColour(held, theme::amber)) << "held: toned down";
    // The held colour moves a fifth of the way to black in the light theme and to white otherwise.
    // A red of 200 would become 160 or 255 - 55 * 0.8 = 211. The margin of 2 allows for rounding.
    EXPECT_NEAR(held.getRed(), theme::mode() == theme::light ? theme::amber.getRed() * 0.8
                                                              : 255 - (255 - theme::amber.getRed()) * 0.8, 2);

    cue.loopArmed = true;
    EXPECT_TRUE(test::sameColour(at(0, false, true, 8, 23), theme::green)) << "a loop armed at the cue";
    cue.loopArmed = false;
    EXPECT_FALSE(test::sameColour(at(0, false, true, 8, 23), theme::green));
}

TEST_F(DeckWidgets, ClockCellsSplitTheWidth)
{
    // The 60 pixels divide into frame 1, left 29, divider 1, right 28 and frame 1, so the odd
    // pixel goes to the left cell.
    const auto c = DeckClock::cellsFor(60, 31);
    EXPECT_EQ(c.left, juce::Rectangle<int>(1, 1, 29, 29));
    EXPECT_EQ(c.right, juce::Rectangle<int>(31, 1, 28, 29));
    EXPECT_EQ(c.dividerX, 30);
}

// ---------------------------------------------------------------------------------------
// The row

struct DeckRow : DeckWidgets {
    std::unique_ptr<PlayerState> player = std::make_unique<PlayerState>(2);
    // 48000 * 100 frames at 48000 per second give the 100 s that the time-left checks count from.
    // Only the rate and the length are filled in.
    std::shared_ptr<SampleData> song = [] {
        auto s = std::make_shared<SampleData>();
        s->sampleRate = 48000.0f;
        s->frames = 48000 * 100;
        return s;
    }();
    // Acts are kept in the order they leave the row, so a test can check the sequence as well as
    // the values.
    std::vector<std::pair<Act, int>> acts;

    void wire(DeckControls& row)
    {
        row.onAct = [this](Act a, int v) { acts.emplace_back(a, v); };
    }
    // syncLive comes last because setting the fields does not by itself update the pills, the chip
    // and CUE. gridPending is left alone, so a test that set it must clear it first.
    void gridOn(DeckControls& row)
    {
        row.sample = song;
        row.gridValid = true;
        row.bpm = 120.0;
        row.syncLive();
    }
};

TEST_F(DeckRow, PrefsAreClampedAndStoredOnce)
{
    DeckControls row(DeckControls::Layout::Strip, juce::Colours::orange);
    EXPECT_EQ(row.prefs, (DeckControls::Prefs {0, 3, 5}));
    EXPECT_EQ(row.loopSelect.index, 3);
    EXPECT_EQ(row.jumpSelect.index, 5);
    wire(row);
    // The lengths are indices from 0 to 7, so 9 is cut to 7 and -2 raised to 0, and the selectors
    // must show the clamped values.
    row.setPrefs({2, 9, -2});
    EXPECT_EQ(row.prefs, (DeckControls::Prefs {2, 7, 0}));
    EXPECT_EQ(row.loopSelect.index, 7);
    EXPECT_EQ(row.jumpSelect.index, 0);
    EXPECT_EQ(row.chip.value, deck::Now);
    EXPECT_TRUE(acts.empty()) << "showing prefs reports nothing";
    row.chip.setTooltip("kept");
    row.setPrefs({2, 7, 0});
    EXPECT_EQ(row.chip.getTooltip(), "kept") << "the same prefs again do nothing";
}

TEST_F(DeckRow, ActsObeyTheRowsState)
{
    DeckControls row(DeckControls::Layout::Strip, juce::Colours::orange);
    row.setSize(440, 29);
    wire(row);
    row.sample = song;
    row.gridPending = false;
    row.syncLive();
    EXPECT_FALSE(row.chip.live) << "no grid yet";
    EXPECT_FALSE(row.loopPill.pressable || row.backPill.pressable || row.forwardPill.pressable);
    EXPECT_TRUE(row.editPill.pressable);
    EXPECT_TRUE(row.cue.enabled);
    // press() is called directly, past the pills that no longer take clicks, so the row itself has
    // to hold these acts back.
    for (Act a : {Act::Quant, Act::Loop, Act::LoopHalf, Act::LoopDouble, Act::JumpBack, Act::JumpForward})
        row.press(a, 0);
    EXPECT_TRUE(acts.empty()) << "nothing that needs a grid leaves the row";
    // Lengths and Edit depend on no grid, so they go out with their values unchanged.
    row.press(Act::LoopLength, 4);
    row.press(Act::JumpLength, 2);
    row.press(Act::Edit, 0);
    EXPECT_EQ(acts, (std::vector<std::pair<Act, int>> {{Act::LoopLength, 4}, {Act::JumpLength, 2}, {Act::Edit, 0}}));

    row.gridPending = true;
    row.syncLive();
    EXPECT_FALSE(row.editPill.pressable) << "the song is still being read";
    EXPECT_FALSE(row.cue.enabled);

    acts.clear();
    row.gridPending = false;
    gridOn(row);
    // Index 0 is the shortest loop and 7 the longest, so halving stops at one end and doubling at
    // the other.
    row.setPrefs({0, 0, 5});
    EXPECT_FALSE(row.halfPill.pressable);
    EXPECT_TRUE(row.doublePill.pressable);
    row.press(Act::LoopHalf, 0);
    EXPECT_TRUE(acts.empty()) << "no loop shorter than a quarter bar";
    row.setPrefs({0, 7, 5});
    EXPECT_FALSE(row.doublePill.pressable);
    // At index 7 this act is dropped, while the next three go out. Quant is pressed with 0 but
    // reports 1, the setting that follows the current 0.
    row.press(Act::LoopDouble, 0);
    row.press(Act::LoopHalf, 0);
    row.press(Act::Quant, 0);
    test::click(row.loopPill, {10, 10});
    EXPECT_EQ(acts, (std::vector<std::pair<Act, int>> {{Act::LoopHalf, 0}, {Act::Quant, 1}, {Act::Loop, 0}}));
}

TEST_F(DeckRow, CuePressAndReleaseReachTheOwner)
{
    juce::Component host;
    host.setSize(500, 40);
    DeckControls row(DeckControls::Layout::Strip, juce::Colours::orange);
    host.addAndMakeVisible(row);
    row.setSize(500, 29);
    wire(row);
    gridOn(row);
    bool overPlay = false;
    // Captures the flag by reference, so flipping it between clicks changes the answer for the
    // next release. That answer travels as the value of CueUp: 1 over play, 0 elsewhere.
    row.overPlay = [&](juce::Point<int>) { return overPlay; };

    test::click(row.cue, {10, 10});
    overPlay = true;
    test::click(row.cue, {10, 10});
    EXPECT_EQ(acts, (std::vector<std::pair<Act, int>> {{Act::CueDown, 0}, {Act::CueUp, 0}, {Act::CueDown, 0},
                        {Act::CueUp, 1}}));

    MapRegistry reg;
    row.registerMapTargets(reg, "s3.", "SCREEN POSITION 3");
    acts.clear();
    // A mapped CUE is held rather than triggered: 1 presses, 0 releases, and the read-back follows
    // the held state.
    reg.apply("s3.cue", 1.0f);
    EXPECT_EQ(reg.find("s3.cue")->get(), 1.0f);
    reg.apply("s3.cue", 0.0f);
    EXPECT_EQ(reg.find("s3.cue")->get(), 0.0f);
    reg.apply("s3.cue", 1.0f);
    reg.apply("s3.cue", 1.0f);
    // The four values 1, 0, 1, 1 give five acts, because the repeated 1 first sends a CueUp. Every
    // CueDown after the first thus has a CueUp before it.
    EXPECT_EQ(acts, (std::vector<std::pair<Act, int>> {{Act::CueDown, 0}, {Act::CueUp, 0}, {Act::CueDown, 0},
                        {Act::CueUp, 0}, {Act::CueDown, 0}}))
        << "a second press without a release first releases";
}

TEST_F(DeckRow, MapTargetsDriveTheControls)
{
    DeckControls row(DeckControls::Layout::Strip, juce::Colours::orange);
    wire(row);
    gridOn(row);
    MapRegistry reg;
    row.registerMapTargets(reg, "s1.", "SCREEN POSITION 1");
    std::vector<std::string> ids;
    // Compares ids and labels in the registry's order, so a renamed, missing or moved target fails
    // here.
    for (const auto& t : reg.all())
        ids.push_back(t.id + "=" + t.label);
    EXPECT_EQ(ids,
        (std::vector<std::string> {"s1.quant=DECK QUANT", "s1.deckloop=DECK LOOP", "s1.loophalf=DECK LOOP 1/2",
            "s1.looptwice=DECK LOOP x2", "s1.looplen=DECK LOOP BARS", "s1.jumpback=DECK JUMP BACK",
            "s1.jumpfwd=DECK JUMP FORWARD", "s1.jumplen=DECK JUMP BARS", "s1.cue=DECK CUE"}));
    EXPECT_FALSE(static_cast<bool>(reg.find("s1.quant")->get)) << "no read-back";

    // A button target acts on 1 and ignores the return to 0, so these two lines yield a single
    // Quant.
    reg.apply("s1.quant", 1.0f);
    reg.apply("s1.quant", 0.0f);
    reg.apply("s1.deckloop", 1.0f);
    // A length target spreads 0 to 1 over the indices, so 1.0 selects the last, 7, and 0.0 the
    // first.
    reg.apply("s1.looplen", 1.0f);
    reg.apply("s1.jumplen", 0.0f);
    reg.apply("s1.jumpfwd", 1.0f);
    EXPECT_EQ(acts, (std::vector<std::pair<Act, int>> {{Act::Quant, 1}, {Act::Loop, 0}, {Act::LoopLength, 7},
                        {Act::JumpLength, 0}, {Act::JumpForward, 0}}));
}

TEST_F(DeckRow, SelectorsStepAndReturnHome)
{
    DeckControls row(DeckControls::Layout::Strip, juce::Colours::orange);
    row.setSize(440, 29);
    wire(row);
    const auto doubleClick = [](SelectField& f) { f.mouseDoubleClick(test::mouse(f, {10, 10}, {10, 10}, kLeft, 2)); };
    // The selectors start on their home lengths, indices 3 and 5, so going home changes nothing
    // and must not be reported.
    doubleClick(row.loopSelect);
    doubleClick(row.jumpSelect);
    EXPECT_TRUE(acts.empty()) << "a double click on the home length reports nothing new";
    // Turns the wheel by one full unit. The check below asks only that the index leaves 3, so the
    // direction of the step is not fixed here.
    row.loopSelect.mouseWheelMove(test::mouse(row.loopSelect, {10, 10}, {10, 10}), [] {
        juce::MouseWheelDetails w {};
        w.deltaY = 1.0f;
        return w;
    }());
    ASSERT_FALSE(acts.empty());
    EXPECT_EQ(acts.back().first, Act::LoopLength);
    const int stepped = acts.back().second;
    EXPECT_NE(stepped, 3) << "the wheel steps the length";
    acts.clear();
    doubleClick(row.loopSelect);
    EXPECT_EQ(acts, (std::vector<std::pair<Act, int>> {{Act::LoopLength, 3}})) << "a double click goes home";
}

TEST_F(DeckRow, StripLayoutPlacesTheCellsThatFit)
{
    DeckControls row(DeckControls::Layout::Strip, juce::Colours::orange);
    // Resizes the row, which lays it out again, and lists what is visible in the order half, back,
    // clock, stretch, stems, edit.
    const auto shown = [&row](int w) {
        row.setSize(w, 29);
        return std::vector<bool> {row.halfPill.isVisible(), row.backPill.isVisible(), row.clock.isVisible(),
            row.stretchPill.isVisible(), row.stems.isVisible(), row.editPill.isVisible()};
    };
    EXPECT_EQ(shown(438), (std::vector<bool> {true, true, true, true, false, false}));
    EXPECT_EQ(row.cue.getRight(), 438) << "CUE closes the row";
    // A cell includes the line on each side, so the component is two pixels wider than its table
    // width: 44 + 2 here, and 216 + 2 or 50 + 2 for the stem picker below.
    EXPECT_EQ(row.cue.getWidth(), 46) << "44 between its lines";
    EXPECT_EQ(shown(437), (std::vector<bool> {true, true, true, false, false, false}));
    EXPECT_EQ(shown(392), (std::vector<bool> {true, true, false, false, false, false}));
    EXPECT_EQ(shown(291), (std::vector<bool> {true, false, false, false, false, false}));
    EXPECT_EQ(shown(210), (std::vector<bool> {false, false, false, false, false, false}));

    StemStatus s;
    s.available = 1;
    row.setStemStatus(s);
    row.setStemsInRow(true);
    EXPECT_EQ(shown(655), (std::vector<bool> {true, true, true, true, true, false}));
    EXPECT_FALSE(row.stems.compact);
    EXPECT_EQ(row.stems.getWidth(), 218);
    // Called only for its resize; the visible cells are not checked at this width.
    shown(609);
    EXPECT_TRUE(row.stems.compact) << "the picker shrinks to 50";
    EXPECT_EQ(row.stems.getWidth(), 52);
    EXPECT_EQ(shown(443), (std::vector<bool> {true, true, false, false, true, false}));
}

TEST_F(DeckRow, WindowLayoutBands)
{
    DeckControls row(DeckControls::Layout::Window, juce::Colours::orange);
    // Three bands of 29 that share their lines need 3 * 29 - 2 = 85 pixels, so 84 is one too few
    // and the controls are hidden.
    row.setSize(400, 84);
    EXPECT_FALSE(row.chip.isVisible() || row.cue.isVisible() || row.clock.isVisible()) << "too low";
    row.setSize(400, 85);
    EXPECT_TRUE(row.chip.isVisible() && row.editPill.isVisible() && row.cue.isVisible());
    EXPECT_FALSE(row.stretchPill.isVisible() || row.stems.isVisible());
    // The second band starts at 28 and not 29 because it overlaps the first by the shared line.
    // Across, 338 + 62 = 400 closes the row, and the edit pill ends at 339, one pixel into CUE.
    EXPECT_EQ(row.cue.getBounds(), juce::Rectangle<int>(338, 28, 62, 29));
    EXPECT_EQ(row.clock.getBounds(), juce::Rectangle<int>(0, 56, 253, 29));
    EXPECT_EQ(row.keyCellArea, juce::Rectangle<int>(252, 56, 148, 29));
    EXPECT_EQ(row.editPill.getRight(), 339);
    row.setSize(248, 85);
    EXPECT_EQ(row.clock.getBounds(), juce::Rectangle<int>(0, 56, 248, 29)) << "the clock spans the third band";
    // An empty area tells the owner that the key cell has no room at this width.
    EXPECT_TRUE(row.keyCellArea.isEmpty());
}

TEST_F(DeckRow, PollMirrorsThePublishedDeck)
{
    DeckControls row(DeckControls::Layout::Strip, juce::Colours::orange);
    row.setSize(440, 29);
    gridOn(row);
    row.masterBeat = [] { return 2.0; };
    row.masterTempo = [] { return 120.0; };
    row.poll(false);
    EXPECT_EQ(row.clock.barText, juce::String::fromUTF8("\xe2\x80\x94")) << "no player, no reading";

    row.player = player.get();
    // -1.5 beats is -0.375 bars and reads "0.3". The time is then set apart from the beat: 100 -
    // 80 leaves 20 s, low enough for the warning.
    track::DeckView v = deckAt(false, -1.5);
    v.positionSec = 80.0;
    v.homeBeat = -1.5;
    v.cueBeat = 4.0;
    v.markKind = 1;
    v.targetBar = 3;
    player->deck.view.publish(v);
    // poll reads only what was last published, so every change to v needs a publish before it can
    // show. Its argument is the blink phase, passed on to CUE.
    row.poll(true);
    EXPECT_EQ(row.clock.barText, "0.3");
    EXPECT_EQ(row.clock.leftText, juce::String::fromUTF8("\xe2\x88\x92" "0:20"));
    EXPECT_TRUE(row.clock.warn);
    EXPECT_EQ(row.cue.state, 2) << "the stopped deck waits away from its cue";
    EXPECT_TRUE(row.cue.blink);
    // Master beat 2 of the bar from 0 to 4 gives 0.5; the deck's own position plays no part in it.
    EXPECT_FLOAT_EQ(row.chip.progress, 0.5f);

    v.playing = true;
    v.positionBeat = 4.0;
    // Set by hand together with the beat, since deckAt derived it only once. Target 0 is then
    // behind bar 1, which outlines the back pill.
    v.positionBar = 1;
    v.markKind = 2;
    v.targetBar = 0;
    player->deck.view.publish(v);
    row.poll(false);
    EXPECT_EQ(row.clock.barText, "2.1");
    EXPECT_EQ(row.cue.state, 0);
    EXPECT_TRUE(row.backPill.outlined);
    EXPECT_FALSE(row.forwardPill.outlined);
}

} // namespace
} // namespace jorv::ui
