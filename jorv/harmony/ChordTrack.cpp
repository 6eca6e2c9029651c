#include "jorv/harmony/ChordTrack.h"

#include <cmath>

namespace jorv::harmony {

const ChordSpan* ChordTrack::at(double beat) const
{
    if (spans.empty() || !(length > 0.0))
        return nullptr;
    double t = std::fmod(beat, length);
    if (t < 0.0)
        t += length;
    // The tolerance moves both edges a hair earlier, so a time just before a span's start
    // already belongs to that span.
    for (const ChordSpan& s : spans)
        if (s.start - 1e-9 <= t && t < s.start + s.length - 1e-9)
            return &s;
    const ChordSpan* before = nullptr;
    for (const ChordSpan& s : spans)
        if (s.start <= t)
            before = &s;
    return before != nullptr ? before : &spans.front();
}

bool ChordTrack::empty() const
{
    if (!(length > 0.0) || spans.empty())
        return true;
    for (const ChordSpan& s : spans)
        if (s.root >= 0)
            return false;
    return true;
}

} // namespace jorv::harmony
