// The two boxes of saving a named sound (a kit, a synth preset): the name asked for, and the
// question before a stored one of that name is replaced. Each button has an answer of its
// own: only the Replace button replaces (JUCE's two-button box would answer its second
// button and Escape alike), and only SAVE hands back a name.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace jorv::ui::dialogs {

// A modal box without an icon: `message`, one text field "name" labelled "NAME" holding
// `initial`, and SAVE (Return) and CANCEL (Escape). Answers the field's text after SAVE and
// nothing after CANCEL or a dismissal. The box deletes itself when it closes.
void askSaveNameInBox(const juce::String& title, const juce::String& message, const juce::String& initial,
    std::function<void(std::optional<juce::String>)> answer);

// An asynchronous question box with the buttons "Replace" and "Cancel" (Escape): true only
// after "Replace".
void askReplaceInBox(const juce::String& title, const juce::String& message, std::function<void(bool)> answer);

} // namespace jorv::ui::dialogs
