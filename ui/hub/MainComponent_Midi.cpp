// MIDI mapping's side of the main window: the adapter through which the mapping flow
// (ui/mapping/MappingFlow) registers the window's own controls in their places, reaches the
// selected channel, the edit window, the scene grid's presses and marks and the pad window on
// the scenes panel; and the selected channel itself, which the keyboards and the mapping's
// "sel." targets follow.
#include "ui/hub/MainComponent.h"

#include "app/MidiRouter.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/master/MasterBar.h"
#include "ui/master/MasterFxBar.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

struct MainComponent::MappingLink final : jorv::ui::MappingHost {
    explicit MappingLink(MainComponent& m)
        : main(m)
    {
    }

    void registerBarAndStripTargets(jorv::ui::MapRegistry& r) override
    {
        main.masterBar->registerMapTargets(r);
        for (int i = 0; i < kStrips; ++i)
            main.strips[static_cast<std::size_t>(i)]->registerMapTargets(
                r, "s" + std::to_string(i) + ".", "SCREEN POSITION " + std::to_string(i + 1));
    }
    void registerPanelTargets(jorv::ui::MapRegistry& r) override
    {
        main.djKey->registerTargets(r);
        main.registerChordTargets();
        if (main.editWindow != nullptr)
            main.editWindow->synthPages.registerMapTargets(r, [this]() -> jorv::PlayerState* {
                const int p = main.playerOf(main.focusSlot);
                return p >= 0 && p < kPlayers ? main.engine.players[static_cast<std::size_t>(p)].get() : nullptr;
            });
        if (main.masterFxBar != nullptr)
            main.masterFxBar->registerMapTargets(r);
    }
    void registerSceneTargets(jorv::ui::MapRegistry& r) override
    {
        if (main.scenesPanel != nullptr)
            main.scenesPanel->registerMapTargets(r);
    }

    int selectedStrip() const override { return main.focusSlot; }
    void selectPlayer(int strip) override { main.selectPlayer(strip); }
    bool editOpen() const override { return main.editOpen(); }
    void toggleEditWindow() override { main.toggleEditWindow(); }

    void armScene(int row, int column, jorv::SceneScope scope) override
    {
        main.armScene(row, column, scope, -1, nullptr);
    }
    void captureScene(int row, int column) override { main.captureSceneInto(row, column); }
    GridMarks gridMarks() const override
    {
        const auto& m = main.scenes->marks;
        return {m.armedRow, m.armedCol, m.liveRow, m.liveCol};
    }
    void showPadWindow(int firstRow, int firstCol, int rows, int cols) override
    {
        if (main.scenesPanel == nullptr)
            return;
        auto& panel = *main.scenesPanel;
        if (panel.padFirstRow == firstRow && panel.padFirstCol == firstCol && panel.padRows == rows
            && panel.padCols == cols)
            return;
        panel.padFirstRow = firstRow;
        panel.padFirstCol = firstCol;
        panel.padRows = rows;
        panel.padCols = cols;
        panel.repaint();
    }

    jorv::ui::MapOverlay* overlay() override { return main.mapOverlay.get(); }
    void focusWindow() override { main.grabKeyboardFocus(); }

    MainComponent& main;
};

void MainComponent::buildMappingFlow()
{
    mappingLink = std::make_unique<MappingLink>(*this);
    mapping = std::make_unique<jorv::ui::MappingFlow>(rig, mapRegistry, sceneGrid, *mappingLink);
}

void MainComponent::setFocusSlot(int slot)
{
    slot = std::clamp(slot, 0, kStrips - 1);
    if (slot == focusSlot && strips[static_cast<std::size_t>(slot)]->focused)
        return;
    // Keys held on the computer keyboard end before the keyboard plays another player.
    keyboard->endNotes();
    focusSlot = slot;
    for (int s = 0; s < kStrips; ++s)
        if (auto* strip = strips[static_cast<std::size_t>(s)].get())
            strip->setFocused(s == focusSlot);
    retargetMidi();
    mapping->selectedChannelMoved();
}
