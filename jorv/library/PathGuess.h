// Reading a sample's facts (kind, tempo, key, instrument) from the words of its path.
// Every detector compares whole tokens against fixed word lists and says how plain the
// evidence was through the confidence it stamps.
#pragma once

#include "jorv/library/PathTokens.h"
#include "jorv/library/SampleTags.h"

#include <array>
#include <string>
#include <vector>

namespace jorv::library {

struct KeyFields {
    Field<std::string> root;
    Field<std::string> scale; // only ever present together with a root
};

struct InstrumentAlias {
    const char* word;
    int instrument;
};

struct InstrumentAliasPair {
    const char* first;
    const char* second;
    int instrument;
};

// Words naming one of the eighteen instruments outright.
extern const std::array<InstrumentAlias, 176> kAliases;
// Two neighbouring words naming an instrument ("synth bass", "808 kick").
extern const std::array<InstrumentAliasPair, 30> kAliasPairs;
// Instrument names that only suggest a bucket.
extern const std::array<InstrumentAlias, 19> kWeakAliases;

Field<Kind> detectKind(const std::vector<Token>& file, const std::vector<Token>& folders);
// Source is always filename; callers reading folder tokens change it.
Field<int> detectBpm(const std::vector<Token>& tokens);
// A tempo glued to a few lower-case letters ("dnb174", "hh120"), or 0.
int gluedTempo(const std::vector<Token>& tokens);
// Source is always filename; callers reading folder tokens change it.
KeyFields detectKey(const std::vector<Token>& tokens);
Field<int> detectInstrument(const std::vector<Token>& file, const std::vector<Token>& folders);

namespace detail {
int firstDimension(const std::vector<Token>& tokens);
bool hasChordWord(const std::vector<Token>& tokens);
std::string qualityCore(std::string_view text);
} // namespace detail

} // namespace jorv::library
