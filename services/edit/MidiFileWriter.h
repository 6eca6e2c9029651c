// One player's exported part written to disk as a Standard MIDI File (format 1, one track,
// 960 ticks per quarter note). Used by the render worker and the share job, on their own
// threads; it touches nothing but its arguments and the file.
#pragma once

#include "jorv/render/MidiPart.h"

#include <juce_core/juce_core.h>

namespace jorv::ui {

// Writes `part` (notes, bars, tempo; its ok flag is not looked at) to `file`, replacing any
// file of that name, with `trackName` as the track's name. False with `error` set to
// "could not open <name>" or "could not write <name>" (the file's name without its folder)
// when it fails; a file left half-written is deleted. `error` is untouched on success.
// `exclusive` (the share package): the file is created anew with mode 0600, never through a
// link planted at its name, and a name that cannot be freed is "could not open <name>".
bool writeMidi(const juce::File& file, const jorv::render::MidiPart& part, const juce::String& trackName,
    juce::String& error, bool exclusive = false);

} // namespace jorv::ui
