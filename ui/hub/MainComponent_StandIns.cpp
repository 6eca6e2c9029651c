// Operations of the main window that belong to panels not built yet. Each does nothing (or
// the least its callers rely on) until the work that builds its panel replaces it with the
// feature file named above its group; docs/ARCHITECTURE.md lists them under "Stand-ins".
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "ui/scenes/ScenesPanel.h"

#include <algorithm>

// ---- Sharing (MainComponent_Share) ----

void MainComponent::openShare(int, int) { }
void MainComponent::closeShare() { }

// ---- Create flow (MainComponent_Create) ----

void MainComponent::buildTrack(const juce::String&) { }
void MainComponent::toggleCreatePanel() { }
void MainComponent::cycleSample(int, int) { }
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


// ---- Synth presets, kits (MainComponent_Synth, _Kit) ----

void MainComponent::applySynthPreset(int, const juce::String&) { }
void MainComponent::saveSynthPreset(int, bool) { }
void MainComponent::enterSynthDefault(int) { }
void MainComponent::leaveSynthForInstrument(int) { }
void MainComponent::runSynthHooks() { }

// ---- Sample browser (MainComponent_Samples, MainComponent_WholePlayer) ----

void MainComponent::buildSamples() { }
void MainComponent::openSamples(bool) { }
void MainComponent::closeSamples() { }
void MainComponent::pollSamples() { }
void MainComponent::samplesHearProgress(int, int) { }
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

// ---- Tracks and decks (MainComponent_TracksView, _Tracks, _Decks, _Stems, _DjKey) ----

void MainComponent::buildTracksView() { }
void MainComponent::openTracksView() { }
void MainComponent::closeTracksView() { }
void MainComponent::buildDjKey() { }
// Following the MASTER track's key comes with the decks; the switch is logged meanwhile.
void MainComponent::setKeyAuto(bool on)
{
    jorv::ui::diag::log(juce::String("key: AUTO ") + (on ? "on" : "off"));
}
void MainComponent::trackJump(int, int) { }
void MainComponent::trackHotCue(int, int) { }
void MainComponent::trackJumpSec(int, double) { }
void MainComponent::setTrackCue(int, int, int, int) { }
void MainComponent::trackJumpLoop(int, int, int) { }
void MainComponent::editTrackGrid(int, std::optional<double>, std::optional<double>) { }
void MainComponent::leaveTrack(int) { }
void MainComponent::pickStem(int, int) { }
void MainComponent::deckAct(int, int, double) { }
void MainComponent::setPlayAsTrack(int, bool) { }
int MainComponent::trackStateOf(int)
{
    return 0;
}
void MainComponent::pollStems() { }

// ---- MIDI mapping (MainComponent_Midi) ----

void MainComponent::applyMapEvent(const jorv::ui::MidiMap::Event&) { }
void MainComponent::refreshPadLights() { }
void MainComponent::refreshPadWindow() { }
void MainComponent::armMapLearn(const std::string&) { }
void MainComponent::setMapMode(bool) { }

