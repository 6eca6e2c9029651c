/*
 * Works out a strip's pixel geometry from plain sizes and flags, without touching a component or
 * keeping anything between calls. column() comes first: it divides the strip into rail, header and
 * body, and decides whether engine, roll or both are shown. chips() builds on that result, so it
 * needs the ColumnOut made from the same ColumnIn. dragSplit() turns a pointer position into the
 * kind of ratio column() reads back, under the same minimum widths. header() picks the widest cell
 * forms that fit, while the rail and roll row drop cells as space shrinks.
 */
#include "ui/strips/StripLayout.h"

#include "app/widgets/NeonRow.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui::strip {

// Takes the kind from engineKindOf(), not the mode. column() and dragSplit() must both use these
// minima, or a drag could end at a split that the layout then moves.
int minEngineWidth(int kind)
{
    return kind == 1 ? 220 : kind == 2 ? 308 : 200;
}

int minRollWidth(int kind)
{
    return kind == 1 ? 228 : kind == 2 ? 254 : 194;
}

// Every mode other than 3 and 4 counts as kind 0, including modes added later.
int engineKindOf(int mode)
{
    return mode == 3 ? 1 : mode == 4 ? 2 : 0;
}

ColumnOut column(const ColumnIn& in)
{
    ColumnOut out;
    const int W = in.width;
    const int H = in.height;
    // Too small a strip returns before laidOut is set, so a caller has to look at that flag before
    // using any rectangle.
    if (W < kMinW || H < kMinH)
        return out;
    out.laidOut = true;

    // The rail, and its seam.
    const int railX = in.railLeft ? 0 : W - kRailW;
    out.railArea = {railX, 0, 70, H};
    out.railSeamX = in.railLeft ? kRailW - 1 : W - kRailW;

    // The body column and its header, one pixel wider on the seam side.
    out.bodyX = in.railLeft ? kRailW : 0;
    out.bodyW = W - kRailW;
    out.header = {in.railLeft ? kRailW - 1 : 0, 0, W - kRailW + 1, kHeaderH};

    // The engine kind and the split's minima.
    const bool loop = in.mode == 0;
    const bool synthOrKit = in.mode == 3 || in.mode == 4;
    out.engineKind = engineKindOf(in.mode);
    const int minEngine = minEngineWidth(out.engineKind);
    const int minRoll = minRollWidth(out.engineKind);
    out.inner = W - 95;
    const int I = out.inner;
    // Half the inner width unless the engine needs more. At width 600 the inner width is 505: kind
    // 0 gets 252 and leaves 253 for the roll, but kind 2 takes 308 and leaves 197, short of the
    // 254 its roll needs.
    const int defaultEngine = std::max(minEngine, I / 2);

    // The control row.
    out.controlRowOpen = in.editRowOpen && H - kHeaderH >= 56 && !in.isTrack;
    out.bodyH = out.controlRowOpen ? H - 68 : H - kHeaderH;
    if (out.controlRowOpen)
        out.controlRow = {out.bodyX + 6, H - 28, out.bodyW - 12, 28};

    // The roll beside the engine.
    const int besideHeight = in.editRowOpen && H >= 93 ? H - 68 : H - kHeaderH;
    const bool heightOk = besideHeight >= 64;
    const bool widthOk = I - defaultEngine >= minRoll;
    // The first failing test gives the reason, so the order matters: 1 not asked for, 2 loop mode,
    // 3 too low, 4 too narrow, 0 shown.
    if (!in.rollBeside)
        out.besideReason = 1;
    else if (loop)
        out.besideReason = 2;
    else if (!heightOk)
        out.besideReason = 3;
    else if (!widthOk)
        out.besideReason = 4;
    else
        out.besideReason = 0;
    out.beside = out.besideReason == 0;
    // Leaves out whether the roll was asked for, so it tells if asking would work.
    out.besidePossible = !loop && heightOk && widthOk;
    int engineW = defaultEngine;
    // A negative ratio means no stored split. The last test keeps the clamp's bounds in order.
    // With an inner width of 505 and kind 0, a ratio of 0.8 asks for 404 and gets 311, which
    // leaves the roll its 194.
    if (out.beside && in.splitRatio >= 0.0 && I - minRoll >= minEngine)
        engineW = std::clamp(static_cast<int>(std::lround(in.splitRatio * I)), minEngine, I - minRoll);

    // The roll alone.
    out.rollAvailable = out.bodyH >= 64 && !loop;
    // Standing beside the engine wins over standing alone, so the two are not set together.
    out.rollAlone = out.rollAvailable && in.rollView && !out.beside;
    out.engineVisible = !out.rollAlone;

    // The compact top.
    out.compactTop = in.topRowClosed && !out.rollAlone && !out.beside && !synthOrKit && !in.isTrack;

    // The body's halves.
    out.engine = {out.bodyX, kHeaderH, out.bodyW, out.bodyH};
    out.roll = out.engine;
    if (out.beside) {
        const int rollW = I - engineW;
        out.engine = {out.bodyX, kHeaderH, engineW, out.bodyH};
        out.splitSeamX = out.bodyX + engineW;
        out.roll = {out.bodyX + engineW + 1, kHeaderH, rollW, out.bodyH};
        // Reaches six pixels to each side of the one-pixel seam, so it lies over both halves.
        out.grip = {*out.splitSeamX - 6, kHeaderH, 13, out.bodyH};
    }
    // The engine grows up over the header here. This has to come before the waveform, file name
    // and stem picker, which all take their place from out.engine.
    if (out.compactTop)
        out.engine = {out.bodyX, 0, out.bodyW, out.bodyH + kHeaderH};

    // The engine's views.
    out.waveform = out.engine;
    // The waveform runs one pixel over each seam it touches, and the flags say on which sides.
    // With the rail at the right, the right seam is the split's when the roll is beside, otherwise
    // the rail's.
    if (in.railLeft) {
        out.waveform = out.waveform.withX(out.waveform.getX() - 1).withWidth(out.waveform.getWidth() + 1);
        out.waveLeftSeam = true;
        if (out.beside) {
            out.waveform = out.waveform.withWidth(out.waveform.getWidth() + 1);
            out.waveRightSeam = true;
        }
    } else {
        out.waveform = out.waveform.withWidth(out.waveform.getWidth() + 1);
        out.waveRightSeam = true;
    }
    // When the engine is visible, exactly one of these four is true. Modes 3 and 4 outrank
    // isTrack.
    out.waveformVisible = out.engineVisible && !synthOrKit && !in.isTrack;
    out.trackFaceVisible = in.isTrack && !synthOrKit && out.engineVisible;
    out.synthFaceVisible = in.mode == 3 && out.engineVisible;
    out.kitFaceVisible = in.mode == 4 && out.engineVisible;

    // The roll, leaving the chips column free unless it stands beside a sample engine.
    out.rollView = out.roll;
    const bool besideSampleEngine = out.beside && !synthOrKit;
    // The limit of 73 is the one chips() uses for showing the chips, so the two must change
    // together. Beside a sample engine the chips stand on the engine, and the roll keeps its full
    // width.
    if (out.bodyH >= 73 && !besideSampleEngine)
        out.rollView = out.rollView.withWidth(std::max(0, out.rollView.getWidth() - 34));
    out.rollVisible = out.rollAlone || out.beside;

    // The file-name label.
    out.fileNameVisible = out.engineVisible && !synthOrKit && in.sampleShown && out.bodyH > 44 && !in.isTrack
        && out.engine.getWidth() > 69;
    out.fileNameOrigin = {out.engine.getX() + 4, out.engine.getY() + 15};
    out.fileNameMaxWidth = out.engine.getWidth() - 40;

    // The body's stem picker.
    out.stemPickerVisible = out.engineVisible && !synthOrKit && in.stemsAvailable && in.sampleLoaded && !in.isTrack
        && out.bodyH > 39;
    out.stemPickerOrigin = {out.engine.getX() + 4, out.engine.getBottom() - 18};
    out.stemPickerMaxWidth = out.engine.getWidth() - 48;
    return out;
}

