// The producer's small readers and writers of text: tolerant accessors for the members of a
// reply's JSON objects, style words and their canonical and held forms, the reply's mode,
// folder, progression, synth preset and kit lanes, and the words the prompts name
// instruments, style lists and the musician's own words with. Pure functions over values,
// used on the producer's threads.
#pragma once

#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/ChordStep.h"
#include "jorv/harmony/ChordTrack.h"
#include "jorv/library/Target.h"
#include "jorv/library/UserVocab.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui::producer {

// The instrument's word with every "/" and "-" written "_" (keys_piano, top_loops); empty
// outside 0-17.
juce::String promptName(int instrument);

// The words joined by "," (no spaces); used for the closed list of style words.
juce::String listForPrompt(const std::vector<std::string>& words);
// The 138 style words in table order.
const std::vector<std::string>& styleWords();

// The musician's own words as a prompt block; empty when there are none.
juce::String ownWordsForPrompt(const library::UserVocab& vocab);

// ---- Members of a reply's objects ----
// A JSON number (int, int64 or double) under the key, else `fallback` (also for a non-object).
double optNumber(const juce::var& object, const char* key, double fallback);
// A whole number: optNumber truncated toward zero when its magnitude is below 1,000,000, else
// `fallback`.
int optInt(const juce::var& object, const char* key, int fallback);
// A JSON string, trimmed; none when empty, "null" or "unknown" in any case.
std::optional<juce::String> optString(const juce::var& object, const char* key);
// JSON true, or a string that trims to "true" in any case.
bool optBool(const juce::var& object, const char* key);

// ---- Style words ----
// An array's string elements, trimmed; a string's pieces between spaces, commas and
// semicolons; nothing for anything else.
std::vector<std::string> wordsOf(const juce::var& value);
// wordsOf the object's member under `key`; nothing when the value is not an object.
std::vector<std::string> styleWordsFrom(const juce::var& object, const char* key = "style");
// Each word's canonical style word; empty results and repeats dropped, order kept.
std::vector<std::string> canonicalTags(const std::vector<std::string>& words);
// Only words the library holds for the instrument (when lists are given and the instrument
// is 0-17), then at most the first 3.
std::vector<std::string> heldOnly(
    std::vector<std::string> words, int instrument, const std::array<std::vector<std::string>, 18>* held);

// ---- The master reply's words ----
// "minor", "major", "dorian", "phrygian" or "mixolydian" when the trimmed, lower-cased text
// is one of them.
std::optional<std::string> canonicalMode(const juce::String& text);
// The listed folder the reply's text names: equal ignoring case, else the single folder whose
// name ends with "/" and the text.
std::optional<library::Folder> folderFromReply(const juce::String& text, const std::vector<library::Folder>* folders);
// At most 8 chords of a reply's "progression" array, against the key's root pitch class
// (negative: none).
std::vector<library::ChordStep> readProgression(const juce::var& progression, int keyRoot);
// The factory synth preset the text names, ignoring case, in its own spelling; empty when none
// (presets without a category are passed over).
std::string factoryPresetNamed(const juce::String& text);
// The instrument a synth strip counts as.
int synthDimFor(const std::string& preset, int instrument);

// ---- Kit lanes ----
// (lane name, grid) pairs of a slot's member under `key`: an object of names to grids, an
// array of "name: grid" texts or {"lane"/"pad", "grid"} objects, or one text of such lines;
// for "lanes", a "grid" text holding ":" is read as lines when nothing else came out.
std::vector<std::pair<std::string, std::string>> lanesFrom(const juce::var& slot, const char* key);

// ---- Chords in prompts ----
// "Am (4) | N.C. (4)": each span's name in the track's own key and its length in beats.
std::string chordLine(const harmony::ChordTrack& track);
// "AS DEGREES (the calculator's, in <key>): <bars joined by ' | '>\n"; empty without a key or
// chords.
std::string degreesLine(const harmony::ChordTrack& track, const std::optional<harmony::calculator::Key>& key);

// Trimmed, lower-cased ASCII.
std::string lowerTrim(const std::string& text);
// The first `chars` characters (not bytes).
juce::String firstChars(const juce::String& text, int chars);

} // namespace jorv::ui::producer
