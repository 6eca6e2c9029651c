/*
 * Shows the loss questions as message boxes that do not block: each call returns at once, and the
 * button pressed later reaches the caller as an Answer through the function moved into the box's
 * callback.
 */
#include "ui/project/WorkBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui::work {

void askInBox(const Question& question, const juce::String& extra, AnswerFn answer)
{
    // The question's text is UTF-8, which a juce::String built from a plain char pointer would not
    // decode.
    juce::String detail(juce::CharPointer_UTF8(question.detail));
    if (extra.isNotEmpty())
        detail << "\n\n" << extra;
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::QuestionIcon)
                                     .withTitle(juce::String(juce::CharPointer_UTF8(question.title)))
                                     .withMessage(detail)
                                     .withButton("Save")
                                     .withButton("Don't save")
                                     .withButton("Cancel"),
        [answer = std::move(answer)](int result) {
            if (answer)
                answer(answerFromBox(result));
        });
}

void askToQuitKeeping(const juce::String& note, AnswerFn answer)
{
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::QuestionIcon)
                                     .withTitle(kQuitKeepingTitle)
                                     .withMessage(note)
                                     .withButton("Quit")
                                     .withButton("Cancel"),
        [answer = std::move(answer)](int result) {
            // Only 1, the Quit button, lets the quit go on; 0 from Cancel, Escape or closing
            // becomes Cancel.
            if (answer)
                answer(result == 1 ? DontSave : Cancel);
        });
}

} // namespace jorv::ui::work
