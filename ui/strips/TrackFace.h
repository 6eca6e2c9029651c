// Stand-in for the track face of a player that plays a whole song (the faces are built
// later): its callbacks, its deck controls, the grid-open flag, whether its song has a beat
// grid, the stem peaks its views are given and its map targets.
#pragma once

#include "jorv/engine/state/PlayerState.h"
#include "ui/strips/DeckControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace jorv::ui {

class MapRegistry;

class TrackFace : public juce::Component {
public:
    TrackFace() { addChildComponent(deckControls); }
    TrackFace(int depthIn, juce::Colour c)
        : depth(depthIn)
        , colour(c)
        , deckControls(DeckControls::Layout::Strip, c)
    {
        addChildComponent(deckControls);
    }

    void setGridOpen(bool open)
    {
        if (open == gridOpen)
            return;
        gridOpen = open;
        repaint();
    }
    // A song with an analysed grid (bars and beats known).
    bool hasGrid() const { return gridBars > 0 && gridBeats > 0; }
    void poll(bool blink) { blinkPhase = blink; }
    void setStemPeaks(std::uint64_t generation) { stemGeneration = generation; }
    void registerMapTargets(MapRegistry&, const std::string&, const std::string&) { }

    std::function<void(int)> onJump; // bar
    std::function<void(int)> onHotCue; // cue
    std::function<void(double)> onJumpSeconds;
    std::function<void(int, int, int)> onSetCue; // cue, bar, loop bars
    std::function<void(int, int)> onJumpLoop; // bar, loop bars
    std::function<void(double)> onSeek; // seconds
    std::function<void(std::optional<double>, std::optional<double>)> onGridEdit; // BPM, first downbeat
    int depth = 0;
    juce::Colour colour;
    DeckControls deckControls {DeckControls::Layout::Strip, colour};
    PlayerState* player = nullptr;
    bool gridOpen = false;
    int gridBars = 0;
    int gridBeats = 0;
    bool blinkPhase = false;
    std::uint64_t stemGeneration = 0;
};

} // namespace jorv::ui
