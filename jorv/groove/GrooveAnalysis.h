// Measuring the groove of a drum loop from its audio: its tempo and bars, how much its
// eighths and sixteenths swing, how late or early each of the sixteen steps of a bar is
// played, how strongly and how often each step is hit, how busy the loop is, whether it
// carries a kick, and how far the step timing can be trusted. Times run from the start of
// the analysed range; offsets are in sixteenth-note steps, positive late.
#pragma once

#include "jorv/groove/Groove.h"

#include <array>
#include <atomic>
#include <optional>
#include <vector>

namespace jorv {
struct SampleData;
}

namespace jorv::groove {

struct GrooveInput {
    std::optional<double> statedBpm; // the tempo the library row states
    double startFraction = 0.0; // the analysed range, as fractions of the sample's length
    double endFraction = 1.0;
};

// Always a groove: the defaults with `seconds` set when the range is under half a second,
// when the cancel flag (may be null) was raised, or when no tempo was found.
Groove analyzeGroove(const SampleData& sample, const GrooveInput& input, const std::atomic<bool>* cancel);

// Holds a bar's 16 offsets inside their beats: each beat's first step within 0 … 0.5, and
// every later step at least 0.05 steps after the one before and before the next beat.
void holdInBeats(std::array<float, 16>& offsets);

namespace detail {

// The start in seconds of the attack around sample index `a` of a mono buffer: where the
// rise of its short-time difference energy begins.
double attackStart(const std::vector<float>& mono, long long a, double rate);

} // namespace detail

} // namespace jorv::groove
