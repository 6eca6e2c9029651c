// The hot-cue pad as numbers and gestures: its badge, labels and SET hint at the sizes the
// strip and the edit window give it (a 20 x 18 sliver, a 100 x 18 strip row, a 120 x 40
// window pad, a 60-pixel compact one), the left rule of pads 2 to 8, the words of bars,
// starts, spans, loops and shared material, which labels are dropped when they do not fit,
// the painted state (an unset cue always shows empty; a queued pad outlines only in the blink
// phase), the tooltip, and that a right click or a Ctrl-click asks for the menu and never
// presses the pad.
#include "ui/strips/CuePad.h"

#include "app/Theme.h"
#include "app/tests/TestHome.h"
#include "app/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace jorv::ui {
namespace cue_pad_test {

using R = juce::Rectangle<int>;

// Bars and sameAs count from zero while the pad shows them from one: bar 16 reads as 17 and sameAs
// 2 as cue 3. A sameAs of -1 means no shared material.
deck::Cue cueAt(int bar, int sameAs = -1, double loopBars = 0.0, bool start = false)
{
    deck::Cue c;
    c.bar = bar;
    c.sameAs = sameAs;
    c.loopBars = loopBars;
    c.start = start;
    return c;
}

// The order of the members matters: the scoped home and the JUCE GUI are set up before the pad is
// built, and the pad is destroyed before they are.
struct CuePadTest : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    CuePad pad {juce::Colours::orange};

    // Sets size, cue and state, then returns what the pad would draw without painting it. It
    // leaves isNext and blink alone, so a value a test gives them holds for its later calls.
    CuePad::Look lookOf(
        int w, int h, int number, const deck::Cue& cue, int span, int state = CuePad::Set, bool hovered = false)
    {
        pad.setSize(w, h);
        pad.setCue(number, cue, span);
        pad.state = state;
        return pad.look(hovered);
    }
    static std::vector<juce::String> words(const CuePad::Look& k)
    {
        std::vector<juce::String> out;
        for (const auto& t : k.labels)
            out.push_back(t.text);
        return out;
    }
};

// Labels end 3 pixels before the right edge: 23 + 74 = 97 in a pad of 100, and 29 + 88 = 117 in
// one of 120. Pad 2's badge sits one pixel further right than pad 1's in the strip, 5 against 4.
TEST_F(CuePadTest, BadgeAndLabelsBySize)
{
    struct Case {
        const char* what;
        int w, h, number;
        deck::Cue cue;
        int span;
        bool compact, tiny;
        R badge;
        std::vector<juce::String> words;
        std::vector<R> boxes;
    };
    const std::vector<Case> cases {
        {"a sliver: badge centred, number only", 20, 18, 1, cueAt(16, 2), 8, true, true, R(3, 2, 14, 14), {}, {}},
        {"a strip row, pad 1", 100, 18, 1, cueAt(16), 8, true, false, R(4, 2, 14, 14), {"17"}, {R(23, 0, 74, 18)}},
        {"a strip row, pad 2 with the same material as cue 3", 100, 18, 2, cueAt(16, 2), 8, true, false,
            R(5, 2, 14, 14), {"17", "=3"}, {R(24, 0, 73, 18), R(39, 0, 12, 18)}},
        {"no room for the same-material mark", 46, 18, 2, cueAt(1234, 2), 8, true, false, R(5, 2, 14, 14), {"1235"},
            {R(24, 0, 19, 18)}},
        {"a compact start cue", 100, 18, 1, cueAt(0, -1, 0.0, true), 8, true, false, R(4, 2, 14, 14), {"START"},
            {R(23, 0, 74, 18)}},
        {"the edit window", 120, 40, 2, cueAt(16), 8, false, false, R(7, 12, 16, 16), {"BAR 17", "8 BARS"},
            {R(29, 8, 88, 12), R(29, 21, 88, 11)}},
        {"a loop of half a bar", 120, 40, 2, cueAt(16, -1, 0.5), 8, false, false, R(7, 12, 16, 16),
            {"BAR 17", "LOOP 1/2"}, {R(29, 8, 88, 12), R(29, 21, 88, 11)}},
        {"the same material in the second line", 120, 40, 2, cueAt(16, 2), 8, false, false, R(7, 12, 16, 16),
            {"BAR 17", "8 BARS =3"}, {R(29, 8, 88, 12), R(29, 21, 88, 11)}},
        {"a badge in a pad shorter than 10", 120, 8, 1, cueAt(3), 8, true, true, R(56, 0, 8, 8), {}, {}},
    };
    for (const Case& c : cases) {
        const auto k = lookOf(c.w, c.h, c.number, c.cue, c.span);
        EXPECT_EQ(k.compact, c.compact) << c.what;
        EXPECT_EQ(k.tiny, c.tiny) << c.what;
        EXPECT_EQ(k.badge, c.badge) << c.what;
        EXPECT_EQ(k.number.text, juce::String(c.number)) << c.what;
        EXPECT_EQ(words(k), c.words) << c.what;
        // The loop stops at the shorter list, so a missing label fails in the comparison of words
        // above instead of reading past the end.
        for (std::size_t i = 0; i < c.boxes.size() && i < k.labels.size(); ++i)
            EXPECT_EQ(k.labels[i].box, c.boxes[i]) << c.what << " label " << i;
    }
}

