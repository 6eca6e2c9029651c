// MIDI mapping without a window: a rig with no device (its MIDI map, router and engine), the
// target registry, a scene grid and a recording stand-in for the rest of the interface
// (FakeMappingHost). The stand-in registers a volume and a cue for each of the eight strips
// ("sN.vol", "sN.cue") where the window registers its strips, one value for the panels and
// one for the scenes panel, keeps the selected strip and the edit window, records the grid's
// presses (a capture fills the cell, as the window's does) and the pad window, and owns a
// mapping overlay on the registry. Selecting a strip tells the flow, as the window's
// selection does.
#pragma once

#include "app/Diagnostics.h"
#include "jorv/engine/SceneGrid.h"
#include "tests/support/DeviceFreeRig.h"
#include "tests/support/GuiHome.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/mapping/MappingFlow.h"
#include "ui/mapping/tests/MappingChecks.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace jorv::ui::test {

// The rest of the interface as MIDI mapping sees it, recording what it is asked.
struct FakeMappingHost final : MappingHost {
    FakeMappingHost(SceneGrid& g, MapRegistry& registry, MidiMap& map)
        : grid(g)
        , mapOverlay(registry, map)
    {
    }

    void registerBarAndStripTargets(MapRegistry& r) override
    {
        r.addValue(
            "t.bar", "BAR", "MASTER", TargetKind::Value, [this](float v) { bar = v; }, [this] { return bar; }, nullptr);
        for (int s = 0; s < MappingFlow::kStrips; ++s) {
            const auto i = static_cast<std::size_t>(s);
            const std::string id = "s" + std::to_string(s) + ".";
            const std::string group = "SCREEN POSITION " + std::to_string(s + 1);
            r.addValue(
                id + "vol", "VOLUME", group, TargetKind::Value, [this, i](float v) { volume[i] = v; },
                [this, i] { return volume[i]; }, nullptr);
            r.addValue(
                id + "cue", "CUE", group, TargetKind::Toggle, [this, i](float v) { cue[i] = v >= 0.5f; },
                [this, i] { return cue[i] ? 1.0f : 0.0f; }, nullptr);
        }
    }
    void registerPanelTargets(MapRegistry& r) override
    {
        r.addValue(
            "m.volume", "MASTER VOLUME", "MASTER FX", TargetKind::Value, [this](float v) { master = v; },
            [this] { return master; }, nullptr);
    }
    void registerSceneTargets(MapRegistry& r) override
    {
        r.addAction("t.hold", "HOLD", "SCENES", [this] { ++holds; });
    }

    int selectedStrip() const override { return selected; }
    void selectPlayer(int strip) override
    {
        selected = strip;
        if (flow != nullptr)
            flow->selectedChannelMoved();
    }
    bool editOpen() const override { return edit; }
    void toggleEditWindow() override
    {
        edit = !edit;
        ++editToggles;
    }

    void armScene(int row, int column, SceneScope scope) override { armed.push_back({row, column, scope}); }
    void captureScene(int row, int column) override
    {
        captured.push_back({row, column});
        grid.cellAt(row, column)->occupied = true;
    }
    GridMarks gridMarks() const override { return marks; }
    void showPadWindow(int firstRow, int firstCol, int rows, int cols) override
    {
        padWindow = {firstRow, firstCol, rows, cols};
    }

    MapOverlay* overlay() override { return &mapOverlay; }
    void focusWindow() override { ++windowFocused; }

    SceneGrid& grid;
    MapOverlay mapOverlay;
    MappingFlow* flow = nullptr;
    float bar = 0.0f, master = 0.0f;
    std::array<float, MappingFlow::kStrips> volume {};
    std::array<bool, MappingFlow::kStrips> cue {};
    int holds = 0, selected = 0, editToggles = 0, windowFocused = 0;
    bool edit = false;
    std::vector<std::tuple<int, int, SceneScope>> armed;
    std::vector<std::pair<int, int>> captured;
    GridMarks marks;
    std::tuple<int, int, int, int> padWindow {0, 0, 0, 0};
};

// The rig, the registry, the grid, the fake host and the flow, its targets registered and
// the map read, as the window has them once it is built.
struct MappingRig {
    MappingRig()
    {
        host.flow = &flow;
        flow.buildTargets();
        flow.readMap();
    }

    jorv::test::DeviceFreeRig rig;
    MapRegistry registry;
    SceneGrid grid;
    FakeMappingHost host {grid, registry, rig.midiMap};
    MappingFlow flow {rig, registry, grid, host};
};

class MappingFlowTest : public ::testing::Test, protected jorv::test::GuiHome {
protected:
    std::unique_ptr<MappingRig> made;

    void SetUp() override { made = std::make_unique<MappingRig>(); }
    void TearDown() override { made.reset(); }

    MappingRig& m() { return *made; }
    MappingFlow& flow() { return made->flow; }
    FakeMappingHost& host() { return made->host; }
    MidiMap& map() { return made->rig.midiMap; }
    MapRegistry& registry() { return made->registry; }

    static MidiMap::Event cc(int number, int value) { return ccEvent(number, value); }
    static MidiMap::Event note(int number, int velocity) { return noteEvent(number, velocity); }
    std::vector<std::string> idsFrom(const std::string& prefix) const { return idsWithPrefix(made->registry, prefix); }
    static juce::String log() { return diag::readAll(); }
};

} // namespace jorv::ui::test