// x is measured from the strip's left edge, as the body's offset is taken off here.
Split dragSplit(int width, bool railLeft, int engineKind, int x)
{
    Split s;
    const int B = width - kRailW;
    const int I = B - 1;
    const int bodyX = railLeft ? kRailW : 0;
    const int lo = minEngineWidth(engineKind);
    const int hi = I - minRollWidth(engineKind);
    // When both minima don't fit, the engine keeps its own, because std::clamp must not be given a
    // low bound above the high one.
    s.engineWidth = hi < lo ? lo : std::clamp(x - bodyX, lo, hi);
    // The ratio is of the inner width, because column() multiplies it by its own inner width; the
    // two must agree for the seam to return to where it was dropped. A body under 2 pixels would
    // divide by zero or less, so it gives -1, which column() reads as no split.
    s.ratio = B < 2 ? -1.0 : static_cast<double>(s.engineWidth) / static_cast<double>(I);
    return s;
}

namespace {

int fitTotal(const std::vector<int>& widths)
{
    return NeonRow::needed(widths);
}

} // namespace

// A strip that isn't a track folds its cells step by step and then sizes the name from what is
// left. A track drops whole cells instead and lets the name take the rest.
HeaderOut header(const HeaderIn& in)
{
    HeaderOut out;
    out.row = in.row;
    const int W = in.width;
    const int number = in.tagWidth + 35;
    const auto lengths = [&](int fold, const controls::RowFacts& row) {
        return in.lengths ? in.lengths(fold, row) : std::vector<int> {controls::stepperCellWidth(fold)};
    };
    const int view0 = 57, view1 = 49, edit0 = 42, edit1 = 36, gear0 = 32, gear1 = 28;

    if (!in.isTrack) {
        const int cap = in.synthOrKit ? 160 : 110;
        const int preferred = std::min(in.namePreferred, cap);
        int fold = 3;
        // Stops at the first level that fits. Level 3 is the last resort and is taken without a
        // test of its width.
        for (int f = 0; f <= 2; ++f) {
            // The name is counted below its preferred width, so a slightly shortened name is
            // accepted before the cells fold: 110 counts as 81 at level 0 and 85 after that.
            std::vector<int> w {number, preferred - (f == 0 ? 29 : 25)};
            for (int l : lengths(f, out.row))
                w.push_back(l);
            w.push_back(f == 0 ? view0 : view1);
            w.push_back(f == 0 ? edit0 : edit1);
            w.push_back(f == 0 ? gear0 : gear1);
            if (fitTotal(w) <= W) {
                fold = f;
                break;
            }
        }
        out.fold = fold;
        out.row.modeFold = fold;
        const auto rowLengths = lengths(fold, out.row);
        const int viewW = fold == 0 ? view0 : view1;
        const int editW = fold == 0 ? edit0 : edit1;
        const int gearW = fold == 0 ? gear0 : gear1;
        std::vector<int> others {number};
        for (int l : rowLengths)
            others.push_back(l);
        others.push_back(viewW);
        others.push_back(editW);
        others.push_back(gearW);
        const int space = std::max(56, W - fitTotal(others) - 1);
        int nameW = 0;
        // The full name is used if it fits, otherwise the short one. With 110 preferred, 90 free
        // and a short width of 70, the name gets 70.
        if (space >= preferred)
            nameW = in.nameCompact ? preferred : std::max(56, preferred);
        else
            nameW = std::min(std::min(in.nameCompact ? in.nameShortPreferred : std::max(56, in.nameShortPreferred), cap),
                space);
        out.nameWidth = nameW;
        out.cells.push_back({"number", number, false});
        out.cells.push_back({"name", nameW, false});
        for (int l : rowLengths)
            out.cells.push_back({{}, l, false}); // names and stretch come from the row
        out.cells.push_back({"view", viewW, true});
        out.cells.push_back({"EDIT", editW, true});
        out.cells.push_back({"gear", gearW, true});
        if (in.topRowClosed) {
            const juce::Rectangle<int> gear(W - 34, 0, 34, kHeaderH);
            out.gear = gear;
            // The view cell shares one pixel column with the gear: at width 500 the gear starts at
            // 466 and the view runs from 408 to 467.
            out.view = juce::Rectangle<int>(gear.getX() - 58, 0, 59, kHeaderH);
        }
        return out;
    }

    // A TRACK: BPM and the key cell in the widest form that leaves 54 pixels spare.
    const auto total = [&](const controls::RowFacts& row, int fold) {
        // The name is counted at its minimum of 56, and the row's first cell is left out, as it is
        // when the cells are built below.
        std::vector<int> w {number, 56};
        const auto l = lengths(fold, row);
        for (std::size_t i = 1; i < l.size(); ++i)
            w.push_back(l[i]);
        w.push_back(fold == 0 ? edit0 : edit1);
        w.push_back(fold == 0 ? gear0 : gear1);
        return fitTotal(w);
    };
    controls::RowFacts row = out.row;
    row.showBpm = true;
    row.showPitchBlock = true;
    row.hasExtraCell = false;
    row.extraCellUnits = 0;
    controls::RowFacts level0 = row;
    level0.pitchBlockStyle = 0;
    const int level0Total = total(level0, 0);
    // Pairs of pitch block style and fold, tried in this order, so an earlier pair wins even if
    // later ones fit too.
    const std::pair<int, int> candidates[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}};
    const auto tryAll = [&](controls::RowFacts base) -> std::optional<std::pair<controls::RowFacts, int>> {
        for (const auto& [style, fold] : candidates) {
            controls::RowFacts r = base;
            r.pitchBlockStyle = style;
            if (total(r, fold) + 54 <= W)
                return std::make_pair(r, fold);
        }
        return std::nullopt;
    };
    std::optional<std::pair<controls::RowFacts, int>> chosen;
    if (in.stemsAvailable) {
        controls::RowFacts withStem = row;
        withStem.hasExtraCell = true;
        // The size follows the room left beside the plain row: with that row at 400, a width of
        // 670 leaves 270 and gives 50, while 671 gives 216.
        withStem.extraCellUnits = W - level0Total < 271 ? 50 : 216;
        chosen = tryAll(withStem);
        if (chosen)
            out.stemInHeader = true;
        else
            out.deckShowsStems = true;
    }
    // Reached without stems, or when no form had room for the stem cell. The second case has
    // already set deckShowsStems.
    if (!chosen)
        chosen = tryAll(row);
    int fold = 0;
    if (chosen) {
        row = chosen->first;
        fold = chosen->second;
    } else {
        row.showBpm = false;
        row.showPitchBlock = false;
        controls::RowFacts noBpm = row;
        controls::RowFacts withBpm = row;
        withBpm.showBpm = true;
        const bool narrow = W < level0Total;
        // withBpm is only measured here; the row that goes out has neither BPM nor pitch block.
        const bool nameShort = W - total(withBpm, 0) < in.namePreferred && W - total(noBpm, 0) < in.namePreferred;
        fold = narrow || nameShort ? 1 : 0;
    }
    out.fold = fold;
    row.modeFold = fold;
    out.row = row;
    const int editW = fold == 0 ? edit0 : edit1;
    const int gearW = fold == 0 ? gear0 : gear1;
    // total() already holds 56 for the name, so only the leftover is added. A form chosen above
    // left at least 54, which makes the name 110 or wider.
    out.nameWidth = std::max(56, 56 + (W - total(row, fold)));
    out.cells.push_back({"number", number, false});
    out.cells.push_back({"name", out.nameWidth, true});
    const auto l = lengths(fold, row);
    for (std::size_t i = 1; i < l.size(); ++i)
        out.cells.push_back({{}, l[i], false});
    out.cells.push_back({"EDIT", editW, false});
    out.cells.push_back({"gear", gearW, false});
    return out;
}

