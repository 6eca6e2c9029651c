// The stretch of a sample that an analysis of part of it reads: the caller's start and end,
// given as fractions of the sample, made frames (a fraction that is not a number reads as 0,
// the end never lies before the start), and the rate to read them at (48 kHz for a sample
// that states none). The groove and the effect-shape analyses both take their range so.
#pragma once

#include "jorv/state/engine/SampleData.h"

#include <algorithm>
#include <cmath>

namespace jorv::groove {

struct SampleSpan {
    double rate = 48000.0;
    long long first = 0;
    long long end = 0;

    double seconds() const { return static_cast<double>(end - first) / rate; }
};

inline SampleSpan spanOf(const SampleData& sample, double startFraction, double endFraction)
{
    SampleSpan s;
    if (sample.sampleRate > 0.0f)
        s.rate = static_cast<double>(sample.sampleRate);
    const long long total = std::max<long long>(sample.frames, 0);
    const auto edge = [total](double fraction, long long least) {
        const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
        return std::clamp(static_cast<long long>(std::lround(f * static_cast<double>(total))), least, total);
    };
    s.first = edge(startFraction, 0);
    s.end = edge(endFraction, s.first);
    return s;
}

} // namespace jorv::groove
