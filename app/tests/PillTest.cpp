/*
 * Checks a Pill's clicks, hit area, glyph and strike geometry, and painted colours. Clicks go
 * through made-up mouse events, while most painting goes through paintPill, which passes the hover
 * state as an argument so that no real pointer is needed. Colour checks read single pixels, often
 * with glyph 1, whose blocks have exact edges where text would be smoothed. The theme mode is
 * shared state that some tests change, so each test starts by setting it to dark.
 */
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/Pill.h"

#include <gtest/gtest.h>

using namespace jorv::ui;

namespace {

class PillTest : public ::testing::Test {
protected:
    void SetUp() override { theme::setMode(theme::dark); }

    static juce::Image paintPill(Pill& pill, bool hovered)
    {
        // The image starts out fully transparent, so a pixel the pill leaves alone reads as 0. The
        // checks for a missing outline depend on this.
        juce::Image image(juce::Image::ARGB, pill.getWidth(), pill.getHeight(), true);
        juce::Graphics g(image);
        pill.paintAs(g, hovered);
        return image;
    }
    static juce::uint32 at(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getARGB(); }
};

TEST_F(PillTest, ClickNeedsAnArmedPressReleasedInsideOnAPressablePill)
{
    Pill pill("GO", theme::blue);
    pill.setSize(40, 20);
    int clicks = 0;
    pill.onClick = [&] { ++clicks; };

    jorv::ui::test::click(pill, {10, 10});
    EXPECT_EQ(clicks, 1);

    pill.mouseDown(jorv::ui::test::mouse(pill, {10, 10}, {10, 10}));
    // This release must also disarm the pill; otherwise the next one, which has no press of its
    // own, would count as a second click.
    pill.mouseUp(jorv::ui::test::mouse(pill, {40, 10}, {10, 10})); // x == width is outside
    EXPECT_EQ(clicks, 1);
    pill.mouseUp(jorv::ui::test::mouse(pill, {10, 10}, {10, 10})); // the release cleared the press
    EXPECT_EQ(clicks, 1);

    pill.pressable = false;
    jorv::ui::test::click(pill, {10, 10});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(pill.on); // the pill never toggles itself
}

TEST_F(PillTest, FlatLooksIgnoreTheOuterRim)
{
    Pill pill("GO", theme::blue);
    pill.setSize(30, 16);
    struct Case {
        int x, y;
        bool boxed, flat;
    };
    // For a 30 by 16 pill the flat look accepts x from 1 to 28 and y from 1 to 14, while the boxed
    // look also takes the outermost pixels.
    const Case cases[] = {{0, 5, true, false}, {1, 1, true, true}, {28, 14, true, true}, {29, 5, true, false},
        {5, 15, true, false}, {5, 0, true, false}};
    for (const auto& c : cases) {
        pill.style = 0;
        EXPECT_EQ(pill.hitTest(c.x, c.y), c.boxed) << c.x << "," << c.y;
        pill.style = 1;
        EXPECT_EQ(pill.hitTest(c.x, c.y), c.flat) << c.x << "," << c.y;
    }
    // The pill's own hitTest must still respect this JUCE setting, even for a point well inside.
    pill.setInterceptsMouseClicks(false, false);
    EXPECT_FALSE(pill.hitTest(5, 5));
}

TEST_F(PillTest, BoxedWordSizeFollowsTheHeightUpToWordSize)
{
    Pill pill("GO", theme::blue);
    struct Case {
        int h;
        float fontHeight;
    };
    for (const auto& c : {Case {20, 9.0f}, Case {14, 7.0f}}) {
        pill.setSize(60, c.h);
        const auto box = pill.strikeBounds(pill.getLocalBounds());
        // The strike box is the font height plus 2: 11 for a pill 20 high and 9 for one 14 high,
        // centred on the pill.
        EXPECT_FLOAT_EQ(box.getHeight(), c.fontHeight + 2) << c.h;
        EXPECT_NEAR(box.getCentreX(), 30.0f, 0.01f);
        EXPECT_NEAR(box.getCentreY(), c.h / 2.0f, 0.01f);
    }
    // Without a word the box is the area less 2 on each side, so 60 by 20 gives 56 by 16. A 3 by 3
    // area has nothing left after that and must give an empty rectangle, not a negative size.
    pill.word = {};
    EXPECT_EQ(pill.strikeBounds({0, 0, 60, 20}), juce::Rectangle<float>(2, 2, 56, 16));
    EXPECT_EQ(pill.strikeBounds({0, 0, 3, 3}), juce::Rectangle<float>());
}

TEST_F(PillTest, KeyboardGlyphLayout)
{
    Pill pill("", theme::blue);
    pill.glyph = 1;
    pill.setSize(40, 24);
    juce::Image image(juce::Image::ARGB, 40, 24, true);
    {
        juce::Graphics g(image);
        pill.paintWord(g, {0, 0, 40, 24}, juce::Colours::white);
    }
    const auto white = juce::Colours::white.getARGB(), black = theme::sunken.getARGB();
    // Seven white keys, 3 wide with a gap of 1, start every 4 pixels. Rows 15 and 16 are read
    // because they lie below the black keys.
    for (int x : {6, 10, 14, 18, 22, 26, 30}) {
        EXPECT_EQ(at(image, x + 1, 15), white) << x; // 3 wide, y 6..16
        EXPECT_EQ(at(image, x, 16), white) << x;
        EXPECT_EQ(at(image, x, 17), 0u) << x;
        EXPECT_EQ(at(image, x + 3, 15), 0u) << x;
    }
    // A black key covers the last column of one white key and the gap after it: the one at 8
    // covers columns 8 and 9. There is none at 16, after the third white key.
    for (int x : {8, 12, 20, 24, 28}) {
        EXPECT_EQ(at(image, x, 6), black) << x; // 2 wide, 6 high
        EXPECT_EQ(at(image, x + 1, 11), black) << x;
        EXPECT_EQ(at(image, x, 12), white) << x; // below the black key: the white key beneath it
        EXPECT_EQ(at(image, x + 1, 12), 0u) << x;
    }
    // The keys span 27 by 11 from (6, 6), and the strike box adds 2 on each side: 31 by 15 from
    // (4, 4).
    EXPECT_EQ(pill.strikeBounds({0, 0, 40, 24}), juce::Rectangle<float>(4, 4, 31, 15));
}

TEST_F(PillTest, UnpressableBoxedPillFadesTheBoxButNotTheWord)
{
    Pill pill("", theme::blue);
    pill.glyph = 1; // a glyph whose pixels can be read exactly
    pill.setSize(40, 24);
    pill.pressable = false;
    const auto image = jorv::ui::test::render(pill);
    EXPECT_NEAR(image.getPixelAt(2, 2).getAlpha(), 0.38 * 255, 2);
    // Pixel (7, 10) is on the first white key, left of the black key at 8, so it shows the plain
    // word colour. Here it must be opaque although the box has faded.
    EXPECT_EQ(at(image, 7, 10), theme::dim.getARGB());
}

TEST_F(PillTest, FlatPillShowsItsOutlineOnlyWhenLitOutlinedOrHovered)
{
    Pill pill("", theme::blue);
    pill.glyph = 1;
    pill.style = 1;
    pill.setSize(40, 24);

    auto image = paintPill(pill, false);
    EXPECT_EQ(at(image, 0, 12), 0u);
    EXPECT_EQ(at(image, 7, 10), theme::dim2.getARGB());

    image = paintPill(pill, true);
    EXPECT_EQ(at(image, 0, 12), theme::blue.getARGB());
    EXPECT_EQ(at(image, 7, 10), theme::text.getARGB());

    pill.outlined = true;
    image = paintPill(pill, false);
    EXPECT_EQ(at(image, 0, 12), theme::blue.getARGB());
    EXPECT_EQ(at(image, 7, 10), theme::blue.getARGB());

    pill.outlined = false;
    pill.on = true;
    pill.faintOn = true;
    image = paintPill(pill, false);
    // 97 is 0.38 of 255, rounded. faintOn fades the outline but leaves the glyph in full blue.
    EXPECT_TRUE(jorv::ui::test::sameColour(image.getPixelAt(0, 12), theme::blue.withAlpha(static_cast<juce::uint8>(97))));
    EXPECT_EQ(at(image, 7, 10), theme::blue.getARGB());

    pill.style = 2; // muted: dim instead of the accent
    pill.faintOn = false;
    image = paintPill(pill, false);
    EXPECT_EQ(at(image, 0, 12), theme::dim.getARGB());
    EXPECT_EQ(at(image, 7, 10), theme::dim.getARGB());

    // The pill is still on and is painted as hovered, yet being unpressable outranks both: no
    // outline and the resting glyph colour.
    pill.pressable = false;
    image = paintPill(pill, true);
    EXPECT_EQ(at(image, 0, 12), 0u);
    EXPECT_EQ(at(image, 7, 10), theme::dim2.getARGB());
}

TEST_F(PillTest, SolidLitFlatPillLiftsTowardWhiteInDarkAndBlackInLight)
{
    Pill pill("", theme::blue);
    pill.glyph = 1;
    pill.style = 1;
    pill.on = pill.solidOn = true;
    pill.setSize(40, 24);
    for (auto m : {theme::dark, theme::light}) {
        theme::setMode(m);
        auto image = paintPill(pill, false);
        EXPECT_EQ(at(image, 2, 2), theme::blue.getARGB());
        EXPECT_EQ(at(image, 7, 10), theme::onAccent.getARGB());
        image = paintPill(pill, true);
        const auto lifted = image.getPixelAt(2, 2);
        // The direction is checked apart from the exact colour below, since that comparison calls
        // theme::lift itself and would still pass if the helper moved the wrong way.
        if (m == theme::dark)
            EXPECT_GT(lifted.getRed(), theme::blue.getRed());
        else
            EXPECT_LT(lifted.getRed(), theme::blue.getRed());
        EXPECT_EQ(lifted.getARGB(), theme::lift(theme::blue, 0.8695652f).getARGB());
    }
}

TEST_F(PillTest, ColourIsReshadedAtPaintTime)
{
    Pill pill("", theme::channel[2]); // captured in dark mode
    pill.glyph = 1;
    pill.style = 1;
    pill.outlined = true;
    pill.setSize(40, 24);
    // The pill keeps the colour it was given in dark mode, so the light shade has to be found
    // while painting. The expected value is a literal and does not follow the theme's own tables.
    theme::setMode(theme::light);
    EXPECT_EQ(at(paintPill(pill, false), 0, 12), 0xFF9632DEu);
}

TEST_F(PillTest, StrikeIsADiagonalFromTopLeftToBottomRight)
{
    Pill pill("", theme::blue);
    pill.struck = true;
    pill.setSize(40, 24); // strike box = inner (2, 2, 36, 20)
    const auto image = paintPill(pill, false);
    const auto panel = theme::panel2.getARGB();
    // The line runs from (2, 2) to (38, 22), passing (20, 12) halfway. The other two corners and a
    // point above the middle must keep the plain panel colour.
    EXPECT_NE(at(image, 3, 3), panel);
    EXPECT_NE(at(image, 20, 12), panel);
    EXPECT_NE(at(image, 36, 21), panel);
    EXPECT_EQ(at(image, 36, 3), panel);
    EXPECT_EQ(at(image, 3, 21), panel);
    EXPECT_EQ(at(image, 20, 3), panel);
}

TEST_F(PillTest, HoveredBoxedPillUsesTheRaisedPanel)
{
    Pill pill("", theme::blue);
    pill.setSize(30, 16);
    // With neither word nor glyph, (10, 8) shows the bare fill.
    EXPECT_EQ(at(paintPill(pill, false), 10, 8), theme::panel2.getARGB());
    EXPECT_EQ(at(paintPill(pill, true), 10, 8), theme::panel3.getARGB());
    pill.on = true;
    EXPECT_TRUE(jorv::ui::test::sameColour(
        paintPill(pill, false).getPixelAt(10, 8), theme::blue.withAlpha(static_cast<juce::uint8>(0x4C))));
}

} // namespace
