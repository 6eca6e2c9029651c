// The 24 distinct seven-note sets the key candidates fall into: twelve diatonic sets, each
// shared by five modes, and twelve harmonic minor scales.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace jorv::harmony::calc {

struct ScaleSet {
    std::string id; // "D" and the pitch class of the set's major tonic, or "H" and a harmonic minor tonic
    std::array<int, 7> pcs {}; // ascending
};

// The sets in order of first appearance over the candidates (tonic 0-11, each in the six
// calculator modes), built once.
const std::vector<ScaleSet>& scaleSets();

} // namespace jorv::harmony::calc
