// The start-up hooks' actions that need no window: what a hook's path names, what the player,
// routing, mapping and scene-grid hooks write, the roll hooks' log lines, the JORV_SAVE_TO
// saves and the tagging bench. The main
// window's side of the hook table (hooks::Target) hands each its own state.
//
// Message thread only, apart from the tagging bench's own thread.
#pragma once

#include "app/InputMatrix.h"
#include "app/MidiMap.h"
#include "app/MidiMatrix.h"
#include "automation/hooks/LastHooks.h"
#include "automation/hooks/StartupHooks.h"
#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/SessionData.h"
#include "jorv/library/UserVocab.h"
#include "jorv/state/engine/PlayerState.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

namespace jorv::ui::hooks {

// ---- Paths ----

// A hook's path as a file: a full path, "~" standing for the home folder, anything else
// taken from the working folder (never handed to the framework as a broken absolute path);
// none for an empty path or one that is not path text (as text it would name another).
juce::File hookFile(const std::string& path);
// The path names a regular file: a FIFO or a device named like a sound file must not hang
// the window that would read it.
bool isRegularFile(const std::string& path);

// ---- Players ----

// JORV_SAMPLE_BPM: the player's sample tempo, as if typed in.
void writeSampleBpm(PlayerState& player, float bpm);
// JORV_RAIL's settings into a player's rail.
void writeRail(PlayerState& player, const RailSettings& rail);
// JORV_SLICE: the player slices with the method; user markers replace `manualMarkers`.
void writeSlice(PlayerState& player, std::vector<float>& manualMarkers, const Slice& slice);
// JORV_ROLL_LOOP: the loop's start and length in the sequencer.
void writeRollLoop(PlayerState& player, const RollLoop& loop);

// ---- Routing ----

// JORV_MIDI_GLUE: the player listens to the channel (0 any).
void glueMidi(MidiMatrix& matrix, const MidiGlue& glue);
// JORV_GLUE: the routing row takes the device input and is held live. The routing resolves
// against the device's inputs, and a later change of their count releases every glued row:
// the count is told first, as the window's poll would.
void glueInput(InputMatrix& matrix, int deviceInputs, const InputGlue& glue);

// ---- The rolls and MIDI mapping ----

// A roll hook's log line: "roll hook: strip N " + `gesture` + ", K notes", and where the
// newest note is when there is one.
juce::String rollHookLine(int strip, const char* gesture, const std::vector<Note>& notes);
// JORV_MAP: the item's control bound to its target.
void bindMap(MidiMap& map, const MapBindingItem& item);

// ---- The scene grid ----

// A name for an occupied cell; nothing for an empty one.
void nameOccupiedCell(SceneGrid& grid, int row, int column, const std::string& name);
// The bars of a step of the row's song plan; nothing past its last step.
void setSongStepBars(SceneGrid& grid, int row, int step, int bars);

// ---- Projects and the library ----

// JORV_SAVE_TO: the session saved to the file, then player 1 a semitone up and saved again,
// so that the file and its ".bak" hold two states one step apart.
void saveTwiceOneStepApart(const juce::File& file, PlayerState& first, const std::function<SessionData()>& capture);
// JORV_TAG_BENCH: one batch of the folder timed against the model on a thread of its own,
// which owns copies of what it needs; its report goes to standard output.
void startTagBench(const juce::String& model, const juce::File& folder, const library::UserVocab& vocab);

} // namespace jorv::ui::hooks
