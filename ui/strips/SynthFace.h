// Stand-in for the synth face of a SYNTH player's strip (the faces are built later): the
// player it shows, the top-row flag, the cached values its sync compares, the change
// callback the strip relays and its map targets. It shows the synth's name and does no work.
#pragma once

#include "jorv/engine/state/PlayerState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace jorv::ui {

class MapRegistry;

class SynthMacroFace : public juce::Component {
public:
    explicit SynthMacroFace(juce::Colour c)
        : colour(c)
    {
    }
    void sync() { ++syncs; }
    // The next sync redraws everything.
    void invalidate() { cached = -2; }
    void setTopRowOpen(bool open)
    {
        if (open == topRowOpen)
            return;
        topRowOpen = open;
        resized();
    }
    void registerMapTargets(MapRegistry&, const std::string&, const std::string&) { }
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::transparentBlack);
        if (player == nullptr)
            return;
        g.setColour(colour.withAlpha(0.6f));
        g.drawText(juce::String(player->synth.name()), getLocalBounds().reduced(8), juce::Justification::centred, true);
    }

    std::function<void()> onChange;
    juce::Colour colour;
    PlayerState* player = nullptr;
    bool topRowOpen = true;
    int cached = -2;
    int syncs = 0;
};

} // namespace jorv::ui
