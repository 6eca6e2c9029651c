// A message box the framework shrank after its layout gets its laid-out size back, inside
// its display; a box that holds its content is left where and as it is.
#include "app/WholeBoxes.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace whole_boxes_test {

using R = juce::Rectangle<int>;

TEST(WholeBoxes, ABoxCutsAChildOnlyWhenPartOfAShownChildLiesOutside)
{
    const struct {
        const char* name;
        R size;
        juce::Array<R> children;
        bool cuts;
    } cases[] = {
        {"children inside", {10, 10, 444, 216}, {R(12, 12, 420, 150), R(150, 170, 60, 28)}, false},
        {"child on the very edge", {0, 0, 444, 216}, {R(0, 188, 444, 28)}, false},
        {"no children", {0, 0, 1, 1}, {}, false},
        {"empty child ignored", {0, 0, 1, 1}, {R(30, 30, 0, 0)}, false},
        {"buttons below the bottom", {0, 0, 394, 166}, {R(12, 12, 370, 150), R(150, 170, 60, 28)}, true},
        {"shrunk to a dot", {0, 0, 1, 1}, {R(12, 12, 420, 150)}, true},
        {"child past the right edge", {0, 0, 200, 100}, {R(150, 10, 60, 20)}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jorv::app::cutsAChild(c.size, c.children), c.cuts) << c.name;
}

// A real box on a display: these run through tests/e2e/with-display.sh (ctest's
// e2e.app_windows_on_a_display) and skip themselves in the plain unit run.
struct WholeBoxesOnDisplay : ::testing::Test {
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<juce::AlertWindow> box;

    void SetUp() override
    {
        if (std::getenv("JORV_TEST_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display of its own (tests/e2e/with-display.sh)";
    }
    // A box as the framework's look makes one (given extra room), or as a caller builds one.
    void show(bool byTheLook)
    {
        if (byTheLook) {
            box.reset(juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow("Save the current project first?",
                "Unsaved changes are lost.", "Save", "Don't save", "Cancel", juce::MessageBoxIconType::QuestionIcon, 3,
                nullptr));
        } else {
            box = std::make_unique<juce::AlertWindow>(
                "Export the master", "Where to?", juce::MessageBoxIconType::NoIcon);
            box->addTextEditor("name", "take 1");
            box->addButton("Export", 1);
            box->addButton("Cancel", 0);
        }
        box->setVisible(true);
        jorv::test::pumpFor(100);
    }
};

TEST_F(WholeBoxesOnDisplay, AShrunkBoxIsLaidOutAgainInsideItsDisplayAndAWholeOneIsLeftAlone)
{
    for (const bool byTheLook : {true, false}) {
        SCOPED_TRACE(byTheLook ? "made by the look" : "built by its caller");
        show(byTheLook);
        const R laidOut = box->getBounds();
        const auto children = [this] {
            juce::Array<R> all;
            for (auto* child : box->getChildren())
                all.add(child->getBounds());
            return all;
        };
        const auto laidOutChildren = children();
        const R area = juce::Desktop::getInstance().getDisplays().getDisplayForRect(laidOut)->userArea;
        ASSERT_TRUE(area.contains(laidOut));

        // Whole, or only moved (as a user drags it): nothing changes.
        EXPECT_FALSE(jorv::app::mendShrunkBox(*box));
        box->setTopLeftPosition(laidOut.getX() + 40, laidOut.getY() + 30);
        EXPECT_FALSE(jorv::app::mendShrunkBox(*box));
        EXPECT_EQ(box->getBounds(), laidOut.translated(40, 30));
        box->setBounds(laidOut);

        const struct {
            const char* name;
            R shrunk;
        } cases[] = {
            {"a dot at the corner", {0, 0, 1, 1}},
            {"short by 50 each way", laidOut.reduced(25)},
        };
        for (const auto& c : cases) {
            box->setBounds(c.shrunk);
            EXPECT_TRUE(jorv::app::mendShrunkBox(*box)) << c.name;
            EXPECT_EQ(box->getWidth(), laidOut.getWidth()) << c.name;
            EXPECT_EQ(box->getHeight(), laidOut.getHeight()) << c.name;
            EXPECT_EQ(children(), laidOutChildren) << c.name << ": the buttons where they were";
            EXPECT_TRUE(area.contains(box->getBounds())) << c.name << ": " << box->getBounds().toString();
            EXPECT_LE(std::abs(box->getBounds().getCentreX() - laidOut.getCentreX()), 1) << c.name;
            EXPECT_LE(std::abs(box->getBounds().getCentreY() - laidOut.getCentreY()), 1) << c.name;
            // Mended, it holds its buttons again and is left alone.
            EXPECT_FALSE(jorv::app::mendShrunkBox(*box)) << c.name;
        }
    }
}

TEST_F(WholeBoxesOnDisplay, EveryBoxOnTheDesktopIsMendedAFewTimesAtMost)
{
    show(true);
    const R laidOut = box->getBounds();
    for (int i = 0; i < jorv::app::kBoxMendTries; ++i) {
        box->setBounds(0, 0, 1, 1);
        jorv::app::mendShrunkBoxes();
        ASSERT_EQ(box->getWidth(), laidOut.getWidth()) << "try " << i;
    }
    // A box the window manager keeps refusing is left as it is.
    box->setBounds(0, 0, 1, 1);
    jorv::app::mendShrunkBoxes();
    EXPECT_EQ(box->getWidth(), 1);
}

} // namespace whole_boxes_test
