// The edit window as the main window builds it: the window of ui/edit with the player strips'
// control row and faces in it, made here and kept by their types for the main window's wiring,
// and what the track face and deck row report passed on with the bound player's index.
// Message thread only.
#pragma once

#include "ui/edit/EditWindow.h"
#include "ui/strips/DeckControls.h"
#include "ui/strips/KitFace.h"
#include "ui/strips/PlayerControls.h"
#include "ui/strips/SynthPages.h"
#include "ui/strips/TrackFace.h"

#include <functional>
#include <optional>

namespace jorv::ui {

class HubEditWindow final : public EditWindow {
public:
    HubEditWindow();
    ~HubEditWindow() override;

    // ---- What the track face and deck row report, in order; the first argument is the
    // bound player's index ----
    std::function<void(int, int)> onTrackJump;
    std::function<void(int, int)> onTrackHotCue;
    std::function<void(int, double)> onTrackJumpSec;
    std::function<void(int, int, int, double)> onSetTrackCue;
    std::function<void(int, int, double)> onTrackJumpLoop;
    std::function<void(int, double)> onTrackStart;
    std::function<bool(juce::Point<int>)> isOverOwnerTarget;
    std::function<void(int, std::optional<double>, std::optional<double>)> onEditTrackGrid;
    std::function<void(int, DeckControls::Act, int)> onDeckAct;
    std::function<double()> masterBeat;
    std::function<double()> masterTempo;

    // ---- The strips' parts in the window, owned by it ----
    SynthPages& synthPages;
    KitFace& kitFace;
    PlayerControls& controls;
    // The track face and deck row follow each bound player (bind points them at it).
    TrackFace& trackFace;
    DeckControls& deckRow;

private:
    class StripFaces;
    StripFaces& stripFaces();
    void wireControls();
    void wireFaces();
};

} // namespace jorv::ui
