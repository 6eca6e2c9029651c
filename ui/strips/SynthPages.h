// Stand-in for the synth pages of a player.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class SynthPages : public juce::Component {
public:
    void poll() { }
    std::function<void()> onPageChanged;
};

} // namespace jorv::ui
