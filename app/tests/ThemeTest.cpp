/*
 * Checks the light and dark palettes end to end: how the mode is read from and written to
 * display.txt, how the global colours swap with it, and how colours already handed to widgets and
 * looks catch up. The mode and the palette are process-wide state and setMode also writes the
 * file, so the fixture clears the support folder before and after every test and goes back to
 * dark. Expected colours are spelled out as ARGB numbers, so a change to a palette value that is
 * checked here has to be made here too.
 */
#include "app/Theme.h"
#include "app/Fonts.h"
#include "app/JorvLookAndFeel.h"
#include "app/tests/UiTestSupport.h"
#include "tests/support/RealtimeGuard.h"

#include <gtest/gtest.h>

using jorv::ui::test::supportDir;

namespace {

juce::uint32 argbOf(juce::Colour c)
{
    // The packed value includes alpha, so a colour with the right hue but the wrong opacity still
    // fails a comparison.
    return c.getARGB();
}

class ThemeMode : public ::testing::Test {
protected:
    void SetUp() override { supportDir().deleteRecursively(); }
    void TearDown() override
    {
        // The order matters: setMode writes display.txt, so the folder is deleted after it, or the
        // next test would begin with a stored mode.
        theme::setMode(theme::dark);
        supportDir().deleteRecursively();
    }
    juce::File display() const { return supportDir().getChildFile("display.txt"); }
    void store(const juce::String& text) const
    {
        // SetUp has removed the folder, and the file cannot be written until it exists again.
        supportDir().createDirectory();
        display().replaceWithText(text);
    }
};

TEST_F(ThemeMode, LoadReadsOnlyDarkAsDarkAndWritesNothing)
{
    struct Case {
        const char* content; // nullptr: no file
        theme::Mode expected;
    };
    // Case, prefix and spacing are probed separately: surrounding white space and the line end are
    // ignored and "dark" counts, but "DARKER" does not. An empty file reads as light, the same as
    // no file.
    const Case cases[] = {
        {nullptr, theme::light},
        {"", theme::light},
        {"LIGHT", theme::light},
        {"DARK", theme::dark},
        {"dark", theme::dark},
        {"  DARK\r\n", theme::dark},
        {"DARKER", theme::light},
    };
    for (const auto& c : cases) {
        theme::setMode(c.expected == theme::dark ? theme::light : theme::dark); // start from the other mode
        // The setMode above has just written display.txt. Without this delete the case with no
        // file would read that word, and the file check at the end of the loop would fail.
        supportDir().deleteRecursively();
        if (c.content != nullptr)
            store(c.content);
        theme::loadMode();
        EXPECT_EQ(theme::mode(), c.expected) << (c.content ? c.content : "(no file)");
        const bool lightNow = c.expected == theme::light;
        // A plain colour, an array element and a grey are sampled, to show that loading swaps the
        // colours as well as the value mode() returns.
        EXPECT_EQ(argbOf(theme::panel2), lightNow ? 0xFFFCFBFEu : 0xFF1A1820u);
        EXPECT_EQ(argbOf(theme::looper[3]), lightNow ? 0xFFB04700u : 0xFFFF7A1Fu);
        EXPECT_EQ(argbOf(theme::stemOff), lightNow ? 0xFF8F8B99u : 0xFF6A6774u);
        EXPECT_EQ(display().existsAsFile(), c.content != nullptr);
    }
}

TEST_F(ThemeMode, SetModeWritesTheBareWordAndSwapsEveryGlobal)
{
    theme::setMode(theme::light);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(display().loadFileAsData(bytes));
    EXPECT_EQ(bytes.toString(), "LIGHT");
    // The size is checked besides the text because a trailing null byte would not show in the
    // string.
    EXPECT_EQ(bytes.getSize(), 5u);
    EXPECT_EQ(argbOf(theme::sunken), 0xFFD9D5E4u);
    EXPECT_EQ(argbOf(theme::channel[7]), 0xFFB3461Du);
    EXPECT_EQ(argbOf(theme::gridOct), 0x420A0810u);
    EXPECT_EQ(argbOf(theme::playerCut), 0xFF9D95B0u);

    theme::setMode(static_cast<theme::Mode>(7)); // anything but light is dark
    EXPECT_EQ(theme::mode(), theme::dark);
    juce::MemoryBlock darkBytes;
    ASSERT_TRUE(display().loadFileAsData(darkBytes));
    EXPECT_EQ(darkBytes.toString(), "DARK");
    EXPECT_EQ(darkBytes.getSize(), 4u);
    EXPECT_EQ(argbOf(theme::sunken), 0xFF08070Cu);
    EXPECT_EQ(argbOf(theme::channel[7]), 0xFFFF9E7Au);
    EXPECT_EQ(argbOf(theme::extra), 0xFFA8C4E0u);
}

TEST_F(ThemeMode, ReshadeFindsThePartnerFirstByExactValueThenByColour)
{
    // `mode` is the mode just entered, and `in` is a colour left over from the other one. An exact
    // match takes the partner's own alpha, as 0x1ABAB1E2 becomes 0x38403552; a match on red, green
    // and blue alone keeps the alpha of `in`, as 0x80EDE9F3 becomes 0x8014111C. A colour with no
    // partner comes back unchanged.
    struct Case {
        theme::Mode mode;
        juce::uint32 in, out;
    };
    const Case cases[] = {
        {theme::light, 0xFF26232F, 0xFFFFFFFF}, // panel3 wins over track, which shares the dark value
        {theme::dark, 0xFFFFFFFF, 0xFF26232F}, // white is panel3's light value
        {theme::light, 0xFF000000, 0xFFB9B2C8}, // seam
        {theme::light, 0x80EDE9F3, 0x8014111C}, // translucent text keeps its alpha
        {theme::dark, 0x40FFFFFF, 0x4026232F}, // colour pass: panel3 comes first
        {theme::dark, 0xFF123456, 0xFF123456}, {theme::light, 0xFF123456, 0xFF123456},
        {theme::dark, 0xFF0F7084, 0xFF18B7D6}, // synthOsc (and looper[0]) back to dark
        {theme::light, 0x1ABAB1E2, 0x38403552}, // border, exact with its own alpha
    };
    for (const auto& c : cases) {
        theme::setMode(c.mode);
        EXPECT_EQ(theme::reshade(juce::Colour(c.in)).getARGB(), c.out) << std::hex << c.in;
    }
}

TEST_F(ThemeMode, ReshadeAndRepeatedTextCostNoAllocation)
{
    theme::setMode(theme::light);
    theme::reshade(theme::text); // builds the partner table once
    const auto& f = theme::mono(9, true);
    const juce::String word = "REPEAT";
    // The counted section repeats these two calls with the same font, text, box and justification,
    // so whatever they allocate on first use is spent before counting starts.
    theme::textWidthF(f, word);
    theme::textLine(f, word, {0, 0, 60, 12}, juce::Justification::centred);
    // Adding up the results keeps the calls from being optimised away as unused.
    juce::uint32 sink = 0;
    const auto counts = jorv::test::heapOpsDuring([&] {
        for (juce::uint32 argb : {0xFF26232Fu, 0x40FFFFFFu, 0xFF123456u})
            sink += theme::reshade(juce::Colour(argb)).getARGB();
        sink += static_cast<juce::uint32>(theme::textWidthF(f, word));
        sink += static_cast<juce::uint32>(
            theme::textLine(f, word, {0, 0, 60, 12}, juce::Justification::centred).getNumGlyphs());
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.frees << " frees";
    EXPECT_NE(sink, 0u);
}

TEST_F(ThemeMode, LiftDarkensInLightModeAndLightensInDarkMode)
{
    theme::setMode(theme::light);
    // Light mode multiplies each channel by the factor and drops the fraction: 0x55 is 85, 85 x
    // 0.8695652 is 73.9, giving 73 or 0x49. Alpha is left alone, as the next check shows.
    EXPECT_EQ(theme::lift(juce::Colour(0xFF559EF1), 0.8695652f).getARGB(), 0xFF4989D1u);
    EXPECT_EQ(theme::lift(juce::Colour(0x80559EF1), 0.8695652f).getARGB(), 0x804989D1u);
    theme::setMode(theme::dark);
    // Dark mode shrinks the distance to 255 instead: 255 - 170 x 0.8695652 is 107.2, giving 107 or
    // 0x6B. White has no distance left, so it stays white.
    EXPECT_EQ(theme::lift(juce::Colour(0xFF559EF1), 0.8695652f).getARGB(), 0xFF6BAAF2u);
    EXPECT_EQ(theme::lift(juce::Colour(0xFFFFFFFF), 0.78125f).getARGB(), 0xFFFFFFFFu);
}

TEST_F(ThemeMode, ModeChangeRecoloursExplicitComponentColoursAndTabs)
{
    theme::setMode(theme::dark);
    juce::Component root;
    juce::Label label;
    juce::TabbedComponent tabs(juce::TabbedButtonBar::TabsAtTop);
    root.addAndMakeVisible(label);
    root.addAndMakeVisible(tabs);
    // setColour and addTab keep copies of the colour, so swapping the globals cannot reach them;
    // refreshJuceColours has to walk the tree and replace each one. The tab's background is held
    // by the tab bar rather than as a component colour, hence its own check.
    label.setColour(juce::Label::textColourId, theme::text);
    tabs.addTab("one", theme::panel2, nullptr, false);
    root.setColour(juce::ResizableWindow::backgroundColourId, theme::bg);

    theme::setMode(theme::light);
    theme::detail::refreshJuceColours(root);
    EXPECT_EQ(label.findColour(juce::Label::textColourId).getARGB(), 0xFF14111Cu);
    EXPECT_EQ(tabs.getTabBackgroundColour(0).getARGB(), 0xFFFCFBFEu);
    EXPECT_EQ(root.findColour(juce::ResizableWindow::backgroundColourId).getARGB(), 0xFFE4E1ECu);
    EXPECT_FALSE(label.isColourSpecified(juce::Label::backgroundColourId)); // unset ids stay unset
}

TEST_F(ThemeMode, LooksFollowModeChangesWhileRegistered)
{
    theme::setMode(theme::dark);
    theme::Look look;
    EXPECT_EQ(look.findColour(juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0x599B87F5u);
    theme::setMode(theme::light);
    EXPECT_EQ(look.findColour(juce::PopupMenu::backgroundColourId).getARGB(), 0xFFFCFBFEu);
    EXPECT_EQ(look.findColour(juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0x596347E1u);
    EXPECT_EQ(look.findColour(juce::TooltipWindow::outlineColourId).getARGB(), 0x66403552u);
    EXPECT_EQ(look.getPopupMenuFont().getHeight(), theme::mono(11, false).getHeight());

    auto& registry = theme::detail::looks();
    {
        theme::Look second;
        EXPECT_EQ(registry.back(), &second);
    }
    // A destroyed look must leave the list altogether, not as a null slot, since a mode change
    // goes through the registered looks.
    EXPECT_EQ(std::count(registry.begin(), registry.end(), nullptr), 0);
    EXPECT_EQ(registry.back(), &look);
}

TEST_F(ThemeMode, PopupBackgroundIsPanelWithAStrongOutline)
{
    theme::setMode(theme::light);
    theme::Look look;
    juce::Image image(juce::Image::ARGB, 20, 10, true);
    {
        // The inner scope ends the Graphics before pixels are read, so any pending drawing has
        // reached the image.
        juce::Graphics g(image);
        look.drawPopupMenuBackground(g, 20, 10);
    }
    EXPECT_EQ(image.getPixelAt(10, 5).getARGB(), 0xFFFCFBFEu);
    EXPECT_NE(image.getPixelAt(0, 5).getARGB(), 0xFFFCFBFEu);
    EXPECT_NE(image.getPixelAt(19, 9).getARGB(), 0xFFFCFBFEu);
}

} // namespace
