// What a TRACK player's pitch block says: a musical key and its name, the state the DJ-key
// code hands the block, the shift as a word, the key cell's thirteen items and the tooltips
// of the key cell and its LINK and MASTER pills.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui::pitch {

struct Key {
    int root = -1; // pitch class 0-11; -1 while the song's key is still being read
    bool minor = true;
    friend bool operator==(const Key&, const Key&) = default;
};

// "—" while the key is read, else the note name (flats in the flat keys) and "m" for minor.
juce::String name(const Key& key);
// The key moved by `semitones`, its root taken into 0-11.
Key moved(const Key& key, int semitones);

struct State {
    Key key; // the song's own key
    bool noKey = false; // the analysis finished without a key
    int shift = 0; // semitones the player is moved by
    bool linked = false; // LINK: played in the master key
    bool master = false; // this player's key leads
    bool autoOn = false; // master, and the bar's AUTO key follow is on
    friend bool operator==(const State&, const State&) = default;
};

// "0", "+3", "−3" (U+2212).
juce::String shiftWord(int n);

// The key cell's list: empty while the key is read, else one item per shift -6 ... +6.
juce::StringArray keyItems(const State& s);
// The selected item: shift + 6, or -1 beyond six semitones.
int selectedItem(const State& s);

juce::String keyTooltip(const State& s);
juce::String linkTooltip(const State& s);
bool linkPressable(const State& s);
juce::String masterTooltip(const State& s);

} // namespace jorv::ui::pitch
