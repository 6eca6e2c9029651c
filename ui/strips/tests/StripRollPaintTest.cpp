// The note editor's drawing, read back from the pixels of an image it paints into: the keys
// of rows 0, 12 and -12 and of black and white semitones; the more-notes arrows only for notes
// above or below the rows (never for a take's live notes); the shading outside the loop; a
// note one pixel wide drawn three wide; a selected note darker (light mode) or brighter (dark
// mode) than an unselected one; the playhead only when it is set; and the marquee only while
// the rubber band is being drawn.
#include "ui/strips/StripRoll.h"

#include "app/Theme.h"
#include "app/tests/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace jorv::ui {
namespace {

struct RollPaint : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<PlayerState> player = std::make_unique<PlayerState>(0);
    std::unique_ptr<StripRoll> roll = std::make_unique<StripRoll>(*player, juce::Colours::orange);

    // 400 pixels for four beats; 25 rows of 6.8 pixels, values -12 to 12.
    void SetUp() override
    {
        roll->setSize(34 + 400, 4 + 170);
        roll->setNotes({});
        roll->autoFit = false;
        roll->rowCount = 25;
        roll->lowRow = -12;
    }
    juce::Image paint()
    {
        juce::Image image(juce::Image::ARGB, roll->getWidth(), roll->getHeight(), true);
        juce::Graphics g(image);
        roll->paint(g);
        return image;
    }
    // The y in the middle of the row showing `value`.
    int rowY(int value) const
    {
        const int i = roll->lowRow + roll->rowCount - 1 - value;
        return 2 + static_cast<int>(std::llround((i + 0.5) * 170.0 / roll->rowCount));
    }
    static bool near(juce::Colour a, juce::Colour b, int tolerance = 2)
    {
        return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
            && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
    }
    static int brightness(juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }
};

TEST_F(RollPaint, KeysOfTheRows)
{
    const auto image = paint();
    struct Case {
        int value;
        juce::Colour key;
    };
    for (const Case& c : {Case {0, theme::red}, Case {12, theme::blue}, Case {-12, theme::blue}, Case {1, theme::keyBlack},
             Case {2, theme::keyWhite}, Case {-11, theme::keyBlack}, Case {11, theme::keyWhite}})
        EXPECT_TRUE(near(image.getPixelAt(20, rowY(c.value)), c.key)) << c.value;
}

TEST_F(RollPaint, MoreNotesArrowsForNotesOutsideTheRows)
{
    const auto arrowAt = [&](bool up) {
        const auto image = paint();
        return near(image.getPixelAt(20, up ? 6 : 170 - 1), theme::amber, 40);
    };
    EXPECT_FALSE(arrowAt(true));
    EXPECT_FALSE(arrowAt(false));
    roll->setLiveNotes({{0.0, 1.0, 20, 0.8f}, {0.0, 1.0, -20, 0.8f}});
    EXPECT_FALSE(arrowAt(true)) << "live notes never bring an arrow";
    roll->notes = {{60.0, 1.0, 13, 0.8f}}; // above the rows, and far outside the visible beats
    EXPECT_TRUE(arrowAt(true));
    EXPECT_FALSE(arrowAt(false));
    roll->notes.push_back({0.0, 1.0, -13, 0.8f});
    EXPECT_TRUE(arrowAt(true));
    EXPECT_TRUE(arrowAt(false));
}

TEST_F(RollPaint, OutsideTheLoopIsShaded)
{
    roll->zoom = 0.5; // eight beats across: the loop ends half way
    roll->notes = {{0.0, 0.25, 5, 0.8f}};
    const auto image = paint();
    const int y = rowY(2);
    const juce::Colour inside = image.getPixelAt(34 + static_cast<int>(1.1 * 50), y);
    const juce::Colour outside = image.getPixelAt(34 + static_cast<int>(5.1 * 50), y);
    EXPECT_TRUE(near(outside, inside.overlaidWith(theme::inkInv.withAlpha(static_cast<juce::uint8>(0x6B)))))
        << inside.toDisplayString(true) << " " << outside.toDisplayString(true);
}

TEST_F(RollPaint, NotesWidthsAndTheSelectedShade)
{
    // Beat 1 one pixel wide (0.01 beats) is drawn three wide; two notes a beat long, one selected.
    roll->rowCount = 9; // rows of about 19 pixels, values -4 to 4
    roll->lowRow = -4;
    roll->notes = {{1.0, 0.01, 0, 0.8f}, {2.0, 1.0, 4, 0.8f}, {3.0, 0.9, 4, 0.8f}};
    roll->selection = {1};
    const auto image = paint();
    const int y = rowY(0);
    const juce::Colour background = image.getPixelAt(34 + 60, y); // off the grid lines
    EXPECT_FALSE(near(image.getPixelAt(134 + 2, y), background, 0)) << "third pixel of the thin note";
    EXPECT_TRUE(near(image.getPixelAt(134 + 4, y), background, 0));

    const int y4 = rowY(4) - 5; // above the velocity line
    const juce::Colour selected = image.getPixelAt(234 + 10, y4);
    const juce::Colour plain = image.getPixelAt(334 + 10, y4);
    if (theme::mode() == theme::light)
        EXPECT_LT(brightness(selected), brightness(plain));
    else
        EXPECT_GT(brightness(selected), brightness(plain));
}

TEST_F(RollPaint, PlayheadAndMarquee)
{
    roll->notes = {{0.0, 0.25, 5, 0.8f}};
    const int x = 34 + 150; // beat 1.5
    const int y = rowY(-5);
    const juce::Colour without = paint().getPixelAt(x, y);
    roll->playheadBeat = 1.5;
    EXPECT_TRUE(near(paint().getPixelAt(x, y), theme::playhead.getAlpha() == 255 ? theme::playhead
                                                                                    : without.overlaidWith(theme::playhead)));
    roll->playheadBeat = -1.0;

    roll->marqueeFromX = 100;
    roll->marqueeFromY = 20;
    roll->marqueeToX = 200;
    roll->marqueeToY = 120;
    const juce::Colour before = paint().getPixelAt(150, 70);
    roll->dragMode = roll::DragMode::marquee;
    const juce::Colour during = paint().getPixelAt(150, 70);
    EXPECT_FALSE(near(before, during, 0)) << "the band is drawn while it is drawn";
    EXPECT_TRUE(near(during, before.overlaidWith(theme::text.withAlpha(static_cast<juce::uint8>(0x1A)))));
    roll->marqueeToX = 100;
    roll->marqueeToY = 20;
    EXPECT_TRUE(near(paint().getPixelAt(150, 70), before, 0)) << "two equal corners draw nothing";
}

} // namespace
} // namespace jorv::ui
