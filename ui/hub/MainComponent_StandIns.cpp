// Operations of the main window that belong to panels not built yet. Each does nothing (or
// the least its callers rely on) until the work that builds its panel replaces it with the
// feature file named above its group; docs/ARCHITECTURE.md lists them under "Stand-ins".
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "jorv/track/state/DeckState.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

// ---- Sharing (MainComponent_Share) ----

void MainComponent::openShare(int, int) { }
void MainComponent::closeShare() { }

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
void MainComponent::setTrackCue(int, int, int, double) { }
void MainComponent::trackJumpLoop(int, int, double) { }
void MainComponent::editTrackGrid(int, std::optional<double>, std::optional<double>) { }
void MainComponent::leaveTrack(int) { }
void MainComponent::pickStem(int, int) { }
void MainComponent::deckAct(int, int, double) { }
// Until the deck handling and the track analysis: the strip's sample goes to its player's
// deck as it is, on a grid of the sample's own tempo from its first frame, and the strip
// shows its track face; leaving hands the song back to the deck's unload.
void MainComponent::setPlayAsTrack(int strip, bool on)
{
    const int p = playerOf(strip);
    if (strip < 0 || strip >= kStrips || p >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(p);
    auto& state = *engine.players[i];
    auto& s = *strips[static_cast<std::size_t>(strip)];
    if (!on) {
        jorv::track::DeckCommand unload;
        unload.kind = jorv::track::DeckCommand::kUnload;
        if (!playsAsTrack[i] || !state.deckCommands.push(unload))
            return;
        playsAsTrack[i] = false;
        s.setTrack(false, 0.0);
        jorv::ui::diag::log("tracks: player " + juce::String(p + 1) + " plays its sample again");
        return;
    }
    const auto& sample = playerSamples[i];
    const double bpm = state.sampleBpm.get();
    if (sample == nullptr || playsAsTrack[i])
        return;
    if (!jorv::track::DeckState(state).load(sample, {bpm, 0.0}, 0, 0.0)) {
        jorv::ui::diag::log("tracks: player " + juce::String(p + 1) + " could not take the song (queue full)");
        return;
    }
    playsAsTrack[i] = true;
    s.setTrack(true, bpm);
    pushTrackFaces();
    jorv::ui::diag::log("tracks: player " + juce::String(p + 1) + " plays " + sampleNames[i] + " as a track at "
        + juce::String(bpm, 2) + " BPM");
    const auto& face = s.trackFace;
    jorv::ui::diag::log("track face: strip " + juce::String(strip + 1) + " " + juce::String(face.getWidth()) + "x"
        + juce::String(face.getHeight()) + (face.isVisible() ? " shown" : " hidden") + ", deck row "
        + (face.deckControls.isVisible() ? "shown " + juce::String(face.deckControls.getWidth()) + " wide" : "hidden"));
}

int MainComponent::trackStateOf(int strip)
{
    const int p = playerOf(strip);
    if (strip < 0 || strip >= kStrips || p >= kPlayers)
        return -1;
    return playsAsTrack[static_cast<std::size_t>(p)] ? 1 : 0;
}

void MainComponent::pollStems() { }

void MainComponent::pushTrackFaces()
{
    for (int strip = 0; strip < kStrips; ++strip) {
        const int p = playerOf(strip);
        if (p >= kPlayers || strips[static_cast<std::size_t>(strip)] == nullptr)
            continue;
        const auto i = static_cast<std::size_t>(p);
        auto& s = *strips[static_cast<std::size_t>(strip)];
        if (!playsAsTrack[i]) {
            s.setTrack(false, 0.0);
            continue;
        }
        s.setTrack(true, engine.players[i]->sampleBpm.get());
        auto& face = s.trackFace;
        jorv::ui::TrackFace::Model m;
        m.sample = playerSamples[i];
        m.bpm = engine.players[i]->sampleBpm.get();
        m.gridValid = m.bpm > 0.0;
        m.masterBpm = transport.bpm();
        if (!(m == face.model)) {
            face.model = m;
            face.pushModel();
        }
        const auto& prefs = deckSettings[i];
        face.deckControls.setPrefs({prefs[0], prefs[1], prefs[2]});
    }
}


