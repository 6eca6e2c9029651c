// Operations of the main window that belong to panels not built yet. Each does nothing (or
// the least its callers rely on) until the work that builds its panel replaces it with the
// feature file named above its group; docs/ARCHITECTURE.md lists them under "Stand-ins".
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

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

