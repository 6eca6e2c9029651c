// Stand-in for the track face of a player that plays a whole song: its callbacks and its
// deck controls.
#pragma once

#include "ui/strips/DeckControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace jorv::ui {

class TrackFace : public juce::Component {
public:
    TrackFace() { addChildComponent(deck); }

    std::function<void(int)> onJump; // bar
    std::function<void(int)> onHotCue; // cue
    std::function<void(double)> onJumpSeconds;
    std::function<void(int, int, int)> onSetCue; // cue, bar, loop bars
    std::function<void(int, int)> onJumpLoop; // bar, loop bars
    std::function<void(double)> onSeek; // seconds
    std::function<void(std::optional<double>, std::optional<double>)> onGridEdit; // BPM, first downbeat
    DeckControls deck;
};

} // namespace jorv::ui
