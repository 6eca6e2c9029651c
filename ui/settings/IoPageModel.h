// The rules of the I/O tab, without a window: when the MIDI input list counts as changed,
// opening the inputs switched on and saving them as wanted, the output list and choice, the
// router's three switches, and the heights of the page's stacked items.
#pragma once

#include "app/MidiMatrix.h"
#include "app/MidiRouter.h"

#include <juce_core/juce_core.h>

namespace jorv::ui::iopage {

constexpr int kPerRow = 3; // input toggles in a row

// Equal length and equal names, letter case counting.
bool sameList(const juce::StringArray& a, const juce::StringArray& b);

// Saves `lit` (the first 8) as the matrix's wanted inputs in "midi-routing.json", then has
// the router open exactly them. Returns the router's summary, and in `saved` whether the file
// was written.
juce::String applyInputs(MidiRouter& router, MidiMatrix& matrix, const juce::StringArray& lit, bool& saved);

// "None" followed by the system's outputs.
juce::StringArray outputItems(MidiRouter& router);
// The router's open output's entry in `items`; 0 ("None") when there is none.
int outputIndex(const juce::StringArray& items, const juce::String& openOutput);
// Entry `index` of the list shown: 0 closes the output, k opens output k - 1 of a fresh
// list (an empty name, which closes it, when the list has become shorter). Returns the
// router's summary.
juce::String chooseOutput(MidiRouter& router, int index);

// The three switches; each returns the new state.
bool toggleSendClock(MidiRouter& router);
bool toggleFollowClock(MidiRouter& router); // the clock measurement starts afresh
bool toggleEcho(MidiRouter& router);

// The device chooser's height: at most 300 px, and at least 200 while there is room.
constexpr int kMostChooser = 300;
constexpr int kLeastChooser = 200;
// The height of what the page stacks under the device chooser with `toggles` inputs listed:
// the divider and the MIDI captions, the rows of input toggles, the OUT row and the switches.
int belowChooser(int toggles);
// The device chooser's height with `left` px left at its place: what the items under it leave
// of that, within the bounds above.
int selectorHeight(int left, int toggles);

} // namespace jorv::ui::iopage
