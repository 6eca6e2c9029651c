// Stand-in for the eight-pad kit face (the faces are built later): it lays out eight pads in
// two rows of four, shows their names, hit flashes and the drop highlight, and reports pad
// hits; the strip's drop and pad-hit code runs on it as on the real face. Pad stepping,
// mutes, drives and the kit edits arrive with the real face.
#pragma once

#include "jorv/engine/state/PlayerState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <string>

namespace jorv::ui {

class MapRegistry;

class KitFace : public juce::Component {
public:
    // What one pad shows.
    struct PadView {
        juce::String name;
        int family = -1;
        bool loaded = false;
    };

    KitFace() = default;
    explicit KitFace(juce::Colour c)
        : colour(c)
    {
    }

    // Refreshes the pads from the player; true while pad activity changed.
    bool poll(int phase);
    void setPads(const std::array<PadView, 8>& views);
    // The pad under a point of the face, or -1.
    int padAt(juce::Point<int> p) const;
    juce::Rectangle<int> padBounds(int pad) const;
    void setDropPad(int pad, const juce::String& caption);
    void registerMapTargets(MapRegistry&, const std::string&, const std::string&) { }

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

    std::function<void(int)> onPadHit; // pad
    std::function<void(int, int)> onPadStep; // pad, step
    std::function<void(int)> onKitEdited;
    juce::Colour colour;
    PlayerState* player = nullptr;
    std::array<int, 8> seenHits {};
    std::array<int, 8> flash {};
    std::array<PadView, 8> pads {};
    int dropPad = -1;
    juce::String dropCaption;
    int phase = 0;
};

} // namespace jorv::ui
