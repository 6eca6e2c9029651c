// The sample library held in memory: one row per path in a stable order, with a hash index
// from path to row. Every producer of rows hands them over through `merge`, which is where
// the fields the user set are kept safe.
#pragma once

#include "jorv/library/SampleTags.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace jorv::library {

struct TagStore {
    std::vector<SampleTags> rows;
    std::unordered_map<std::string, std::size_t> byPath;

    // Adds new paths at the end, updates known ones in place; returns the number added.
    int merge(const std::vector<SampleTags>& incoming);
    // The same, moving the incoming rows instead of copying them.
    int merge(std::vector<SampleTags>&& incoming);
    void clear();
    void reindex();

    // Pointers stay valid only until the store next changes.
    const SampleTags* find(std::string_view path) const;
    std::vector<const SampleTags*> byFamily(int family) const;
    std::vector<const SampleTags*> byInstrument(int instrument) const;
    std::vector<const SampleTags*> byUserInstrument(int instrument, std::string_view name) const;
    std::vector<const SampleTags*> candidates(int family, int instrument, std::string_view name) const;
    // Removes the rows of files inside the folder and its subfolders; returns how many.
    int removeUnder(std::string_view folderPath);

    // The text of the library file "tags.csv".
    std::string toCsv() const;
    // Reads what it can of such a text; never fails.
    static TagStore fromCsv(std::string_view text);
};

} // namespace jorv::library
