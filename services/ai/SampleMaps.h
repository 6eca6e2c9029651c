// The sample-map cache: a sample's map, found by its path through the sample file's cache key
// (MasterListen.h), read once and remembered, including the answer that there is none.
//
// Map files sit in the hearing folder as "<key>-map-v1.json": a "jorv-meta" document holding
// the map or a "jorv-meta-none" document holding the reason the sample has none. The hearing
// pass writes them and announces each with `landed`; everyone else only reads. A path's
// answer stays remembered until `landed` names it: a map file that turns up some other way is
// not noticed while the cache lives.
//
// Safe to use from any thread (the message thread, the producer's threads, the options pool
// and the hearing pass).
#pragma once

#include "jorv/harmony/SampleMap.h"
#include "jorv/library/PathCache.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>

namespace jorv::ui {

namespace mapcache {

// What one read of a map file gives.
struct Read {
    std::shared_ptr<const harmony::SampleMap> map; // empty when the file holds no map
    std::string why; // the reason of a "jorv-meta-none" document
};

// Reads the map file of a sample (a full path); an empty answer for a path that is not
// absolute, a missing sample, a missing or damaged map file, or a none-map document.
Read readFor(const std::string& path);

// The file of a full path; none for a path that is not absolute.
std::optional<juce::File> sampleFile(const std::string& path);

} // namespace mapcache

class SampleMaps {
public:
    // The map file of a cache key, beside the key's hearing text.
    static juce::File fileFor(const std::string& key);
    // False for an empty key; else whether the map file exists as a file.
    static bool cached(const std::string& key);

    // The sample's map; empty when it has no readable map.
    std::shared_ptr<const harmony::SampleMap> find(const std::string& path);
    // Forgets the path's answer: the next `find` reads its map file again.
    void landed(const std::string& path);

    std::uint64_t generation() const { return cache_.generation(); }

private:
    library::PathCache<std::shared_ptr<const harmony::SampleMap>> cache_;
};

} // namespace jorv::ui
