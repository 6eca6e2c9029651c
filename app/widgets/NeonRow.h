// A row (or column) of neon cells: fixed cells laid along one axis, each separated from the
// next by a one-pixel line, flexible cells sharing whatever length is left, optional gaps,
// soft or missing separators and optional lines along the outer edges.
//
// A row of n cells uses n + 1 separator lines; a cell's rectangle covers its content and the
// line on each side of it, so neighbouring rectangles overlap by one pixel, and the child
// placed in a cell gets the whole rectangle (widgets in the neon look draw one pixel inside
// their bounds). A gap of g pixels before a cell breaks the sharing: the cell before it keeps
// its closing line, then come g empty pixels and the next cell's own opening line.
//
// Owners rebuild the row on every resize: clear, set the pending settings and add each cell
// in order, lay it out; paint then draws the separators and edge lines, and unitContent gives
// the inner rectangle across cells for captions the owner paints itself.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace jorv::ui {

class NeonRow {
public:
    struct Cell {
        juce::Component* component = nullptr; // null: a cell the owner paints or leaves empty
        int length = 0; // fixed content length (a flexible cell's minimum)
        bool flexible = false;
        bool softSeparator = false; // the line before it in theme dim2, not borderStrong
        int gapBefore = 0; // empty pixels before it (a positive value on a later cell)
        bool noSeparator = false; // without a gap, no line before it
    };

    // Empties the cells and the pending settings.
    void clear();
    // Appends a cell carrying the pending settings, which then reset.
    NeonRow& add(juce::Component* component, int length, bool flexible);
    // Lays the cells out in `area` and places their components; returns the spare length
    // (negative when the fixed lengths do not fit).
    int layout(juce::Rectangle<int> area);
    // The separator and edge lines.
    void paint(juce::Graphics& g) const;
    // The inner rectangle spanning cells `first` and `last` (empty for invalid indices).
    juce::Rectangle<int> unitContent(int first, int last) const;

    int size() const { return static_cast<int>(cells.size()); }
    // Cell `index`'s rectangle, separator lines included; empty for an invalid index.
    juce::Rectangle<int> cellBounds(int index) const;
    // The same without its two lines along the row: what an owner that keeps its widgets off
    // the lines gives them.
    juce::Rectangle<int> betweenLines(int index) const;
    // Moves every cell's widget between its cell's lines.
    void keepWidgetsOffLines();

    // 1 + the sum of (length + 1): what the fixed lengths and their lines need.
    static int needed(const std::vector<int>& lengths);

    int vertical = 0; // 1: the cells are stacked top to bottom
    std::vector<Cell> cells;
    std::vector<int> lengths; // after layout: each cell's content length
    std::vector<juce::Rectangle<int>> bounds; // after layout: each cell's rectangle
    juce::Rectangle<int> area;
    bool nextSoftSeparator = false;
    int nextGap = 0;
    bool nextNoSeparator = false;
    bool edgeTop = false, edgeLeft = false, edgeBottom = false, edgeRight = false;
};

} // namespace jorv::ui
