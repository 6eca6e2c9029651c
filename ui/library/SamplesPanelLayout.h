// Where the samples panel's fixed bands and their controls sit at a size, as plain
// rectangles: the title with the view switch and ADD PACK, the NOW strip with SHUFFLE, the
// chip band's two rows of quick filters, the sort bar's cells and CLEAR, and under them the
// content with the status line at its foot. Every cut takes what it asks or what is left, so
// a small panel squeezes the last bands and controls to nothing. The panel applies them and
// lays out one of its bodies in the room left (SamplesPanel_Layout.cpp).
#pragma once

#include "services/library/SampleMatch.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <vector>

namespace jorv::ui::sampleslayout {

// Cuts bands from the top of a column.
struct Column {
    int x = 0;
    int y = 0;
    int width = 0;
    int left = 0; // height still to give

    juce::Rectangle<int> cut(int asked)
    {
        const int take = std::min(asked, left);
        const juce::Rectangle<int> r(x, y, width, std::max(take, 0));
        y += std::max(take, 0);
        left -= std::max(take, 0);
        return r;
    }
    void gap(int asked) { cut(asked); }
};

// A column over the whole of `area`.
inline Column columnOver(juce::Rectangle<int> area)
{
    return {area.getX(), area.getY(), area.getWidth(), area.getHeight()};
}

struct Bands {
    juce::Rectangle<int> title, viewSwitch, addPack;
    juce::Rectangle<int> now, shuffle;
    juce::Rectangle<int> chips;
    std::array<juce::Rectangle<int>, 6> quickFilters; // LOOPS, 1-SHOT, hearts, MINOR, MAJOR, ANY
    juce::Rectangle<int> bpmWindow, bpmStepper;
    std::array<juce::Rectangle<int>, samplematch::kCardCount> categories; // DRUMS ... FX
    juce::Rectangle<int> inKey;
    std::vector<juce::Rectangle<int>> dividers; // after hearts, after ANY, before IN KEY
    juce::Rectangle<int> sort;
    std::array<juce::Rectangle<int>, samplematch::kSortCount> sortCells;
    juce::Rectangle<int> clear;
    juce::Rectangle<int> content;
    juce::Rectangle<int> status; // empty without a status
    juce::Rectangle<int> room; // the content above the status line, for the body
};

// The bands of a panel of width x height, with a status line at the content's foot or not.
Bands layOutBands(int width, int height, bool withStatus);

} // namespace jorv::ui::sampleslayout
