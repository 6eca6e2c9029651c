// The mixer's live-input channels as plain steps on the input matrix and the engine: the
// names of device inputs, the free extra slot, adding, removing and re-routing a channel,
// the input menu of a strip and the clipping warnings. The main window's side
// (MainComponent_Mixer.cpp) saves, logs and refreshes the panel around them.
//
// Message thread only; the clip and hot flags are set by the audio host on its own thread
// and only cleared here.
#pragma once

#include "app/InputMatrix.h"
#include "jorv/engine/Engine.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace jorv::ui {

namespace inputname {
// "IN 3" for a mono source, "IN 3+4" for a pair; empty for no input.
juce::String socket(const InputMatrix::Source& source);
// The socket of a resolved (packed) input; empty for -1.
juce::String socketOfResolved(int packed);
// The device's n mono inputs ("IN 2 · Mic" when the device names the channel otherwise than
// by its number), then its n - 1 adjacent pairs.
juce::StringArray list(int n, const juce::StringArray& channelNames);
} // namespace inputname

namespace extras {
// The first extra channel (0-31) whose row is off and which the engine offers; -1 for none.
int freeSlot(const InputMatrix& matrix, const jorv::Engine& engine);
} // namespace extras

namespace liveinput {

extern const char* const kNoInputsHint; // "no audio inputs — Settings › AUDIO"
extern const char* const kMostHint; // "32 extra channels is the most"

// The first device input no row uses (a row uses an input when it names its own source, is
// on or monitored, and that source is the input or a pair that covers it); 0 when every
// input is used.
int firstUnusedInput(const InputMatrix& matrix);

// Adds an extra channel on the first unused input: its mix reset, its row on, not
// monitored, at 0 dB and with its overload marks cleared. Returns its id (24-55) and the
// input in `input`, or -1 when the device has no input or all 32 are in use. The caller
// saves the matrix.
int addChannel(InputMatrix& matrix, jorv::Engine& engine, int& input);

// Removes channel `id`'s live input; false when there is nothing to remove (the row is off)
// or the player still has something to mix. The caller saves the matrix.
bool removeChannel(InputMatrix& matrix, jorv::Engine& engine, int id, bool playerHasSound);

// The strip's input menu: "— default —", "— none —", then the device's inputs; `selected`
// is the row's item, an input the device lacks added as "IN 5 · NOT CONNECTED".
juce::StringArray items(const InputMatrix& matrix, int id, const juce::StringArray& channelNames, int& selected);

// Routes channel `id` to menu item `item`; true when the matrix is to be saved (nothing
// happens at all for a negative item or one past the last pair).
bool pick(InputMatrix& matrix, int id, int item);

// The red warning over the mixer: the first shown channel whose input clipped at the
// interface, else the first that ran too hot; empty when none did.
juce::String warning(const InputMatrix& matrix, const std::vector<int>& shown);

// The add column's state: available, or greyed with why.
struct AddState {
    bool available = true;
    juce::String hint;
};
AddState addState(const InputMatrix& matrix, const jorv::Engine& engine);

} // namespace liveinput

} // namespace jorv::ui
