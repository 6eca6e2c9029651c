// The offer of a crash backup as a bar: its pills at the right, its text on the left, and
// the choice reported once a callback is set.
#include "ui/project/RecoveryBar.h"

#include "tests/support/TestRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RecoveryBarTest : public ::testing::Test, protected jorv::test::GuiTest { };

TEST_F(RecoveryBarTest, PillsAtTheRightTextOnTheLeftAndTheChoice)
{
    jorv::ui::RecoveryBar bar;
    bar.setBounds(0, 0, 1000, 34);
    EXPECT_EQ(bar.startFresh.getBounds(), juce::Rectangle<int>(892, 6, 96, 22));
    EXPECT_EQ(bar.restore.getBounds(), juce::Rectangle<int>(802, 6, 84, 22));
    EXPECT_EQ(bar.textArea(), juce::Rectangle<int>(12, 0, 778, 34));
    EXPECT_TRUE(bar.restore.on);
    EXPECT_TRUE(bar.startFresh.outlined);

    std::vector<bool> choices;
    bar.restore.onClick();
    bar.onChoice = [&choices](bool restore) { choices.push_back(restore); };
    bar.restore.onClick();
    bar.startFresh.onClick();
    EXPECT_EQ(choices, (std::vector<bool> {true, false})) << "an unset callback does nothing";

    bar.setBounds(0, 0, 10, 34); // narrower than its pills: nothing is negative
    EXPECT_GE(bar.textArea().getWidth(), 0);
}

} // namespace