// Runs each cue through the window size for its two lines and through the strip size for its short
// form. A start cue shows START instead of its bar, and a loop length replaces the span in the
// second line.
TEST_F(CuePadTest, WordsOfTheCue)
{
    // A cue with a time but no bar has no number to show, so it reads CUE in the window and a dash
    // in the strip.
    deck::Cue secondsOnly;
    secondsOnly.seconds = 12.0;
    struct Case {
        deck::Cue cue;
        int span;
        juce::String line1, line2, compact;
    };
    // Loops shorter than a bar read as fractions, while longer ones are rounded to whole bars: 1.5
    // gives LOOP 2. A span of 0 adds no words, which leaves the second line empty or with the
    // shared-material mark alone.
    for (const Case& c : {Case {cueAt(0, -1, 0.0, true), 4, "START", "4 BARS", "START"},
             Case {secondsOnly, 0, "CUE", "", "-"}, Case {cueAt(7), 1, "BAR 8", "1 BAR", "8"},
             Case {cueAt(7, -1, 4.0), 1, "BAR 8", "LOOP 4", "8"}, Case {cueAt(7, -1, 1.5), 1, "BAR 8", "LOOP 2", "8"},
             Case {cueAt(7, -1, 0.25), 1, "BAR 8", "LOOP 1/4", "8"}, Case {cueAt(7, 0), 0, "BAR 8", "=1", "8"}}) {
        EXPECT_EQ(words(lookOf(120, 40, 1, c.cue, c.span)), (std::vector<juce::String> {c.line1, c.line2}))
            << c.line1 << " " << c.line2;
        // Only the first label is compared, because a strip row may add the shared-material mark
        // as a second one.
        EXPECT_EQ(words(lookOf(100, 18, 1, c.cue, c.span)).at(0), c.compact);
    }
    EXPECT_TRUE(lookOf(120, 40, 1, cueAt(7), 2).labels[1].ellipsis) << "the second line is cut, never dropped";
}

