// What one musical library sample is, musically: the facts of its file, the ear that heard
// it, its tempo and bars, its key answers with their runners-up, what its name says of the
// key, its meter when not 4/4, the chord of every bar and beat (or one chord for the whole
// sample) and its cleaned notes. Made once per sample by the hearing pass and only read
// afterwards, shared as std::shared_ptr<const SampleMap>.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jorv::harmony {

// The pitch ear whose notes a map uses.
enum class Ear : std::int32_t {
    none = 0,
    bp = 1, // the note model's own notes
    crepe = 2, // the CREPE pitch track of one line
    pyin27 = 3, // the pYIN pitch track of one line, lowest pitch 27.5 Hz
};

// One key answer: which members it uses depends on where it stands.
struct KeyChoice {
    std::string id; // a scale set's id ("D" or "H" and a pitch class) or a mode's key word
    std::int32_t pc = -1; // a pitch class or -1
    std::string name; // as shown to people
    double p = 0.0; // its weight

    friend bool operator==(const KeyChoice&, const KeyChoice&) = default;
};

// A meter read from a file name.
struct Meter {
    std::string says; // "6/8"
    int beats = 0; // the upper number
    int unit = 0; // the lower number

    friend bool operator==(const Meter&, const Meter&) = default;
};

// The tempo reading of a sample.
struct MapTempo {
    double bpm = 0.0; // 0 when there is none
    std::string from; // where it came from ("filename", "folder", "glued", "tags:…", "none")
    double barsExact = 0.0; // the length in 4/4 bars at that tempo
    std::int32_t bars = 0; // whole bars
    std::int32_t beats = 0; // bars × 4
    bool lengthOk = false; // the length is within 2% of a whole number of bars
    std::optional<bool> whole; // that number of bars is a whole loop's
    std::optional<double> barsInMeter; // the length in bars of the name's meter

    friend bool operator==(const MapTempo&, const MapTempo&) = default;
};

// The key answers of a sample.
struct KeyAnswer {
    KeyChoice set; // the scale set that fits the notes best
    std::array<std::int32_t, 7> setPcs {}; // its seven pitch classes
    std::vector<KeyChoice> setAlt; // runner-up sets, best first
    KeyChoice home; // the home pitch class
    std::vector<KeyChoice> homeAlt;
    KeyChoice mode; // the mode of the set on the home
    std::int32_t tonic = -1; // the mode's tonic pitch class, -1 for none
    std::string modeWord; // "major", "minor", "dorian", "phrygian", "mixolydian", "harmonic"
    std::array<std::int32_t, 7> modePcs {};
    std::vector<KeyChoice> modeAlt;
    KeyChoice notesOnlySet; // what the notes alone give, without the file name
    KeyChoice notesOnlyHome;
    KeyChoice notesOnlyMode;
    bool named = false; // the file name states a key
    std::string says; // the stated key as text
    std::string from; // where in the path the key was read
    std::optional<double> notesGiveIt; // the share the notes alone give the stated key

    friend bool operator==(const KeyAnswer&, const KeyAnswer&) = default;
};

// The chord of one beat, or of a whole sample.
struct MapBeat {
    std::string chord = "N.C.";
    std::int32_t root = -1; // -1: no chord
    std::string q; // quality word
    std::int32_t bass = -1;
    std::string numeral; // Roman numeral in the key
    double p = 0.0; // the chord's weight
    std::optional<double> rootP; // the root's own weight
    std::vector<std::int32_t> notes; // MIDI pitches sounding on the beat, ascending, no repeats

    friend bool operator==(const MapBeat&, const MapBeat&) = default;
};

// One bar.
struct MapBar {
    std::int32_t bar = 1; // counted from 1
    std::string chord = "N.C.";
    std::int32_t root = -1;
    std::string q;
    std::int32_t bass = -1;
    std::string numeral;
    double p = 0.0;
    bool implied = false; // an implied chord rather than a heard one
    std::vector<MapBeat> beats; // in beat order

    friend bool operator==(const MapBar&, const MapBar&) = default;
};

// One cleaned note of a sample.
struct CalcNote {
    double start = 0.0; // seconds from the sample's start
    double length = 0.0; // seconds
    std::int32_t pitch = 0; // MIDI note number
    double amp = 0.0; // loudness 0 to 1
    char fate = 0; // 0 in use; else the letter of the clean-up step that removed it

    friend bool operator==(const CalcNote&, const CalcNote&) = default;
};

struct SampleMap {
    std::string id; // the sample's key in the hearing cache
    std::string name; // the file name
    std::string path; // the sample's path as the library row holds it
    std::string instrument; // the row's instrument word, or empty
    std::string sampleKind; // "Loop", "OneShot" or empty
    std::string made; // ISO 8601
    std::int64_t size = 0; // bytes
    std::int64_t mtimeMs = 0; // ms since 1970
    Ear ear = Ear::none;
    std::int32_t verdict = 0; // 0 "DRUMS", 1 "MONO", 2 "POLY"
    double seconds = 0.0;
    MapTempo tempo;
    std::optional<KeyAnswer> key; // absent when no key was worked out
    std::optional<Meter> meter; // present only for a meter other than 4/4
    bool disagree = false; // the name's key gets a share under 0.1 from the notes alone
    double outOfKey = 0.0; // share of examined notes outside the name's key
    double outOfKeyBeforeSlides = 0.0;
    std::int32_t slides = 0; // passing notes absorbed into a neighbour
    std::vector<MapBar> bars; // in bar order
    std::optional<MapBeat> chord; // one chord for a sample without bars
    std::vector<CalcNote> notes; // the cleaned notes

    friend bool operator==(const SampleMap&, const SampleMap&) = default;
};

} // namespace jorv::harmony
