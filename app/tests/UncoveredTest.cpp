// What a moving part's repaint leaves out: the pixels opaque later siblings cover, at the
// part's own level and at every ancestor's; nothing an earlier, see-through, hidden, faded or
// transformed sibling covers; all of the area (within the bounds) under a transformed
// ancestor; and repaintUncovered repaints exactly that.
#include "app/widgets/Uncovered.h"

#include "app/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace jorv::ui;

namespace {

// window > panel > part, with `neighbour` a sibling of the panel and `cover` one of the part.
struct Scene {
    juce::Component window, panel, part, neighbour, cover;
    Scene()
    {
        window.setBounds(0, 0, 200, 200);
        window.addAndMakeVisible(panel);
        window.addAndMakeVisible(neighbour);
        panel.setBounds(10, 10, 100, 100);
        neighbour.setBounds(10, 100, 100, 50); // over the panel's last ten rows
        panel.addAndMakeVisible(part);
        panel.addAndMakeVisible(cover);
        part.setBounds(0, 0, 100, 100);
        cover.setBounds(80, 0, 20, 30); // over the part's top right corner
    }
};

TEST(UncoveredTest, OpaqueLaterSiblingsAtEveryLevelAreLeftOut)
{
    const juce::Rectangle<int> column(50, 0, 50, 100);
    struct Case {
        const char* name;
        std::function<void(Scene&)> arrange;
        std::vector<juce::Rectangle<int>> expected; // in the part's coordinates
    };
    const Case cases[] = {
        {"nothing opaque", [](Scene&) {}, {column}},
        {"an opaque neighbour of the panel", [](Scene& s) { s.neighbour.setOpaque(true); }, {{50, 0, 50, 90}}},
        {"an opaque sibling of the part", [](Scene& s) { s.cover.setOpaque(true); },
            {{50, 0, 30, 30}, {50, 30, 50, 70}}},
        {"both",
            [](Scene& s) {
                s.neighbour.setOpaque(true);
                s.cover.setOpaque(true);
            },
            {{50, 0, 30, 30}, {50, 30, 50, 60}}},
        {"an opaque neighbour drawn first",
            [](Scene& s) {
                s.neighbour.setOpaque(true);
                s.neighbour.toBehind(&s.panel);
            },
            {column}},
        {"a hidden one",
            [](Scene& s) {
                s.neighbour.setOpaque(true);
                s.neighbour.setVisible(false);
            },
            {column}},
        {"a faded one",
            [](Scene& s) {
                s.neighbour.setOpaque(true);
                s.neighbour.setAlpha(0.5f);
            },
            {column}},
        {"a transformed one",
            [](Scene& s) {
                s.neighbour.setOpaque(true);
                s.neighbour.setTransform(juce::AffineTransform::translation(0.0f, 60.0f));
            },
            {column}},
        {"under a transformed panel",
            [](Scene& s) {
                s.neighbour.setOpaque(true);
                s.cover.setOpaque(true);
                s.panel.setTransform(juce::AffineTransform::scale(1.5f));
            },
            {column}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.arrange(scene);
        const auto got = uncoveredArea(scene.part, column);
        juce::RectangleList<int> expected;
        for (const auto& r : c.expected)
            expected.add(r);
        const auto same = [&](const juce::RectangleList<int>& region) {
            auto extra = region, missing = expected;
            extra.subtract(expected);
            missing.subtract(region);
            EXPECT_TRUE(extra.isEmpty()) << extra.getBounds().toString();
            EXPECT_TRUE(missing.isEmpty()) << missing.getBounds().toString();
        };
        same(got);

        // What repaintUncovered asks the panel (where the part sits at 0, 0) to repaint.
        scene.window.setVisible(true);
        auto* log = new jorv::ui::test::RepaintLog;
        scene.panel.setCachedComponentImage(log); // the panel owns it from here
        log->areas.clear();
        repaintUncovered(scene.part, column);
        juce::RectangleList<int> repainted;
        for (const auto& area : log->areas)
            repainted.add(area);
        scene.panel.setCachedComponentImage(nullptr);
        same(repainted);
    }
}

TEST(UncoveredTest, TheAreaStaysWithinThePartAndItsAncestors)
{
    Scene scene;
    scene.part.setBounds(-20, 50, 100, 100); // sticks out of the panel on two sides
    const auto got = uncoveredArea(scene.part, {-10, -10, 300, 300});
    EXPECT_EQ(got.getNumRectangles(), 1);
    EXPECT_EQ(got.getBounds(), juce::Rectangle<int>(20, 0, 80, 50));
    EXPECT_TRUE(uncoveredArea(scene.part, {200, 0, 10, 10}).isEmpty());
}

} // namespace
