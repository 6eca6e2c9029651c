// The computer keyboard as a small piano and a remote: which key plays which note, the octave
// the note keys sit in, and what the window remembers of held keys so that every note started
// by a key is stopped by the same key, whatever happened to the octave meanwhile.
//
// Message thread only.
#pragma once

#include <array>

namespace jorv::ui::keys {

inline constexpr int kNoNote = 127;
inline constexpr int kLowestOctave = -3;
inline constexpr int kHighestOctave = 1;

// The semitone above the octave's C that a note key plays (A W S E D F T G Y H U J K O L P ;
// give 0 ... 16); letters are matched by their upper-case key code. -1 for any other key.
int semitoneOfKey(int keyCode);

// The octave after a step down (-1, Z) or up (+1, X), held to -3 ... +1.
int stepOctave(int octave, int step);

// The note a key plays: its semitone plus 12 per octave (no octave in kit mode, where the
// keys play pads); kNoNote outside -36 ... +36.
int noteFor(int semitone, int octave, bool kit);

struct State {
    std::array<bool, 128> held {}; // a note key is down and handled, by key code
    std::array<int, 128> note {}; // the note it started; kNoNote none
    std::array<bool, 8> playerKeysHeld {}; // number keys 1-8
    int lastDigit = -1; // screen position of the last number key pressed
    bool playersToggled = false; // the space bar started or stopped the held players
    bool spaceDown = false;
    bool rDown = false;
    int octave = 0;

    State() { note.fill(kNoNote); }
    bool anyPlayerKeyHeld() const;
};

// The end of a number-key gesture: every mark cleared; returns the screen position to select
// (the last number key, when the space bar did not use the held keys), or -1.
int endPlayerKeys(State& state);

} // namespace jorv::ui::keys
