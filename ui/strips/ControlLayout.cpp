/*
 * Works out where a strip row's controls go and which of them are shown, as plain data that the
 * caller applies. headerNames, headerLengths and addHeaderCells describe the header at a given
 * fold, where a higher fold gives narrower or fewer cells; layoutRow fills the bottom row, and
 * layoutPanel stacks the same controls in bands from top to bottom. Each layout call starts from a
 * new plan and keeps nothing between calls. Text widths come in through the Measure callback.
 * Within a plan a later show can override an earlier one, so the order of the steps matters.
 */
#include "ui/strips/ControlLayout.h"

#include "services/strips/ControlRules.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui::controls {

namespace {

// The order is shared: addHeaderCells pairs entry m with kModeWords[m], and layoutPanel places the
// pills left to right in this order.
constexpr std::array<Ctl, 5> kModePills {Ctl::loopPill, Ctl::oneShotPill, Ctl::slicePill, Ctl::synthPill, Ctl::kitPill};

int textCell(const Measure& measure, const juce::String& word)
{
    // Rounds up so that a fraction of a pixel never cuts the word: 30.2 gives 31 + 12 = 43.
    // Without a measure function the cell is just the 12 pixels of padding.
    return static_cast<int>(std::ceil(measure ? measure(word) : 0.0f)) + 12;
}

// Sized by the widest item and not the chosen one, so the cell keeps its width when the selection
// changes. An empty list gives 28.
int selectCell(const Measure& measure, const juce::StringArray& items)
{
    float widest = 0.0f;
    for (const auto& item : items)
        widest = std::max(widest, measure ? measure(item) : 0.0f);
    return 28 + static_cast<int>(std::ceil(widest));
}

// The shrinking area of the bottom row: widgets are taken from either end.
struct Slots {
    juce::Rectangle<int> area;
    // The free span is [left, right). Both ends only move inwards, and by no more than
    // remaining(), so they never cross.
    int left = 0;
    int right = 0;

    explicit Slots(juce::Rectangle<int> a)
        : area(a)
        , left(a.getX())
        , right(a.getRight())
    {
    }
    int remaining() const { return std::max(0, right - left); }
    int midY(int h) const { return area.getY() + (area.getHeight() - h) / 2; }
    void gapRight(int g) { right -= std::min(g, remaining()); }
    void gapLeft(int g) { left += std::min(g, remaining()); }
    // Right-aligned when it fits, else centred on the sliver it gets; then a 4-pixel gap.
    juce::Rectangle<int> placeRight(int w, int h)
    {
        // s is the width really used up, while the rectangle keeps its full w and may overhang.
        // With right = 100, 20 pixels left and w = 34, x is 100 - 20 - 7 = 73: the widget spans 73
        // to 107, centred on the sliver 80 to 100.
        const int s = std::min(w, remaining());
        const juce::Rectangle<int> r(right - s - (w - s) / 2, midY(h), w, h);
        right -= s;
        gapRight(4);
        return r;
    }
    juce::Rectangle<int> placeLeft(int w, int h)
    {
        const int s = std::min(w, remaining());
        // Mirror of placeRight: when w fits, x is simply left; otherwise half of the missing width
        // hangs out on each side of the sliver.
        const juce::Rectangle<int> r(left + s + (w - s) / 2 - w, midY(h), w, h);
        left += s;
        gapLeft(4);
        return r;
    }
    // The rightmost min(w, remaining) pixels at full height.
    juce::Rectangle<int> takeRight(int w)
    {
        // Unlike placeRight, this narrows the rectangle itself to what is left, down to zero, and
        // adds no gap; callers add their own.
        const int s = std::min(w, remaining());
        right -= s;
        return {right, area.getY(), s, area.getHeight()};
    }
    juce::Rectangle<int> takeLeft(int w)
    {
        const int s = std::min(w, remaining());
        const juce::Rectangle<int> r(left, area.getY(), s, area.getHeight());
        left += s;
        return r;
    }
    juce::Rectangle<int> rest() const { return {left, area.getY(), remaining(), area.getHeight()}; }
};

void placeRightGroup(Placement& p, Slots& s)
{
    // Placed from the right edge inwards, so recordButton is outermost. With enough room the group
    // uses 172 pixels of widgets, five gaps of 4 and the extra 4 below, 196 in all.
    p.place(Ctl::recordButton, s.placeRight(20, 20));
    p.place(Ctl::barLengthSelect, s.placeRight(34, 20));
    p.place(Ctl::countInPill, s.placeRight(34, 20));
    p.place(Ctl::recSourcePill, s.placeRight(46, 20));
    p.place(Ctl::loopRecordPill, s.placeRight(38, 20));
    s.gapRight(4);
}

} // namespace

