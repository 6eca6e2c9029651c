// Onset analysis of a decoded sample, behind slicing by transients and the hearing of samples
// (the sample maps read its onsets as transients).
// Runs on the message thread or a worker, never on the audio thread.
#pragma once

#include "jorv/state/engine/SampleData.h"

#include <cstdint>
#include <vector>

namespace jorv::library {

struct OnsetMap {
    std::vector<std::int32_t> onsetFrames; // start of each onset's analysis frame (a multiple of 256), ascending
    std::vector<float> strengths; // one per onset; the strongest is 1
    std::int32_t frames = 0; // the sample's frame count when analysed
};

// Spectral-flux onsets: 1024-frame Hann frames every 256 frames of the mono mix, log
// magnitudes, the positive rise summed over bins 1-511, peaks that stand above 1.1 times the
// median of the surrounding 0.35 s, at least 25 ms apart (the stronger of two closer ones
// wins). Samples of fewer than 1536 frames give no onsets; non-finite sample values count as
// silence.
OnsetMap analyzeOnsets(const SampleData& sample);

namespace detail {

inline constexpr int kOnsetWindow = 1024;
inline constexpr int kOnsetHop = 256;

// Flux of analysis frames 0 ... (frames - 1024) / 256; empty below 1024 frames.
std::vector<double> onsetFlux(const SampleData& sample);

// Peak picking over a flux curve of analysis frames 0 ... n (n = flux.size() - 1) at the
// given sample rate; strengths are not yet normalised. Runs only when n >= 2.
void pickOnsetPeaks(const std::vector<double>& flux, double sampleRate, OnsetMap& into);

} // namespace detail

} // namespace jorv::library
