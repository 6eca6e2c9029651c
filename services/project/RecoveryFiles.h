// The files of crash recovery: the "Recovery" folder of the support folder and the running
// flag and backups in it, whose parts are told in ui/hub/Recovery.h (the start-up steps and
// the answers). The autosave writer (Autosave.h) writes "autosave.jorv" here.
//
// Any thread: each only names a file.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui::recovery {

juce::File folder(); // "Recovery" in the support folder
juce::File flagFile();
juce::File autosaveFile();
juce::File offeredFile();
juce::File declinedFile();
juce::File previousFile();

// The first name of "autosave-kept.jorv", "autosave-kept-2.jorv", ... that is free.
juce::File freeKeptFile();

} // namespace jorv::ui::recovery
