// MIDI mapping of the interface: every mappable control registered in its fixed order (the
// order the overlay's hit test and the mapping page rely on), the controller's events turned
// into control moves and learns, map mode and the learn armed in it, the selected channel
// picked up again under pickup, and the controller's pad grid over the scene grid: its pads
// pressing the cells under them, its arrows moving it, its window shown on the grid and its
// lights after the cells. The start-up hooks' MIDI is played in here as from a controller.
//
// The main window owns one flow: its timer and the router's input call hand it the mapping
// events, its 40 ms poll lights the pads, the overlay's and the mapping page's callbacks come
// here, and the window's selection tells it when the selected channel moved. The flow reads
// and writes the MIDI map, the router, the engine's players, the target registry and the
// scene grid directly; the window's own controls, the grid's presses and marks and the
// overlay are reached through MappingHost.
//
// Message thread only. Controller input reaches it through the router's mapping ring; the
// pads' lights go out through the router's feedback output.
#pragma once

#include "app/Rig.h"
#include "app/widgets/MapTargets.h"
#include "automation/hooks/LastHooks.h"
#include "jorv/engine/SceneGrid.h"
#include "ui/mapping/MappingHost.h"
#include "ui/mapping/PadLights.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace jorv::ui {

class MappingFlow {
public:
    static constexpr int kStrips = 8;
    // Looks of 50 ms for the hook's master take to start: 30 s.
    static constexpr int kHookTakeLooks = 600;

    MappingFlow(Rig& rig, MapRegistry& registry, SceneGrid& grid, MappingHost& host);
    MappingFlow(const MappingFlow&) = delete;
    MappingFlow& operator=(const MappingFlow&) = delete;

    // ---- Targets and the map ----
    // Registers every target in its fixed order; called once, before the map is read.
    void buildTargets();
    // Reads "midi-map.json" once every target is registered (a binding is a button when its
    // target is a toggle or a press) and hands the map to the router.
    void readMap();
    // A controller event: completes an armed learn (which moves nothing) or moves the bound
    // targets.
    void apply(const MidiMap::Event& event);

    // ---- Map mode and learning ----
    void setMapMode(bool on);
    void armLearn(const std::string& id);
    // Cancels a learn that is armed (the overlay's Escape or a click on empty space).
    void cancelLearn();
    // The overlay's UNMAP of a target: its bindings go and the map is saved.
    void unmap(const std::string& id);
    // The selected channel moved: under pickup every absolute control picks the new
    // channel's values up before it moves them.
    void selectedChannelMoved();

    // ---- The pad grid ----
    // A pad acts on the scene cell under it: an occupied cell is armed for the next bar (its
    // MIDI only while shift is held), an empty one takes the current moment.
    void pressPad(int row, int col);
    void movePadOrigin(int rows, int cols);
    // The pad window on the grid follows the pads mapped and the grid's size.
    void refreshPadWindow();
    // Sends each pad bound by note the light of the cell under it; `polls` counts the 40 ms
    // polls (an armed cell blinks by them).
    void refreshPadLights(std::int64_t polls);

    // ---- The start-up hooks' MIDI ----
    // Plays JORV_MAP_MIDI's items into the router's input once the master take records,
    // looking every 50 ms at most `looks` times (none: at once); when all are sent and
    // applied, logs where every bound target stands.
    void playHookMidi(std::shared_ptr<const std::vector<hooks::MapMidiItem>> items, int looks);

    // ---- State (read by the window and the tests) ----
    // The scene cell under the controller's pad 0-0, the mapped shift, the routing results
    // reused by every event, and the last velocity sent to each pad.
    int padOriginRow = 0;
    int padOriginCol = 0;
    bool shiftHeld = false;
    std::vector<MidiMap::Applied> applied;
    std::array<int, 64> padLit {};

private:
    void registerSelectedChannel();
    void registerPlayerMixTargets();
    void registerPadGrid();
    pads::PadCell padCell(int row, int col) const;
    void playHookMidiFrom(std::shared_ptr<const std::vector<hooks::MapMidiItem>> items, std::size_t from);
    void logHookMidiPlayed() const;

    Rig& rig;
    MidiMap& map;
    MidiRouter& router;
    MapRegistry& registry;
    SceneGrid& grid;
    MappingHost& host;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace jorv::ui
