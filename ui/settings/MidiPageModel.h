// The rules of the MIDI tab, without a window: the named devices, the route list and how an
// entry maps to a link and back, which rows are not connected, the default device, choosing
// routes and CLEAR ALL (each saved to "midi-routing.json" at once), the header's count text
// and the activity lights.
#pragma once

#include "app/MidiMatrix.h"

#include <juce_core/juce_core.h>

#include <string>

namespace jorv::ui::midipage {

constexpr int kDefaultEntries = 18; // "— none —", OMNI, CH 1-16
constexpr int kDeviceEntries = 17; // a named device's OMNI and CH 1-16

// The open devices other than the default device, in the matrix's order.
juce::StringArray namedDevices(const MidiMatrix& matrix);
// "— none —", "OMNI", "CH 1"…"CH 16", then for each named device its OMNI and 16 channels.
juce::StringArray routeItems(const MidiMatrix& matrix);
// An entry as a link: false for no link (0 and below, or past the named devices, which
// leaves `device` and `channel` as they were); an empty device is the default device.
bool indexToLink(const MidiMatrix& matrix, int index, juce::String& device, int& channel);
// A player's entry: 0 when unlinked or linked to a device that is not among the named ones.
int linkToIndex(const MidiMatrix& matrix, int player);

// The player is linked and its link leads to no open device.
bool notConnected(const MidiMatrix& matrix, int player);
// "Pads · CH 3 · NOT CONNECTED", "DEFAULT · OMNI · NOT CONNECTED".
juce::String notConnectedEntry(const MidiMatrix::Link& link);

// "— none —" followed by the open devices, and the default device's entry in it.
juce::StringArray defaultItems(const MidiMatrix& matrix);
int defaultIndex(const MidiMatrix& matrix);

// The default field's choice, saved (also when nothing changed). Returns the log's words.
juce::String chooseDefault(MidiMatrix& matrix, int index);
// A row's choice, saved. Returns the log's words.
juce::String chooseRoute(MidiMatrix& matrix, int player, int index);
// Every link removed, saved once. Returns the log's words.
juce::String clearAll(MidiMatrix& matrix);

juce::String countText(int openCount);
// The activity light's alpha 0-255, or -1 when it is dark.
int lightAlpha(float level);

} // namespace jorv::ui::midipage