int keyCellWidth(int style)
{
    // A style outside 0 to 3 gets width 0 instead of reading past the table.
    return style >= 0 && style <= 3 ? kKeyCellWidths[static_cast<std::size_t>(style)] : 0;
}

int stepperCellWidth(int fold)
{
    return fold == 0 ? 53 : 45;
}

juce::StringArray headerNames(const RowFacts& row, int fold)
{
    // The entries run parallel to headerLengths: a condition changed in one function must change
    // in the other, or names and widths no longer line up.
    juce::StringArray names {"steppers"};
    if (row.isTrack) {
        names.add("TRACK");
        if (row.extraCellUnits > 0)
            names.add("STEM");
        if (row.showBpm)
            names.add("BPM");
        if (row.showPitchBlock)
            names.add("KEY");
        return names;
    }
    if (fold <= 1)
        for (const char* word : kModeWords)
            names.add(word);
    else
        names.add("select");
    if (!row.synthOrKit()) {
        names.add("BPM");
        if (fold != 3)
            names.add("STRETCH");
    }
    return names;
}

std::vector<int> headerLengths(const RowFacts& row, int fold, const Measure& measure, const juce::StringArray& modeItems)
{
    // Starts with the stepper cell, which addHeaderCells does not add to its plan. A sample row at
    // fold 3 gives three entries: 45, the mode select and kStretchTightW for BPM.
    std::vector<int> lengths {stepperCellWidth(fold)};
    if (row.isTrack) {
        lengths.push_back(textCell(measure, "TRACK"));
        if (row.extraCellUnits > 0)
            lengths.push_back(row.extraCellUnits);
        if (row.showBpm)
            lengths.push_back(fold == 0 ? kBpmW : kStretchTightW);
        if (row.showPitchBlock)
            lengths.push_back(keyCellWidth(row.pitchBlockStyle));
        return lengths;
    }
    if (fold <= 1)
        for (const char* word : kModeWords)
            lengths.push_back(textCell(measure, word));
    else
        lengths.push_back(selectCell(measure, modeItems));
    if (!row.synthOrKit()) {
        lengths.push_back(fold == 0 ? kBpmW : kStretchTightW);
        if (fold != 3)
            lengths.push_back(fold == 0 ? kStretchW : kStretchTightW);
    }
    return lengths;
}

