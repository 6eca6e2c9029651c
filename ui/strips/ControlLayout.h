// Where the control row's widgets stand, as numbers: the header cells a strip takes from the
// row at each fold level, the strip's 28-pixel bottom row and the edit window's panel of
// stacked rows. PlayerControls applies the placements to its widgets; the tests read them.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace jorv::ui::controls {

// The row's 27 widgets in the order the row builds them.
enum class Ctl : int {
    crateStepper,
    pitchBlock,
    bpmField,
    pitchField,
    pitchModePill,
    loopPill,
    oneShotPill,
    slicePill,
    synthPill,
    kitPill,
    modeSelect,
    sustainPill,
    keysPill,
    barLengthSelect,
    sliceTypeSelect,
    sliceGridSelect,
    cutsKnob,
    gatePill,
    releaseKnob,
    polyPill,
    inKnob,
    outKnob,
    xfadeKnob,
    recSourcePill,
    loopRecordPill,
    countInPill,
    recordButton,
};
inline constexpr int kCtlCount = 27;

// Header cell widths of the row's source file.
inline constexpr int kBpmW = 46;
inline constexpr int kStretchTightW = 40;
inline constexpr int kStretchW = 44;
inline constexpr std::array<int, 4> kKeyCellWidths {109, 81, 44, 146};
int keyCellWidth(int style); // 0 outside 0-3
int stepperCellWidth(int fold); // 53 at fold 0, 45 after

// What the layouts decide for each widget: a visibility and bounds, each only when set.
struct Placement {
    std::array<std::optional<bool>, kCtlCount> visible {};
    std::array<std::optional<juce::Rectangle<int>>, kCtlCount> bounds {};
    void show(Ctl c, bool v) { visible[static_cast<std::size_t>(c)] = v; }
    void place(Ctl c, juce::Rectangle<int> r) { bounds[static_cast<std::size_t>(c)] = r; }
    std::optional<bool> shown(Ctl c) const { return visible[static_cast<std::size_t>(c)]; }
    std::optional<juce::Rectangle<int>> at(Ctl c) const { return bounds[static_cast<std::size_t>(c)]; }
};

// The row's state the layouts read.
struct RowFacts {
    bool bound = false; // a player is bound (else every rule takes LOOP)
    int mode = 0;
    int sliceType = 2;
    bool isTrack = false;
    int modeFold = 0;
    // Header options the strip sets for a TRACK player.
    bool showBpm = true;
    bool hasExtraCell = false;
    int extraCellUnits = 0;
    bool showPitchBlock = false;
    int pitchBlockStyle = 0;
    bool neon = false;
    int effectiveMode() const { return bound ? mode : 0; }
    bool synthOrKit() const { return bound && (mode == 3 || mode == 4); }
};

// Width of a text in the bold 12-point interface font (a test passes its own measure).
using Measure = std::function<float(const juce::String&)>;

// The header cells' names and widths, parallel; the first is always the crate stepper's.
juce::StringArray headerNames(const RowFacts& row, int fold);
std::vector<int> headerLengths(const RowFacts& row, int fold, const Measure& measure, const juce::StringArray& modeItems);

// One cell the row adds to the strip's header row.
struct HeaderCell {
    Ctl widget = Ctl::loopPill;
    bool extra = false; // the owner's extra cell instead of a widget
    int width = 0;
    bool stretch = false;
    bool softDivider = false; // the divider in front of it is the soft one
};
struct HeaderPlan {
    Placement place;
    std::vector<HeaderCell> cells;
    std::optional<int> pitchBlockForm; // the form the pitch block takes
    int pitchModeCellForm = -1; // the PITCH/TS pill's cell form, -1 unchanged
};
HeaderPlan addHeaderCells(const RowFacts& row, int fold, const Measure& measure, const juce::StringArray& modeItems);

// The strip's bottom row.
struct RowPlan {
    Placement place;
    juce::Rectangle<int> result; // what is left for the strip's roll row (compact form)
    std::optional<juce::Rectangle<int>> stretchCaption; // set or emptied when present
};
RowPlan layoutRow(const RowFacts& row, juce::Rectangle<int> area, bool shown, bool compact);

// The edit window's panel.
struct PanelPlan {
    Placement place;
    juce::Rectangle<int> bpmCaption, pitchCaption, stretchCaption, nameArea, trackArea;
    std::optional<int> pitchBlockForm;
};
PanelPlan layoutPanel(const RowFacts& row, juce::Rectangle<int> area, int rowHeight);

} // namespace jorv::ui::controls
