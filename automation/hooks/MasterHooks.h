// The master section's start-up hooks: the hearing hook's fake chord tracks ("fake:C.G.Am.F")
// and the master hook's fields ("slot:voicing:word"), read by the master section once the
// window is built. Plain functions of the hooks' texts.
#pragma once

#include "jorv/harmony/ChordTrack.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>
#include <vector>

namespace jorv::ui::master {

// "fake:C.G.Am.F|Dm.G": tracks of four-beat chords; empty when any part is malformed.
std::vector<harmony::ChordTrack> parseHearingHook(std::string_view text);

struct MasterHook {
    int slot = 0; // 0-23
    std::optional<int> voicing; // 1 mono, 2 poly
    juce::String screenWord; // lower case
};
// "slot:voicing:word".
MasterHook parseMasterHook(const juce::String& text);

} // namespace jorv::ui::master
