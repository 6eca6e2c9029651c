// Files of the AI services that only their owner may read ("ai.json", the exchange dump):
// each is created with mode 0600 before a byte is written, and never through a link. Written
// by the support folder's private writers (jorv/library/LibraryFiles.h).
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui {

// Replaces `file` whole with `text` as UTF-8: the text goes to a ".tmp" sibling created
// exclusively with mode 0600 (an old sibling is removed first), is flushed, and the sibling is
// moved over the file, which so is 0600 too. The folder is made when missing. False when any
// step failed (the old file is then as it was).
bool writePrivateWhole(const juce::File& file, const juce::String& text);

// Appends `text` as UTF-8 to `file`, creating it with mode 0600 when missing and narrowing an
// existing file to 0600; the folder is not made. False when the file could not be opened or
// written.
bool appendPrivate(const juce::File& file, const juce::String& text);

} // namespace jorv::ui
