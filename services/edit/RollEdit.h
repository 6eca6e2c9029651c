// Note-editing helpers shared by the note editors of the strips and of the edit window:
// moving, deleting, duplicating and resizing a selection of notes, and copying a loop's
// notes forward when the loop grows. They act on plain note lists and index sets.
#pragma once

#include "jorv/state/engine/Pattern.h"

#include <set>
#include <utility>
#include <vector>

namespace jorv::ui::rolledit {

// Moves the selected notes as one block by (deltaBeats, deltaRows), each step clamped so
// that no note leaves 0 ... limitBeats or the rows lowRow ... highRow. False (and nothing
// moved) for an empty selection or a clamped step of nothing.
bool moveSelection(std::vector<Note>& notes, const std::set<int>& selection, double deltaBeats, int deltaRows,
    double limitBeats, int lowRow, int highRow);

// Erases the selected notes and empties the selection.
void deleteSelected(std::vector<Note>& notes, std::set<int>& selection);

// Appends a copy of each selected note, later by the selection's span (first = the earlier
// of firstCap and the earliest start), within the room up to limitBeats; the copies become
// the selection. False when there is no room or no selection.
bool duplicateSelected(std::vector<Note>& notes, std::set<int>& selection, double limitBeats, double firstCap);

// A note length held to half a grid step below and to max(grid, limit - start) above.
double heldLength(double length, double start, double gridBeats, double limitBeats);

// Gives each (index, length) its length + deltaBeats, held to half a grid step below and to
// max(grid, limit - start) above.
void resizeFrom(std::vector<Note>& notes, const std::vector<std::pair<int, double>>& origins, double deltaBeats,
    double gridBeats, double limitBeats);

// When a loop grows from oldLength to newLength beats: the notes of the old loop get a copy
// one old length later, inside the new loop, unless a note of the same semitone already
// starts there.
void duplicateLoopForward(std::vector<Note>& notes, double loopStart, double oldLength, double newLength);

} // namespace jorv::ui::rolledit
