// The rest of the interface as MIDI mapping sees it (MappingFlow): the window's own mappable
// controls, registered in their places of the fixed order, the selected channel and the edit
// window, the scene grid's presses and marks and the pad window shown on it, the mapping
// overlay and the keyboard focus.
//
// The main window implements it through a small adapter (MainComponent::MappingLink) that
// forwards each call to the member that knows; tests replace it with a recording stand-in
// (ui/mapping/tests/MappingRig.h). The flow reads and writes the MIDI map, the router, the
// engine's players, the target registry and the scene grid directly; everything else goes
// through here.
//
// Message thread only.
#pragma once

#include "jorv/engine/ScenePayload.h"

namespace jorv::ui {

class MapOverlay;
class MapRegistry;

class MappingHost {
public:
    // The cells the scene grid marks: the one waiting for its bar and the one that landed
    // last (-1: none).
    struct GridMarks {
        int armedRow = -1, armedCol = -1;
        int liveRow = -1, liveCol = -1;
    };

    virtual ~MappingHost() = default;

    // ---- The window's targets ----
    // The master bar's, then each strip's under "sN." ("SCREEN POSITION n").
    virtual void registerBarAndStripTargets(MapRegistry& registry) = 0;
    // The DJ key's, the chord screen's, the edit window's synth pages' (on the selected
    // player) and the master effects bar's.
    virtual void registerPanelTargets(MapRegistry& registry) = 0;
    // The scenes panel's.
    virtual void registerSceneTargets(MapRegistry& registry) = 0;

    // ---- The selected channel ----
    // The selected screen position (0-7); selects one for the keyboards.
    virtual int selectedStrip() const = 0;
    virtual void selectPlayer(int strip) = 0;
    virtual bool editOpen() const = 0;
    virtual void toggleEditWindow() = 0;

    // ---- The scene grid ----
    // A saved cell armed for the next bar; the current moment captured into a cell.
    virtual void armScene(int row, int column, SceneScope scope) = 0;
    virtual void captureScene(int row, int column) = 0;
    virtual GridMarks gridMarks() const = 0;
    // The controller's pads shown over the grid from (firstRow, firstCol), rows x cols of
    // them (0 x 0: none); repainted when it changed.
    virtual void showPadWindow(int firstRow, int firstCol, int rows, int cols) = 0;

    // ---- The overlay and the keyboard ----
    // The mapping overlay, or null before it is made.
    virtual MapOverlay* overlay() = 0;
    // The window takes the keyboard.
    virtual void focusWindow() = 0;
};

} // namespace jorv::ui
