// A sample's key read at three grains from one weight per key candidate: the scale set
// (which seven notes), the home (which pitch class is the centre) and the mode (tonic and
// mode together), each with its two runners-up. The 72 candidates are the twelve tonics in
// the calculator's six modes; the 24 scale sets are the distinct note sets they fall into.
#pragma once

#include "jorv/harmony/SampleMap.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace jorv::harmony {

inline constexpr int kCandidateCount = 72;

// One key candidate: candidate 6 × tonic + mode.
struct Cand {
    int tonic = 0; // 0-11
    int mode = 0; // calculator mode index 0-5
    std::string id; // its scale set's id: "D" and the parent major tonic, or "H" and the tonic
    std::array<int, 7> pcs {}; // its scale's pitch classes, ascending
};

// One scale set: the candidates that share seven notes.
struct SetDef {
    std::string id;
    std::array<int, 7> pcs {}; // those of its first candidate
    bool harmonic = false; // a harmonic minor set ("H…")
    std::vector<int> cands; // candidate indices, ascending
};

// The 72 candidates, tonic-major (built once, on first use, safely from any thread).
const std::vector<Cand>& cands();
// The 24 sets in order of first appearance over the candidates (built once).
const std::vector<SetDef>& sets();

// The indices ordered by descending value; values equal at 12 decimals keep index order.
std::vector<std::size_t> rankDesc(const std::vector<double>& values);

// The three answers of one weight vector; every p is rounded to three decimals.
struct Answers {
    KeyChoice set; // id, name and p of the best set (pc -1)
    KeyChoice home; // pc, name and p of the best home (id empty)
    KeyChoice mode; // mode word as id, "A minor" as name, p (pc -1)
    std::array<int, 7> setPcs {};
    std::array<int, 7> modePcs {};
    int tonic = -1;
    int modeIndex = -1;
    std::vector<KeyChoice> setAlt; // up to two runners-up each, best first
    std::vector<KeyChoice> homeAlt;
    std::vector<KeyChoice> modeAlt; // ids empty
};

// `weights` holds one weight per candidate in candidate order (at most 72 are read); an
// empty vector gives the empty answers.
Answers keyAnswers(const std::vector<double>& weights);

} // namespace jorv::harmony
