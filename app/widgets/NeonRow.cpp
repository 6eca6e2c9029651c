/*
 * Places a run of cells along one axis and paints the lines between them. layout works in two
 * passes: the first adds up lengths, lines and gaps to find the spare length, the second shares it
 * among the flexible cells, records each rectangle in bounds and sizes the child components.
 * paint, unitContent, cellBounds and betweenLines read the recorded rectangles, so layout has to
 * run again after the cells change. The vertical flag picks the axis in layout, painting and
 * trimming alike.
 */
#include "app/widgets/NeonRow.h"

#include "app/Theme.h"

#include <algorithm>

namespace jorv::ui {

// The orientation, the edge flags, area and lengths stay as they are; only the cells and the
// one-cell settings need setting again.
void NeonRow::clear()
{
    cells.clear();
    bounds.clear();
    nextSoftSeparator = false;
    nextGap = 0;
    nextNoSeparator = false;
}

// One cell uses up the pending settings, so a gap or soft separator has to be set again before
// each cell that wants it.
NeonRow& NeonRow::add(juce::Component* component, int length, bool flexible)
{
    Cell c;
    c.component = component;
    c.length = length;
    c.flexible = flexible;
    c.softSeparator = nextSoftSeparator;
    c.gapBefore = nextGap;
    c.noSeparator = nextNoSeparator;
    cells.push_back(c);
    nextSoftSeparator = false;
    nextGap = 0;
    nextNoSeparator = false;
    return *this;
}

// Gaps are not counted: lengths 20 and 30 need 1 + 21 + 31 = 53 pixels.
int NeonRow::needed(const std::vector<int>& fixed)
{
    int total = 1;
    for (const int l : fixed)
        total += l + 1;
    return total;
}

int NeonRow::layout(juce::Rectangle<int> a)
{
    area = a;
    const int n = size();
    const int L = vertical != 0 ? a.getHeight() : a.getWidth();
    int gapCost = 0;
    int fixed = 1;
    int flexCount = 0;
    for (int i = 0; i < n; ++i) {
        const Cell& c = cells[static_cast<std::size_t>(i)];
        // A gap costs one pixel more than its size, as the cells beside it no longer share a line.
        // One before the first cell is ignored in both passes, which keeps their totals equal.
        if (i > 0 && c.gapBefore > 0)
            gapCost += c.gapBefore + 1;
        fixed += c.length + 1;
        flexCount += c.flexible ? 1 : 0;
    }
    // With 100 pixels and cells of 20 and 30, fixed is 53 and spare 47; if the second cell is
    // flexible it grows to 77 and its rectangle runs from 21 to 100, the end of the row.
    const int spare = L - gapCost - fixed;

    lengths.assign(static_cast<std::size_t>(n), 0);
    bounds.assign(static_cast<std::size_t>(n), {});
    const int share = spare > 0 && flexCount > 0 ? spare / flexCount : 0;
    // The remainder goes out a pixel at a time to the earliest flexible cells: 5 spare over two
    // gives 3 and 2. With a negative spare the cells keep their lengths and the row runs past the
    // area.
    int extraPixels = spare > 0 && flexCount > 0 ? spare % flexCount : 0;
    int start = vertical != 0 ? a.getY() : a.getX();
    for (int i = 0; i < n; ++i) {
        const Cell& c = cells[static_cast<std::size_t>(i)];
        int length = c.length;
        if (c.flexible && share + extraPixels > 0) {
            length += share;
            if (extraPixels > 0) {
                ++length;
                --extraPixels;
            }
        }
        if (i > 0) {
            // Steps to the line shared with the previous cell: after a 20-pixel cell at 0 that is
            // 21, and a gap of 4 moves it on to 26, leaving 22 to 25 empty.
            start += lengths[static_cast<std::size_t>(i - 1)] + 1;
            if (c.gapBefore > 0)
                start += c.gapBefore + 1;
        }
        lengths[static_cast<std::size_t>(i)] = length;
        const juce::Rectangle<int> r = vertical != 0 ? juce::Rectangle<int>(a.getX(), start, a.getWidth(), length + 2)
                                                     : juce::Rectangle<int>(start, a.getY(), length + 2, a.getHeight());
        bounds[static_cast<std::size_t>(i)] = r;
        if (c.component != nullptr)
            c.component->setBounds(r);
    }
    return spare;
}

void NeonRow::paint(juce::Graphics& g) const
{
    const auto line = [&](int p, juce::Colour colour) {
        g.setColour(colour);
        if (vertical != 0)
            g.fillRect(area.getX(), p, area.getWidth(), 1);
        else
            g.fillRect(p, area.getY(), 1, area.getHeight());
    };
    const auto lead = [this](const juce::Rectangle<int>& r) { return vertical != 0 ? r.getY() : r.getX(); };
    const auto tail = [this](const juce::Rectangle<int>& r) { return vertical != 0 ? r.getBottom() - 1 : r.getRight() - 1; };

    // Cells added since the last layout have no rectangle yet, so painting stops at the shorter
    // list.
    const std::size_t laid = std::min(cells.size(), bounds.size());
    if (laid > 0) {
        const Cell& first = cells.front();
        // The row's opening line is drawn here only when soft; otherwise it is left to the edge
        // flags, whose lines are painted last and cover this one.
        if (first.softSeparator && !first.noSeparator)
            line(lead(bounds.front()), theme::dim2);
        for (std::size_t i = 1; i < laid; ++i) {
            const Cell& c = cells[i];
            const juce::Colour colour = c.softSeparator ? theme::dim2 : theme::borderStrong;
            // Beside a gap noSeparator has no effect: the closing line is strong and the opening
            // one takes this cell's colour.
            if (c.gapBefore > 0) {
                line(tail(bounds[i - 1]), theme::borderStrong);
                line(lead(bounds[i]), colour);
            } else if (!c.noSeparator) {
                line(lead(bounds[i]), colour);
            }
        }
    }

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
    return index >= 0 && index < static_cast<int>(bounds.size()) ? bounds[static_cast<std::size_t>(index)]
                                                                 : juce::Rectangle<int>();
}

// Each end cell loses a pixel on all four sides before the two are joined, so the separators
// between them fall inside the result. An end without content is skipped and the other returned
// alone.
juce::Rectangle<int> NeonRow::unitContent(int first, int last) const
{
    const auto content = [this](int i) {
        if (i < 0 || i >= static_cast<int>(bounds.size()))
            return juce::Rectangle<int>();
        const auto& r = bounds[static_cast<std::size_t>(i)];
        return juce::Rectangle<int>(
            r.getX() + 1, r.getY() + 1, std::max(0, r.getWidth() - 2), std::max(0, r.getHeight() - 2));
    };
    const juce::Rectangle<int> a = content(first), b = content(last);
    if (b.isEmpty())
        return a;
    if (a.isEmpty())
        return b;
    return a.getUnion(b);
}

// Trims along the row only; the cell keeps its full extent across it.
juce::Rectangle<int> NeonRow::betweenLines(int index) const
{
    const juce::Rectangle<int> r = cellBounds(index);
    if (r.isEmpty())
        return r;
    return vertical != 0 ? r.withTrimmedTop(1).withTrimmedBottom(1) : r.withTrimmedLeft(1).withTrimmedRight(1);
}

// Has to follow layout, which gives the components their whole rectangles again each time.
void NeonRow::keepWidgetsOffLines()
{
    for (int i = 0; i < size(); ++i)
        if (auto* c = cells[static_cast<std::size_t>(i)].component)
            c->setBounds(betweenLines(i));
}

} // namespace jorv::ui
