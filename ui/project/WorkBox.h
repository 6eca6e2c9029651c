// The loss question on screen: the framework's asynchronous message box with the question
// icon. Its results are mapped by the button pressed, never by a raw number: with three
// buttons the framework reports 1 for the first, 2 for the second and 0 for the third, for
// Escape and for closing the box; with two, 1 and 0.
#pragma once

#include "services/project/Work.h"

#include <juce_core/juce_core.h>

namespace jorv::ui::work {

// "Save", "Don't save", "Cancel". `extra`, when not empty, follows the door's detail after a
// blank line (what quitting keeps of unsaved recordings).
void askInBox(const Question& question, const juce::String& extra, AnswerFn answer);

// Quitting with nothing of the project to lose but recordings not saved: "Quit" (answered as
// DontSave) or "Cancel", with `note` saying where the recordings are kept.
void askToQuitKeeping(const juce::String& note, AnswerFn answer);

inline constexpr const char* kQuitKeepingTitle = "Quit with recordings not saved?";

} // namespace jorv::ui::work
