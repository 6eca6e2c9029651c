// The small widgets and words a mixer strip shares with the player strips: the EQ band, filter,
// pan, send, volume and input-gain texts at the figures the laws give (KILL below -39.95 dB,
// LP/HP cut-offs, ties rounded to even), the stepper's two cells in both layouts and the
// clicks that step it (a release outside a cell does nothing, a dimmed stepper still steps),
// and the instrument button's choice between its label and its short label by width.
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/InstrumentButton.h"
#include "app/widgets/Stepper.h"
#include "services/mixer/ChannelText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace jorv::ui;
namespace ui = jorv::ui::test;

struct WidgetTest : ::testing::Test {
    juce::ScopedJuceInitialiser_GUI gui;
    void SetUp() override { theme::setMode(theme::dark); }
};

TEST(ChannelText, BandWordsFollowTheBandLaw)
{
    struct Case {
        float v;
        const char* text;
    };
    const Case cases[]
        = {{0.0f, "KILL"}, {0.0005f, "KILL"}, {0.001f, "-39.9"}, {0.25f, "-20.0"}, {0.5f, "0.0"}, {0.75f, "+3.0"},
            {1.0f, "+6.0"}, {2.0f, "+6.0"}, {-1.0f, "KILL"}, {std::numeric_limits<float>::quiet_NaN(), "KILL"}};
    for (const auto& c : cases)
        EXPECT_EQ(channel::bandFormat(c.v), c.text) << c.v;
}

