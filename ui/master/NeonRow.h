// A row (or column) of header cells: fixed cells placed along the axis with 1-pixel rules
// between them, what is left shared among the flexible ones, each cell spanning the cross
// size; its paint draws the rules, a soft one in front of a cell added with the soft mark.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace jorv::ui {

class NeonRow {
public:
    struct Cell {
        juce::Component* component = nullptr; // null: an empty cell that keeps its space
        int size = 0;
        bool flexible = false;
        bool soft = false; // the rule in front of it is drawn in the dim colour
        bool marked = false; // the row's cell mark when it was added
        juce::Rectangle<int> bounds;
    };

    void clear() { cells.clear(); }
    // Appends a cell; the soft mark set before applies to it alone.
    void add(juce::Component* component, int size, bool flexible);
    // Places the cells in `area` and sets the components' bounds.
    void layout(juce::Rectangle<int> area);
    // The rules between the cells, then the edge lines that are switched on.
    void paint(juce::Graphics& g) const;
    juce::Rectangle<int> cellBounds(int index) const;
    int size() const { return static_cast<int>(cells.size()); }

    // The cells' rectangles: a 1-pixel rule in front of the first cell and after each; the
    // space beyond the fixed sizes shared equally among the flexible cells, the remainder a
    // pixel each to the first ones.
    static std::vector<juce::Rectangle<int>> place(
        const std::vector<int>& sizes, const std::vector<bool>& flexible, juce::Rectangle<int> area, bool vertical);
    // 1 + the sum of (size + 1): the length the fixed sizes need.
    static int needed(const std::vector<int>& sizes);

    std::vector<Cell> cells;
    bool vertical = false;
    bool softMark = false; // applies to the next add
    // Lines along the edges of the laid-out area, drawn by paint even without cells.
    bool edgeTop = false;
    bool edgeLeft = false;
    bool edgeBottom = false;
    bool edgeRight = false;
    bool cellMark = false; // copied into every cell added
    juce::Rectangle<int> area;
};

} // namespace jorv::ui
