// The chips that narrow the library view, and the per-chip counts shown on them. Within a
// group the chips are alternatives; the groups are joined by "and".
#pragma once

#include "jorv/library/TagStore.h"
#include "jorv/library/UserVocab.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::library {

struct Filter {
    std::vector<int> instruments;
    std::vector<std::string> genres;
    std::vector<std::string> styles;
    std::string folder; // a path prefix; empty means every folder
    std::vector<std::string> userInstruments;
    std::vector<Concept> concepts; // band 0 joins the genre group, band 1 the style group

    bool matches(const SampleTags& row) const;
    void toggleInstrument(int index);
    void toggleGenre(const std::string& word);
    void toggleStyle(const std::string& word);
    void toggleUserInstrument(const std::string& word);
    void toggleConcept(const Concept& word);
    bool hasInstrument(int index) const;
    bool hasGenre(std::string_view word) const;
    bool hasStyle(std::string_view word) const;
    bool hasUserInstrument(std::string_view word) const;
    bool hasConcept(std::string_view name) const;
};

struct Counts {
    std::array<int, kInstrumentCount> instruments {};
    std::map<std::string, int> genres;
    std::map<std::string, int> styles;
    std::map<std::string, int> userInstruments;
    std::map<std::string, int> concepts;
};

// The passing rows in store order; valid until the store changes.
std::vector<const SampleTags*> apply(const Filter& filter, const TagStore& store);
// Each chip's count ignores its own group: the rows it would show as the only chip of its group.
Counts countTags(const TagStore& store, const Filter& filter);
Counts countTags(const TagStore& store, const Filter& filter, const UserVocab& vocab);

} // namespace jorv::library