TEST(ChannelText, FilterWordsNameTheSideAndTheCutoff)
{
    struct Case {
        float v;
        bool synth;
        const char* text;
    };
    const Case cases[] = {
        {0.5f, false, "OFF"},
        {0.504f, false, "OFF"}, // |b| below 0.01
        {0.25f, false, "LP 1.3k"}, // 20000 x 0.004^0.5 = 1265 Hz
        {0.0f, false, "LP 80"},
        {1.0f, false, "HP 8.0k"},
        {0.75f, false, "HP 400"}, // 20 x 400^0.5
        {0.5f, true, "632"}, // 20 x 1000^0.5, in the synth pages' words
        {1.0f, true, "20.0k"},
        {-0.5f, true, "20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(channel::filterFormat(c.v, c.synth), c.text) << c.v << " synth " << c.synth;
}

TEST(ChannelText, StripReadouts)
{
    EXPECT_EQ(channel::panText(0.5f), "C");
    EXPECT_EQ(channel::panText(0.4975f), "C"); // -0.5 rounds to even: 0
    EXPECT_EQ(channel::panText(0.5025f), "C");
    EXPECT_EQ(channel::panText(0.0f), "L 100");
    EXPECT_EQ(channel::panText(0.325f), "L 35");
    EXPECT_EQ(channel::panText(1.0f), "R 100");

    EXPECT_EQ(channel::sendText(0.35f), "35%");
    EXPECT_EQ(channel::sendText(0.0f), "0%");

    struct Vol {
        float volume;
        const char* text;
    };
    const Vol vols[]
        = {{1.0f, "0.0dB"}, {1.5f, "+3.5dB"}, {0.0f, "-inf"}, {0.0001f, "-inf"}, {0.5f, "-6.0dB"}, {1.19f, "+1.5dB"}};
    for (const auto& c : vols)
        EXPECT_EQ(channel::volumeText(c.volume), c.text) << c.volume;

    struct Gain {
        float v;
        float db;
        const char* text;
    };
    const Gain gains[] = {{0.5f, 0.0f, "0.0dB"}, {0.625f, 6.0f, "+6.0dB"}, {0.4270833f, -3.5f, "-3.5dB"},
        {0.5005f, 0.024f, "0.0dB"}, {-0.2f, -24.0f, "-24.0dB"}, {1.5f, 24.0f, "+24.0dB"}};
    for (const auto& c : gains) {
        EXPECT_NEAR(channel::inputGainDb(c.v), c.db, 1e-3) << c.v;
        EXPECT_EQ(channel::inputGainText(c.v), c.text) << c.v;
    }
}

TEST_F(WidgetTest, StepperCellsInBothLayouts)
{
    struct Case {
        int w;
        bool halves;
        int cell;
        juce::Rectangle<int> back, forward;
    };
    const Case cases[] = {
        {35, true, 22, {0, 0, 18, 20}, {17, 0, 18, 20}}, // halves share the divider column
        {45, false, 22, {0, 0, 22, 20}, {23, 0, 22, 20}},
        {20, false, 22, {0, 0, 20, 20}, {20, 0, 0, 20}}, // narrower than a cell: no forward cell
        {33, false, 16, {0, 0, 16, 20}, {17, 0, 16, 20}},
    };
    for (const auto& c : cases) {
        const auto [b, f] = Stepper::cellAreas(c.w, 20, c.halves, c.cell);
        EXPECT_EQ(b, c.back) << c.w;
        EXPECT_EQ(f, c.forward) << c.w;
    }

    Stepper s(theme::blue, Stepper::Regular);
    EXPECT_EQ(s.getWidth(), 45);
    EXPECT_EQ(s.getHeight(), 26);
    Stepper small(theme::blue, Stepper::Small);
    EXPECT_EQ(small.getBounds(), juce::Rectangle<int>(0, 0, 33, 18));
    s.halves = true;
    s.setSize(35, 20);
    EXPECT_EQ(s.back.getBounds(), juce::Rectangle<int>(0, 0, 18, 20));
    EXPECT_EQ(s.forward.getBounds(), juce::Rectangle<int>(17, 0, 18, 20));
}

TEST_F(WidgetTest, StepperStepsOnAReleaseInsideACell)
{
    Stepper s(theme::blue, Stepper::Regular);
    std::vector<int> steps;
    s.onStep = [&](int d) { steps.push_back(d); };
    ui::click(s.back, {5, 5});
    ui::click(s.forward, {5, 5});
    // Pressed inside, dragged out and released: nothing.
    s.forward.mouseDown(ui::mouse(s.forward, {5, 5}, {5, 5}));
    s.forward.mouseUp(ui::mouse(s.forward, {30, 5}, {5, 5}, {}, 1, true));
    // Dragged within the cell and released there still counts.
    s.back.mouseDown(ui::mouse(s.back, {2, 2}, {2, 2}));
    s.back.mouseUp(ui::mouse(s.back, {12, 12}, {2, 2}, {}, 1, true));
    s.dimmed = true;
    ui::click(s.back, {5, 5});
    EXPECT_EQ(steps, (std::vector<int> {-1, 1, -1, -1}));
    s.onStep = nullptr;
    ui::click(s.back, {5, 5}); // an empty callback is skipped
    const auto image = ui::render(s); // dimmed paint in a transparency layer
    EXPECT_EQ(image.getWidth(), 45);
}

TEST_F(WidgetTest, NeonStepperLeavesItsBackgroundToTheRow)
{
    Stepper s(theme::blue, Stepper::Regular);
    const auto plain = ui::render(s, juce::Colours::black);
    EXPECT_TRUE(ui::sameColour(plain.getPixelAt(0, 13), theme::reshade(theme::blue))); // the outline
    EXPECT_TRUE(ui::sameColour(plain.getPixelAt(11, 1), theme::panel));
    s.neon = true;
    const auto neon = ui::render(s, juce::Colours::black);
    EXPECT_TRUE(ui::sameColour(neon.getPixelAt(0, 13), juce::Colours::black));
    EXPECT_TRUE(ui::sameColour(neon.getPixelAt(11, 1), juce::Colours::black));
    EXPECT_TRUE(ui::sameColour(neon.getPixelAt(22, 13), theme::reshade(theme::blue))); // the divider stays
}

TEST_F(WidgetTest, InstrumentButtonPicksTheLabelThatFits)
{
    InstrumentButton b(theme::blue);
    b.framed = true;
    b.small = true;
    b.setLabel("SOME VERY LONG INSTRUMENT");
    b.setShortLabel("SHORT");
    b.setSize(60, 18);
    EXPECT_GT(b.neededWidth(), 58);
    EXPECT_EQ(b.fits(), "SHORT");
    b.setSize(b.neededWidth() + 2, 18); // framed: the width less 2 is what is available
    EXPECT_EQ(b.fits(), "SOME VERY LONG INSTRUMENT");
    b.setShortLabel({});
    b.setSize(60, 18);
    EXPECT_EQ(b.fits(), "SOME VERY LONG INSTRUMENT"); // no short label: the label, cut when drawn

    InstrumentButton plain(theme::blue);
    plain.setLabel("KIT");
    plain.setShortLabel("K");
    plain.setSize(55, 24); // a plain button needs at least 56
    EXPECT_EQ(plain.fits(), "K");
    plain.setSize(80, 24);
    EXPECT_EQ(plain.fits(), "KIT");
    InstrumentButton wide(theme::blue);
    wide.setLabel("SOME VERY LONG INSTRUMENT");
    const int before = wide.neededWidth();
    wide.setPreset(true); // room for the edited dot
    EXPECT_EQ(wide.neededWidth(), before + 8);
    wide.small = true;
    EXPECT_LT(wide.neededWidth(), before + 8); // smaller type, no extra 6

    EXPECT_FALSE(plain.setLabel("KIT")); // unchanged: no repaint asked
    EXPECT_FALSE(plain.setTexts("KIT", "K"));
    EXPECT_TRUE(plain.setTexts("KIT", "KT"));
    EXPECT_EQ(plain.shortLabel, "KT");
    EXPECT_EQ(plain.neededWidth("KIT"), plain.neededWidth());
    EXPECT_TRUE(plain.setEdited(true));
    for (bool preset : {false, true}) {
        plain.setPreset(preset);
        for (bool open : {false, true}) {
            plain.setMenuOpen(open);
            EXPECT_FALSE(ui::render(plain).isNull());
        }
    }

    int clicks = 0;
    plain.onClick = [&] { ++clicks; };
    ui::click(plain, {10, 10});
    plain.mouseDown(ui::mouse(plain, {10, 10}, {10, 10}));
    plain.mouseUp(ui::mouse(plain, {100, 10}, {10, 10}, {}, 1, true));
    plain.mouseUp(ui::mouse(plain, {10, 10}, {10, 10})); // not pressed any more
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTest, InstrumentButtonFillsWhenOpenOrHoveredAndOutlinesOtherwise)
{
    struct Case {
        bool framed, open, hovered;
        juce::Colour edge, inside;
    };
    const auto c = theme::reshade(theme::blue);
    const auto under = juce::Colours::black;
    const Case cases[] = {
        {false, false, false, c, theme::panel},
        {false, false, true, c, c},
        {false, true, false, c, c},
        {true, false, false, c, under}, // framed: the strip shows through
        {true, false, true, c, c},
        {true, true, false, c, c},
    };
    for (const auto& k : cases) {
        InstrumentButton b(theme::blue);
        b.framed = k.framed;
        b.menuOpen = k.open;
        b.setSize(80, 18);
        juce::Image image(juce::Image::ARGB, 80, 18, true);
        {
            juce::Graphics g(image);
            g.fillAll(under);
            b.paintAs(g, k.hovered);
        }
        EXPECT_TRUE(ui::sameColour(image.getPixelAt(0, 9), k.edge)) << k.framed << k.open << k.hovered;
        EXPECT_TRUE(ui::sameColour(image.getPixelAt(3, 2), k.inside)) << k.framed << k.open << k.hovered;
    }
}

} // namespace