// Includes the pixel column at closeX: from 120 to 300 the width is 181.
juce::Rectangle<int> headerShade(juce::Rectangle<int> h, int firstRowCellX, int closeX)
{
    return {firstRowCellX, h.getY(), std::max(0, closeX - firstRowCellX + 1), h.getHeight()};
}

juce::Rectangle<int> headerTab(juce::Rectangle<int> h, int closeX, bool railLeft)
{
    // With the rail at the right, the header's last pixel lies on the rail's seam and is left out.
    const int right = railLeft ? h.getRight() : h.getRight() - 1;
    return {closeX, h.getY(), std::max(0, right - closeX), h.getHeight()};
}

// Rows are taken away from the bottom of the fader list, so SC goes first. The last row is for
// PITCH, so five rows show four faders. faders and faderShown keep eight entries at any height,
// and names lists just the cells that are placed.
RailOut rail(juce::Rectangle<int> column)
{
    RailOut out;
    const int h = column.getHeight();
    const int x = column.getX();
    // Rows by height: 121 and more 9, 110+ 8, 99+ 7, 88+ 6, 77+ 5, 66+ 4, 55+ 3, 44+ 2, 33+ 1.
    int b = 0;
    if (h > 120) {
        b = 9;
    } else {
        const int steps[] = {110, 99, 88, 77, 66, 55, 44, 33};
        for (int i = 0; i < 8; ++i)
            if (h >= steps[i]) {
                b = 8 - i;
                break;
            }
    }
    out.rows = b;
    const juce::StringArray faderNames {"HIGH", "MID", "LOW", "FILTER", "DLY", "REV", "DRV", "SC"};
    out.faders.assign(8, {});
    out.faderShown.assign(8, false);
    if (b == 0) {
        out.playHeight = h >= 3 ? h - 2 : 0;
        out.play = {x, column.getY() + 1, 70, out.playHeight};
        out.names.add("play");
        out.volume = {x + 69, column.getY(), 25, h};
        return out;
    }
    // Keeps at least 20 pixels for play after the rows and their one-pixel gaps. At height 121,
    // nine rows of 10 leave 20; at 200 the rows stop at 17 and play grows to 36.
    const int r = std::min(17, (h - 22 - b) / b);
    out.rowHeight = r;
    out.playHeight = h - 2 - b * (r + 1);
    int y = column.getY() + 1;
    for (int i = 0; i < b - 1; ++i) {
        out.faders[static_cast<std::size_t>(i)] = {x, y, 70, r};
        out.faderShown[static_cast<std::size_t>(i)] = true;
        out.names.add(faderNames[i]);
        y += r + 1;
    }
    out.pitch = juce::Rectangle<int>(x, y, 70, r);
    out.names.add("PITCH");
    y += r + 1;
    out.play = {x, y, 70, out.playHeight};
    out.names.add("play");
    out.volume = {x + 69, column.getY(), 25, h};
    return out;
}

