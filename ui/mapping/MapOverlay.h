// Stand-in for the MIDI-learn overlay over the whole window: outside map mode it lets every
// press through; in map mode it takes presses and the keyboard. With no targets registered
// yet, a press in map mode only forgets the armed id, and Escape leaves map mode.
#pragma once

#include "app/MidiMap.h"
#include "ui/mapping/MapTargets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace jorv::ui {

class MapOverlay : public juce::Component {
public:
    MapOverlay(MapRegistry& r, MidiMap& m)
        : registry(r)
        , map(m)
    {
        setInterceptsMouseClicks(false, false);
    }

    void setMapMode(bool on)
    {
        mapMode = on;
        armedId.clear();
        setInterceptsMouseClicks(on, false);
        setWantsKeyboardFocus(on);
        repaint();
    }
    void mouseDown(const juce::MouseEvent&) override
    {
        if (mapMode)
            armedId.clear();
    }
    bool keyPressed(const juce::KeyPress& key) override
    {
        if (!mapMode || key != juce::KeyPress(juce::KeyPress::escapeKey))
            return false;
        if (!armedId.empty())
            armedId.clear();
        else if (onLeave)
            onLeave();
        return true;
    }

    std::function<void(const std::string&)> onLearn;
    std::function<void(const std::string&)> onClear;
    std::function<void()> onLeave;

    MapRegistry& registry;
    MidiMap& map;
    bool mapMode = false;
    std::string armedId;
};

} // namespace jorv::ui