TEST_F(CuePadTest, LoopMark)
{
    auto k = lookOf(120, 40, 2, cueAt(16, -1, 2.0), 8);
    // The badge covers rows 12 to 27, so the bar at 29 leaves one row free between them.
    EXPECT_EQ(k.loopBar, R(7, 29, 16, 2)) << "under the badge";
    EXPECT_TRUE(k.loopLine.isEmpty());
    EXPECT_EQ(k.number.box, k.badge);
    k = lookOf(100, 18, 1, cueAt(16, -1, 2.0), 8);
    // A strip row has no room below the badge. The badge covers rows 2 to 15; the bar takes the
    // last three and the line at 12 lies just above it.
    EXPECT_EQ(k.loopBar, R(4, 13, 14, 3)) << "inside the badge's bottom";
    EXPECT_EQ(k.loopLine, R(4, 12, 14, 1));
    EXPECT_EQ(k.number.box, R(4, 2, 14, 11)) << "the number keeps to the top of the badge";
    EXPECT_TRUE(lookOf(100, 18, 1, cueAt(16), 8).loopBar.isEmpty());
}

// Goes from a wide pad down to a tiny one: first the words shorten from SET HERE to SET, then the
// word goes, then the plus. The hint depends on isNext, which is switched off for the last part.
TEST_F(CuePadTest, EmptyPadsAndTheSetHint)
{
    pad.isNext = true;
    auto k = lookOf(120, 40, 1, {}, 0, CuePad::Playing, true);
    EXPECT_EQ(k.state, CuePad::Empty) << "an unset cue shows empty whatever its state";
    EXPECT_FALSE(k.badgeFilled);
    EXPECT_EQ(k.badgeColour, theme::reshade(juce::Colours::orange));
    EXPECT_EQ(k.number.colour, theme::text) << "hovered";
    // Both strokes of the plus share the centre (31.5, 20), the middle of the pad's height. The
    // words start at 39, 4 pixels after the plus ends at 35.
    EXPECT_EQ(k.plusH, juce::Rectangle<float>(28.0f, 19.25f, 7.0f, 1.5f));
    EXPECT_EQ(k.plusV, juce::Rectangle<float>(30.75f, 16.5f, 1.5f, 7.0f));
    EXPECT_EQ(words(k), std::vector<juce::String> {"SET HERE"});
    EXPECT_EQ(k.labels[0].box, R(39, 0, 78, 40));
    EXPECT_FALSE(k.tint);

    k = lookOf(60, 40, 1, {}, 0);
    EXPECT_EQ(words(k), std::vector<juce::String> {"SET"}) << "compact";
    EXPECT_EQ(k.labels[0].box, R(34, 0, 23, 40));
    EXPECT_EQ(k.number.colour, theme::dim2);
    EXPECT_TRUE(words(lookOf(50, 40, 1, {}, 0)).empty()) << "no room for the word";
    EXPECT_FALSE(lookOf(50, 40, 1, {}, 0).plusH.isEmpty()) << "the plus stays";
    EXPECT_TRUE(lookOf(30, 40, 1, {}, 0).plusH.isEmpty()) << "tiny";

    pad.isNext = false;
    k = lookOf(120, 40, 1, {}, 0);
    // Without isNext an empty pad shows only its badge, in the border colour instead of the
    // accent.
    EXPECT_EQ(k.badgeColour, theme::borderStrong);
    EXPECT_TRUE(k.plusH.isEmpty());
    EXPECT_TRUE(k.labels.empty());
}

