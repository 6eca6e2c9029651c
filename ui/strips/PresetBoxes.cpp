#include "ui/strips/PresetBoxes.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui::presetbox {

void askName(const juce::String& title, const juce::String& message, const juce::String& defaultName,
    std::function<void(std::optional<juce::String>)> done)
{
    auto* box = new juce::AlertWindow(title, message, juce::MessageBoxIconType::NoIcon);
    box->addTextEditor("name", defaultName, "NAME", false);
    box->addButton("SAVE", 1, juce::KeyPress(juce::KeyPress::returnKey));
    box->addButton("CANCEL", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    juce::Component::SafePointer<juce::AlertWindow> safe(box);
    box->enterModalState(true, juce::ModalCallbackFunction::create([safe, done = std::move(done)](int result) {
        std::optional<juce::String> name;
        if (result == 1)
            name = safe != nullptr ? safe->getTextEditorContents("name") : juce::String();
        if (done)
            done(name);
    }),
        true);
}

void askReplace(const juce::String& title, const juce::String& message, std::function<void(bool)> done)
{
    // Two buttons: the framework reports 1 for the first and 0 for the second, Escape and
    // closing alike.
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::QuestionIcon)
                                     .withTitle(title)
                                     .withMessage(message)
                                     .withButton("Replace")
                                     .withButton("Cancel"),
        [done = std::move(done)](int result) {
            if (done)
                done(result == 1);
        });
}

} // namespace jorv::ui::presetbox
