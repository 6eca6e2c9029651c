// The computer keyboard as a small piano: which key plays which note, and the octave the
// note keys sit in.
//
// Message thread only.
#pragma once

namespace jorv::ui::keys {

inline constexpr int kNoNote = 127;
inline constexpr int kLowestOctave = -3;
inline constexpr int kHighestOctave = 1;

// A key code with a lower-case letter turned into the upper-case one: letters are matched,
// and note keys remembered, by their upper case.
int upperCase(int keyCode);

// The semitone above the octave's C that a note key plays (A W S E D F T G Y H U J K O L P ;
// give 0 ... 16); letters are matched by their upper-case key code. -1 for any other key.
int semitoneOfKey(int keyCode);

// The octave after a step down (-1, Z) or up (+1, X), held to -3 ... +1.
int stepOctave(int octave, int step);

// The note a key plays: its semitone plus 12 per octave (no octave in kit mode, where the
// keys play pads); kNoNote outside -36 ... +36.
int noteFor(int semitone, int octave, bool kit);

} // namespace jorv::ui::keys
