// The rest of the interface as the mixer sees it (MixerFlow): the bank and the selected
// strip, the strip whose instrument list or sample a mixer strip reaches, the stored kits and
// synth presets a channel is compared with, and the window around the mixer and its insert
// editor.
//
// The main window implements it through a small adapter (MainComponent::MixerLink) that
// forwards each call to the member that knows; tests replace it with a recording stand-in
// (ui/mixer/tests/MixerFlowRig.h). The flow reads the engine, the input matrix and the
// players' book directly; everything else goes through here.
//
// Message thread only.
#pragma once

#include "jorv/engine/SessionData.h"
#include "jorv/synth/SynthPatch.h"

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace jorv::ui {

class FxEditor;
class InstrumentButton;

class MixerHost {
public:
    virtual ~MixerHost() = default;

    // ---- The strips ----
    // The bank on screen (0-2) and the selected screen position (0-7).
    virtual int bank() const = 0;
    virtual int selectedStrip() const = 0;
    // Shows another bank; selects a screen position for the keyboards.
    virtual void showBank(int bank) = 0;
    virtual void selectPlayer(int strip) = 0;
    // The strip's instrument list opens, anchored under the mixer strip's instrument button.
    virtual void openInstrumentList(int strip, InstrumentButton& anchor) = 0;
    // The strip steps through its crate of samples.
    virtual void stepSample(int strip, int delta) = 0;

    // ---- Stored sounds ----
    // The saved kit of that name, or null.
    virtual const SessionData::Player::Kit* storedKit(const std::string& name) const = 0;
    // The kit as it plays now: the record with the player's live levels, drives, ducks and key.
    virtual SessionData::Player::Kit liveKit(int player) const = 0;
    // The user or factory synth preset of that name, or null.
    virtual const synth::SynthPatch* storedSynthPreset(const std::string& name) const = 0;

    // ---- The window around the mixer ----
    // The mixer is open: the window lights MIX, lays itself out with the mixer over the strips
    // and keeps the sheets and overlays that belong above it on top.
    virtual void mixerOpened() = 0;
    // The mixer is shut: the strips show again and re-read their controls, MIX goes out and
    // the window takes the keyboard.
    virtual void mixerShut() = 0;
    // The insert editor goes on the window beside the slot at `screenBounds`, on top; and off
    // it again, the window taking the keyboard back.
    virtual void placeFxEditor(FxEditor& editor, juce::Rectangle<int> screenBounds) = 0;
    virtual void removeFxEditor(FxEditor& editor) = 0;
};

} // namespace jorv::ui
