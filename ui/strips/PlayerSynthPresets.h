// Synth presets on players: putting a user or factory preset on a player (which goes into
// SYNTH), the first sound a player gets when it first enters SYNTH, stepping through the
// presets, saving a player's sound as a user preset (at once, or through the name dialog and
// the question before replacing one), leaving SYNTH when an instrument is picked, and the
// scripted synth hooks (JORV_SYNTH, JORV_SUSTAIN, JORV_PRESET_MENU, ...).
//
// The main window owns one and lends it the preset store; the strips' preset menus and
// callbacks, the create flow, the player loads, the project's life and the whole players reach
// synth presets through it. It reads and writes the players' book and the engine's synth
// controls directly; what the rest of the interface shows or does goes through
// PlayerSynthPresetsHost, which the window implements (MainComponent::SynthLink) and tests
// replace (ui/strips/tests/SynthRig.h).
//
// Message thread only. A sound goes into the player's live synth controls, which the engine
// smooths once per block.
#pragma once

#include "automation/hooks/SynthHooks.h"
#include "jorv/engine/Engine.h"
#include "services/players/PlayerBook.h"
#include "ui/strips/SynthPresetStore.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace jorv::ui {

// The rest of the interface, as the synth presets on players see it. Strips are screen
// positions 0-7 of the bank on screen, players 0-23.
class PlayerSynthPresetsHost {
public:
    virtual ~PlayerSynthPresetsHost() = default;

    // ---- Reading and showing ----
    // The bank on screen (0-2): strip s shows player bank x 8 + s.
    virtual int bank() const = 0;
    // A strip's controls follow its player again.
    virtual void syncStrip(int strip) = 0;
    // The edit window's synth pages follow their player again, when the window shows `strip`.
    virtual void pollEditSynth(int strip) = 0;
    // The prompt line's status.
    virtual void setStatus(const juce::String& text, juce::Colour colour) = 0;

    // ---- What other features do with a player ----
    // The player was put from play mode `from` into `to`: its slices and its part follow.
    virtual void modeChanged(int player, int from, int to) = 0;
    // A strip's sample arrows: its player steps through its crate (0: the sample it is on).
    virtual void cycleSample(int strip, int direction) = 0;

    // ---- Saving a sound under a name ----
    // The name typed (nothing when cancelled), and whether a stored preset of that name is
    // replaced (true only for "Replace").
    virtual void askName(const juce::String& title, const juce::String& message, const juce::String& initial,
        std::function<void(std::optional<juce::String>)> answer)
        = 0;
    virtual void askReplace(const juce::String& title, const juce::String& message, std::function<void(bool)> answer)
        = 0;

    // ---- The scripted synth hooks' gestures ----
    // A press on a strip's ONE-SHOT pill, when its control row has one.
    virtual void pressOneShot(int strip) = 0;
    // A strip's control row is bound to a player that plays ONE-SHOT.
    virtual bool controlsInOneShot(int strip) const = 0;
    // A strip's control row shows its player again and reports the edit, as its own edits do.
    virtual void controlsEdited(int strip) = 0;
    // A press on a strip's name box, as in the window, and whether its preset list is open.
    virtual void pressPresetName(int strip) = 0;
    virtual bool presetListOpen(int strip) const = 0;
    // The edit window opened on a strip at a synth editor page (0-3), and a strip's synth face
    // turned to a card page.
    virtual void openSynthPage(int strip, int page) = 0;
    virtual void showSynthCard(int strip, int page) = 0;
    // The layout of a strip's synth face, and of the edit window and its synth pages, while
    // on screen.
    virtual std::optional<juce::String> describeSynthFace(int strip) const = 0;
    virtual std::optional<juce::String> describeEditSynth() const = 0;
};

class PlayerSynthPresets {
public:
    static constexpr int kPlayers = PlayerBook::kPlayers;
    static constexpr int kStrips = 8;

    PlayerSynthPresets(Engine& engine, PlayerBook& book, SynthPresetStore& store, PlayerSynthPresetsHost& host);
    PlayerSynthPresets(const PlayerSynthPresets&) = delete;
    PlayerSynthPresets& operator=(const PlayerSynthPresets&) = delete;

    // ---- Putting a preset on a player ----
    // The user or factory preset of that name on a player (0-23), into SYNTH mode.
    bool applySynthPreset(int player, const juce::String& name);
    // The first sound of a player entering SYNTH for the first time: its instrument's preset.
    void enterSynthDefault(int player);
    // Steps strip `strip` of the shown bank through the user presets, then the factory ones.
    void cycleSynthPreset(int strip, int step);
    // A project's sound landed on a player: a sound that is not the default one counts as chosen.
    void soundOpened(int player);

    // ---- Saving ----
    // Saves the player's sound under a clean name; says the outcome in the prompt line.
    bool writeSynthPreset(int player, const juce::String& name);
    // SAVE (the sound's own user preset at once) and SAVE AS... (a name dialog).
    void saveSynthPreset(int strip, bool asNew);

    // ---- Leaving SYNTH ----
    // The player's mode before SYNTH again, when an instrument is picked for it.
    void leaveSynthForInstrument(int player);

    // ---- The scripted synth hooks ----
    // Reads the synth hooks once and runs each part at its time (at once when it has none).
    void runHooks();

    // The player's synth sound was chosen: its first sound is not given again.
    std::array<bool, kPlayers> chosen {};

private:
    int playerOf(int strip) const { return host.bank() * kStrips + strip; }
    // Runs `action` after `ms`, or at once without a time; dropped once the presets are gone.
    void runAt(std::optional<int> ms, std::function<void()> action);
    void holdSustains(const std::vector<synthhooks::SustainItem>& items);
    void logGeometry();

    Engine& engine;
    PlayerBook& book;
    SynthPresetStore& store;
    PlayerSynthPresetsHost& host;
    // Expires with the presets: dialogs and hook actions find it gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace jorv::ui
