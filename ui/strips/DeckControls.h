// Stand-in for the deck controls of a track face.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class DeckControls : public juce::Component {
public:
    enum class Act : int { none = 0 };

    void setMirrored(bool m) { mirrored = m; }

    std::function<void(Act, double)> onDeckAct;
    std::function<void(int)> onDeckStem;
    std::function<double()> masterBeat;
    std::function<double()> masterBpm;
    std::function<bool(juce::Point<int>)> isOverPlay;
    bool mirrored = false;
};

} // namespace jorv::ui
