// Operations of the main window that belong to panels not built yet. Each does nothing (or
// the least its callers rely on) until the work that builds its panel replaces it with the
// feature file named above its group; docs/ARCHITECTURE.md lists them under "Stand-ins".
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

// ---- Sharing (MainComponent_Share) ----

void MainComponent::openShare(int, int) { }
void MainComponent::closeShare() { }

// ---- Create flow (MainComponent_Create) ----

void MainComponent::buildTrack(const juce::String&) { }
void MainComponent::toggleCreatePanel() { }
// Stepping the sample of a SYNTH player steps its synth preset.
void MainComponent::cycleSample(int strip, int direction)
{
    const int p = playerOf(std::clamp(strip, 0, kStrips - 1));
    if (direction == 0 || p >= kPlayers)
        return;
    const int mode = engine.players[static_cast<std::size_t>(p)]->mode.get();
    if (mode == static_cast<int>(jorv::PlayMode::Synth))
        cycleSynthPreset(strip, direction);
    else if (mode == static_cast<int>(jorv::PlayMode::Kit))
        cycleKit(strip, direction);
}
bool MainComponent::libraryRowFor(int)
{
    return false;
}
bool MainComponent::saveSampleBpm(int, double)
{
    return false;
}
void MainComponent::editSampleMeta(int, const juce::String&) { }
void MainComponent::relayFxIfTempoMoved() { }
void MainComponent::parkMasterCrate(int, int) { }


// ---- Whole players and favourites (MainComponent_WholePlayer) ----

bool MainComponent::applyFavorite(const juce::String&, int, juce::String& reason)
{
    reason = "favourites are not built yet";
    return false;
}
void MainComponent::addFavorite(int) { }
void MainComponent::copyPlayer(int, int) { }
bool MainComponent::checkTransplant()
{
    return false;
}
void MainComponent::pumpTransplants() { }

// ---- MIDI mapping (MainComponent_Midi) ----

void MainComponent::applyMapEvent(const jorv::ui::MidiMap::Event&) { }
void MainComponent::refreshPadLights() { }
void MainComponent::refreshPadWindow() { }
void MainComponent::armMapLearn(const std::string&) { }
void MainComponent::setMapMode(bool) { }

