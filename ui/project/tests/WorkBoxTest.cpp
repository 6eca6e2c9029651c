// The loss question in the framework's box: the box reports each of its buttons as the answer
// written on it, Escape and closing as Cancel; and only the "Discard" button of an unsaved
// recording's question discards it.
#include "ui/project/WorkBox.h"

#include "services/project/Work.h"
#include "tests/support/TestRig.h"
#include "ui/project/MasterExport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

namespace work = jorv::ui::work;

// The framework's boxes need a real display: these run through tests/e2e/with-display.sh
// (ctest's e2e.loss_question_buttons) and skip themselves in the plain unit run.
class WorkBoxOnDisplay : public ::testing::Test, protected jorv::test::GuiTest {
protected:
    void SetUp() override
    {
        if (std::getenv("JORV_TEST_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display of its own (tests/e2e/with-display.sh)";
    }

    // Shows the box, presses `button` (empty: Escape) and returns the answer.
    std::optional<work::Answer> press(const juce::String& button, bool quitKeeping = false)
    {
        std::optional<work::Answer> got;
        if (quitKeeping)
            work::askToQuitKeeping("kept", [&got](work::Answer a) { got = a; });
        else
            work::askInBox(work::questionFor(work::Quit), "extra", [&got](work::Answer a) { got = a; });
        juce::AlertWindow* box = nullptr;
        pumpUntil([&box] {
            box = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
            return box != nullptr;
        });
        if (box == nullptr)
            return std::nullopt;
        if (button.isEmpty())
            static_cast<juce::Component*>(box)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        else
            box->triggerButtonClick(button);
        pumpUntil([&got] { return got.has_value(); }, 3000);
        return got;
    }
};

TEST_F(WorkBoxOnDisplay, OnlyTheDiscardButtonDiscardsARecording)
{
    const auto press = [](const juce::String& button) {
        std::optional<bool> got;
        jorv::ui::bounce::askDiscardInBox([&got](bool discard) { got = discard; });
        juce::AlertWindow* box = nullptr;
        pumpUntil([&box] {
            box = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
            return box != nullptr;
        });
        if (box == nullptr)
            return got;
        if (button.isEmpty())
            static_cast<juce::Component*>(box)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        else
            box->triggerButtonClick(button);
        pumpUntil([&got] { return got.has_value(); }, 3000);
        return got;
    };
    EXPECT_EQ(press("Discard"), true);
    EXPECT_EQ(press("Save..."), false);
    EXPECT_EQ(press(""), false) << "Escape keeps the recording";
}

TEST_F(WorkBoxOnDisplay, EachButtonGivesItsOwnAnswer)
{
    EXPECT_EQ(press("Save"), work::Save);
    EXPECT_EQ(press("Don't save"), work::DontSave);
    EXPECT_EQ(press("Cancel"), work::Cancel);
    EXPECT_EQ(press(""), work::Cancel) << "Escape";
    EXPECT_EQ(press("Quit", true), work::DontSave);
    EXPECT_EQ(press("Cancel", true), work::Cancel);
    EXPECT_EQ(press("", true), work::Cancel) << "Escape";
}

} // namespace
