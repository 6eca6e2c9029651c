/*
 * Builds two modal boxes whose functions return at once and report later through the `answer`
 * callback. Each box is made with new and handed to enterModalState, whose last argument has JUCE
 * delete it on closing, so nothing here frees it.
 */
#include "ui/hub/SaveDialogs.h"

namespace jorv::ui::dialogs {

void askSaveNameInBox(const juce::String& title, const juce::String& message, const juce::String& initial,
    std::function<void(std::optional<juce::String>)> answer)
{
    constexpr int kSave = 1;
    constexpr int kCancel = 2; // not 0, which a dismissal answers
    auto* box = new juce::AlertWindow(title, message, juce::MessageBoxIconType::NoIcon);
    box->addTextEditor("name", initial, "NAME");
    box->addButton("SAVE", kSave, juce::KeyPress(juce::KeyPress::returnKey));
    box->addButton("CANCEL", kCancel, juce::KeyPress(juce::KeyPress::escapeKey));
    // The callback reads the text field after the box has closed, so it holds the box weakly; if
    // the box is already gone, even SAVE answers nullopt.
    juce::Component::SafePointer<juce::AlertWindow> safe(box);
    box->enterModalState(true, juce::ModalCallbackFunction::create([safe, answer = std::move(answer)](int result) {
        if (!answer)
            return;
        // An emptied field still answers, with an empty string rather than nullopt.
        if (result == kSave && safe != nullptr)
            answer(safe->getTextEditorContents("name"));
        else
            answer(std::nullopt);
    }),
        true);
}

void askReplaceInBox(const juce::String& title, const juce::String& message, std::function<void(bool)> answer)
{
    constexpr int kReplace = 1;
    constexpr int kCancel = 2;
    auto* box = new juce::AlertWindow(title, message, juce::MessageBoxIconType::QuestionIcon);
    box->addButton("Replace", kReplace);
    box->addButton("Cancel", kCancel, juce::KeyPress(juce::KeyPress::escapeKey));
    box->enterModalState(true, juce::ModalCallbackFunction::create([answer = std::move(answer)](int result) {
        // Cancel's 2 and a dismissal's 0 both give false.
        if (answer)
            answer(result == kReplace);
    }),
        true);
}

} // namespace jorv::ui::dialogs
