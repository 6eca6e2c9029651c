// A band-limited sample-rate converter between two fixed rates, for converting much audio
// between the same pair of rates (a song into and out of a model's rate).
//
// Its filter is resampleRange's (a Kaiser-windowed sinc, 16 zero crossings, pass band 0.95
// of the lower Nyquist, so the same reach), but when the two rates stand in a ratio of two
// whole numbers up to kRateConverterPhases (44.1 and 48 kHz: 147/160) every phase of the
// filter is tabulated once and each output frame is a plain dot product over contiguous
// source frames. Other ratios go through resampleRange. Like it, any range of the output
// equals the same range cut out of the whole conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jorv::dsp {

// The most phases (the output side of the ratio in lowest terms) that are tabulated.
inline constexpr int kRateConverterPhases = 4096;

class RateConverter {
public:
    // Rates that are not positive finite numbers convert to zeros, as resampleRange does.
    RateConverter(double sourceRate, double targetRate);

    // Output frames first ... end - 1 of the conversion of `source` (count samples) into
    // destination[0 ... end - first - 1]; with `wrap` the source is read cyclically,
    // otherwise samples outside it count as 0. A non-finite output frame is written as 0.
    // The rest as resampleRange.
    void convert(const float* source, std::size_t count, std::size_t first, std::size_t end, float* destination,
        bool wrap) const;

    // Source samples read on each side of an output sample (resampleReach).
    double reach() const { return reach_; }
    // The phases tabulated; 0 when the ratio goes through resampleRange.
    int phases() const { return phases_; }

private:
    double sourceRate_ = 0.0;
    double targetRate_ = 0.0;
    double reach_ = 0.0;
    int phases_ = 0; // L: output frames per `step_` source frames
    int step_ = 0; // M
    int taps_ = 0; // per phase, a multiple of 8
    int firstTap_ = 0; // tap 0 of every phase sits this many frames from the phase's base frame
    std::vector<float> table_; // phase-major: phases_ × taps_
};

} // namespace jorv::dsp
