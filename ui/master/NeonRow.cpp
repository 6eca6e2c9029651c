/*
 * Lays components out in a row or column of cells parted by one-pixel lines, and paints those
 * lines. Cells are collected first, then layout turns their sizes into rectangles through place
 * and stores them. Painting and cellBounds read these stored rectangles, so a cell added later
 * needs another layout.
 */
#include "ui/master/NeonRow.h"

#include "app/Theme.h"

#include <algorithm>

namespace jorv::ui {

void NeonRow::add(juce::Component* component, int size, bool flexible)
{
    Cell c;
    c.component = component;
    c.size = std::max(0, size);
    c.flexible = flexible;
    // softMark dims the line before this cell only and is cleared below; cellMark stays set for
    // the cells that follow.
    c.soft = softMark;
    c.marked = cellMark;
    softMark = false;
    cells.push_back(c);
}

int NeonRow::needed(const std::vector<int>& sizes)
{
    // One line precedes each cell and one closes the row: sizes 20 and 30 need 1 + 21 + 31 = 53.
    int total = 1;
    for (int s : sizes)
        total += s + 1;
    return total;
}

std::vector<juce::Rectangle<int>> NeonRow::place(
    const std::vector<int>& sizes, const std::vector<bool>& flexible, juce::Rectangle<int> area, bool vertical)
{
    const int length = vertical ? area.getHeight() : area.getWidth();
    // When the area is too short, spare is 0 and cells keep their sizes, running past its end.
    const int spare = std::max(0, length - needed(sizes));
    const auto flexCount = static_cast<int>(std::count(flexible.begin(), flexible.end(), true));
    const int share = flexCount > 0 ? spare / flexCount : 0;
    // Pixels left by the division go one each to the first flexible cells: 20 and 30, both
    // flexible, in 60 have 7 spare and become 24 and 33.
    int remainder = flexCount > 0 ? spare - share * flexCount : 0;
    std::vector<juce::Rectangle<int>> out;
    int pos = (vertical ? area.getY() : area.getX()) + 1;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        int s = sizes[i];
        if (i < flexible.size() && flexible[i]) {
            s += share;
            if (remainder > 0) {
                ++s;
                --remainder;
            }
        }
        out.push_back(vertical ? juce::Rectangle<int>(area.getX(), pos, area.getWidth(), s)
                               : juce::Rectangle<int>(pos, area.getY(), s, area.getHeight()));
        pos += s + 1;
    }
    return out;
}

void NeonRow::layout(juce::Rectangle<int> a)
{
    area = a;
    std::vector<int> sizes;
    std::vector<bool> flex;
    for (const auto& c : cells) {
        sizes.push_back(c.size);
        flex.push_back(c.flexible);
    }
    const auto rects = place(sizes, flex, a, vertical);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells[i].bounds = rects[i];
        if (cells[i].component != nullptr)
            cells[i].component->setBounds(rects[i]);
    }
}

void NeonRow::paint(juce::Graphics& g) const
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto& c = cells[i];
        g.setColour(c.soft ? theme::dim2 : theme::borderStrong);
        if (vertical)
            g.fillRect(area.getX(), c.bounds.getY() - 1, area.getWidth(), 1);
        else
            g.fillRect(c.bounds.getX() - 1, area.getY(), 1, area.getHeight());
    }
    // Edges come last, so an enabled leading edge covers the first cell's line, even a soft one.
    g.setColour(theme::borderStrong);
    if (edgeTop)
        g.fillRect(area.getX(), area.getY(), area.getWidth(), 1);
    if (edgeBottom)
        g.fillRect(area.getX(), area.getBottom() - 1, area.getWidth(), 1);
    if (edgeLeft)
        g.fillRect(area.getX(), area.getY(), 1, area.getHeight());
    if (edgeRight)
        g.fillRect(area.getRight() - 1, area.getY(), 1, area.getHeight());
}

juce::Rectangle<int> NeonRow::cellBounds(int index) const
{
    return index >= 0 && index < size() ? cells[static_cast<std::size_t>(index)].bounds : juce::Rectangle<int>();
}

} // namespace jorv::ui
