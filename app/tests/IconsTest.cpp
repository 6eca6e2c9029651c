/*
 * Checks the icons at two levels: the geometry of the shapes built for a given box, and the pixels
 * and callbacks of the button that shows them. Shapes are compared point by point or by their
 * bounds; the lock and the heart are also drawn into an image and read back. The button tests send
 * mouse events straight to it, or render it, in some cases with a painter that records the box and
 * colour it is handed.
 */
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/Icons.h"

#include <gtest/gtest.h>

using namespace jorv::ui;

namespace {

// Takes the start and line points only; curves and closing segments are left out, so it suits
// outlines made of straight strokes.
std::vector<juce::Point<float>> iconPoints(const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it(path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back(it.x1, it.y1);
    return points;
}

void expectPoints(const juce::Path& path, std::vector<juce::Point<float>> expected)
{
    const auto got = iconPoints(path);
    // The assertion leaves this helper when the counts differ, so the loop cannot index past the
    // shorter list.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-3f) << "point " << i;
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-3f) << "point " << i;
    }
}

TEST(IconGeometry, KeyCoordinatesFollowTheBox)
{
    // The ends sit in by about half the stroke times sin 45 degrees, 1 x 0.7071, to keep a
    // diagonal stroke 2 thick within the box; the far ends are at 12 - 0.7072 = 11.2928.
    const auto cross = theme::detail::crossShape({0, 0, 12, 12});
    EXPECT_FLOAT_EQ(cross.stroke, 2.0f);
    expectPoints(cross.path, {{0.7072f, 0.7072f}, {11.2928f, 11.2928f}, {0.7072f, 11.2928f}, {11.2928f, 0.7072f}});

    const auto play = theme::detail::playShape({0, 0, 12, 12});
    EXPECT_EQ(play.path.getBounds(), juce::Rectangle<float>(1, 0, 10, 12));

    const auto down = theme::detail::chevronShape({0, 0, 9, 5}, true);
    EXPECT_FLOAT_EQ(down.stroke, 1.5f);
    // Half the stroke of 1.5 is the margin: 0.75 at the near edges, 9 - 0.75 = 8.25 and 5 - 0.75 =
    // 4.25 at the far ones. The tip is at x 4, not at the exact middle 4.5.
    expectPoints(down.path, {{0.75f, 0.75f}, {4.0f, 4.25f}, {8.25f, 0.75f}}); // a "v"
    expectPoints(theme::detail::chevronShape({0, 0, 9, 5}, false).path,
        {{0.75f, 4.25f}, {4.0f, 0.75f}, {8.25f, 4.25f}}); // a "^"

    // 20 high: stroke 4, half height 8, half width 4, centre (10, 10).
    const auto right = theme::detail::chevronSideShape({0, 0, 20, 20}, true);
    EXPECT_FLOAT_EQ(right.stroke, 4.0f);
    expectPoints(right.path, {{6, 2}, {14, 10}, {6, 18}});
    expectPoints(theme::detail::chevronSideShape({0, 0, 20, 20}, false).path, {{14, 2}, {6, 10}, {14, 18}});

    EXPECT_EQ(theme::detail::jorvMarkShape({0, 0, 30, 20}).path.getBounds(), juce::Rectangle<float>(5, 0, 20, 20));
}

TEST(IconGeometry, LockBodyAndShackle)
{
    juce::Image image(juce::Image::ARGB, 14, 14, true);
    {
        juce::Graphics g(image);
        theme::lockIcon(g, {0, 0, 14, 14}, juce::Colours::white);
    }
    // Near-opaque pixels only, so a faintly blended edge does not count as part of the shape.
    const auto lit = [&](int x, int y) { return image.getPixelAt(x, y).getAlpha() > 200; };
    EXPECT_EQ(theme::detail::lockShape({0, 0, 14, 14}).path.getBounds(), juce::Rectangle<float>(1, 0, 12, 14));
    // Spans exclude their far edge: 12 wide from x 1 ends with pixel 12, and 8 high from y 6 ends
    // with pixel 13.
    EXPECT_TRUE(lit(1, 6) && lit(12, 13)); // body (1, 6, 12, 8)
    EXPECT_FALSE(lit(0, 6) || lit(13, 6));
    EXPECT_TRUE(lit(3, 0) && lit(4, 1) && lit(10, 0)); // shackle 8 wide from x 3, bars 2 thick
    EXPECT_FALSE(lit(2, 0) || lit(11, 0));
    EXPECT_TRUE(lit(3, 5) && lit(4, 5) && lit(9, 5) && lit(10, 5));
    EXPECT_FALSE(lit(5, 5) || lit(8, 5)); // hollow inside the shackle
}

class IconButtonTest : public ::testing::Test {
protected:
    void SetUp() override { theme::setMode(theme::dark); }
};

TEST_F(IconButtonTest, ClickNeedsPressAndReleaseInside)
{
    IconButton button("x", 10, theme::blue);
    button.setSize(20, 20);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    jorv::ui::test::click(button, {5, 5});
    EXPECT_EQ(clicks, 1);
    button.mouseDown(jorv::ui::test::mouse(button, {5, 5}, {5, 5}));
    // The release at x 25 is outside the 20 wide button, so the press ends without a click.
    button.mouseUp(jorv::ui::test::mouse(button, {25, 5}, {5, 5}));
    EXPECT_EQ(clicks, 1);
    button.mouseUp(jorv::ui::test::mouse(button, {5, 5}, {5, 5})); // no press pending
    EXPECT_EQ(clicks, 1);

    button.dimmed = true; // faint, still works
    jorv::ui::test::click(button, {19, 19});
    EXPECT_EQ(clicks, 2);
}

