// The calculator's beat views: a sample map's notes timed in beats and moved by a key
// move, one chord per beat from a map or a chord track, and the looping chord lookup.
#pragma once

#include "jorv/harmony/ChordTrack.h"
#include "jorv/harmony/SampleMap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jorv::harmony::calculator {

// A map note in beats (not the chord hearer's detail::BeatNote).
struct BeatNote {
    double start = 0.0; // beats from the loop's start
    double end = 0.0; // an end time
    std::int32_t pitch = 0; // MIDI, after the move
    double level = 0.0; // the map note's loudness, carried

    friend bool operator==(const BeatNote&, const BeatNote&) = default;
};

// The chord of one beat.
struct BeatChord {
    std::int32_t root = -1; // -1: no chord
    std::string quality;
    std::int32_t bass = -1;
    double p = 0.0; // the map beat's weight, 1 from a chord track, 0 without a chord
    bool implied = false; // the map bar's implied flag
    std::vector<int> tones; // the chord's pitch classes

    friend bool operator==(const BeatChord&, const BeatChord&) = default;
};

// The most beats a chord track is read over.
inline constexpr int kMaxTrackBeats = 1 << 16;

// True when the map has no meter record (it is 4/4).
bool fourFour(const SampleMap& map);
// Beats over all the map's bars.
int beatsOf(const SampleMap& map);
// 4/4, some beats and some notes.
bool calculable(const SampleMap& map);

// The map's notes in beats (by its beats over seconds when its length is right, else its
// BPM), pitches moved by the semitones; empty when the map gives no tempo.
std::vector<BeatNote> notesInBeats(const SampleMap& map, int semitones);
// One chord per beat of every bar, moved by the semitones.
std::vector<BeatChord> chordTrack(const SampleMap& map, int semitones);
// One chord per beat of the track, read at the middle of each beat.
std::vector<BeatChord> perBeatOf(const ChordTrack& track);
// The chord at a beat of the looping list: the last chord at or before it, wrapping round;
// null when no entry has a chord.
const BeatChord* chordAt(const std::vector<BeatChord>& chords, double beat);

} // namespace jorv::harmony::calculator
