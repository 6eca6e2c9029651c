// What the sample pickers are asked for: the Target a brief becomes (tempo, key, genres,
// style words, free words, a preferred folder), the Slot of one strip and the Recipe of all
// eight strips.
#pragma once

#include "jorv/library/SampleTags.h"
#include "jorv/library/UserVocab.h"

#include <array>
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

// What one strip asks the sample picker for. Beside the fields the pickers read, it carries
// the marks the producer and the create flow keep per strip.
struct Slot {
    int instrument = -1; // 0-17; anything else asks for nothing
    std::string userInstrument; // the user's own instrument name, or empty
    std::vector<std::string> styles; // most important first; the first three count
    std::optional<Folder> folder; // replaces the Target's folder for this strip
    bool ownPoolOnly = false; // wild picks only from the slot's own candidates
    int pad = -1; // kit pad 0-7 when the slot is one pad of a kit, else -1
    bool keepFills = false; // fill hits stay among a kit pad's candidates
    bool preferOneShots = false;
    std::optional<Voicing> voicing; // only loops heard with this voicing
    bool oneShotsOnly = false;
    int keyRoot = -1; // a key root 0-11 the strip is fixed to; -1 none (no harmonic fit then)
    bool instrumentFixed = false; // the musician fixed the strip's instrument
    bool masterCrate = false; // the strip is the master and its crate is made of heard loops
    bool heardPoly = false; // with masterCrate: the heard loops are polyphonic, else monophonic
    bool playsWrittenNotes = false; // a tonal sample strip that plays notes written for it
    bool sequenced = false; // the strip plays written notes rather than a loop's own groove

    // The same mark as masterCrate, under the name the crate reports use.
    bool mastersCrate() const { return masterCrate; }

    friend bool operator==(const Slot&, const Slot&) = default;
};

// A Target and the requests of the eight on-screen strips; slot i is strip i.
struct Recipe {
    Target target;
    std::array<Slot, 8> slots;

    friend bool operator==(const Recipe&, const Recipe&) = default;
};

// "major" for "major" and "mixolydian", "minor" for every other word (the empty one included).
const char* scaleFamily(std::string_view scale);

// The Target of a brief: its tempo, key, up to two genres, style words and free words. The
// folder is never set here.
Target parseTarget(std::string_view brief);
// The same, with the user's own words applied: a word the brief says adds its genres, style
// words and tempo window where the brief left them open, and leaves the free words.
Target parseTarget(std::string_view brief, const UserVocab& vocab);
// The brief's content words (three characters or more, no stop word, no number), then those
// of the target's genres, each once in first-seen order: what folder and sample names are
// matched against.
std::vector<std::string> briefWords(std::string_view brief, const Target& target);

} // namespace jorv::library
