// MIDI mapping's side of the main window: the mappable targets of the strips, registered
// under their screen positions, and the focused screen position the keyboards play.
#include "ui/hub/MainComponent.h"

#include "ui/edit/EditWindow.h"
#include "ui/master/MasterBar.h"
#include "ui/master/MasterFxBar.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

void MainComponent::buildMapTargets()
{
    for (int i = 0; i < kStrips; ++i)
        strips[static_cast<std::size_t>(i)]->registerMapTargets(
            mapRegistry, "s" + std::to_string(i) + ".", "SCREEN POSITION " + std::to_string(i + 1));
    if (scenesPanel != nullptr)
        scenesPanel->registerMapTargets(mapRegistry);
    masterBar->registerMapTargets(mapRegistry);
    if (masterFxBar != nullptr)
        masterFxBar->registerMapTargets(mapRegistry);
    registerChordTargets();
    registerMixerTargets();
    registerDjKeyTargets();
    // Synth presets: every synth parameter of the selected channel (the focused screen
    // position of the shown bank), through the edit window's synth editor.
    if (editWindow != nullptr)
        editWindow->synthPages.registerMapTargets(mapRegistry, [this]() -> jorv::PlayerState* {
            const int p = playerOf(focusSlot);
            return p >= 0 && p < kPlayers ? engine.players[static_cast<std::size_t>(p)].get() : nullptr;
        });
}

void MainComponent::setFocusSlot(int slot)
{
    slot = std::clamp(slot, 0, kStrips - 1);
    // Keys held on the computer keyboard end before the keyboard plays another player.
    for (std::size_t k = 0; k < keyNote.size(); ++k) {
        if (keyNote[k] == 127)
            continue;
        if (midiRouter != nullptr)
            midiRouter->noteOff(keyNote[k]);
        keyNote[k] = 127;
    }
    focusSlot = slot;
    for (int s = 0; s < kStrips; ++s)
        if (auto* strip = strips[static_cast<std::size_t>(s)].get())
            strip->setFocused(s == focusSlot);
    retargetMidi();
}
