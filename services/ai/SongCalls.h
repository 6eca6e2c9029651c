// The small pieces the producer's later calls (the arranger, the fills and the transitions)
// share: a writer's role word, a section named as the prompts name it, chords written as
// the session sheet writes them, the seams of a play order, the strip number of a reply's
// slot entry and the song section a reply's word names. Pure functions over values.
#pragma once

#include "jorv/harmony/ChordStep.h"
#include "jorv/pick/SongSheet.h"

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

namespace jorv::ui::songcalls {

// "drums", "bass", "chords", "melody" or "other" for writers 0-4; "?" for any other number.
const char* roleWord(int writer);

// The section's name in upper case (UTF-8 in, UTF-8 out).
std::string upperName(const library::SongSection& section);

// " 0:m(4) 5:M(4)", then "  =" and " Am Dm" when `tonic` is 0-11: chords as the session sheet
// and the arranger write them (chord tokens with their beats, then their names in the key).
std::string chordsText(const std::vector<library::ChordStep>& steps, int tonic);

// " INTRO→VERSE VERSE→CHORUS": each neighbouring pair of the play order; empty for an order
// of fewer than two entries. Entries that name no section are passed over.
std::string seamsText(const library::SongSheet& song);

// The strip a reply's slot entry names: its "slot" when the entry is an object and "slot"
// is a JSON number below 1,000,000 in size, truncated toward zero; -1 otherwise.
int slotOf(const juce::var& entry);

// The array under `key` of a reply that reads as a JSON object (through the guarded reply
// reader, into `holder`); null for any other reply.
const juce::Array<juce::var>* replyArray(const juce::String& reply, const char* key, juce::var& holder);

// The slot entries of a reply entry's "slots" array that name a strip 0-7, with their strip,
// in reply order; none when "slots" is not an array.
std::vector<std::pair<int, juce::var>> stripEntries(const juce::var& entry);

// The song section a reply's word names, or -1. The arranger reads the word as a section type
// first (the first section of that type), then as a section's name (the last one of that
// name); the transitions read the name first (the last one), then the type (the last one).
int sectionForArranger(const library::SongSheet& song, const juce::String& word);
int sectionForTransition(const library::SongSheet& song, const juce::String& word);

} // namespace jorv::ui::songcalls
