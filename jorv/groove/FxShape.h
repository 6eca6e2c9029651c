// The shape of an effects sample (a riser, a down-sweep, an impact, a pad-like bed, a
// reversed cymbal) measured from its audio, so that the producer can place it on a seam
// between song sections with its peak on the right beat. Times are seconds from the start
// of the analysed range.
//
// The shape keeps its name, jorv::fx::FxShape, but lives beside the groove rather than in
// jorv/fx: jorv/fx is the real-time effect rack, while this is offline analysis of a
// sample's audio, measured with the groove's range, flux and cancel rules and read by the
// producer, never by the rack. Its document is read with the harmony area's JSON value, which
// is why the groove area sits above harmony.
#pragma once

#include <atomic>
#include <cstdint>

namespace jorv {
struct SampleData;
}

namespace jorv::library {
struct SampleTags;
}

namespace jorv::fx {

enum class Kind : std::uint8_t { none = 0, rise = 1, fall = 2, hit = 3, atmosphere = 4 };

struct FxShape {
    Kind shape = Kind::none; // none when no kind was sure enough
    bool reversed = false; // a rise that stops dead at its peak, as a reversed sound does
    double seconds = 0.0; // the analysed range
    double peakSeconds = 0.0; // the shape's point of impact
    double attackSeconds = 0.0; // where the sound begins
    double tailSeconds = 0.0; // from the loudest frame to 40 dB below it
    bool tonal = false; // a clear spectral peak
    int pitchClass = -1; // 0 (C) … 11, or -1 when not tonal
    double pitchConfidence = 0.0; // share of tonal frames within half a semitone of the pitch
    double confidence = 0.0; // how clearly the kind beat the others
    int v = 1;

    friend bool operator==(const FxShape&, const FxShape&) = default;
};

struct FxInput {
    double startFraction = 0.0; // the analysed range as fractions of the sample's length
    double endFraction = 1.0;
};

// Always a shape: the defaults with `seconds` set for under 20 ms, silence or a raised
// cancel flag (may be null).
FxShape analyzeFx(const SampleData& sample, const FxInput& input, const std::atomic<bool>* cancel);

// An "fx" row, or a "cymbals" row known to be a one-shot.
bool wantsFxShape(const library::SampleTags& row);

} // namespace jorv::fx
