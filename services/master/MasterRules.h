// The master section's plain rules: who may lead and who follows, the shift between the key
// the band's parts were written in and the key shown, the part of a master to hear, pitch
// moves that keep a player's octave, comparing chord tracks and rhythms, the chord names of
// the start-up hooks (the hooks' texts are automation/hooks/MasterHooks'), and the log texts
// of chord tracks (one bar of a track is services/master/BarSlice's). Plain functions of plain
// values; the master section (MasterSection, MasterProgression) applies them.
#pragma once

#include "jorv/state/engine/Pattern.h"
#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/DegreePart.h"
#include "jorv/harmony/Region.h"
#include "jorv/harmony/RenderOptions.h"
#include "jorv/library/SampleTags.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::ui::master {

// The twelve pitch names with sharps, C first.
inline constexpr std::array<const char*, 12> kSharpRoots {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Play modes as the players hold them.
inline constexpr int kLoop = 0;
inline constexpr int kOneShot = 1;
inline constexpr int kSlice = 2;
inline constexpr int kSynth = 3;
inline constexpr int kKit = 4;

// ---- Players ----

// A player's family: that of the instrument its library tags know (0-17), else the family
// chosen for its strip; always the strip's for a synth player.
int familyOf(const library::SampleTags& tags, int mode, int slotFamily);
// The tags know an instrument of a non-drum family (10-17) and a root.
bool pitched(const library::SampleTags& tags);
// Whether a player re-renders its written part over the master chords, the master aside: a
// synth always, a one-shot when pitched, a loop when pitched and following its roll; never
// a slice, a kit or a drum family (0-3).
bool follows(int mode, int family, bool isPitched, bool loopFollowsRoll);
// Why a player cannot lead (0 drums, 1 slices, 2 empty), or -1 when it can.
int refusal(int mode, int family, bool hasSample);
// The refusal's text.
juce::String refusalText(int reason);
// The master's anchor kind when the record gives none: from its voicing (1 one line, 2
// chords, 0 unknown) and whether it is a loop, and for a line whether it is a bass.
int anchorFromVoicing(int voicing, bool loop, int family);
// "TRACK" for a song deck, else "LOOP", "1-SHOT", "SLICE", "SYNTH", and "KIT" for any other.
juce::String kindWord(int mode, bool deck);

// ---- Keys and pitches ----

// The mood word of a mood index (clamped to 0-4): "minor", "major", "dorian", "phrygian",
// "mixolydian".
const char* moodWord(int mood);
// The project key of a root and a mood index; none when the two make no key.
std::optional<harmony::calculator::Key> projectKey(int root, int mood);
// A role by family: "Bass" the bass role, "Harmony" the chords role, anything else (and a
// part written with a hand) the melody role.
harmony::Role roleOf(int family, bool hasHand);

// The shift from the key the band's parts were written in to the key shown, folded into
// -6…+6 (services/project/LoadRules' wrapSemis).
int displayShift(int keyRoot, int writtenRoot);
// The track with every root, bass and the key's tonic that are not negative moved by
// `shift`, wrapped into 0-11.
harmony::ChordTrack shiftTrack(harmony::ChordTrack track, int shift);
// A half rounded away from zero.
int roundAway(double value);
// The multiple of 12 nearest to v, ties toward zero (0 for |v| up to 6, ±12 from 7 to 18).
int octaveOf(int v);
// A player's pitch moved by `move` semitones the short way: its seat (`seatApplied`), its
// octave and any fraction of a semitone are kept, the rest lands within a tritone of its
// octave.
float movedPitch(float pitch, int seatApplied, int move);

// What the master's region is made from.
struct RegionFacts {
    bool hasMaster = false;
    bool loop = false; // a LOOP master; anything else is heard from its notes
    float pitch = 0.0f; // the pending retune's target, else the live pitch
    float detuneCents = 0.0f;
    int bandOffset = 0; // displayShift of the project key
    double transportBpm = 0.0;
    // Loop facts.
    float markerS = 0.0f;
    float markerE = 1.0f;
    float sampleBpm = 0.0f;
    bool bpmKnown = false; // the tags know a bpm, or it was set by hand
    bool varispeed = false; // PITCH or POLY on, and not being taken off the turntable
    int loopLengthBarsX100 = 0;
    bool hasSample = false; // a decoded sample is loaded
    double sampleSeconds = 0.0; // its frames / rate; 0 for a rate that is not positive
    // Note facts.
    int seqLengthBarsX100 = 0;
    std::vector<Note> notes;
};
// The part of the master's material to hear, its tempo, length and pitch shift.
harmony::Region masterRegionOf(const RegionFacts& facts);

// ---- Chord tracks ----

// Same lengths, span count, key tonic and minor flag, and every span equal in start,
// length, root, quality word and bass (the keys' confidence and source are not compared).
bool sameTrack(const harmony::ChordTrack& a, const harmony::ChordTrack& b);
// One bar of a track and a part rendered over it: barSlice and fillForBar (BarSlice.h).
// " Am7(4) G(2.5)": each span's band chord named in the shifted track's key with its length
// in beats; "N.C." without a root; empty without spans.
juce::String chordsLine(const harmony::ChordTrack& track, int shift);
// " 0.0+4.0:Am 4.0+4.0:N.C.": each span's start and length (one decimal) and its chord in
// sharp names moved back by `shift` ("M" and no word as nothing, "M7" as "maj7", "M9" as
// "maj9"); the bass after a slash.
juce::String heardLine(const harmony::ChordTrack& track, int shift);
// A number in general notation with up to six significant digits (4, 2.5, 1.33333).
juce::String generalNumber(double value);

// ---- Rhythms ----

struct Rhythm {
    bool same = false;
    int onsets = 0; // distinct (start, length) pairs of the old part
    double span = 0.0; // the shorter length
};
// Whether two parts start and hold their notes alike over the shorter of their lengths, in
// whole micro-beats.
Rhythm compareRhythm(
    const std::vector<Note>& before, double beforeBeats, const std::vector<Note>& after, double afterBeats);
// The sharp names of the first eight notes shifted by `shift`, joined by spaces, " ..." after
// them when there are more.
juce::String pitchNames(const std::vector<Note>& notes, int shift);

// ---- Chord names ----

// A chord name of the hearing hook: a root A-G, an optional b or #, then one of "", "5",
// "6", "7", "9", "m", "m6", "m7", "m9", "dim", "maj7", "maj9", "add9", "sus2", "sus4",
// "m7b5", "madd9" (stored as written, but "" as "M", "maj7" as "M7", "maj9" as "M9");
// none for anything else.
std::optional<harmony::ChordSpan> parseChordName(std::string_view text);

} // namespace jorv::ui::master
