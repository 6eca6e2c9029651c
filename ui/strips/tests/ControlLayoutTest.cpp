// The control row's layouts as numbers: the header cells at each fold for sample, synth,
// kit and TRACK players; the strip's 28-pixel row, whose widgets appear at the designed width
// thresholds and whose compact form hands back the space for the roll row; and the edit
// window's panel, which shows only what a TRACK, KIT or SLICE player uses.
#include "ui/strips/ControlLayout.h"

#include "services/strips/ControlRules.h"

#include <gtest/gtest.h>

namespace jorv::ui::controls {
namespace {

// Every word measures 6 pixels a character: lengths are then easy to state.
const Measure kMeasure = [](const juce::String& s) { return 6.0f * static_cast<float>(s.length()); };
// 1-SHOT is the longest word, 36 pixels under kMeasure. The folded list's width of 28 + 36 rests
// on it even when LOOP, only 24 pixels, is the selected mode.
const juce::StringArray kModeItems {"LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT"};

// The common starting point: a bound player in the neon look with the given mode and fold. Tests
// for TRACK and SLICE players set their further facts on the copy they get back.
RowFacts player(int mode, int fold = 0)
{
    RowFacts r;
    r.bound = true;
    r.mode = mode;
    r.modeFold = fold;
    r.neon = true;
    return r;
}

// The right-hand group of the bottom row takes 196 pixels with its gaps.
constexpr int kRightGroup = 196;

// A placement holds an optional answer per widget, and here an undecided widget counts as hidden.
// A test that must tell undecided from hidden asks has_value on the placement itself.
bool shown(const Placement& p, Ctl c)
{
    return p.shown(c).value_or(false);
}

// Checks the widths and the names of the header cells side by side, as both lists must describe
// the same cells in the same order at a given fold.
TEST(ControlHeader, LengthsAndNamesByFold)
{
    const RowFacts loop = player(kLoop);
    const auto l0 = headerLengths(loop, 0, kMeasure, kModeItems);
    // Eight cells: the steppers, one for each of the five modes, BPM and STRETCH. A mode cell is
    // its word plus 12 pixels, so LOOP takes 36 and 1-SHOT 48.
    ASSERT_EQ(l0.size(), 8u);
    EXPECT_EQ(l0[0], 53);
    EXPECT_EQ(l0[1], 4 * 6 + 12) << "LOOP";
    EXPECT_EQ(l0[2], 6 * 6 + 12) << "1-SHOT";
    EXPECT_EQ(l0[6], 46);
    EXPECT_EQ(l0[7], 44);
    EXPECT_EQ(headerNames(loop, 0),
        juce::StringArray({"steppers", "LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT", "BPM", "STRETCH"}));

    // From here the five mode cells have become a single list, which leaves four lengths at fold 2
    // and three at fold 3.
    const auto l2 = headerLengths(loop, 2, kMeasure, kModeItems);
    EXPECT_EQ(l2, (std::vector<int> {45, 28 + 36, 40, 40}));
    const auto l3 = headerLengths(loop, 3, kMeasure, kModeItems);
    EXPECT_EQ(l3, (std::vector<int> {45, 28 + 36, 40})) << "fold 3 has no STRETCH cell";

    // Synth and kit players have neither tempo cell, and this must hold at all four folds, not
    // only where space is short.
    for (int mode : {kSynth, kKit})
        for (int fold = 0; fold <= 3; ++fold) {
            const auto names = headerNames(player(mode), fold);
            EXPECT_FALSE(names.contains("BPM")) << mode << " fold " << fold;
            EXPECT_FALSE(names.contains("STRETCH")) << mode << " fold " << fold;
        }

    // A TRACK player has one TRACK cell in place of the mode cells. The 50 units given here come
    // back unchanged as the width of the STEM cell, and the pitch block adds KEY at the end.
    RowFacts track = player(kLoop);
    track.isTrack = true;
    track.extraCellUnits = 50;
    track.showPitchBlock = true;
    track.pitchBlockStyle = 1;
    EXPECT_EQ(headerNames(track, 0), juce::StringArray({"steppers", "TRACK", "STEM", "BPM", "KEY"}));
    EXPECT_EQ(headerLengths(track, 1, kMeasure, kModeItems), (std::vector<int> {45, 5 * 6 + 12, 50, 40, 81}));
}

// The plan's cells leave out the steppers, so each count is one less than the lengths of the same
// fold: seven at fold 0 and two at fold 3.
TEST(ControlHeader, CellsAddedToTheHeader)
{
    const HeaderPlan fold0 = addHeaderCells(player(kOneShot), 0, kMeasure, kModeItems);
    ASSERT_EQ(fold0.cells.size(), 7u);
    EXPECT_TRUE(fold0.cells[0].softDivider) << "the first cell follows a soft divider";
    // Cells 0 to 4 are the five modes, which puts BPM at index 5 and the pitch mode pill at 6.
    EXPECT_EQ(fold0.cells[5].widget, Ctl::bpmField);
    EXPECT_TRUE(fold0.cells[5].softDivider);
    EXPECT_EQ(fold0.cells[6].widget, Ctl::pitchModePill);
    // With a cell for every mode, the list that would choose among them is hidden.
    EXPECT_FALSE(shown(fold0.place, Ctl::modeSelect));
    EXPECT_EQ(fold0.pitchModeCellForm, 2);

    const HeaderPlan fold3 = addHeaderCells(player(kLoop, 3), 3, kMeasure, kModeItems);
    ASSERT_EQ(fold3.cells.size(), 2u) << "the Play mode list and BPM, no STRETCH";
    EXPECT_EQ(fold3.cells[0].widget, Ctl::modeSelect);
    EXPECT_EQ(fold3.cells[1].widget, Ctl::bpmField);
    // The header must leave this widget undecided rather than hidden, because the bottom row
    // places it at fold 3; FoldThreePutsThePitchPillInline checks that side.
    EXPECT_FALSE(fold3.place.shown(Ctl::pitchModePill).has_value()) << "the bottom row decides at fold 3";
    EXPECT_EQ(fold3.pitchModeCellForm, 0);

    const HeaderPlan synth = addHeaderCells(player(kSynth, 3), 3, kMeasure, kModeItems);
    EXPECT_FALSE(shown(synth.place, Ctl::bpmField));
    EXPECT_FALSE(shown(synth.place, Ctl::pitchModePill));
    // Only the mode list is left, as a synth has no BPM cell and no pitch mode pill.
    ASSERT_EQ(synth.cells.size(), 1u);

    RowFacts track = player(kLoop);
    track.isTrack = true;
    track.showBpm = false;
    track.showPitchBlock = true;
    track.pitchBlockStyle = 2;
    const HeaderPlan t = addHeaderCells(track, 1, kMeasure, kModeItems);
    ASSERT_EQ(t.cells.size(), 2u);
    EXPECT_EQ(t.cells[1].widget, Ctl::pitchBlock);
    // Style 2 of the pitch block takes 44 pixels at fold 1, against 81 for style 1 in the test
    // above.
    EXPECT_EQ(t.cells[1].width, 44);
    EXPECT_TRUE(t.cells[1].softDivider) << "without BPM the key cell follows the soft divider";
    EXPECT_EQ(t.pitchBlockForm, 2);
    EXPECT_FALSE(shown(t.place, Ctl::bpmField));
}

// Each pair of widths sits on either side of a threshold: the in and out knobs need 227 pixels and
// the release knob 167. At fold 3 both limits rise by 50, the 46 pixels of the inline pitch pill
// plus a gap of 4.
TEST(ControlRow, OneShotKnobsAppearAtTheirWidths)
{
    struct Case {
        int fold;
        int width; // after the right-hand group
        bool inOut;
        bool release;
    };
    const Case cases[] = {
        {0, 227, true, true},
        {0, 226, false, true},
        {0, 167, false, true},
        {0, 166, false, false},
        {3, 277, true, true},
        {3, 276, false, true},
        {3, 217, false, true},
        {3, 216, false, false},
    };
    for (const Case& c : cases) {
        const RowPlan plan = layoutRow(player(kOneShot, c.fold), {0, 100, kRightGroup + c.width, 28}, true, false);
        EXPECT_EQ(shown(plan.place, Ctl::inKnob), c.inOut) << c.fold << " " << c.width;
        EXPECT_EQ(shown(plan.place, Ctl::outKnob), c.inOut) << c.fold << " " << c.width;
        EXPECT_EQ(shown(plan.place, Ctl::releaseKnob), c.release) << c.fold << " " << c.width;
        EXPECT_TRUE(shown(plan.place, Ctl::sustainPill));
        // Only a compact row hands back space, so here the result must stay empty at every width.
        EXPECT_TRUE(plan.result.isEmpty());
    }
}

TEST(ControlRow, FoldThreePutsThePitchPillInline)
{
    const RowPlan inlinePlan = layoutRow(player(kLoop, 3), {10, 100, 600, 28}, true, false);
    EXPECT_TRUE(shown(inlinePlan.place, Ctl::pitchModePill));
    // The caption and the pill fill the row's 28 pixels between them: 10 for the caption from y
    // 100, then 18 for the pill from y 110.
    EXPECT_EQ(inlinePlan.place.at(Ctl::pitchModePill), juce::Rectangle<int>(10, 110, 46, 18));
    ASSERT_TRUE(inlinePlan.stretchCaption.has_value());
    EXPECT_EQ(*inlinePlan.stretchCaption, juce::Rectangle<int>(10, 100, 46, 10));
    // KEYS starts at 10 + 46 + 4 = 60 and is centred in the row: (28 - 20) / 2 puts it 4 pixels
    // down.
    EXPECT_EQ(inlinePlan.place.at(Ctl::keysPill), juce::Rectangle<int>(60, 104, 36, 20)) << "KEYS after the pill and a gap";

    const RowPlan compact = layoutRow(player(kLoop, 3), {10, 100, 600, 28}, true, true);
    EXPECT_FALSE(shown(compact.place, Ctl::pitchModePill)) << "the compact row has no room for it";

    const RowPlan fold2 = layoutRow(player(kLoop, 2), {10, 100, 600, 28}, true, false);
    EXPECT_FALSE(fold2.place.shown(Ctl::pitchModePill).has_value()) << "the header holds it";
}

TEST(ControlRow, SynthAndKitRows)
{
    const RowPlan synth = layoutRow(player(kSynth), {0, 0, 500, 28}, true, false);
    EXPECT_TRUE(shown(synth.place, Ctl::polyPill));
    for (Ctl c : {Ctl::gatePill, Ctl::releaseKnob, Ctl::sustainPill, Ctl::keysPill, Ctl::inKnob, Ctl::outKnob,
             Ctl::sliceTypeSelect, Ctl::sliceGridSelect, Ctl::cutsKnob})
        EXPECT_FALSE(shown(synth.place, c));
    // The pill sits against the right-hand group: 500 - 196 - 40 = 264 is its left edge, and it
    // ends at 304 where the group begins.
    EXPECT_EQ(synth.place.at(Ctl::polyPill), juce::Rectangle<int>(500 - kRightGroup - 40, 4, 40, 20));

    const RowPlan kit = layoutRow(player(kKit), {0, 0, 500, 28}, true, false);
    EXPECT_FALSE(shown(kit.place, Ctl::polyPill));
    EXPECT_TRUE(shown(kit.place, Ctl::recordButton));
    EXPECT_EQ(kit.place.at(Ctl::recordButton), juce::Rectangle<int>(480, 4, 20, 20));
}

// The width is written as the right-hand group, the 140 fixed pixels and the free space, so the
// last number is the room being tested. The grid list needs 50 and the cuts knob 30; one pixel
// less hides either.
TEST(ControlRow, SliceWidgetsNeedTheirRoom)
{
    // SLICE: free = w - 88 - 52.
    RowFacts man = player(kSlice);
    man.sliceType = 0;
    const RowPlan roomy = layoutRow(man, {0, 0, kRightGroup + 140 + 50, 28}, true, false);
    EXPECT_TRUE(shown(roomy.place, Ctl::sliceGridSelect));
    EXPECT_FALSE(shown(roomy.place, Ctl::cutsKnob));
    const RowPlan tight = layoutRow(man, {0, 0, kRightGroup + 140 + 49, 28}, true, false);
    EXPECT_FALSE(shown(tight.place, Ctl::sliceGridSelect));
    // Only the grid list gives way; the type list stays, so the slice type can still be chosen in
    // a narrow strip.
    EXPECT_TRUE(shown(tight.place, Ctl::sliceTypeSelect));

    RowFacts trns = player(kSlice);
    // Type 2 swaps the grid list for the cuts knob, which has the lower limit.
    trns.sliceType = 2;
    EXPECT_TRUE(shown(layoutRow(trns, {0, 0, kRightGroup + 140 + 30, 28}, true, false).place, Ctl::cutsKnob));
    EXPECT_FALSE(shown(layoutRow(trns, {0, 0, kRightGroup + 140 + 29, 28}, true, false).place, Ctl::cutsKnob));
}

TEST(ControlRow, CompactAndClosedRows)
{
    const RowPlan loop = layoutRow(player(kLoop), {10, 50, 400, 28}, true, true);
    // KEYS takes 36 and a gap of 4 from the left; the right-hand group 200 from the right.
    EXPECT_EQ(loop.result, juce::Rectangle<int>(50, 50, 400 - 40 - kRightGroup, 28));
    // A one-shot has no KEYS pill, so the space begins at the row's own left edge and gains its 40
    // pixels.
    const RowPlan shot = layoutRow(player(kOneShot), {10, 50, 400, 28}, true, true);
    EXPECT_EQ(shot.result, juce::Rectangle<int>(10, 50, 400 - kRightGroup, 28));
    EXPECT_FALSE(shown(shot.place, Ctl::keysPill));

    const RowPlan closed = layoutRow(player(kLoop), {10, 50, 400, 28}, false, false);
    EXPECT_TRUE(closed.result.isEmpty());
    for (Ctl c : {Ctl::keysPill, Ctl::recordButton, Ctl::barLengthSelect, Ctl::gatePill, Ctl::xfadeKnob})
        EXPECT_FALSE(shown(closed.place, c));
    // The caption must be present but empty: an absent one would say nothing about it, while an
    // empty rectangle clears the one shown before.
    ASSERT_TRUE(closed.stretchCaption.has_value()) << "the neon row empties its STRETCH caption";
    EXPECT_TRUE(closed.stretchCaption->isEmpty());
}

// Goes through the edit window's panel for TRACK, KIT, SLICE and one-shot players at one size, so
// that the differences come from the player alone.
TEST(ControlPanel, WhatEachPlayerShows)
{
    RowFacts track = player(kLoop);
    track.isTrack = true;
    const PanelPlan t = layoutPanel(track, {0, 0, 300, 400}, 24);
    EXPECT_TRUE(shown(t.place, Ctl::crateStepper));
    EXPECT_TRUE(shown(t.place, Ctl::bpmField));
    EXPECT_TRUE(shown(t.place, Ctl::pitchField));
    EXPECT_TRUE(shown(t.place, Ctl::pitchModePill));
    for (Ctl c : {Ctl::loopPill, Ctl::kitPill, Ctl::recordButton, Ctl::barLengthSelect, Ctl::gatePill, Ctl::keysPill})
        EXPECT_FALSE(shown(t.place, c));
    EXPECT_EQ(t.pitchBlockForm, 3);
    // First band 24, gap 4, captions 9, fields 24, gap 4: the track area from 65 + 2.
    EXPECT_EQ(t.trackArea, juce::Rectangle<int>(0, 67, 300, 400 - 65 - 2));
    // It begins below the first band and a gap, 24 + 4 = 28. The width of 97 matches three columns
    // with two gaps of 4 in 300 pixels.
    EXPECT_EQ(t.bpmCaption, juce::Rectangle<int>(0, 28, 97, 9));

    const PanelPlan kit = layoutPanel(player(kKit), {0, 0, 300, 400}, 24);
    for (Ctl c : {Ctl::bpmField, Ctl::pitchModePill, Ctl::gatePill, Ctl::polyPill, Ctl::inKnob})
        EXPECT_FALSE(shown(kit.place, c));
    EXPECT_TRUE(kit.bpmCaption.isEmpty());
    EXPECT_TRUE(kit.stretchCaption.isEmpty());
    // Stricter than hidden: the widget must have no rectangle at all.
    EXPECT_FALSE(kit.place.at(Ctl::keysPill).has_value()) << "the options row is empty";
    EXPECT_TRUE(kit.trackArea.isEmpty());

    RowFacts slice = player(kSlice);
    slice.sliceType = 0;
    const PanelPlan s = layoutPanel(slice, {0, 0, 300, 400}, 24);
    // Four columns with three gaps of 4 are 72 pixels each, which puts the grid list at 76 and the
    // poly pill, in the fourth column, at 228.
    const int qw = (300 - 12) / 4;
    EXPECT_EQ(s.place.at(Ctl::sliceGridSelect)->getX(), qw + 4);
    EXPECT_EQ(s.place.at(Ctl::polyPill)->getX(), 3 * qw + 12);
    EXPECT_TRUE(shown(s.place, Ctl::sliceGridSelect));
    EXPECT_FALSE(shown(s.place, Ctl::cutsKnob));

    const PanelPlan shot = layoutPanel(player(kOneShot), {0, 0, 300, 400}, 24);
    EXPECT_TRUE(shown(shot.place, Ctl::xfadeKnob));
    EXPECT_TRUE(shown(shot.place, Ctl::sustainPill));
    // Five columns with four gaps of 4: 284 / 5 is cut to 56, so the last column starts at 240 and
    // the 20-pixel button centred in it at 258.
    const int pw = (300 - 16) / 5;
    EXPECT_EQ(shot.place.at(Ctl::recordButton)->getX(), 4 * pw + 16 + (pw - 20) / 2);
}

} // namespace
} // namespace jorv::ui::controls