// The first half checks the look for each state; the second renders the pad and reads single
// pixels, to show that painting follows the look.
TEST_F(CuePadTest, PaintedState)
{
    const auto accent = theme::reshade(juce::Colours::orange);
    struct Case {
        int state;
        bool blink, tint, outline;
        juce::Colour line1;
    };
    // Blink is on for the Set case too, which proves that it brings out the outline only on a
    // queued pad.
    for (const Case& c :
        {Case {CuePad::Set, true, false, false, theme::dim}, Case {CuePad::Playing, false, true, false, theme::text},
            Case {CuePad::Queued, false, false, false, theme::dim},
            Case {CuePad::Queued, true, false, true, theme::dim}}) {
        pad.blink = c.blink;
        const auto k = lookOf(120, 40, 2, cueAt(4), 4, c.state);
        EXPECT_EQ(k.tint, c.tint) << c.state << c.blink;
        EXPECT_EQ(k.outline, c.outline) << c.state << c.blink;
        EXPECT_TRUE(k.badgeFilled);
        EXPECT_EQ(k.badgeColour, accent);
        EXPECT_EQ(k.number.colour, theme::onAccent);
        EXPECT_EQ(k.labels[0].colour, c.line1);
        EXPECT_EQ(k.labels[1].colour, c.state == CuePad::Playing ? theme::text : theme::dim2);
    }

    pad.blink = false;
    // Called for what it sets on the pad; the returned look is not needed, as render paints the
    // pad itself.
    lookOf(120, 40, 2, cueAt(4), 4, CuePad::Playing);
    auto image = test::render(pad);
    EXPECT_TRUE(test::sameColour(image.getPixelAt(0, 20), theme::panel.overlaidWith(theme::borderStrong)))
        << "pad 2's left rule";
    // The point (100, 36) lies below both labels, which end at row 32, and away from the badge, so
    // only the panel and the tint can colour it.
    EXPECT_TRUE(test::sameColour(
        image.getPixelAt(100, 36), theme::panel.overlaidWith(accent.withAlpha(static_cast<juce::uint8>(0x4c)))));
    lookOf(120, 40, 1, cueAt(4), 4, CuePad::Queued);
    pad.blink = true;
    image = test::render(pad);
    EXPECT_TRUE(test::sameColour(image.getPixelAt(0, 20), accent)) << "pad 1 has no rule; the outline blinks";
    // A queued pad has an outline but no tint, so inside it the plain panel shows.
    EXPECT_TRUE(test::sameColour(image.getPixelAt(100, 36), theme::panel));
}

TEST_F(CuePadTest, Tooltip)
{
    pad.setCue(1, cueAt(4, 1), 4);
    EXPECT_EQ(pad.getTooltip(), "the same material as cue 2");
    pad.setCue(1, cueAt(4), 4);
    EXPECT_EQ(pad.getTooltip(), "");
    // Shared material is given but no position, so the empty tooltip must come from the cue being
    // unset.
    deck::Cue unset;
    unset.sameAs = 1;
    pad.setCue(1, unset, 0);
    EXPECT_EQ(pad.getTooltip(), "") << "an unset cue has none";
    pad.setCue(3, cueAt(4), 4);
    EXPECT_TRUE(pad.leftRule);
    // Going back from pad 3 to pad 1 shows that setCue also clears the rule and does not merely
    // switch it on.
    pad.setCue(1, cueAt(4), 4);
    EXPECT_FALSE(pad.leftRule);
}

TEST_F(CuePadTest, PopUpClicksNeverPress)
{
    pad.setSize(60, 18);
    int presses = 0, menus = 0;
    // Clicked before either callback is assigned: calling an empty std::function would throw, so
    // the pad has to test them first.
    test::click(pad, {10.0f, 9.0f}); // nothing set: nothing happens
    pad.onPress = [&] { ++presses; };
    pad.onMenu = [&] { ++menus; };
    using M = juce::ModifierKeys;
    struct Case {
        int mods;
        int presses, menus;
    };
    // Ctrl together with the left button counts as a menu click, so the pad must look for that
    // before it treats the left button as a press.
    for (const Case& c : {Case {M::leftButtonModifier, 1, 0}, Case {M::rightButtonModifier, 0, 1},
             Case {M::leftButtonModifier | M::ctrlModifier, 0, 1}}) {
        // Reset for each case, so the expected counts belong to a single click.
        presses = menus = 0;
        pad.mouseDown(test::mouse(pad, {10.0f, 9.0f}, {10.0f, 9.0f}, M(c.mods)));
        EXPECT_EQ(presses, c.presses) << c.mods;
        EXPECT_EQ(menus, c.menus) << c.mods;
    }
}

} // namespace cue_pad_test
} // namespace jorv::ui
