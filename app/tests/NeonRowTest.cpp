// The neon row lays cells out with shared one-pixel lines: the worked example of a fixed, a
// flexible and a gapped cell, spare length shared with the remainder to the first flexible
// cells, a row too long for its area (negative spare, nothing grows), gaps ignored on the
// first cell and costing their width plus a line elsewhere, pending settings that apply to
// one add only, components given the whole rectangle, vertical rows, the lines and edge
// lines it paints (checked on pixels), the inner rectangle across cells, and widgets kept
// between the lines for owners that want them there.
#include "app/Theme.h"
#include "app/widgets/NeonRow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using jorv::ui::NeonRow;
using R = juce::Rectangle<int>;

struct Spec {
    int length;
    bool flexible = false;
    int gap = 0;
    bool soft = false;
    bool none = false;
};

NeonRow rowOf(const std::vector<Spec>& specs, int vertical = 0)
{
    NeonRow row;
    row.vertical = vertical;
    for (const Spec& s : specs) {
        row.nextGap = s.gap;
        row.nextSoftSeparator = s.soft;
        row.nextNoSeparator = s.none;
        row.add(nullptr, s.length, s.flexible);
    }
    return row;
}

TEST(NeonRow, LaysCellsOutWithSharedLines)
{
    struct Case {
        const char* what;
        std::vector<Spec> cells;
        R area;
        int spare;
        std::vector<R> bounds;
    };
    const Case cases[] = {
        {"worked example", {{20}, {0, true}, {30, false, 4}}, {0, 0, 100, 20}, 41,
            {{0, 0, 22, 20}, {21, 0, 43, 20}, {68, 0, 32, 20}}},
        {"no cells: length minus 1", {}, {5, 0, 60, 10}, 59, {}},
        {"one flexible cell fills the area", {{0, true}}, {10, 3, 50, 8}, 48, {{10, 3, 50, 8}}},
        {"spare 5 over two flexible cells: 3 then 2", {{0, true}, {10}, {0, true}}, {0, 0, 19, 4}, 5,
            {{0, 0, 5, 4}, {4, 0, 12, 4}, {15, 0, 4, 4}}},
        {"too long: nothing grows, cells run past", {{30}, {0, true}, {30}}, {0, 0, 50, 4}, -14,
            {{0, 0, 32, 4}, {31, 0, 2, 4}, {32, 0, 32, 4}}},
        {"a gap on the first cell is ignored", {{10, false, 7}, {0, true}}, {0, 0, 30, 4}, 17,
            {{0, 0, 12, 4}, {11, 0, 19, 4}}},
        {"fixed cells only: spare left at the end", {{10}, {10}}, {2, 0, 40, 4}, 17,
            {{2, 0, 12, 4}, {13, 0, 12, 4}}},
    };
    for (const Case& c : cases) {
        NeonRow row = rowOf(c.cells);
        EXPECT_EQ(row.layout(c.area), c.spare) << c.what;
        EXPECT_EQ(row.bounds, c.bounds) << c.what;
        EXPECT_EQ(row.area, c.area) << c.what;
    }
}

TEST(NeonRow, VerticalRowsStackAndComponentsTakeTheWholeRectangle)
{
    juce::Component a, b;
    NeonRow row;
    row.vertical = 1;
    row.add(&a, 10, false).add(&b, 0, true);
    EXPECT_EQ(row.layout({4, 100, 30, 40}), 27);
    EXPECT_EQ(a.getBounds(), R(4, 100, 30, 12));
    EXPECT_EQ(b.getBounds(), R(4, 111, 30, 29));
    EXPECT_EQ(row.lengths, (std::vector<int> {10, 27}));

    // Owners that keep their widgets off the lines move them between their cell's two lines.
    EXPECT_EQ(row.betweenLines(1), R(4, 112, 30, 27));
    row.keepWidgetsOffLines();
    EXPECT_EQ(a.getBounds(), R(4, 101, 30, 10));
    EXPECT_EQ(b.getBounds(), R(4, 112, 30, 27));
    EXPECT_TRUE(row.betweenLines(2).isEmpty());
    NeonRow across;
    across.add(nullptr, 10, false);
    across.layout({0, 0, 40, 8});
    EXPECT_EQ(across.betweenLines(0), R(1, 0, 10, 8)) << "a horizontal row trims left and right";
}

