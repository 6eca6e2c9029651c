// The master chord progression offered as a short list of choices: from a line heard in the
// master player's loop, or from the progression the AI producer chose, followed by the best
// others for its query. Choices whose chords change roots in the same order appear once.
#pragma once

#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/Hearing.h"
#include "jorv/harmony/KeyEstimate.h"
#include "jorv/harmony/McpChoice.h"
#include "jorv/harmony/Progressions.h"
#include "jorv/harmony/Region.h"

#include <string_view>
#include <vector>

namespace jorv::harmony {

// At most `count` choices: the built-in rows scored under the heard melody, best first, one per
// root motion, with a fit of 0-1 and a reason such as "fit 0.82 · tier 1 · 4 roots".
std::vector<McpChoice> mcpFromLine(
    const Hearing& hearing, const Region& region, const KeyEstimate& key, int genre, int count);

// At most `count` choices: the row named by `id` first (spelled by id, "the producer's choice",
// when the query's ranking leaves it out), then the query's best rows, one per root motion,
// each with its score over the best score as its fit.
std::vector<McpChoice> mcpFromLibrary(
    std::string_view id, const CandidateQuery& query, const calculator::Key& key, int count);

} // namespace jorv::harmony
