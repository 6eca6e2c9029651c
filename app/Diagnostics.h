// The diagnostics log: one line per call in "diagnostics.log" in the support folder.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui {

// The program's folder for settings, caches and logs ("~/.config/Jorv Studio").
juce::File supportFolder();

// Appends "YYYY-MM-DD HH:MM:SS  message"; safe from any thread except the audio thread.
void diag(const juce::String& message);

// The log file diag writes to, and where a log over 1 MiB is moved before the next write.
juce::File diagnosticsFile();
juce::File previousDiagnosticsFile();

} // namespace jorv::ui
