// The face of a SYNTH player's strip: the eight macro knobs of the player's patch (those in
// use: named or routed), and, when the strip is wide and tall enough, a card beside them with
// four page tabs holding the synth editor in its card look. Knobs take the colour of the page
// their macro acts on. Turning a macro stores its value into the player's controls, which the
// engine smooths once per block; everything shown is read back from the player on `sync`.
#pragma once

#include "ui/strips/SynthGeometry.h"
#include "ui/strips/SynthPages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace jorv {
struct PlayerState;
}

namespace jorv::ui {

class MapRegistry;

class SynthMacroFace : public juce::Component {
public:
    explicit SynthMacroFace(juce::Colour colour);
    ~SynthMacroFace() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Shows `state` (none unbinds): the card follows it, everything is worked out afresh.
    void bind(jorv::PlayerState* state);
    // Brings the knobs (and a visible card) in line with the player's patch.
    void sync();
    // Macro knobs as MIDI-map targets: prefix + "macro1" ... "macro8".
    void registerMapTargets(MapRegistry& registry, const std::string& prefix, const std::string& group);
    // The one-line layout text the scripted hooks log.
    juce::String describe() const;
    // The owner's permission for the card (the strip's top row open and no edit window).
    void setTopRowOpen(bool allowed);
    // Lights tab `p` and shows that page on the card.
    void showPage(int p);
    // Whether the face lays out its card now.
    bool cardMode() const;

    std::function<void()> onChange;
    jorv::PlayerState* player = nullptr;
    juce::Colour colour;
    std::array<std::unique_ptr<WordKnob>, 8> knobs;
    synthgrid::Shown shown {};
    std::array<int, 8> macroPage {-2, -2, -2, -2, -2, -2, -2, -2};
    SynthPages pages {SynthPages::Look::Card};
    int page = 0;
    bool cardAllowed = true;
    int hoverTab = -1;

private:
    void turnMacro(int macro, float value);
    int tabAt(juce::Point<int> p) const;
};

} // namespace jorv::ui