HeaderPlan addHeaderCells(const RowFacts& row, int fold, const Measure& measure, const juce::StringArray& modeItems)
{
    HeaderPlan plan;
    Placement& p = plan.place;
    bool mark = true; // the soft divider in front of the first cell added
    // Adding a cell uses up the mark, so setting mark to true just before a call starts a new
    // section, and cells added after it join that section.
    const auto add = [&](Ctl widget, int width, bool stretch) {
        plan.cells.push_back({widget, false, width, stretch, mark});
        mark = false;
    };
    if (row.isTrack) {
        for (Ctl c : {Ctl::oneShotPill, Ctl::slicePill, Ctl::synthPill, Ctl::kitPill, Ctl::modeSelect, Ctl::pitchModePill})
            p.show(c, false);
        p.show(Ctl::loopPill, true);
        add(Ctl::loopPill, textCell(measure, "TRACK"), true);
        if (row.hasExtraCell && row.extraCellUnits > 0) {
            // Pushed directly because add always writes false for the second field, which sets
            // this extra cell apart from the ordinary loopPill cell before it.
            plan.cells.push_back({Ctl::loopPill, true, row.extraCellUnits, false, true});
            mark = false;
        }
        p.show(Ctl::bpmField, row.showBpm);
        if (row.showBpm) {
            mark = true;
            add(Ctl::bpmField, fold == 0 ? kBpmW : kStretchTightW, true);
        }
        p.show(Ctl::pitchBlock, row.showPitchBlock);
        if (row.showPitchBlock) {
            plan.pitchBlockForm = row.pitchBlockStyle;
            // With a BPM cell in front, the pitch block joins its section and gets no divider;
            // alone, it has to open a section itself.
            if (!row.showBpm)
                mark = true;
            add(Ctl::pitchBlock, keyCellWidth(row.pitchBlockStyle), false);
        }
        return plan;
    }
    p.show(Ctl::pitchBlock, false);
    // Up to fold 1 each mode has its own pill; from fold 2 on the pills are hidden and modeSelect
    // takes their place as one cell.
    for (std::size_t m = 0; m < kModePills.size(); ++m) {
        p.show(kModePills[m], fold <= 1);
        if (fold <= 1)
            add(kModePills[m], textCell(measure, kModeWords[m]), true);
    }
    p.show(Ctl::modeSelect, fold >= 2);
    if (fold >= 2)
        add(Ctl::modeSelect, selectCell(measure, modeItems), true);
    const bool synthOrKit = row.synthOrKit();
    p.show(Ctl::bpmField, !synthOrKit);
    if (!synthOrKit) {
        mark = true;
        add(Ctl::bpmField, fold == 0 ? kBpmW : kStretchTightW, true);
    }
    plan.pitchModeCellForm = fold <= 2 ? 2 : 0;
    // For a sample row at fold 3 the pill's visibility is left alone here, since layoutRow decides
    // it: the header has no stretch cell then and the pill may move to the bottom row.
    if (!(fold == 3 && !synthOrKit)) {
        p.show(Ctl::pitchModePill, !synthOrKit);
        if (!synthOrKit && fold != 3)
            add(Ctl::pitchModePill, fold == 0 ? kStretchW : kStretchTightW, true);
    }
    return plan;
}

