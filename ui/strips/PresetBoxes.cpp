/*
 * Builds both boxes as heap-made AlertWindows that run modally without blocking: each call returns
 * at once and the answer comes later through `done`. The final `true` of enterModalState makes the
 * framework delete the box once it is dismissed, so nothing here owns it.
 */
#include "ui/strips/PresetBoxes.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui::presetbox {

// Every button has a result of its own, none of them 0, which a dismissal answers.
constexpr int kYes = 1;
constexpr int kNo = 2;

void askName(const juce::String& title, const juce::String& message, const juce::String& defaultName,
    std::function<void(std::optional<juce::String>)> done)
{
    auto* box = new juce::AlertWindow(title, message, juce::MessageBoxIconType::NoIcon);
    box->addTextEditor("name", defaultName, "NAME", false);
    box->addButton("SAVE", kYes, juce::KeyPress(juce::KeyPress::returnKey));
    box->addButton("CANCEL", kNo, juce::KeyPress(juce::KeyPress::escapeKey));
    // The callback reads the field from the box itself, so it holds a pointer that turns null if
    // the box is gone; SAVE then answers no name.
    juce::Component::SafePointer<juce::AlertWindow> safe(box);
    box->enterModalState(true, juce::ModalCallbackFunction::create([safe, done = std::move(done)](int result) {
        if (!done)
            return;
        if (result == kYes && safe != nullptr)
            done(safe->getTextEditorContents("name"));
        else
            done(std::nullopt);
    }),
        true);
}

void askReplace(const juce::String& title, const juce::String& message, std::function<void(bool)> done)
{
    auto* box = new juce::AlertWindow(title, message, juce::MessageBoxIconType::QuestionIcon);
    // Replace gets no shortcut key, unlike SAVE above.
    box->addButton("Replace", kYes);
    box->addButton("Cancel", kNo, juce::KeyPress(juce::KeyPress::escapeKey));
    box->enterModalState(true, juce::ModalCallbackFunction::create([done = std::move(done)](int result) {
        if (done)
            done(result == kYes);
    }),
        true);
}

} // namespace jorv::ui::presetbox
