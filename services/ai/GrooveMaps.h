// The groove and FX-shape caches: a sample's measured groove or FX shape, found by its path
// through the sample file's cache key (MasterListen.h), read once and remembered, including
// the answer that there is none.
//
// Their documents sit in the hearing folder beside the key's hearing text:
// "<key>-groove-v1.json" and "<key>-fxshape-v1.json". The hearing pass measures and writes
// them, asking `cached` first, and announces each new one with `landed`; the producer and the
// main window only read. The hearing pass owns one of each; the main window reads them
// through it.
//
// Safe to use from any thread.
#pragma once

#include "jorv/groove/FxShape.h"
#include "jorv/groove/Groove.h"
#include "jorv/library/PathCache.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace jorv::ui {

class GrooveMaps {
public:
    static juce::File fileFor(const std::string& key);
    // False for an empty key; else whether the document exists as a file.
    static bool cached(const std::string& key);

    // The sample's measured groove; none when it has no readable groove document.
    std::optional<groove::Groove> find(const std::string& path);
    // Forgets the path's answer: the next `find` reads its document again.
    void landed(const std::string& path);

    std::uint64_t generation() const { return cache_.generation(); }

private:
    library::PathCache<std::optional<groove::Groove>> cache_;
};

class FxMaps {
public:
    static juce::File fileFor(const std::string& key);
    static bool cached(const std::string& key);

    std::optional<fx::FxShape> find(const std::string& path);
    void landed(const std::string& path);

    std::uint64_t generation() const { return cache_.generation(); }

private:
    library::PathCache<std::optional<fx::FxShape>> cache_;
};

} // namespace jorv::ui
