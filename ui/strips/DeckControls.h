// Stand-in for the deck controls of a track face (the faces are built later): the callbacks
// the main window sets, the stem status it shows and whether it shows its own stem picker.
#pragma once

#include "ui/edit/StemPicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class DeckControls : public juce::Component {
public:
    enum class Act : int { none = 0 };

    void setMirrored(bool m) { mirrored = m; }
    void setStemStatus(const StemStatus& s) { stemStatus = s; }
    // The stem picker left the strip header: the deck row keeps room for its own.
    void setStemsNotInHeader(bool v)
    {
        if (v == stemsNotInHeader)
            return;
        stemsNotInHeader = v;
        resized();
    }

    std::function<void(Act, double)> onDeckAct;
    std::function<void(int)> onDeckStem;
    std::function<double()> masterBeat;
    std::function<double()> masterBpm;
    std::function<bool(juce::Point<int>)> isOverPlay;
    bool mirrored = false;
    bool stemsNotInHeader = false;
    StemStatus stemStatus;
};

} // namespace jorv::ui
