// The short texts the scene grid speaks in: a cell's snap words, a tempo's words, the words
// of a player dropped on a cell, and a player's display name. Plain functions, shared by the
// scenes panel and the scene actions.
#pragma once

#include <string>

namespace jorv {
struct SceneCell;
}

namespace jorv::ui {

// "SNAP", or "SNAP " and the cell's order number when it has one (1 or more).
std::string snapWords(const SceneCell& cell);

// The tempo rounded to one decimal, half away from zero; written without the decimal when
// it is whole; then " BPM". 124.0 -> "124 BPM", 123.45 -> "123.5 BPM", 99.96 -> "100 BPM".
// A tempo that is not a finite number reads as 0.
std::string bpmWords(double bpm);

// snap words + " — " + ("the part of " for "MIDI", "all of " for "SNAP", "added " for any
// other word) + (name + " " when the name is not empty) + "(" + (player + 1) + ")".
std::string droppedPlayerWords(int player, const std::string& snap, const std::string& drop, const std::string& name);

// A player's name for the grid's messages: its own instrument word, else the built-in
// instrument word, cut before the first " –", trimmed and in upper case; without an
// instrument (below 0), the family's name in upper case (family clamped to 0-7).
std::string playerDisplayName(int family, int instrument, const std::string& ownWord);

} // namespace jorv::ui
