// Crates: the short list of samples offered for one strip. A crate interleaves the head, the
// best-ranked rows with one-shots and loops both represented, and the wild picks, a seeded
// draw that prefers rows the library knows little about and rows not served lately, so that
// builds do not always surface the same samples.
//
// Entries point into the store they were built from. A request that runs on another thread
// builds its crates on a LibrarySnapshot's store and keeps the snapshot while it uses them;
// the live store may change meanwhile.
#pragma once

#include "jorv/groove/Groove.h"
#include "jorv/harmony/FitContext.h"
#include "jorv/library/RecentRing.h"
#include "jorv/library/TagStore.h"
#include "jorv/library/Target.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jorv::library {

struct CrateEntry {
    const SampleTags* tags = nullptr; // a row of the store
    bool wild = false; // a wild pick rather than a ranked one

    friend bool operator==(const CrateEntry&, const CrateEntry&) = default;
};

enum class CrateDepth : std::int32_t {
    standard = 0, // the head and the wild picks only
    deep = 1, // then the rest of the ranked rows
};

// How loops are chosen by their groove.
struct GrooveContext {
    // The groove analysis of a row's path, absent when it has none; may be empty.
    std::function<std::optional<groove::Groove>(const std::string&)> grooveOf;
    bool noKick = false; // leave out loops whose groove has a kick (top loops)
    double swing = 0.0; // the swing the picks should match
    bool matchSwing = false; // order the picks by closeness to `swing` (drum loops)
};

// Most rows of the head, of the wild picks, and of a heard-loop slot's crate.
inline constexpr std::size_t kCrateHead = 5;
inline constexpr std::size_t kCrateWild = 5;
inline constexpr std::size_t kHeardCrate = 10;

// The crate of one slot; empty for an instrument outside 0-17. The same store, target, slot,
// seed and salt give the same crate; the salt only changes the wild picks.
std::vector<CrateEntry> mixCrate(const TagStore& store, const Target& target, const Slot& slot, unsigned seed,
    const RecentRing* recent, unsigned salt, const FitContext* fit, const GrooveContext* groove, CrateDepth depth);

// One crate per pad of a drum kit, each drawn only from that pad's candidates.
std::array<std::vector<CrateEntry>, 8> pickPadCrates(const TagStore& store, const Target& target, const Slot& slot,
    unsigned seed, const RecentRing* recent, unsigned salt, CrateDepth depth);

// One crate per slot of the recipe. With a FitContext each pitched pick joins the maps the
// following pitched slots are fitted against (heard-loop slots are picked first, at double
// weight); `fitsOut` then receives the context each slot was ranked with.
std::array<std::vector<CrateEntry>, 8> pickCrates(const TagStore& store, const Recipe& recipe, unsigned seed,
    const RecentRing* recent, const FitContext* fit, std::array<FitContext, 8>* fitsOut, const GrooveContext* groove);

} // namespace jorv::library
