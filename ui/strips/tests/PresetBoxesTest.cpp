// The framework's boxes behind saving a sound or a kit, on a display of their own: each
// button of the overwrite question gives its own answer (only Replace replaces; Cancel and
// Escape keep the stored one), and the name dialog gives the typed name only for SAVE.
#include "ui/strips/PresetBoxes.h"

#include "tests/support/TestRig.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace jorv::ui::preset_boxes_test {

// The framework's boxes need a real display: these run through tests/e2e/with-display.sh
// (ctest's e2e.loss_question_buttons) and skip themselves in the plain unit run.
class PresetBoxesOnDisplay : public ::testing::Test, protected jorv::test::GuiTest {
protected:
    void SetUp() override
    {
        if (std::getenv("JORV_TEST_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display of its own (tests/e2e/with-display.sh)";
    }

    static juce::AlertWindow* modalBox()
    {
        juce::AlertWindow* box = nullptr;
        pumpUntil([&box] {
            box = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
            return box != nullptr;
        });
        return box;
    }
    // Presses `button` (empty: Escape) on the box on screen.
    static void press(juce::AlertWindow& box, const juce::String& button)
    {
        if (button.isEmpty())
            static_cast<juce::Component&>(box).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        else
            box.triggerButtonClick(button);
    }
};

TEST_F(PresetBoxesOnDisplay, OnlyTheReplaceButtonReplaces)
{
    const auto answer = [](const juce::String& button) {
        std::optional<bool> got;
        presetbox::askReplace(
            "Replace MY BASS?", "You already have a preset called MY BASS.", [&got](bool replace) { got = replace; });
        auto* box = modalBox();
        if (box == nullptr)
            return got;
        EXPECT_EQ(box->getName(), "Replace MY BASS?");
        press(*box, button);
        pumpUntil([&got] { return got.has_value(); }, 3000);
        return got;
    };
    EXPECT_EQ(answer("Replace"), true);
    EXPECT_EQ(answer("Cancel"), false);
    EXPECT_EQ(answer(""), false) << "Escape keeps the stored preset";
}

TEST_F(PresetBoxesOnDisplay, TheNameDialogGivesANameOnlyForSave)
{
    const auto answer = [](const juce::String& button, const juce::String& typed) {
        std::optional<std::optional<juce::String>> got;
        presetbox::askName("Save preset", "A name for this sound, up to 12 letters or digits.", "ACID 303 2",
            [&got](std::optional<juce::String> name) { got = name; });
        auto* box = modalBox();
        if (box == nullptr)
            return got;
        EXPECT_EQ(box->getTextEditorContents("name"), "ACID 303 2") << "the proposal";
        if (auto* field = box->getTextEditor("name"))
            field->setText(typed);
        press(*box, button);
        pumpUntil([&got] { return got.has_value(); }, 3000);
        return got;
    };
    const auto saved = answer("SAVE", "my bass!");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, juce::String("my bass!"));
    const auto cancelled = answer("CANCEL", "my bass!");
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_FALSE(cancelled->has_value());
    const auto escaped = answer("", "my bass!");
    ASSERT_TRUE(escaped.has_value());
    EXPECT_FALSE(escaped->has_value()) << "Escape is CANCEL";
}

} // namespace jorv::ui::preset_boxes_test