RowPlan layoutRow(const RowFacts& row, juce::Rectangle<int> area, bool shown, bool compact)
{
    RowPlan plan;
    Placement& p = plan.place;
    // The bottom row has no slot for this knob; layoutPanel shows it in one-shot mode.
    p.show(Ctl::xfadeKnob, false);
    for (Ctl c : {Ctl::keysPill, Ctl::sustainPill, Ctl::barLengthSelect, Ctl::gatePill, Ctl::releaseKnob, Ctl::polyPill,
             Ctl::inKnob, Ctl::outKnob, Ctl::recSourcePill, Ctl::loopRecordPill, Ctl::countInPill, Ctl::recordButton,
             Ctl::sliceTypeSelect, Ctl::sliceGridSelect, Ctl::cutsKnob})
        p.show(c, shown);
    const int mode = row.effectiveMode();
    const bool synthOrKit = row.synthOrKit();
    // Fold 3 drops the stretch cell from the header, so a full-size sample row carries the pill
    // down here. At other folds its visibility is not touched.
    const bool stretchInline = !compact && shown && !synthOrKit && row.modeFold == 3;
    if (row.modeFold == 3)
        p.show(Ctl::pitchModePill, stretchInline);
    if (!shown) {
        if (row.neon)
            plan.stretchCaption = juce::Rectangle<int>();
        return plan;
    }
    Slots s(area);
    if (compact) {
        for (Ctl c : {Ctl::gatePill, Ctl::releaseKnob, Ctl::polyPill, Ctl::sustainPill, Ctl::inKnob, Ctl::outKnob,
                 Ctl::sliceTypeSelect, Ctl::sliceGridSelect, Ctl::cutsKnob})
            p.show(c, false);
        p.show(Ctl::keysPill, mode == kLoop);
        placeRightGroup(p, s);
        if (mode == kLoop)
            p.place(Ctl::keysPill, s.placeLeft(36, 20));
        // What lies between the record group and keysPill, if that is shown, is handed back to the
        // caller.
        plan.result = s.rest();
        return plan;
    }
    placeRightGroup(p, s);
    // Leaves polyPill out on purpose: synth mode keeps it, and kit mode hides it itself.
    const auto hideSampleWidgets = [&p] {
        for (Ctl c : {Ctl::gatePill, Ctl::releaseKnob, Ctl::sustainPill, Ctl::keysPill, Ctl::inKnob, Ctl::outKnob,
                 Ctl::sliceTypeSelect, Ctl::sliceGridSelect, Ctl::cutsKnob})
            p.show(c, false);
    };
    if (mode == kSynth) {
        hideSampleWidgets();
        p.place(Ctl::polyPill, s.placeRight(40, 20));
        return plan;
    }
    if (mode == kKit) {
        hideSampleWidgets();
        p.show(Ctl::polyPill, false);
        return plan;
    }
    const int w = s.remaining();
    const bool trns = row.sliceType == 2;
    const int sliceMin = mode == kSlice ? (trns ? 30 : 50) : 0;
    // Sets aside width for the fixed widgets, each with its 4-pixel gap: 88 is polyPill and
    // gatePill at 44 each, 50 the inline stretch, 40 keysPill, 52 sliceTypeSelect and 49
    // sustainPill. sliceMin follows the same sum: 46 + 4 for the grid select, 26 + 4 for cutsKnob.
    const int free = w - 88 - (stretchInline ? 50 : 0) - (mode == kLoop ? 40 : 0) - (mode == kSlice ? 52 : 0)
        - (mode == kOneShot ? 49 : 0);
    // The slice control goes before the knobs, but only if it fits. In grid slice mode w = 200
    // gives free = 60 and avail = 10: the grid select shows and the knobs do not. With w = 180,
    // free = 40 is below 50, so the grid select is dropped and avail = 40 lets releaseKnob in.
    const int avail = free >= sliceMin ? free - sliceMin : free;
    // 90 is the 60 pixels of the two knobs with their gaps (26 + 2 + 26 + 6) plus the 30 of
    // releaseKnob, so releaseKnob is the last of the three to go.
    const bool knobsShown = avail >= 90;
    p.show(Ctl::inKnob, knobsShown);
    p.show(Ctl::outKnob, knobsShown);
    if (knobsShown) {
        // Taken from the right, so outKnob comes first to end up on the right of inKnob.
        p.place(Ctl::outKnob, s.takeRight(26));
        s.gapRight(2);
        p.place(Ctl::inKnob, s.takeRight(26));
        s.gapRight(6);
    }
    p.place(Ctl::polyPill, s.placeRight(40, 20));
    p.show(Ctl::releaseKnob, avail >= 30);
    if (avail >= 30) {
        p.place(Ctl::releaseKnob, s.takeRight(26));
        s.gapRight(4);
    }
    p.place(Ctl::gatePill, s.placeRight(40, 20));
    p.show(Ctl::sustainPill, mode == kOneShot);
    if (mode == kOneShot)
        p.place(Ctl::sustainPill, s.placeRight(45, 20));
    if (stretchInline) {
        // Caption (10) and pill (18) form one block 28 high, centred in the row. The x sum is that
        // of placeLeft, written out because both parts share the slot.
        const int top = area.getY() + (area.getHeight() - 28) / 2;
        const int sw = std::min(46, s.remaining());
        const int x = s.left + sw + (46 - sw) / 2 - 46;
        p.place(Ctl::pitchModePill, {x, top + 10, 46, 18});
        plan.stretchCaption = juce::Rectangle<int>(x, top, 46, 10);
        s.left += sw;
        s.gapLeft(4);
    }
    if (mode != kLoop) {
        p.show(Ctl::keysPill, false);
    } else {
        p.show(Ctl::keysPill, !row.isTrack);
        if (!row.isTrack)
            p.place(Ctl::keysPill, s.placeLeft(36, 20));
    }
    // Hidden only after placeRightGroup has used its slot, so the other recording controls stand
    // where they do on any other row.
    if (row.isTrack)
        p.show(Ctl::barLengthSelect, false);
    const bool slice = mode == kSlice;
    const bool room = free >= sliceMin;
    p.show(Ctl::sliceTypeSelect, slice);
    // Without room both slice controls go, while sliceTypeSelect stays in slice mode at any width.
    p.show(Ctl::sliceGridSelect, slice && room && !trns);
    p.show(Ctl::cutsKnob, slice && room && trns);
    if (slice) {
        p.place(Ctl::sliceTypeSelect, s.placeLeft(48, 18));
        if (room) {
            if (!trns) {
                const int sw = std::min(46, s.remaining());
                // Centred on a sliver as in placeLeft, but with no gap after it, as nothing
                // follows on this side.
                p.place(Ctl::sliceGridSelect, {s.left + sw + (46 - sw) / 2 - 46, s.midY(18), 46, 18});
                s.left += sw;
            } else {
                p.place(Ctl::cutsKnob, s.takeLeft(26));
            }
        }
    }
    return plan;
}

