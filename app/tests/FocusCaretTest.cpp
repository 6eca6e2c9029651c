#include "app/FocusCaret.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

jorv::app::FocusCaret* caretIn(juce::Component& c)
{
    if (auto* caret = dynamic_cast<jorv::app::FocusCaret*>(&c))
        return caret;
    for (auto* child : c.getChildren())
        if (auto* caret = caretIn(*child))
            return caret;
    return nullptr;
}

struct FocusCaretTest : ::testing::Test {
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::app::CaretLook look;
};

// An editor's caret is made by the look: a FocusCaret, which neither shows nor blinks (nor
// wakes the timer thread) while its editor lacks the focus; a caret of no editor counts as
// focused, and shows and blinks as the framework's caret always does.
TEST_F(FocusCaretTest, BlinksOnlyWhileItsEditorHasTheFocus)
{
    juce::TextEditor editor;
    editor.setLookAndFeel(&look);
    editor.setBounds(0, 0, 200, 24);
    editor.setText("text", false);
    jorv::app::FocusCaret* own = caretIn(editor);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->blinking());
    EXPECT_FALSE(own->isVisible());

    std::unique_ptr<juce::CaretComponent> made(look.createCaretComponent(&editor));
    auto* caret = dynamic_cast<jorv::app::FocusCaret*>(made.get());
    ASSERT_NE(caret, nullptr);

    caret->setCaretPosition({10, 2, 8, 18});
    EXPECT_FALSE(caret->blinking());
    EXPECT_FALSE(caret->isVisible());
    EXPECT_EQ(caret->getBounds(), juce::Rectangle<int>(10, 2, 2, 18));

    jorv::app::FocusCaret free(nullptr);
    free.setCaretPosition({4, 0, 8, 10});
    EXPECT_TRUE(free.blinking());
    EXPECT_TRUE(free.isVisible());
    EXPECT_EQ(free.getBounds(), juce::Rectangle<int>(4, 0, 2, 10));

    editor.setLookAndFeel(nullptr);
}

} // namespace
