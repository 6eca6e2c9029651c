// The rest of the interface as the whole players see it (WholePlayers): the live session, the
// scenes' decoded samples and their landings, what the kits, synth presets, decks, mixer and
// strips keep of a player, the favourites store, and the window's side of showing a player
// that was replaced whole.
//
// The main window implements it through a small adapter (MainComponent::WholeLink) that
// forwards each call to the member that knows; tests replace it with a recording stand-in
// (ui/library/tests/WholePlayersRig.h). The whole players read and write the engine, the
// transport and the players' book directly; everything else goes through here.
//
// Message thread only.
#pragma once

#include "jorv/engine/SessionData.h"
#include "jorv/state/engine/SampleData.h"
#include "ui/library/SamplesPanel.h"
#include "services/library/WholePlayer.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jorv::stems {
class StemRouter;
}

namespace jorv::ui {

class WholePlayersHost {
public:
    virtual ~WholePlayersHost() = default;

    // ---- Reading the window ----
    // The live session: the engine's state and what the interface keeps.
    virtual SessionData captureProject() const = 0;
    // A sample the scenes have decoded for a path, or null.
    virtual std::shared_ptr<const SampleData> sceneSample(const std::string& path) const = 0;
    // Each kit pad's stepping position in its crate, and whether the player's synth sound was
    // chosen (its first sound is then not given again).
    virtual std::array<int, 8> padPicks(int player) const = 0;
    virtual bool synthChosen(int player) const = 0;
    // The audio device is missing, so no block runs and a posted payload would never land.
    virtual bool blocksCannotRun() const = 0;
    virtual stems::StemRouter* stemRouter() { return nullptr; }
    // What the mixer calls the player (its short word, else its word); false when the player
    // carries nothing to mix.
    virtual bool mixerLabel(int player, juce::String& label) const = 0;

    // ---- The scenes ----
    // Payloads the engine let go of are released; the scenes' watch takes the landings so far
    // as seen.
    virtual void drainSceneRetirement() = 0;
    virtual void absorbSceneLandings() = 0;

    // ---- A player replaced whole ----
    // A kit set came with it: the kit's newest load is this one, a set waiting for the ring is
    // dropped, and `missing` marks the pads whose file did not decode.
    virtual void kitArrived(int player, const std::array<bool, 8>& missing) = 0;
    virtual void setPadPicks(int player, const std::array<int, 8>& picks) = 0;
    // The kit's kick keys the ducker.
    virtual void setKitKeysDucker(int player, bool on) = 0;
    virtual void setSynthChosen(int player, bool chosen) = 0;
    // The deck's launch quantize, loop and jump sizes, and its link to the DJ key.
    virtual void setDeck(int player, int launch, int loop, int jump, bool keyLinked) = 0;
    // Everything that shows the player follows it: its slices, the master section's watch
    // when it leads, its strip when its bank is on screen, the mixer when it is open.
    virtual void showReplaced(int player) = 0;

    // ---- The favourites store (the window's) ----
    // The names, listed again from the folder.
    virtual juce::StringArray favoriteNames() = 0;
    virtual std::optional<wholeplayer::Preset> loadFavorite(const juce::String& name, juce::String* reason) const = 0;
    // The last-modification time in milliseconds of a favourite's file; 0 when none.
    virtual std::int64_t favoriteModifiedMs(const juce::String& name) const = 0;
    virtual bool saveFavorite(const wholeplayer::Preset& preset, juce::String& error) = 0;
    // True when no file is left for the name; `deleted` counts the files deleted.
    virtual bool removeFavorite(const juce::String& name, int& deleted) = 0;
    // A typed name under the store's name rule.
    virtual juce::String cleanFavoriteName(const juce::String& typed) const = 0;

    // ---- Showing ----
    // The samples view lists the favourites, newest first.
    virtual void showFavorites(std::vector<SamplesPanel::Favorite> list) = 0;
    // A short word on the player's strip, when its bank is on screen.
    virtual void flashStrip(int player, const juce::String& text) = 0;
};

} // namespace jorv::ui