PanelPlan layoutPanel(const RowFacts& row, juce::Rectangle<int> area, int rowHeight)
{
    PanelPlan plan;
    Placement& p = plan.place;
    const int x = area.getX();
    const int w = area.getWidth();
    const int h = area.getHeight();
    int y = area.getY();
    const int bottom = area.getBottom();
    // rest and gap clip to the bottom edge, so in a panel that is too low the later bands shrink
    // to height 0 instead of running past it.
    const auto rest = [&] { return std::max(0, bottom - y); };
    const auto gap = [&](int g) { y += std::min(g, rest()); };
    // Thirds, fifths and quarters with 4-pixel gaps between columns. For w = 200 they are 64, 36
    // and 47; the division rounds down, so five columns end at 196 and leave 4 pixels free on the
    // right.
    const int fw = (w - 8) / 3;
    const int pw = (w - 16) / 5;
    const int qw = (w - 12) / 4;
    const int mode = row.effectiveMode();
    const bool synthOrKit = mode == kSynth || mode == kKit;

    for (Ctl c : {Ctl::crateStepper, Ctl::pitchField, Ctl::loopPill, Ctl::oneShotPill, Ctl::slicePill, Ctl::synthPill,
             Ctl::kitPill, Ctl::polyPill, Ctl::recSourcePill, Ctl::loopRecordPill, Ctl::countInPill,
             Ctl::barLengthSelect, Ctl::recordButton})
        p.show(c, true);
    p.show(Ctl::modeSelect, false);
    for (Ctl c : {Ctl::bpmField, Ctl::pitchModePill, Ctl::gatePill, Ctl::inKnob, Ctl::outKnob, Ctl::releaseKnob})
        p.show(c, !synthOrKit);
    if (mode == kKit)
        p.show(Ctl::polyPill, false);
    p.show(Ctl::keysPill, mode == kLoop && !row.isTrack);
    if (row.isTrack)
        p.show(Ctl::barLengthSelect, false);
    p.show(Ctl::sustainPill, mode == kOneShot);
    p.show(Ctl::xfadeKnob, mode == kOneShot);

    // First band: the stepper and the name area.
    const int h1 = std::min(rowHeight, h);
    p.place(Ctl::crateStepper, {x + w - 45, y + (h1 - 26) / 2, 45, 26});
    // Keeps 19 pixels clear on either side; below a width of 39 the area is empty rather than
    // negative.
    plan.nameArea = {x + 19, y, w < 39 ? 0 : w - 38, h1};
    y += h1;
    gap(4);

    // Captions and the three fields.
    const int ch = std::min(9, rest());
    // Synth and kit modes hide the BPM and stretch fields, so their captions are emptied too. The
    // pitch field and its caption stay in every mode.
    plan.bpmCaption = synthOrKit ? juce::Rectangle<int>() : juce::Rectangle<int>(x, y, fw, ch);
    plan.pitchCaption = {x + fw + 4, y, fw, ch};
    plan.stretchCaption = synthOrKit ? juce::Rectangle<int>() : juce::Rectangle<int>(x + 2 * fw + 8, y, fw, ch);
    y += ch;
    const int fh = std::min(rowHeight, rest());
    p.place(Ctl::bpmField, {x, y, fw, fh});
    p.place(Ctl::pitchField, {x + fw + 4, y, fw, fh});
    p.place(Ctl::pitchModePill, {x + 2 * fw + 8, y, fw, fh});
    y += fh;
    gap(4);
    plan.trackArea = {};

    if (row.isTrack) {
        // Must come after the shows above, which turned many of these on. A track row ends here
        // and gives the rest of the panel, less 2 pixels at the top, to trackArea.
        for (Ctl c : {Ctl::loopPill, Ctl::oneShotPill, Ctl::slicePill, Ctl::synthPill, Ctl::kitPill, Ctl::keysPill,
                 Ctl::sustainPill, Ctl::gatePill, Ctl::polyPill, Ctl::releaseKnob, Ctl::inKnob, Ctl::outKnob,
                 Ctl::xfadeKnob, Ctl::loopRecordPill, Ctl::recSourcePill, Ctl::countInPill, Ctl::barLengthSelect,
                 Ctl::recordButton, Ctl::sliceTypeSelect, Ctl::sliceGridSelect, Ctl::cutsKnob})
            p.show(c, false);
        plan.trackArea = {x, y + 2, w, std::max(0, rest() - 2)};
        plan.pitchBlockForm = 3;
        return plan;
    }
    p.show(Ctl::pitchBlock, false);

    const int mh = std::min(rowHeight, rest());
    for (std::size_t i = 0; i < kModePills.size(); ++i)
        p.place(kModePills[i], {x + static_cast<int>(i) * (pw + 4), y, pw, mh});
    y += mh;
    gap(6);
    gap(1);
    gap(6);

    const bool slice = mode == kSlice;
    const bool trns = row.sliceType == 2;
    p.show(Ctl::sliceTypeSelect, slice);
    p.show(Ctl::sliceGridSelect, slice && !trns);
    p.show(Ctl::cutsKnob, slice && trns);

    const int oh = std::min(rowHeight, rest());
    // Slice mode with a grid has four controls and uses quarters; the others have three at most
    // and use thirds. With sliceType 2 the cutsKnob sits in the knob band below, which leaves
    // three here. Kit mode places nothing, yet y still moves on, so the lower bands do not jump
    // when the mode changes.
    if (mode == kSynth) {
        p.place(Ctl::polyPill, {x, y, fw, oh});
    } else if (slice && !trns) {
        p.place(Ctl::sliceTypeSelect, {x, y, qw, oh});
        p.place(Ctl::sliceGridSelect, {x + qw + 4, y, qw, oh});
        p.place(Ctl::gatePill, {x + 2 * qw + 8, y, qw, oh});
        p.place(Ctl::polyPill, {x + 3 * qw + 12, y, qw, oh});
    } else if (mode != kKit) {
        const Ctl first = mode == kLoop ? Ctl::keysPill : mode == kOneShot ? Ctl::sustainPill : Ctl::sliceTypeSelect;
        p.place(first, {x, y, fw, oh});
        p.place(Ctl::gatePill, {x + fw + 4, y, fw, oh});
        p.place(Ctl::polyPill, {x + 2 * fw + 8, y, fw, oh});
    }
    y += oh;
    gap(4);

    const int kh = std::min(rowHeight + 10, rest());
    p.place(Ctl::releaseKnob, {x, y, qw, kh});
    p.place(Ctl::inKnob, {x + qw + 4, y, qw, kh});
    p.place(Ctl::outKnob, {x + 2 * qw + 8, y, qw, kh});
    // cutsKnob and xfadeKnob share the fourth column; they belong to different modes, so they
    // never meet.
    if (slice && trns)
        p.place(Ctl::cutsKnob, {x + 3 * qw + 12, y, qw, kh});
    if (mode == kOneShot)
        p.place(Ctl::xfadeKnob, {x + 3 * qw + 12, y, qw, kh});
    y += kh;
    gap(4);

    const int rh = std::min(rowHeight, rest());
    p.place(Ctl::loopRecordPill, {x, y, pw, rh});
    p.place(Ctl::recSourcePill, {x + pw + 4, y, pw, rh});
    p.place(Ctl::countInPill, {x + 2 * pw + 8, y, pw, rh});
    p.place(Ctl::barLengthSelect, {x + 3 * pw + 12, y, pw, rh});
    // The button keeps its 20 by 20 size, centred in the fifth column, and is not shrunk with the
    // band: for pw = 36 it is inset by 8, and when rh is below 20 it overhangs above and below.
    p.place(Ctl::recordButton, {x + 4 * pw + 16 + (pw - 20) / 2, y + (rh - 20) / 2, 20, 20});
    return plan;
}

} // namespace jorv::ui::controls
