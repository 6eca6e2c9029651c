// The program's private temporary folder and the files it makes there, and the takes folder
// where recordings that nobody has saved yet are kept.
//
// The shared "/tmp" is open to every user of the machine, so nothing of ours is written
// there: temporary files (the master take, the share folder) live in a folder of our own
// with mode 0700, and each file in it is created exclusively with mode 0600, so no other
// user can read it, swap it or plant a link in its place.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace jorv::ui {

// "$XDG_RUNTIME_DIR/Jorv Studio" when XDG_RUNTIME_DIR names an absolute folder owned by
// this user and closed to others; otherwise "~/.cache/Jorv Studio/tmp". Created with mode
// 0700 when missing; an existing one must be a real folder (not a link) owned by this user,
// and is closed to others when it is not. Empty when no such folder can be had, with a
// short lower-case reason in `error`.
juce::File privateTempFolder(juce::String* error = nullptr);

// Creates `stem` + `extension` (extension with its dot) in `folder` exclusively, with mode
// 0600, never following a link; when the name is taken, "stem (2)", "stem (3)" ... are
// tried. Returns a seekable stream on it (16 KiB buffered) and sets `made` to the file;
// null when no file could be created.
std::unique_ptr<juce::OutputStream> createPrivateFile(
    const juce::File& folder, const juce::String& stem, const juce::String& extension, juce::File& made);

// The takes folder of today: the support folder, "Takes", the local date "%Y-%m-%d".
juce::File takesFolderToday();

// Moves a recording into today's takes folder (created when missing), keeping its name
// ("name (2)" when taken). Returns where it now is; empty when it could not be moved (the
// file then stays where it was).
juce::File keepInTakes(const juce::File& take);

} // namespace jorv::ui
