// Every window the interface opens besides the main one comes up with its frame, title bar
// included, inside the work area at any desktop scale, and its smallest size fits there: the
// settings window (built, placed by the installed screen measure), the sample metadata and
// vocabulary editors (cut to the room, the editor scrolling) and the framework's own file
// chooser, on screens from a plain full-HD one to a scaled one with a panel.
#include "ui/settings/tests/SettingsFixture.h"

#include "app/FileChoosers.h"
#include "app/WindowFit.h"
#include "app/tests/WindowFitCheck.h"
#include "app/widgets/SampleMetaEditor.h"
#include "app/widgets/StylePicker.h"
#include "app/widgets/VocabEditor.h"

#include <gtest/gtest.h>

namespace {

using jorv::app::Screen;
using jorv::app::test::frameInsideWorkArea;
using jorv::app::test::onScreen;
using jorv::ui::SettingsWindow;
using R = juce::Rectangle<int>;

constexpr jorv::app::FrameExtents kFrame {1, 21, 1, 5};
constexpr int kScrollBar = 8;

struct ScreenCase {
    const char* name;
    Screen screen;
};

std::vector<ScreenCase> screens()
{
    Screen offset = onScreen({1920, 0, 1920, 1080}, kFrame, 2.0); // a display right of another
    offset.physicalOrigin = {1920, 0};
    offset.logicalOrigin = {960, 0};
    return {
        {"1920x1080", onScreen({0, 0, 1920, 1080}, kFrame)},
        {"1366x768 with a panel below", onScreen({0, 0, 1366, 740}, kFrame)},
        {"1920x1080 at 2", onScreen({0, 0, 1920, 1080}, kFrame, 2.0)},
        {"1920x1080 at 2 with a panel above", onScreen({0, 64, 1920, 1016}, kFrame, 2.0)},
        {"1920x1080 at 2 without a window manager", onScreen({0, 0, 1920, 1080}, {}, 2.0)},
        {"1280x720 at 1.5", onScreen({0, 0, 1280, 720}, kFrame, 1.5)},
        {"a display right of another at 2", offset},
    };
}

// The smallest size fits the room, and is the designed one wherever the room allows it.
void expectMinimumFits(int minW, int minH, int designedW, int designedH, const Screen& screen)
{
    const R room = *jorv::app::insideRoom(screen);
    EXPECT_EQ(minW, std::min(designedW, room.getWidth()));
    EXPECT_EQ(minH, std::min(designedH, room.getHeight()));
}

TEST(WindowPlacementTest, SettingsWindowOpensInsideTheWorkArea)
{
    jorv::test::SettingsParts parts;
    for (const auto& c : screens()) {
        SCOPED_TRACE(c.name);
        jorv::app::setScreenMeasure([&c](R) { return c.screen; });
        auto window = parts.window(false);
        jorv::app::setScreenMeasure(nullptr);
        EXPECT_TRUE(frameInsideWorkArea(window->getBounds(), c.screen));
        const auto* limits = window->getConstrainer();
        ASSERT_NE(limits, nullptr);
        expectMinimumFits(limits->getMinimumWidth(), limits->getMinimumHeight(), SettingsWindow::kMinWidth,
            SettingsWindow::kMinHeight, c.screen);
        // Its designed size wherever there is room for it.
        const R room = *jorv::app::insideRoom(c.screen);
        EXPECT_EQ(window->getWidth(), std::min(SettingsWindow::kWidth, room.getWidth()));
        EXPECT_EQ(window->getHeight(), std::min(SettingsWindow::kHeight, room.getHeight()));
    }
    // The scale-2 display with a frame: the room is 958 x 526 at 1, 11.
    jorv::app::setScreenMeasure([](R) { return onScreen({0, 0, 1920, 1080}, kFrame, 2.0); });
    auto window = parts.window(true);
    jorv::app::setScreenMeasure(nullptr);
    EXPECT_EQ(window->getBounds(), R(30, 11, 900, 526));
    EXPECT_EQ(window->getConstrainer()->getMinimumHeight(), 526);
}

TEST(WindowPlacementTest, TagEditorsAndTheFileChooserOpenInsideTheWorkArea)
{
    using Kind = jorv::ui::VocabEditor::Kind;
    struct Dialog {
        const char* name;
        juce::Point<int> designed;
    };
    const Dialog editors[] = {
        {"sample metadata", {jorv::ui::SampleMetaEditor::kWidth, jorv::ui::SampleMetaEditor::kHeight}},
        {"instrument", jorv::ui::VocabEditor::sizeFor(Kind::instrument).getBottomRight()},
        {"genre word", jorv::ui::VocabEditor::sizeFor(Kind::genreWord).getBottomRight()},
        {"style word", jorv::ui::VocabEditor::sizeFor(Kind::styleWord).getBottomRight()},
    };
    for (const auto& c : screens()) {
        SCOPED_TRACE(c.name);
        const R room = *jorv::app::insideRoom(c.screen);
        // The main window fills the room; the dialogs are centred over it.
        for (const auto& e : editors) {
            SCOPED_TRACE(e.name);
            const auto shown = jorv::ui::tagEditorSize(e.designed, c.screen, kScrollBar);
            const bool scrolls = e.designed.y > room.getHeight();
            EXPECT_EQ(shown.y, std::min(e.designed.y, room.getHeight()));
            EXPECT_EQ(shown.x, e.designed.x + (scrolls ? kScrollBar : 0)) << "the editor keeps its width";
            const R placed = jorv::app::fitInside(R(shown.x, shown.y).withCentre(room.getCentre()), c.screen);
            EXPECT_EQ(placed.getHeight(), shown.y);
            EXPECT_TRUE(frameInsideWorkArea(placed, c.screen));
        }
        const R chooser = jorv::ui::chooserPlacement(room, {}, c.screen);
        EXPECT_TRUE(frameInsideWorkArea(chooser, c.screen));
        EXPECT_EQ(chooser.getWidth(), 600);
        EXPECT_EQ(chooser.getHeight(), std::min(500, room.getHeight()));
    }
    // Without a display the sizes are the designed ones.
    EXPECT_EQ(jorv::ui::tagEditorSize({560, 540}, Screen {}, kScrollBar), juce::Point<int>(560, 540));
}

} // namespace
