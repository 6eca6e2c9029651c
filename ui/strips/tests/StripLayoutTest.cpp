// A player strip's layout as numbers: the strip lays out from 214 x 45; its rail stands
// right or left; the roll stands beside the engine exactly from the designed widths and
// heights (the default split decides, whatever the user's split), never for a loop player;
// the split grip stops at the minima; the header steps through its fold levels as the strip
// narrows, caps the name cell and pins the gear and view switch while the top row is closed;
// a TRACK header offers its stem picker at 216 or 50 pixels or hands it to the deck row; and
// the rail, the roll row and the view chips show the designed rows and controls by size.
#include "ui/strips/StripLayout.h"

#include "app/widgets/NeonRow.h"

#include <gtest/gtest.h>

namespace jorv::ui::strip {
namespace {

// Feeds strip sizes and flags into the layout functions and compares the rectangles, widths and
// reason codes they return with literal pixel values. Small builders fill the input structs, each
// test changes the few fields it is about, and no window or component is created. Text width is
// faked at 6 pixels a character, so "KIT" measures 18 whatever fonts the machine has. Results of
// one function feed another in places: the chips are placed from a column result, and header
// widths come from the same length function that the expected totals use.
const controls::Measure kMeasure = [](const juce::String& s) { return 6.0f * static_cast<float>(s.length()); };
// The order matches the mode numbers used throughout the tests: 0 is the loop player, 2 the slice
// player, 3 the synth and 4 the kit.
const juce::StringArray kModeItems {"LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT"};

// Sets just size and mode, so every other field keeps the default of ColumnIn and a test shows
// exactly which flags it depends on.
ColumnIn strip(int w, int h, int mode)
{
    ColumnIn in;
    in.width = w;
    in.height = h;
    in.mode = mode;
    return in;
}

TEST(StripColumn, LaysOutFrom214By45AndPlacesTheRail)
{
    EXPECT_FALSE(column(strip(213, 300, 1)).laidOut);
    EXPECT_FALSE(column(strip(300, 44, 1)).laidOut);
    // The rail side takes 94 pixels, so a 214 strip leaves a body of 120. The header is 121 wide
    // because it shares one pixel column with the rail seam at x 120.
    const ColumnOut right = column(strip(214, 45, 1));
    ASSERT_TRUE(right.laidOut);
    EXPECT_EQ(right.railArea, juce::Rectangle<int>(120, 0, 70, 45));
    EXPECT_EQ(right.railSeamX, 120);
    EXPECT_EQ(right.bodyX, 0);
    EXPECT_EQ(right.header, juce::Rectangle<int>(0, 0, 121, 37));

    ColumnIn in = strip(300, 400, 1);
    in.railLeft = true;
    const ColumnOut left = column(in);
    EXPECT_EQ(left.railArea.getX(), 0);
    // Mirrored, the shared column is 93, one pixel left of the body at 94. Header and waveform
    // therefore start at 93 and run 207 pixels to the strip's right edge at 300.
    EXPECT_EQ(left.railSeamX, 93);
    EXPECT_EQ(left.bodyX, 94);
    EXPECT_EQ(left.header, juce::Rectangle<int>(93, 0, 207, 37));
    EXPECT_TRUE(left.waveLeftSeam);
    EXPECT_EQ(left.waveform, juce::Rectangle<int>(93, 37, 207, 363));
}

TEST(StripColumn, RollBesideFromTheDesignedWidths)
{
    struct Case {
        int mode;
        int width; // the narrowest strip that shows the roll beside
        int engine, roll;
    };
    // Each width is the 94 pixel rail side, the engine, a one pixel seam and the roll: 489 = 94 +
    // 200 + 1 + 194. For the synth the threshold is not the sum of the drag minima, which would
    // give 220 + 228 + 95 = 543; the default split hands the engine 227 here, so 550 is needed.
    const Case cases[] = {{1, 489, 200, 194}, {3, 550, 227, 228}, {4, 657, 308, 254}};
    for (const Case& c : cases) {
        ColumnIn in = strip(c.width, 400, c.mode);
        in.rollBeside = true;
        in.splitRatio = 0.9; // a user's split changes the widths, not the test
        const ColumnOut at = column(in);
        EXPECT_TRUE(at.beside) << c.mode;
        EXPECT_EQ(at.besideReason, 0);
        // A negative ratio stands for no user split, so the exact widths below are those of the
        // default split.
        in.splitRatio = -1.0;
        const ColumnOut exact = column(in);
        EXPECT_EQ(exact.engine.getWidth(), c.engine) << c.mode;
        EXPECT_EQ(exact.roll.getWidth(), c.roll) << c.mode;
        EXPECT_EQ(exact.roll.getX(), c.engine + 1);
        // The grip is 13 pixels wide and centred on the seam, 6 to each side, and spans the body
        // below the 37 pixel header.
        EXPECT_EQ(exact.grip, juce::Rectangle<int>(c.engine - 6, 37, 13, 363));
        in.width = c.width - 1;
        const ColumnOut narrow = column(in);
        EXPECT_FALSE(narrow.beside) << c.mode;
        EXPECT_EQ(narrow.besideReason, 4);
    }

    ColumnIn loop = strip(900, 400, 0);
    loop.rollBeside = true;
    const ColumnOut l = column(loop);
    EXPECT_FALSE(l.beside);
    EXPECT_EQ(l.besideReason, 2);
    EXPECT_FALSE(l.besidePossible) << "the view switch is disabled for a loop player";
    EXPECT_FALSE(l.rollAvailable);

    // The height limit is a body of 64: 100 - 37 = 63 fails and 101 - 37 = 64 passes. With the
    // width ample, the reason then goes from 3 to 0, and to 1 once the roll beside is not asked
    // for.
    ColumnIn low = strip(900, 100, 1);
    low.rollBeside = true;
    EXPECT_EQ(column(low).besideReason, 3) << "a body of 63 pixels is too low";
    low.height = 101;
    EXPECT_EQ(column(low).besideReason, 0);
    low.rollBeside = false;
    EXPECT_EQ(column(low).besideReason, 1);
}

TEST(StripColumn, SplitGripStopsAtTheMinima)
{
    struct Case {
        int kind, width, minEngine, minRoll;
    };
    // The kinds 0, 1 and 2 carry the minima of the modes 1, 3 and 4 above.
    for (const Case& c : {Case {0, 700, 200, 194}, Case {1, 700, 220, 228}, Case {2, 800, 308, 254}}) {
        // What engine and roll share: the strip less the 94 pixel rail side and the one pixel
        // seam. A 700 strip leaves 605, so the engine of kind 0 stops at 605 - 194 = 411.
        const int inner = c.width - 95;
        EXPECT_EQ(dragSplit(c.width, false, c.kind, -50).engineWidth, c.minEngine);
        EXPECT_EQ(dragSplit(c.width, false, c.kind, 5000).engineWidth, inner - c.minRoll);
        const Split mid = dragSplit(c.width, false, c.kind, inner / 2 + 10);
        // The ratio is taken from the engine width over the shared width, not over the whole
        // strip, so it can be applied again at another strip width.
        EXPECT_NEAR(mid.ratio, static_cast<double>(mid.engineWidth) / inner, 1e-12);
    }
    // The drag position counts from the strip's left edge; with the rail on the left its 94 pixels
    // come off first, so 394 gives an engine of 300.
    EXPECT_EQ(dragSplit(800, true, 0, 94 + 300).engineWidth, 300) << "a left rail moves the body";
}

TEST(StripColumn, ControlRowCompactTopAndViews)
{
    ColumnIn in = strip(500, 300, 1);
    in.editRowOpen = true;
    const ColumnOut open = column(in);
    EXPECT_TRUE(open.controlRowOpen);
    // Of the 263 pixels below the header the open row takes 31: its own 28 and a gap of 3. The
    // body ends at 37 + 232 = 269 and the row runs from 272 to 300, inset 6 pixels at both ends of
    // the 406 wide body.
    EXPECT_EQ(open.bodyH, 232);
    EXPECT_EQ(open.controlRow, juce::Rectangle<int>(6, 272, 394, 28));

    in.isTrack = true;
    EXPECT_FALSE(column(in).controlRowOpen) << "a TRACK has no control row";

    ColumnIn top = strip(500, 300, 0);
    top.topRowClosed = true;
    const ColumnOut compact = column(top);
    EXPECT_TRUE(compact.compactTop);
    EXPECT_EQ(compact.engine, juce::Rectangle<int>(0, 0, 406, 300));
    top.mode = 3;
    EXPECT_FALSE(column(top).compactTop) << "a synth face keeps its header";

    ColumnIn roll = strip(500, 300, 1);
    roll.rollView = true;
    const ColumnOut alone = column(roll);
    EXPECT_TRUE(alone.rollAlone);
    EXPECT_FALSE(alone.waveformVisible);
    EXPECT_TRUE(alone.rollVisible);
    EXPECT_EQ(alone.rollView.getWidth(), 406 - 34) << "the chips column stays free";

    ColumnIn kit = strip(700, 300, 4);
    kit.rollBeside = true;
    const ColumnOut k = column(kit);
    EXPECT_TRUE(k.beside);
    EXPECT_TRUE(k.kitFaceVisible);
    EXPECT_EQ(k.rollView.getWidth(), k.roll.getWidth() - 34) << "beside a kit face the roll leaves the chips room";
}

// The length callback receives the row facts from the layout instead of capturing them, so
// header() can ask for the lengths of a changed row, such as one without BPM, at any fold. Full
// and short name get the same preferred width, which keeps the name from shrinking between the
// two.
HeaderIn headerFor(int width, int mode, int namePreferred)
{
    HeaderIn in;
    in.width = width;
    in.synthOrKit = mode == 3 || mode == 4;
    in.namePreferred = namePreferred;
    in.nameShortPreferred = namePreferred;
    in.row.bound = true;
    in.row.mode = mode;
    in.lengths = [](int fold, const controls::RowFacts& row) {
        return controls::headerLengths(row, fold, kMeasure, kModeItems);
    };
    return in;
}

// The width a sample player's header needs at a fold.
int needAt(int fold, int namePreferred, int mode)
{
    // Rebuilds the total independently of header(), so the fold thresholds are checked against a
    // second calculation. The name is capped at 160 or 110 but the lower limit of 56 is not
    // applied, so pass a preferred width of at least 56; the tests use 80.
    controls::RowFacts row;
    row.bound = true;
    row.mode = mode;
    std::vector<int> w {35, std::min(namePreferred, mode >= 3 ? 160 : 110) - (fold == 0 ? 29 : 25)};
    for (int l : controls::headerLengths(row, fold, kMeasure, kModeItems))
        w.push_back(l);
    w.push_back(fold == 0 ? 57 : 49);
    w.push_back(fold == 0 ? 42 : 36);
    w.push_back(fold == 0 ? 32 : 28);
    return NeonRow::needed(w);
}

TEST(StripHeader, FoldLevelsStepAsTheStripNarrows)
{
    // Each total is the narrowest width at which its level still fits: at n0 the fold is 0, one
    // pixel less gives 1, and so on down to 3.
    const int n0 = needAt(0, 80, 1);
    const int n1 = needAt(1, 80, 1);
    const int n2 = needAt(2, 80, 1);
    ASSERT_GT(n0, n1);
    ASSERT_GT(n1, n2);
    EXPECT_EQ(header(headerFor(n0, 1, 80)).fold, 0);
    EXPECT_EQ(header(headerFor(n0 - 1, 1, 80)).fold, 1);
    EXPECT_EQ(header(headerFor(n1, 1, 80)).fold, 1);
    EXPECT_EQ(header(headerFor(n1 - 1, 1, 80)).fold, 2);
    EXPECT_EQ(header(headerFor(n2, 1, 80)).fold, 2);
    EXPECT_EQ(header(headerFor(n2 - 1, 1, 80)).fold, 3);
    int last = 0;
    for (int w = 900; w >= 150; --w) {
        const int fold = header(headerFor(w, 1, 80)).fold;
        EXPECT_GE(fold, last) << "never back to a wider level while narrowing, at " << w;
        last = fold;
    }
    const HeaderOut one = header(headerFor(n1, 1, 80));
    const auto& cells = one.cells;
    // Counted from the end, since the number of cells before them depends on the row.
    EXPECT_EQ(cells[cells.size() - 3].width, 49) << "view switch";
    EXPECT_EQ(cells[cells.size() - 2].width, 36) << "EDIT";
    EXPECT_EQ(cells[cells.size() - 1].width, 28) << "gear";
}

TEST(StripHeader, NameCellCapsAndTheClosedTopRow)
{
    EXPECT_EQ(header(headerFor(1400, 4, 400)).nameWidth, 160) << "a kit's long name";
    EXPECT_EQ(header(headerFor(1400, 1, 400)).nameWidth, 110) << "a sample strip";
    EXPECT_EQ(header(headerFor(1400, 1, 30)).nameWidth, 56) << "at least 56";

    for (int w : {700, 420, 260}) {
        HeaderIn in = headerFor(w, 1, 80);
        in.topRowClosed = true;
        const HeaderOut out = header(in);
        ASSERT_TRUE(out.gear.has_value());
        EXPECT_EQ(*out.gear, juce::Rectangle<int>(w - 34, 0, 34, 37)) << w;
        // The view cell is 59 wide but starts 58 before the gear, so the two share a border
        // column: at 700 it covers 608 to 666 and the gear starts at 666.
        EXPECT_EQ(*out.view, juce::Rectangle<int>(w - 34 - 58, 0, 59, 37)) << w;
    }
    // The shade includes the pixel column at its right bound, hence 251 and not 250. The tab below
    // reaches the header's right edge only when its flag is set, and otherwise stops one pixel
    // short.
    EXPECT_EQ(headerShade({0, 0, 500, 37}, 150, 400), juce::Rectangle<int>(150, 0, 251, 37));
    EXPECT_EQ(headerTab({0, 0, 500, 37}, 400, false), juce::Rectangle<int>(400, 0, 99, 37));
    EXPECT_EQ(headerTab({0, 0, 500, 37}, 400, true), juce::Rectangle<int>(400, 0, 100, 37));
}

TEST(StripHeader, TrackStemPickerWidths)
{
    const auto track = [](int w) {
        HeaderIn in = headerFor(w, 0, 80);
        // Both flags are needed: one steers the header's own choices, the other travels in the row
        // facts handed to the length callback.
        in.isTrack = true;
        in.row.isTrack = true;
        in.stemsAvailable = true;
        return header(in);
    };
    const HeaderOut wide = track(700);
    EXPECT_TRUE(wide.stemInHeader);
    EXPECT_EQ(wide.row.extraCellUnits, 216);
    EXPECT_EQ(wide.row.pitchBlockStyle, 0);
    EXPECT_EQ(wide.fold, 0);

    const HeaderOut mid = track(600);
    EXPECT_TRUE(mid.stemInHeader);
    EXPECT_EQ(mid.row.extraCellUnits, 50) << "less than 271 pixels beyond the level-0 total";

    const HeaderOut tight = track(390);
    EXPECT_FALSE(tight.stemInHeader);
    EXPECT_TRUE(tight.deckShowsStems) << "the deck row shows its own stem picker";
    EXPECT_TRUE(tight.row.showBpm);
    EXPECT_EQ(tight.row.pitchBlockStyle, 1);
    EXPECT_EQ(tight.fold, 1);

    const HeaderOut none = track(150);
    EXPECT_FALSE(none.row.showBpm) << "no candidate fits: BPM and the key cell go";
    EXPECT_FALSE(none.row.showPitchBlock);
    EXPECT_EQ(none.cells.front().name, "number");
    EXPECT_EQ(none.cells.back().name, "gear");
}

TEST(StripRail, RowsByHeight)
{
    struct Case {
        int h, rows, rowHeight, play;
        int faders;
    };
    // Each height adds up as rows times row height, plus play, plus one pixel a row and 2 more: 8
    // * 10 + 20 + 8 + 2 = 110, and 9 * 17 + 136 + 9 + 2 = 300. One shown row has no fader, so 8
    // rows give 7 and a single row gives none.
    const Case cases[] = {
        {110, 8, 10, 20, 7},
        {121, 9, 10, 20, 8},
        {54, 2, 15, 20, 1},
        {33, 1, 10, 20, 0},
        {32, 0, 0, 30, 0},
        {300, 9, 17, 136, 8},
    };
    for (const Case& c : cases) {
        const RailOut out = rail({0, 0, 70, c.h});
        EXPECT_EQ(out.rows, c.rows) << c.h;
        EXPECT_EQ(out.rowHeight, c.rowHeight) << c.h;
        EXPECT_EQ(out.playHeight, c.play) << c.h;
        int shown = 0;
        for (bool s : out.faderShown)
            shown += s ? 1 : 0;
        EXPECT_EQ(shown, c.faders) << c.h;
        // The volume overlaps the last rail column, so both end at 69 + 25 = 94, the width the
        // column layout reserves.
        EXPECT_EQ(out.volume, juce::Rectangle<int>(69, 0, 25, c.h));
    }
    // Rows are not simply cut from the bottom: with room for two, PITCH stays and the ones between
    // go.
    EXPECT_EQ(rail({0, 0, 70, 54}).names, juce::StringArray({"HIGH", "PITCH", "play"}));
    EXPECT_EQ(rail({0, 0, 70, 110}).names,
        juce::StringArray({"HIGH", "MID", "LOW", "FILTER", "DLY", "REV", "DRV", "PITCH", "play"}));
}

TEST(StripRollRow, ControlsByWidth)
{
    const RollRowOut w200 = rollRow({0, 0, 200, 28}, false);
    EXPECT_FALSE(w200.view.has_value());
    ASSERT_TRUE(w200.rows.has_value());
    // From the right: ROWS takes 56, then a gap of 4, then 80 for the quantise field, which leaves
    // 56 on the left for the other two controls. At 120 those all go and the field takes the full
    // width.
    EXPECT_EQ(*w200.rows, juce::Rectangle<int>(144, 4, 56, 20));
    EXPECT_TRUE(w200.times2.has_value());
    EXPECT_TRUE(w200.half.has_value());
    EXPECT_EQ(*w200.quant, juce::Rectangle<int>(60, 4, 80, 20));

    const RollRowOut w120 = rollRow({0, 0, 120, 28}, false);
    EXPECT_FALSE(w120.rows || w120.times2 || w120.half || w120.view);
    EXPECT_EQ(*w120.quant, juce::Rectangle<int>(0, 4, 120, 20));

    const RollRowOut w300 = rollRow({0, 0, 300, 28}, true);
    EXPECT_EQ(*w300.view, juce::Rectangle<int>(232, 4, 68, 20));
    EXPECT_FALSE(w300.rows.has_value()) << "a KIT player has no ROWS";
}

TEST(StripChips, ColumnAndZoomTarget)
{
    ColumnIn in = strip(500, 300, 1);
    const ColumnOut col = column(in);
    const ChipsOut c = chips(in, col);
    EXPECT_TRUE(c.chipsVisible);
    // Chips are 22 wide with 6 pixels either side, which makes the 34 that the roll view leaves
    // free. They start 4 below the header and step by 18.
    EXPECT_EQ(c.plus, juce::Rectangle<int>(406 - 6 - 22, 41, 22, 16));
    EXPECT_EQ(c.minus.getY(), 59);
    EXPECT_EQ(c.grid.getY(), 77);
    EXPECT_EQ(c.snap, juce::Rectangle<int>(378, 95, 22, 15));
    EXPECT_FALSE(c.zoomTargetRoll);

    in.rollView = true;
    EXPECT_TRUE(chips(in, column(in)).zoomTargetRoll);

    ColumnIn slice = strip(500, 300, 2);
    EXPECT_FALSE(chips(slice, column(slice)).snapVisible) << "a slice player's engine view has no snap field";
    ColumnIn synth = strip(500, 300, 3);
    EXPECT_FALSE(chips(synth, column(synth)).chipsVisible) << "no chips over a synth face alone";
    // The snap field ends at 95 + 15 = 110, which is a body of 73; a height of 109 leaves 72, so
    // the chips go.
    ColumnIn low = strip(500, 109, 1);
    EXPECT_FALSE(chips(low, column(low)).chipsVisible) << "a body below 73 pixels";
}

TEST(StripFileName, WidthRule)
{
    // The text width is raised to at least 66 + 8 = 74, gains 12, and is then held between 0 and
    // the available width: 30 gives 86, 200 gives 212, and negative room gives 0 rather than a
    // negative width.
    EXPECT_EQ(fileNameWidth(30, 66, 500), 66 + 8 + 12);
    EXPECT_EQ(fileNameWidth(200, 66, 500), 212);
    EXPECT_EQ(fileNameWidth(200, 66, 150), 150);
    EXPECT_EQ(fileNameWidth(200, 66, -5), 0);
}

} // namespace
} // namespace jorv::ui::strip
