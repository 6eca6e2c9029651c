// The synth faces' geometry as numbers: where the macro face puts its eight knobs (a grid of
// two rows of four, or one row of the macros in use), the card of the macro face with its
// page tabs and the slots of the synth editor inside it, and the editor's own window layout.
// The faces apply these; the tests read them. Integer divisions round toward zero.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace jorv::ui::synthgrid {

using Box = juce::Rectangle<int>;
using Shown = std::array<bool, 8>;

// Two rows of four when the grid's dial is at least as big as a single row's (ties favour
// the grid by 2).
bool useGrid(int w, int h, const Shown& shown);
// The eight macro cells of a face w x h; a macro not in use has an empty cell in the row
// layout (in the grid every cell is filled).
std::array<Box, 8> macroCells(int w, int h, const Shown& shown);

// The macro face with its card: taller than 120 and wider than 632.
bool cardFits(int w, int h);
struct CardFace {
    int r = 0; // the macro row height
    int b = 0; // the top margin
    std::array<Box, 8> knobs {};
    Box block, cut, page; // the macro block, the separator, the card
    std::array<Box, 4> tabs {};
};
CardFace cardFace(int w, int h);

// The slots of the synth editor's card look, in the host's coordinates: per row three
// selects and four knobs. `r` is the row height, `y1` and `y2` the rows' tops.
struct CardSlots {
    Box card;
    std::array<std::array<Box, 3>, 2> selects {};
    std::array<std::array<Box, 4>, 2> knobs {};
};
CardSlots cardSlots(Box card, int r, int y1, int y2);

// The editor's window look for w x h: tabs, the rows' tops and height, and the dial.
struct WindowRows {
    std::array<Box, 4> tabs {};
    std::array<int, 2> tops {};
    int rowH = 0;
    int dial = 0; // the whole part of min(56, rowH - 13, 72)
    bool bigLabels = false;
};
WindowRows windowRows(int w, int h);
inline constexpr std::array<int, 3> kWindowSelectX {64, 144, 224};
inline constexpr std::array<int, 4> kWindowKnobX {312, 392, 472, 552};
inline constexpr int kWindowSlotW = 72;

// A knob of w x h counts as labelled big (13 high, word size 10) or small (10, 8): the rule
// of the shared knob's large form.
bool bigKnobLabel(int w, int h);

} // namespace jorv::ui::synthgrid
