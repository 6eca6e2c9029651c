// The texts that tell the AI producer what the sample library holds: the library digest, the
// stock lines of single instruments, the kit pads' stock, the style words present under an
// instrument, and what the hearing pass found the loops to be. The producer is told to ask
// only for what these texts show, and answers with the words they list, so their wording is
// fixed: lines joined by one line feed, no final line feed, the em dash in UTF-8.
#pragma once

#include "jorv/library/TagStore.h"
#include "jorv/library/UserVocab.h"

#include <string>
#include <vector>

namespace jorv::library {

// Every instrument with its count, the genres and styles present, the tempo range, and the
// loop, one-shot and known-key counts of the non-track rows.
std::string digest(const TagStore& store);
// The same, then the musician's own instruments with their counts and the musician's own
// words with what each means and how many rows it matches.
std::string digest(const TagStore& store, const UserVocab& vocab);

// One stock line per listed instrument (indices outside 0-17 are skipped): its count, kinds,
// tempo range, up to eight styles and four genres, most frequent first;
// "nothing indexed for this section" when no line is written.
std::string digestFor(const TagStore& store, const std::vector<int>& instruments);
// The same lines, each followed by the musician's own instruments that are a kind of it.
std::string digestFor(const TagStore& store, const std::vector<int>& instruments, const UserVocab& vocab);

// The eight kit pads with their candidate counts, up to six styles and three genres each,
// and how many of the cymbals are rides.
std::string kitDigest(const TagStore& store);

// The canonical style words the rows of an instrument carry, most frequent first (equal
// counts in style-table order); empty for an index outside 0-17.
std::vector<std::string> stylesPresent(const TagStore& store, int instrument);

// The loops heard as poly (already chords) and as mono (one line at a time), by instrument,
// genre and key, and the pitched one-shots that can follow the chords.
std::string heardDigest(const TagStore& store);

} // namespace jorv::library
