// The mixer's side of the interface: opening and shutting the mixer panel over the player
// strips, each player described to the panel as a channel (what it plays, its words, whether
// a named kit or synth preset has been edited, an empty player named after its live input),
// the insert editor opened beside a rack slot, the live-input channels (adding, removing,
// routing, the input menu, the input matrix saved after a gain or LIVE edit) and the 40 ms
// poll of the panel's strips and of the inputs.
//
// The main window owns the panel and one flow and calls `poll` from its 40 ms poll; the master
// bar's MIX toggle, the bank pills, the keyboard and the drawer tab open and shut it here. The
// flow binds the panel's callbacks, reads the engine, the input matrix, the audio device's
// input names and the players' book directly; what belongs to the window (the strips, the bank,
// stored sounds, the layout around the mixer and its editor) goes through MixerHost.
//
// Message thread only. The panel's strips write the players' parameters as plain stores of
// their targets; the live-input rules are in LiveInputs.
#pragma once

#include "app/Rig.h"
#include "services/players/PlayerBook.h"
#include "ui/mixer/FxEditor.h"
#include "ui/mixer/MixerHost.h"
#include "ui/mixer/MixerPanel.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace jorv::ui {

class MixerFlow {
public:
    static constexpr int kPlayers = PlayerBook::kPlayers;
    static constexpr int kStrips = 8;

    // Binds the panel's callbacks (the live-input ones only outside a plug-in).
    MixerFlow(Rig& rig, PlayerBook& book, MixerPanel& panel, MixerHost& host);
    MixerFlow(const MixerFlow&) = delete;
    MixerFlow& operator=(const MixerFlow&) = delete;

    // ---- Open and shut ----
    void open();
    void close();
    // The MIX toggle and Ctrl+M: open when shut, shut when open.
    void toggle();
    bool isOpen() const { return panel.isVisible(); }

    // ---- The insert editor ----
    // Opens the insert editor of (channel, rack position) beside a slot at `screenBounds`; a
    // second press on the slot whose editor is open closes it.
    void openFxEditor(int channel, int slot, juce::Rectangle<int> screenBounds);
    void closeFxEditor();

    // ---- Channels ----
    // A player as the mixer shows it; extras (24-55) by their input row.
    MixerPanel::Channel channel(int id) const;
    // The player still carries something to mix: a sample, a synth, a loaded kit.
    bool playerHasSound(int player) const;

    // ---- Live-input channels ----
    // Adds a channel on a free input (its id, or -1); removes one; routes one to a menu item;
    // the input menu of a strip with the item chosen now.
    int addInputChannel();
    void removeInputChannel(int id);
    void pickInput(int id, int item);
    juce::StringArray inputItems(int id, int& selected) const;
    // A gain or LIVE edit of an input row: the matrix is saved at once, or a little later.
    void inputEdited(bool now);

    // ---- The polls ----
    // The 40 ms poll: the panel's strips and inputs while it shows (the records re-read every
    // sixth time), then the inputs.
    void poll();
    // The inputs' watch: a due save, players emptied since the last look lose their input
    // channel, and the add column and the clipping warning of the panel while it shows.
    void pollInputs();

    // ---- State (read by the window and the tests) ----
    std::unique_ptr<FxEditor> fxEditor; // the open insert editor, on the window
    std::array<bool, kPlayers> usedAtInputPoll {}; // the player had something to mix at the last input poll
    juce::uint32 inputSaveDue = 0; // when the input matrix is saved after a gain or LIVE edit; 0 none

private:
    void bindPanel();
    void bindInputs();
    // Brings the bank of a channel on screen and selects its strip.
    void showPlayer(int id);

    Rig& rig;
    Engine& engine;
    InputMatrix& inputs;
    PlayerBook& book;
    MixerPanel& panel;
    MixerHost& host;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace jorv::ui
