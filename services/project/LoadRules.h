// The rules by which a sound loaded into a player settles the player: its play mode, its
// loop length in bars, turntable or time-stretch playback, and the pitch that roots a pitched
// sample to C plus the project's key move. Plain functions of plain values; the main window's
// loading code applies them to the player (MainComponent_Players.cpp).
#pragma once

#include "jorv/library/SampleTags.h"

#include <cstdint>
#include <optional>
#include <string>

namespace jorv::ui::load {

// The loop length, in hundredths of a bar, that a loop of `frames` frames at `bpm` and
// `rate` snaps to (four beats a bar): 25, 50, 100, 200, 400 or 800 when its length in bars is
// within 0.005 of 0.25, 0.01 of 0.5, 0.02 of 1, 0.04 of 2, 0.0625 of 4 or 0.0625 of 8 (each
// bound included, tried in that order); 0 (the whole sample) otherwise or without frames,
// rate or tempo.
int snapLoopLength(std::int64_t frames, double bpm, double rate);

// The play mode a load leaves: a kit player keeps kit mode unless loaded by hand; a known
// kind gives loop or one-shot mode; a synth or kit player goes back to the mode it had
// before (loop when that was synth or kit); any other player keeps its mode.
int modeAfterLoad(int mode, bool byHand, std::optional<library::Kind> kind, int modeBeforeSynth, int modeBeforeKit);

// Turntable (true) or time-stretch: with no instrument a loop keeps `current`; a loop of a
// melodic instrument (11-17) stretches; everything else plays turntable.
bool turntableAfterLoad(int mode, int instrument, bool current);

// The family of an instrument index (0-1 -> 0, 2-4 -> 1, 5-7 -> 2, 8-9 -> 3, 10-11 -> 4,
// 12-13 -> 5, 14-15 -> 6, 16-17 -> 7); -1 outside 0-17.
int familyOf(int instrument);

// `semis` folded into -6..+6: the remainder modulo 12, less 12 from 7 up, plus 12 below -6.
int wrapSemis(int semis);

// The pitch a load gives: for an instrument 10-17 with a stated root, the shift `toC` that
// brings the root to C, kept in its octave, moved by the key move from the written root to
// the project root, both folded into -6..+6; 0 for anything else.
float rootedPitch(int instrument, bool hasRoot, int toC, int projectRoot, int writtenRoot);

// "Rooted to C + KEY": the pitch of a sample that moves `toC` semitones to C, on a project
// key `keyOffset` semitones from the root the players were last tuned to (that difference
// folded by wrapSemis). The sample keeps the whole octaves of its own move (12 × toC / 12,
// truncated toward zero) and otherwise takes the shortest move onto the key.
int rootedToKey(int toC, int keyOffset);

// What a stored library row adds to a row made from the path and the audio: first every
// field the user set; then, when the stored row is a known one-shot whose root was heard
// from audio, the new row has no root, the stored voicing is not poly and the stored
// instrument is not chords, the stored root (with its confidence and source), the stored
// scale when the new row has none and the stored voicing when the new row has none.
void adoptStored(library::SampleTags& row, const library::SampleTags& stored);

// The load's log line: "load strip N: FILE · 1.50 s · kind loop (filename) · TS", or with an
// unknown kind "kind unknown, strip keeps Loop" (loop mode) or "... keeps 1-shot".
std::string logLine(
    int strip, const std::string& fileName, double seconds, const library::SampleTags& row, int mode, bool turntable);

} // namespace jorv::ui::load
