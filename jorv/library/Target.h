// What the sample pickers are asked for: the Target a brief becomes (tempo, key, genres,
// style words, free words, a preferred folder) and the Slot of one strip.
#pragma once

#include "jorv/library/SampleTags.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::library {

// A library folder the producer may prefer samples from.
struct Folder {
    std::string name; // display name, at most 48 bytes
    std::string path; // full path, ending in "/"
    int count = 0; // rows under it
    int shared = 0; // brief words found in its own name
    float score = 0.0f; // rarity-weighted match of the brief's words

    friend bool operator==(const Folder&, const Folder&) = default;
};

struct Target {
    std::optional<int> bpm;
    std::optional<std::string> genre; // a canonical genre
    std::optional<std::string> genre2; // a second genre, never equal to the first
    std::optional<std::string> root; // a note name such as "A" or "F#"
    std::optional<std::string> scale; // "minor", "major" or another mode word
    std::vector<std::string> styles; // canonical style words, in brief order
    std::vector<std::string> words; // the brief's free words, lower case, in brief order
    std::optional<Folder> folder;

    friend bool operator==(const Target&, const Target&) = default;
};

struct Slot {
    int instrument = -1; // 0-17; anything else asks for nothing
    std::string userInstrument; // the user's own instrument name, or empty
    std::vector<std::string> styles; // most important first
    std::optional<Folder> folder; // replaces the Target's folder for this strip
    bool ownPoolOnly = false; // wild picks only from the slot's own candidates
    int pad = -1; // kit pad 0-7 when the slot is one pad of a kit, else -1
    bool keepFills = false; // fill hits stay among a kit pad's candidates
    bool preferOneShots = false;
    std::optional<Voicing> voicing; // only loops heard with this voicing
    bool oneShotsOnly = false;

    friend bool operator==(const Slot&, const Slot&) = default;
};

// "major" for "major" and "mixolydian", "minor" for every other word (the empty one included).
const char* scaleFamily(std::string_view scale);

} // namespace jorv::library