// Cells that don't fit keep their unset value, so each has to be tested before use. At width 300
// without a kit, view takes 232 to 300, rows 172 to 228, the two left cells end at 56, and quant
// gets 60 to 168.
RollRowOut rollRow(juce::Rectangle<int> area, bool kitPlayer)
{
    RollRowOut out;
    const int x = area.getX();
    const int w = area.getWidth();
    const int y = area.getY() + (area.getHeight() - 20) / 2;
    int left = x;
    int right = x + w;
    if (w >= 256) {
        out.view = juce::Rectangle<int>(x + w - 68, y, 68, 20);
        right = x + w - 72;
    }
    if (w >= 184 && !kitPlayer) {
        out.rows = juce::Rectangle<int>(right - 56, y, 56, 20);
        right -= 60;
    }
    if (w > 123) {
        out.times2 = juce::Rectangle<int>(left, y, 26, 20);
        left += 30;
        out.half = juce::Rectangle<int>(left, y, 26, 20);
        left += 30;
    }
    if (right - left > 33)
        out.quant = juce::Rectangle<int>(left, y, right - left, 20);
    return out;
}

ChipsOut chips(const ColumnIn& in, const ColumnOut& col)
{
    ChipsOut out;
    const bool synthOrKit = in.mode == 3 || in.mode == 4;
    juce::Rectangle<int> rect;
    if (col.beside)
        rect = (synthOrKit ? col.roll : col.engine).withTrimmedTop(4);
    else
        rect = juce::Rectangle<int>(col.bodyX, 41, col.bodyW, std::max(0, col.bodyH - 4));
    const int cw = std::max(0, std::min(22, rect.getWidth() - 6));
    const int x = rect.getRight() - 6 - cw;
    int y = rect.getY();
    int space = std::max(0, rect.getHeight() - 4);
    juce::Rectangle<int>* boxes[] = {&out.plus, &out.minus, &out.grid};
    for (auto* box : boxes) {
        // Heights shrink to nothing instead of running out of the area, so y and space must move
        // together. With 46 pixels of space the boxes get 16, 16 and 10, and snap gets 0. At a
        // body height of 73, snap still gets 11.
        const int h = std::min(16, space);
        *box = {x, y, cw, h};
        y += h;
        space -= h;
        const int g = std::min(2, space);
        y += g;
        space -= g;
    }
    out.snap = {x, y, cw, std::min(15, space)};
    // A synth or kit face that fills the body alone has no chips; they return once a roll is
    // shown.
    const bool singleOnFace = !col.beside && !col.rollAlone && synthOrKit;
    out.chipsVisible = col.bodyH >= 73 && !singleOnFace && (synthOrKit || !in.isTrack || col.rollAlone || col.beside);
    out.snapVisible
        = out.chipsVisible && (col.beside || col.rollAlone || in.mode == kUnbound || in.mode != 2);
    // Has to agree with the choice of rect above: beside a sample engine the chips stand on the
    // waveform and zoom that, not the roll.
    out.zoomTargetRoll = col.rollAlone || (col.beside && synthOrKit);
    return out;
}

int fileNameWidth(int textWidth, int elevenDigits, int widest)
{
    // Short names still get room for eleven digits, plus one digit's width at each side. With
    // eleven digits at 66 and a text of 50, the result is 74 + 12 = 86, unless widest is less.
    const int w = std::max(textWidth, elevenDigits + 8) + 2 * (elevenDigits / 11);
    return std::max(0, std::min(w, widest));
}

} // namespace jorv::ui::strip