TEST(NeonRow, PendingSettingsApplyToOneAddAndClearResetsThem)
{
    NeonRow row;
    row.nextSoftSeparator = true;
    row.nextGap = 3;
    row.nextNoSeparator = true;
    row.add(nullptr, 1, false);
    row.add(nullptr, 1, false);
    ASSERT_EQ(row.size(), 2);
    EXPECT_TRUE(row.cells[0].softSeparator && row.cells[0].noSeparator);
    EXPECT_EQ(row.cells[0].gapBefore, 3);
    EXPECT_FALSE(row.cells[1].softSeparator || row.cells[1].noSeparator);
    EXPECT_EQ(row.cells[1].gapBefore, 0);

    row.nextSoftSeparator = true;
    row.clear();
    EXPECT_EQ(row.size(), 0);
    EXPECT_TRUE(row.bounds.empty());
    EXPECT_FALSE(row.nextSoftSeparator);
}

// The colour of each pixel column (row 1 of the image) after painting the row over black.
std::vector<juce::Colour> paintedColumns(const NeonRow& row, int width, int height = 3)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        row.paint(g);
    }
    std::vector<juce::Colour> out;
    for (int x = 0; x < width; ++x)
        out.push_back(image.getPixelAt(x, 1));
    return out;
}

TEST(NeonRow, PaintsSeparatorsSoftLinesGapsAndEdges)
{
    theme::setMode(theme::dark);
    const juce::Colour black = juce::Colours::black;
    const juce::Colour strong = black.overlaidWith(theme::borderStrong), soft = black.overlaidWith(theme::dim2);
    // A: 3, B: 2 (soft), C: 2 (no separator), D: 2 after a gap of 2; width 20.
    NeonRow row = rowOf({{3}, {2, false, 0, true}, {2, false, 0, false, true}, {2, false, 2, false, true}});
    row.layout({0, 0, 20, 3});
    // A (0..4), B (4..7), C (7..10), gap: C's closing line 10, empty 11-12, D's line 13.
    std::vector<juce::Colour> expected(20, black);
    expected[4] = soft; // B's own line
    expected[10] = strong; // C's closing line before the gap (noSeparator does not suppress it)
    expected[13] = strong; // D's opening line after the gap
    EXPECT_EQ(paintedColumns(row, 20), expected);

    // Edge lines, and a soft first cell draws its own line; nothing after the last cell.
    NeonRow edged = rowOf({{2, false, 0, true}, {2}});
    edged.edgeRight = true;
    edged.layout({0, 0, 12, 3});
    std::vector<juce::Colour> edgedExpected(12, black);
    edgedExpected[0] = soft;
    edgedExpected[3] = strong;
    edgedExpected[11] = strong;
    EXPECT_EQ(paintedColumns(edged, 12), edgedExpected);

    // An empty row paints only the edge lines that are on.
    NeonRow empty;
    empty.edgeTop = true;
    empty.edgeLeft = true;
    empty.layout({0, 0, 6, 3});
    juce::Image image(juce::Image::ARGB, 6, 3, true);
    {
        juce::Graphics g(image);
        g.fillAll(black);
        empty.paint(g);
    }
    EXPECT_EQ(image.getPixelAt(3, 0), strong);
    EXPECT_EQ(image.getPixelAt(0, 2), strong);
    EXPECT_EQ(image.getPixelAt(3, 2), black);
    EXPECT_EQ(image.getPixelAt(5, 1), black);
}

TEST(NeonRow, UnitContentSpansCellsInsideTheirLines)
{
    NeonRow row = rowOf({{20}, {0, true}, {30, false, 4}});
    row.layout({0, 0, 100, 20});
    EXPECT_EQ(row.unitContent(0, 0), R(1, 1, 20, 18));
    EXPECT_EQ(row.unitContent(0, 1), R(1, 1, 62, 18));
    EXPECT_EQ(row.unitContent(1, 2), R(22, 1, 77, 18));
    EXPECT_EQ(row.unitContent(2, 3), R(69, 1, 30, 18)); // an invalid last gives the first
    EXPECT_EQ(row.unitContent(-1, 0), R(1, 1, 20, 18));
    EXPECT_TRUE(row.unitContent(3, 3).isEmpty());
    row.add(nullptr, 5, false); // not laid out yet
    EXPECT_TRUE(row.unitContent(3, 3).isEmpty());
    EXPECT_TRUE(row.cellBounds(3).isEmpty());
}

} // namespace
