// Stand-in for the eight-pad kit face of a player.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class KitFace : public juce::Component {
public:
    void poll(int) { }
    std::function<void(int)> onPadHit; // pad
    std::function<void(int, int)> onPadStep; // pad, step
    std::function<void(int)> onKitEdited;
};

} // namespace jorv::ui
