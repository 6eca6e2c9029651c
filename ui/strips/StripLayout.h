// A player strip's layout as numbers: the column (rail, header, body, control row, the
// engine and roll halves and whether the roll may stand beside the engine), the header's
// fold level and cells, the rail's rows, the roll row, the view-chips column, the file-name
// label and the split grip's drag. StripComponent applies them; the tests read them.
#pragma once

#include "ui/strips/ControlLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>
#include <vector>

namespace jorv::ui::strip {

inline constexpr int kRailW = 94; // the rail column with its volume fader
inline constexpr int kHeaderH = 37;
inline constexpr int kMinW = 214;
inline constexpr int kMinH = 45;

constexpr int kUnbound = -1; // the mode of an unbound strip

// The engine and roll minimum widths by engine kind: 0 other, 1 synth, 2 kit.
int minEngineWidth(int engineKind);
int minRollWidth(int engineKind);
int engineKindOf(int mode); // 1 for SYNTH, 2 for KIT, else 0

struct ColumnIn {
    int width = 0;
    int height = 0;
    bool railLeft = false;
    int mode = kUnbound; // the bound player's mode, kUnbound without one
    bool isTrack = false;
    bool editRowOpen = false;
    bool rollBeside = false;
    bool rollView = false;
    bool topRowClosed = false;
    double splitRatio = -1.0;
    bool sampleShown = false; // a sample is loaded or loading
    bool stemsAvailable = false;
    bool sampleLoaded = false;
};

struct ColumnOut {
    bool laidOut = false; // false below 214 x 45: nothing moves
    juce::Rectangle<int> railArea; // the 70-pixel column of the rail
    int railSeamX = 0;
    int bodyX = 0, bodyW = 0, bodyH = 0;
    juce::Rectangle<int> header;
    int engineKind = 0;
    int inner = 0; // I: the body width less one seam pixel
    bool controlRowOpen = false;
    juce::Rectangle<int> controlRow;
    bool beside = false;
    int besideReason = 1; // 0 shown, 1 preference off, 2 loop player, 3 too low, 4 too narrow
    bool besidePossible = false;
    bool rollAvailable = false;
    bool rollAlone = false;
    bool engineVisible = true; // the engine half shows (beside, or not the roll alone)
    bool compactTop = false;
    juce::Rectangle<int> engine, roll;
    std::optional<int> splitSeamX;
    juce::Rectangle<int> grip;
    juce::Rectangle<int> waveform;
    bool waveLeftSeam = false, waveRightSeam = false;
    bool waveformVisible = false, trackFaceVisible = false, synthFaceVisible = false, kitFaceVisible = false;
    juce::Rectangle<int> rollView; // the roll's own bounds (narrower by the chips column)
    bool rollVisible = false;
    bool fileNameVisible = false;
    juce::Point<int> fileNameOrigin;
    int fileNameMaxWidth = 0;
    bool stemPickerVisible = false;
    juce::Point<int> stemPickerOrigin;
    int stemPickerMaxWidth = 0;
};
ColumnOut column(const ColumnIn& in);

// Where a drag of the split grip to x sets the split: the engine's width and the ratio
// (-1 below a 2-pixel body).
struct Split {
    int engineWidth = 0;
    double ratio = -1.0;
};
Split dragSplit(int width, bool railLeft, int engineKind, int x);

// The header.
struct HeaderIn {
    int width = 0; // the header's width (strip width - 93)
    int tagWidth = 0;
    bool isTrack = false;
    bool synthOrKit = false;
    bool topRowClosed = false;
    bool railLeft = false;
    int namePreferred = 56; // the name box's preferred width for its full text
    int nameShortPreferred = 56; // ... for its short text (the full text when it has none)
    bool nameCompact = false;
    bool stemsAvailable = false;
    // The control row's header lengths at a fold for the row's current options.
    std::function<std::vector<int>(int fold, const controls::RowFacts&)> lengths;
    controls::RowFacts row; // the row's facts; TRACK options are filled in here
};
// One header cell: "number", "name", one of the row's, "view", "EDIT", "gear".
struct HeaderCellOut {
    juce::String name;
    int width = 0;
    bool stretch = false;
};
struct HeaderOut {
    int fold = 0;
    std::vector<HeaderCellOut> cells; // the row's own cells stand where the row adds them
    int nameWidth = 56;
    controls::RowFacts row; // with the TRACK header options chosen
    bool deckShowsStems = false; // the stem picker left the header for the deck row
    bool stemInHeader = false;
    // While the top row is closed: the gear and the view switch, fixed at the right end.
    std::optional<juce::Rectangle<int>> gear, view;
};
HeaderOut header(const HeaderIn& in);
// The tab and shade rectangles once the cells are placed (x of the first row cell after the
// stepper, x of the view switch or gear where the top row closes).
juce::Rectangle<int> headerShade(juce::Rectangle<int> header, int firstRowCellX, int closeX);
juce::Rectangle<int> headerTab(juce::Rectangle<int> header, int closeX, bool railLeft);

// The rail: its rows (faders HIGH ... SC shown, the PITCH row and the play cell).
struct RailOut {
    int rows = 0; // b
    int rowHeight = 0; // r
    int playHeight = 0;
    std::vector<juce::Rectangle<int>> faders; // HIGH, MID, LOW, FILTER, DLY, REV, DRV, SC (empty when hidden)
    std::vector<bool> faderShown;
    std::optional<juce::Rectangle<int>> pitch;
    juce::Rectangle<int> play;
    juce::Rectangle<int> volume;
    juce::StringArray names; // the guide's cell names, in order
};
RailOut rail(juce::Rectangle<int> column);

// The roll row: VIEW, ROWS, x2, x1/2 and QUANT (empty rectangles when hidden).
struct RollRowOut {
    std::optional<juce::Rectangle<int>> view, rows, times2, half, quant;
};
RollRowOut rollRow(juce::Rectangle<int> area, bool kitPlayer);

// The view chips' column: "+", "-", "G" and the snap field.
struct ChipsOut {
    bool chipsVisible = false;
    bool snapVisible = false;
    juce::Rectangle<int> plus, minus, grid, snap;
    bool zoomTargetRoll = false;
};
ChipsOut chips(const ColumnIn& in, const ColumnOut& col);

// The file-name label's width: max(its text's width, eleven mono digits + 8) plus two
// digits, held to 0 ... the widest extent.
int fileNameWidth(int textWidth, int elevenDigits, int widest);

} // namespace jorv::ui::strip
