// THE CALCULATOR: the program's own arithmetic over the library, shown to the executive
// producer before it picks any sample. Heard loops that could lead the track, with their
// chords as degrees in their own key; one-shots that fit what stays on the strips, with their
// FIT and MOVE; top and drum loops by their measured groove; FX samples by their shape. Every
// line carries a handle (T1, F1, L1, P1 …), never a path: the reply names a sample by its
// handle, and the shown picks recorded here turn the handle back into a library row.
//
// Made once per build on the message thread, before the producer thread starts; the lookups
// it is given run on that thread.
#pragma once

#include "jorv/groove/FxShape.h"
#include "jorv/groove/Groove.h"
#include "jorv/harmony/CalcDegreeMap.h"
#include "jorv/harmony/FitContext.h"
#include "jorv/harmony/KeyAnchors.h"
#include "jorv/library/RecentRing.h"
#include "jorv/library/SampleTags.h"
#include "jorv/library/TagStore.h"
#include "jorv/library/Target.h"
#include "services/ai/SheetReply.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui::calcfacts {

// What the facts are made from (all owned by the caller).
struct Inputs {
    const library::Target* target = nullptr; // the brief; its tempo is the FX tempo (else 120)
    unsigned seed = 1; // 0 is read as 1
    const library::RecentRing* recent = nullptr; // passed to every crate when given
    const library::FitContext* fit = nullptr; // none: no map lookup, no key, nothing stays
    std::function<std::optional<groove::Groove>(const std::string&)> grooveOf; // empty: no grooves
    std::function<std::optional<fx::FxShape>(const std::string&)> fxOf; // empty: no FX
    const std::vector<library::SampleTags>* heardRows = nullptr; // the loops whose voicing was heard
    const std::array<std::pair<int, int>, 18>* heardLoopCounts = nullptr; // per instrument: poly, mono
};

// The calculator text (UTF-8, every line ended by "\n", empty when nothing qualifies); one
// shown pick is appended to `shown` per line, in the order the lines are made (T, F, L, P).
std::string facts(const Inputs& in, const library::TagStore& library, std::vector<reply::ShownPick>& shown);

// "loop · 122 bpm · A minor · house · dark warm": the kind, then what the row knows.
std::string rowDescription(const library::SampleTags& row);
// " · FIT 82 · MOVE -3" (no MOVE part for a move of 0); empty when no FIT is stated.
std::string fitText(const library::RowFit& measured);
// The bars' chords with their numerals, equal neighbours joined into runs: "Am i x2 | F VI".
std::string degreeTokens(const harmony::calculator::DegreeMap& map);

} // namespace jorv::ui::calcfacts