TEST_F(IconButtonTest, SolidWithDotDrawsFillAndCornerMarker)
{
    IconButton button("", 10, theme::blue);
    button.setSize(20, 20);
    button.solid = true;
    button.dot = true;
    const auto image = jorv::ui::test::render(button);
    EXPECT_EQ(image.getPixelAt(3, 15).getARGB(), theme::blue.getARGB());
    // The dot covers x 15 to 18 and y 1 to 4, so x 17 is in it and x 14 just left of it.
    EXPECT_EQ(image.getPixelAt(17, 3).getARGB(), theme::onAccent.getARGB()); // (15, 1, 4, 4)
    EXPECT_EQ(image.getPixelAt(14, 3).getARGB(), theme::blue.getARGB());
}

TEST_F(IconButtonTest, PainterReplacesTheGlyphAndGetsTheInsetBox)
{
    IconButton button("W", 18, theme::blue);
    button.setSize(24, 20);
    button.inset = 3;
    juce::Rectangle<float> seen;
    juce::Colour seenColour;
    button.painter = [&](juce::Graphics&, juce::Rectangle<float> box, juce::Colour c) {
        seen = box;
        seenColour = c;
    };
    const auto image = jorv::ui::test::render(button);
    EXPECT_EQ(seen, juce::Rectangle<float>(3, 3, 18, 14));
    EXPECT_EQ(seenColour.getARGB(), theme::dim2.getARGB());
    // The painter draws nothing, so a pixel other than the background would mean the "W" was still
    // drawn; the outer two rows and columns are left out.
    for (int y = 2; y < 18; ++y)
        for (int x = 2; x < 22; ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getARGB(), theme::panel2.getARGB()) << x << "," << y;

    juce::Image hovered(juce::Image::ARGB, 24, 20, true);
    juce::Graphics g(hovered);
    // The flag asks for the hovered look, which hands the painter the text colour instead of dim2.
    button.paintIcon(g, true);
    EXPECT_EQ(seenColour.getARGB(), theme::text.getARGB());
}

TEST_F(IconButtonTest, FlatCaptionMovesTheGlyphAreaDown)
{
    IconButton button("", 10, theme::blue);
    button.flat = true;
    button.caption = "REC";
    juce::Rectangle<float> seen;
    button.painter = [&](juce::Graphics&, juce::Rectangle<float> box, juce::Colour) { seen = box; };
    struct Case {
        int w, h;
        juce::Rectangle<float> expected;
    };
    // W and H are the size inside a one pixel edge: 40 x 32 gives 38 and 30, hence a height of 30
    // - 6 - 11 = 13.
    const Case cases[] = {
        {40, 32, {1, 14, 38, 13}}, // big: (1, 14, W, max(H - 6, 11) - 11)
        {40, 24, {1, 12, 38, 9}}, {40, 12, {1, 12, 38, 0}}, // never below zero
    };
    for (const auto& c : cases) {
        button.setSize(c.w, c.h);
        jorv::ui::test::render(button);
        EXPECT_EQ(seen, c.expected) << c.w << "x" << c.h;
    }
    button.caption = {};
    button.setSize(40, 24);
    jorv::ui::test::render(button);
    EXPECT_EQ(seen, juce::Rectangle<float>(1, 1, 38, 22));
}

TEST_F(IconButtonTest, DimmedDrawsAtReducedOpacity)
{
    IconButton button("", 10, theme::blue);
    button.setSize(20, 20);
    button.solid = true;
    button.dimmed = true;
    const auto image = jorv::ui::test::render(button);
    EXPECT_NEAR(image.getPixelAt(10, 10).getAlpha(), 0.38 * 255, 2);
}

} // namespace

namespace {

// The heart's box for the row's 10 x 9 slot and the card's 11 x 10 one, and its outline kept
// inside that box: no painted pixel falls outside it.
TEST(IconGeometry, HeartFitsItsBoxFilledOrOutlined)
{
    struct Case {
        juce::Rectangle<float> area;
        float s, wd, x0, y0;
    };
    // The heart is centred in the spare width and starts on a whole pixel: 3.5 + (22 - 9) / 2 =
    // 10, while 5 + (10 - 9) / 2 = 5.5 becomes 5.
    const Case cases[] = {{{5.0f, 6.0f, 10.0f, 9.0f}, 9.0f, 9.0f, 5.0f, 6.0f},
        {{0.0f, 0.0f, 11.0f, 10.0f}, 10.0f, 11.0f, 0.0f, 0.0f}, {{3.5f, 2.0f, 22.0f, 9.0f}, 9.0f, 9.0f, 10.0f, 2.0f}};
    for (const auto& c : cases) {
        float s = 0, wd = 0, x0 = 0, y0 = 0;
        const auto path = theme::detail::heartPath(c.area, s, wd, x0, y0);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(wd, c.wd);
        EXPECT_EQ(x0, c.x0);
        EXPECT_EQ(y0, c.y0);
        for (bool filled : {true, false}) {
            juce::Image image(juce::Image::ARGB, 40, 20, true);
            {
                juce::Graphics g(image);
                theme::heartIcon(g, c.area, juce::Colours::white, filled);
            }
            int inside = 0;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 40; ++x) {
                    if (image.getPixelAt(x, y).getAlpha() < 40)
                        continue;
                    // One row above the box is tolerated, none on the other sides.
                    const bool in = x >= x0 && x < x0 + wd && y >= y0 - 1 && y < y0 + s;
                    EXPECT_TRUE(in) << "pixel " << x << "," << y << (filled ? " filled" : " outline");
                    inside += in ? 1 : 0;
                }
            // Guards against an empty picture, which would pass the test above.
            EXPECT_GT(inside, 6);
        }
    }
}

} // namespace
