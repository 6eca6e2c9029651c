// Onset-strength curves of a mono signal (spectral flux in a low, a mid and a high band)
// and the picking of onsets from such a curve. Runs on analysis workers, never on the
// audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace jorv::dsp {

struct BandFluxSpec {
    std::int32_t fftSize = 1024; // frame length, a power of two from 2 to kMaxBandFluxFftSize
    std::int32_t hop = 128; // samples between frames
    double lowHz = 120.0; // upper edge of the low band
    double highHz = 5000.0; // upper edge of the mid band
};

inline constexpr std::int32_t kMaxBandFluxFftSize = 1 << 20;

// `samplesAt44k` samples scaled to last about as long at `sampleRate`: multiplied by the
// power of two nearest the rate's ratio to 44.1 kHz, so kept at 44.1 and 48 kHz, doubled at
// 88.2 and 96 kHz, four times at 192 kHz and halved at 22.05 kHz; a power of two stays one.
// At least `least`, at most kMaxBandFluxFftSize; unchanged for a rate that is not a
// positive number.
std::int32_t samplesAtRate(std::int32_t samplesAt44k, double sampleRate, std::int32_t least = 1);

// `spec` with its frame length and hop scaled by samplesAtRate(), so that the bands, which
// are in hertz, hold as many bins at every rate: a fixed 1024-point frame leaves the band
// below 120 Hz without a bin at 96 kHz.
BandFluxSpec bandFluxSpecAt(const BandFluxSpec& spec, double sampleRate);

// One entry per frame in every vector; frame j is centred on sample j * hop. Empty
// vectors and frameSeconds 0 mean the run was cancelled or could not be done.
struct BandFlux {
    std::vector<float> onset; // sum of the three band fluxes
    std::vector<float> low; // flux of the bins below lowHz
    std::vector<float> mid; // flux of the bins from lowHz up to highHz
    std::vector<float> high; // flux of the rest
    std::vector<float> lowShare; // share of the frame's energy below lowHz (0 for a silent frame)
    double frameSeconds = 0.0; // hop / sample rate
};

// An onset: frame index and strength.
using FluxPeak = std::pair<std::int32_t, float>;

// Short-time real transform with a periodic Hann window, log-compressed magnitudes and the
// positive frame-to-frame rise per bin, summed by band. `cancel` (may be null) is read
// every 256 frames; once set, the result is empty. The result is also empty when the
// sample rate is not a positive number, the hop is below 1 or the frame length is not a
// power of two from 2 to kMaxBandFluxFftSize, or memory for the transform cannot be had.
// Non-finite samples count as silence.
BandFlux bandFlux(
    const std::vector<float>& signal, double sampleRate, const BandFluxSpec& spec, const std::atomic<bool>* cancel);

// Local maxima (over 3 frames each side) of `curve` that stand out from the running
// median of about 100 ms by at least `threshold` of the curve's maximum, at least
// `minGapSeconds` apart; within the gap the stronger one wins. In frame order. Empty for
// fewer than 3 frames, a maximum not above 0, or a frame time that is not a positive
// number. Non-finite curve values count as 0.
std::vector<FluxPeak> fluxPeaks(
    const std::vector<float>& curve, double frameSeconds, float threshold, double minGapSeconds);

namespace detail {

// In-place complex radix-2 FFT (forward, unscaled) of n points held as two arrays;
// n must be a power of two.
void bandFluxFft(float* re, float* im, int n);

} // namespace detail

} // namespace jorv::dsp
