// The rules of the AUDIO tab, without a window: the source lists and how an entry maps to a
// source and back, which rows are not connected, choosing sources (saved at once), the HEAR
// and MUTE ALL switches, the header's count text and the meters' bars. `n` is the number of
// active input channels of the current device.
#pragma once

#include "app/InputMatrix.h"

#include <juce_core/juce_core.h>

namespace jorv::ui::audiopage {

// A row's choice: follow the default, or its own source (none when `first` is negative).
struct RowChoice {
    bool follows = false;
    InputMatrix::Source source {};
    bool operator==(const RowChoice&) const = default;
};

// "— none —" and the device's inputs (mono channels, then pairs).
juce::StringArray defaultItems(int n, const juce::StringArray& channelNames);
// "— default —" followed by the default list.
juce::StringArray rowItems(int n, const juce::StringArray& channelNames);

// An entry of the default list as a source; anything past the list is no source.
InputMatrix::Source decodeDefault(int index, int n);
// An entry of a row's list; anything past the pairs (the NOT CONNECTED entry) is no source.
RowChoice decodeRow(int index, int n);
// Where the default source stands in the default list.
int defaultIndex(const InputMatrix::Source& source, int n);

// The row glues a channel or pair the device does not have.
bool notConnected(const InputMatrix& matrix, int row);

// A row's list and selected entry: the row list, with the glued source's name and
// " · NOT CONNECTED" added and selected when the row is not connected.
struct RowView {
    juce::StringArray items;
    int selected = 0;
};
RowView rowView(const InputMatrix& matrix, int row, const juce::StringArray& rowList);

// The default field's choice: the matrix's default source, then "inputs.json" saved.
// Returns what the log says ("default IN 1+2").
juce::String chooseDefault(InputMatrix& matrix, int index);
// A row's choice, then "inputs.json" saved. Returns what the log says.
juce::String chooseRow(InputMatrix& matrix, int row, int index);

// The row has a resolved input, so its HEAR switch responds.
bool hearResponds(const InputMatrix& matrix, int row);
// Flips the row's live switch when it responds; true when it did.
bool toggleHear(InputMatrix& matrix, int row);
// Some row of the 56 is heard live: switched on and with a resolved input.
bool anyMonitored(const InputMatrix& matrix);
// Every row's live switch off, players and extra input channels alike; true when any was on.
bool muteAll(InputMatrix& matrix);

// The header's right-hand text, and whether it warns (no inputs).
juce::String countText(int n);

// A meter's bar inside a meter `width` px wide: none, or its width and colour.
struct MeterBar {
    enum Colour { none, green, yellow, red };
    Colour colour = none;
    float width = 0.0f;
};
MeterBar meterBar(float level, int width);

} // namespace jorv::ui::audiopage
