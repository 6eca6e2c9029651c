// The probabilistic YIN pitch tracker (pYIN) for a single line in mono 16 kHz audio: YIN's
// dip threshold spread over a prior, and a hidden Markov model over pitch and voicing
// decoded by Viterbi.
#pragma once

#include "jorv/harmony/PitchTrack.h"

#include <vector>

namespace jorv::harmony {

inline constexpr double kPyinRate = 16000.0;
inline constexpr double kPyinHighestHz = 1760.0;
inline constexpr int kPyinWindow = 736;
inline constexpr int kPyinHop = 186;

// The pitch track of mono 16 kHz `samples`, looking for pitches from `fmin` Hz up to
// 1,760 Hz: `hop` 0.011625 s, `offset` 0.023 s, one frame per 186 samples once a whole
// window and the longest lag fit. A signal too short for one frame, or an `fmin` that is
// not above 0 and below 1,760 Hz, gives a track with no frames.
PitchTrack pyinTrack(const std::vector<float>& samples, double fmin);

namespace detail {

// What one frame's cumulative mean normalised difference (`cmnd`, lags 0 … maxLag) votes
// for: per pitch bin 0 … bins − 1 (bin k is fmin × 2^(k / 60) Hz) the summed weights of
// the thresholds that chose a trough there, and the frame's voiced probability (all the
// weights that landed in a bin).
struct YinVotes {
    std::vector<double> bins;
    double voiced = 0.0;
};
YinVotes yinVotes(const std::vector<double>& cmnd, double fmin, int bins);

} // namespace detail

} // namespace jorv::harmony
