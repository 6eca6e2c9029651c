/*
 * Finds pitches for degree parts: walkKey moves a pitch along the tones of a key, and handTones
 * folds a chord into the octave above a low pitch. Both reduce pitches to pitch classes with mod12
 * and keep no state.
 */
#include "jorv/harmony/KeyWalk.h"

#include "jorv/harmony/ChordStep.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace jorv::harmony::detail {

namespace {

int mod12(long long v)
{
    const int r = static_cast<int>(v % 12);
    return r < 0 ? r + 12 : r;
}

bool inSet(const std::array<bool, 12>& set, long long pitch)
{
    return set[static_cast<std::size_t>(mod12(pitch))];
}

} // namespace

int walkKey(const std::array<bool, 12>& keySet, int pitch, int steps)
{
    const int perOctave = static_cast<int>(std::count(keySet.begin(), keySet.end(), true));
    if (perOctave == 0)
        return pitch;
    long long p = pitch;
    if (!inSet(keySet, p)) {
        // Eleven semitones either way reach any non-empty set. In C major a C sharp goes down to
        // C, since the lower side is tested first.
        for (int d = 1; d <= 11; ++d) {
            if (inSet(keySet, p - d)) {
                p -= d;
                break;
            }
            if (inSet(keySet, p + d)) {
                p += d;
                break;
            }
        }
    }
    // Whole octaves at once, then the remaining steps one scale tone at a time.
    const long long octaves = steps / perOctave;
    // Division truncates towards zero, so in a seven-tone key 9 steps are one octave and 2 tones
    // up, and -9 one octave and 2 tones down.
    int left = std::abs(steps % perOctave);
    p += 12 * octaves;
    const int dir = steps > 0 ? 1 : -1;
    while (left > 0) {
        p += dir;
        if (inSet(keySet, p))
            --left;
    }
    return static_cast<int>(std::clamp<long long>(p, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::vector<int> handTones(int low, const ChordSpan& span)
{
    std::vector<int> intervals;
    // Folding into one octave comes before the duplicate test, so a ninth (14) becomes 2 and
    // merges with a second.
    for (const int i : library::chordIntervals(span.quality)) {
        const int m = mod12(i);
        if (std::find(intervals.begin(), intervals.end(), m) == intervals.end())
            intervals.push_back(m);
    }
    if (intervals.empty())
        intervals.push_back(0);
    // Removes the perfect fifth alone; altered fifths (6 or 8) stay.
    if (intervals.size() >= 5)
        intervals.erase(std::remove(intervals.begin(), intervals.end(), 7), intervals.end());
    std::vector<int> pitches;
    pitches.reserve(intervals.size());
    // With low 50, root 0 and interval 4, mod12(-46) is 2 and the pitch is 52, an E.
    for (const int i : intervals)
        pitches.push_back(low + mod12(static_cast<long long>(span.root) + i - low));
    std::sort(pitches.begin(), pitches.end());
    return pitches;
}

} // namespace jorv::harmony::detail
