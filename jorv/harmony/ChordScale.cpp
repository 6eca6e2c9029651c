/*
 * Relates chords to a key: which scale to play over a chord, whether the chord lies in the key,
 * and how complex a whole track is. Chord tones are handled as semitones above the root, folded
 * into one octave, and tested against sets of twelve flags. Scales are likewise given relative to
 * the chord root, so degreeInterval can read a chordScale result directly. Chord steps written
 * relative to a tonic become a timed track, which spanAt reads cyclically and complexityOf
 * measures.
 */
#include "jorv/harmony/ChordScale.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>

namespace jorv::harmony {

namespace {

int mod12(long long v)
{
    const int r = static_cast<int>(v % 12);
    return r < 0 ? r + 12 : r;
}

// Candidate semitones above the chord root for each scale slot when no mode fits.
const std::array<std::vector<int>, 7>& slots()
{
    static const std::array<std::vector<int>, 7> table {{
        {0},
        {1, 2},
        {3, 4},
        {5, 6},
        {6, 7, 8},
        {8, 9},
        {10, 11},
    }};
    return table;
}

bool has(const std::vector<int>& values, int v)
{
    return std::find(values.begin(), values.end(), v) != values.end();
}

// The key's own scale: major, or natural minor for a minor key.
const std::array<int, 7>& keySteps(const KeyEstimate& key)
{
    return detail::kModes[key.minor != 0 ? 5 : 0];
}

// Whether the mode on `tonic` holds every chord tone; on success `out` holds the mode's
// notes relative to the chord root, ascending.
bool fits(int tonic, int mode, int root, const std::vector<int>& intervals, std::array<int, 7>& out)
{
    // Both the mode and the chord are brought to absolute pitch classes, as they are given
    // relative to different notes.
    std::array<bool, 12> set {};
    for (const int step : detail::kModes[static_cast<std::size_t>(mode)])
        set[static_cast<std::size_t>(mod12(static_cast<long long>(tonic) + step))] = true;
    for (const int i : intervals)
        if (!set[static_cast<std::size_t>(mod12(static_cast<long long>(root) + i))])
            return false;
    std::array<int, 7> notes {};
    // Re-bases the mode on the chord root: the major scale on 0 seen from root 2 becomes 0 2 3 5 7
    // 9 10 once sorted. The caller's array is written just on success, so it can be reused for the
    // next attempt.
    for (std::size_t k = 0; k < 7; ++k)
        notes[k] = mod12(static_cast<long long>(tonic) + detail::kModes[static_cast<std::size_t>(mode)][k] - root);
    std::sort(notes.begin(), notes.end());
    out = notes;
    return true;
}

} // namespace

namespace detail {

std::vector<int> intervalsMod12(std::string_view quality)
{
    const std::vector<int> raw = library::chordIntervals(quality);
    // An empty list would fit every mode, so a word without intervals counts as the root alone.
    if (raw.empty())
        return {0};
    std::vector<int> out;
    for (const int i : raw) {
        // A ninth of 14 semitones folds to 2.
        const int m = mod12(i);
        if (!has(out, m))
            out.push_back(m);
    }
    return out;
}

std::array<int, 7> chordScale(int root, std::string_view quality, const KeyEstimate& key, int modeHint)
{
    const std::vector<int> intervals = intervalsMod12(quality);
    const int r = mod12(root);
    std::array<int, 7> out {};
    // Without a key the chord's own root serves as tonic, and the first mode in this order that
    // holds the chord wins.
    if (key.tonic < 0) {
        for (const int mode : {0, 4, 1, 5, 2, 3, 7, 8, 6})
            if (fits(r, mode, r, intervals, out))
                return out;
        return kModes[0];
    }
    const int t = mod12(key.tonic);
    // A valid hint goes before the key's usual order, but it still has to hold every chord tone.
    // Hint 2 has mode 8 as its second chance.
    if (modeHint >= 0 && modeHint <= 8) {
        if (fits(t, modeHint, r, intervals, out))
            return out;
        if (modeHint == 2 && fits(t, 8, r, intervals, out))
            return out;
    }
    for (const int mode : key.minor != 0 ? kMinorOrder : kMajorOrder)
        if (fits(t, mode, r, intervals, out))
            return out;

    // No mode holds the chord: fill the slots, preferring chord tones, then key tones.
    std::array<bool, 12> keySet {};
    for (const int step : keySteps(key))
        keySet[static_cast<std::size_t>(mod12(static_cast<long long>(t) + step))] = true;
    // Neighbouring slots share candidates (6 and 8 occur twice), so a pick must lie above the last
    // one to keep the scale strictly rising. If slot 4 takes 8, slot 5 is left with 9. Each slot's
    // top candidate lies above the one before, so a pick is always found.
    int previous = -1;
    for (std::size_t s = 0; s < 7; ++s) {
        int pick = -1;
        for (const int c : slots()[s])
            if (c > previous && has(intervals, c)) {
                pick = c;
                break;
            }
        if (pick < 0)
            for (const int c : slots()[s])
                if (c > previous && keySet[static_cast<std::size_t>(mod12(static_cast<long long>(r) + c))]) {
                    pick = c;
                    break;
                }
        // With neither a chord tone nor a key tone free, the highest candidate is taken.
        if (pick < 0)
            for (const int c : slots()[s])
                if (c > previous)
                    pick = std::max(pick, c);
        out[s] = pick;
        previous = pick;
    }
    return out;
}

int degreeInterval(int degree, std::string_view quality, const std::array<int, 7>& scale)
{
    const std::vector<int> iv = intervalsMod12(quality);
    switch (degree) {
    case 2:
    case 4:
    case 6:
        // Degrees count from 1 and the scale array from 0. These degrees come from the scale
        // alone, while 3, 5 and 7 ask the chord first.
        return scale[static_cast<std::size_t>(degree - 1)];
    case 3:
        // A chord holding both 3 and 4 takes 4 as its third.
        if (has(iv, 3) && !has(iv, 4))
            return 3;
        if (has(iv, 4))
            return 4;
        // A suspended chord has no third, so its fourth, or else its second, stands in.
        if (has(iv, 5))
            return 5;
        if (has(iv, 2))
            return 2;
        return scale[2];
    case 5:
        // The perfect fifth wins over an altered one when the chord holds both.
        if (has(iv, 7))
            return 7;
        if (has(iv, 6))
            return 6;
        if (has(iv, 8))
            return 8;
        return scale[4];
    case 7:
        if (has(iv, 10))
            return 10;
        if (has(iv, 11))
            return 11;
        return scale[6];
    default:
        // Degree 1 and any value outside 2-7 give the root.
        return 0;
    }
}

int tierOf(std::string_view quality)
{
    // Sixths and sevenths form tier 1 and ninths tier 2; everything else, triads and unknown words
    // included, is 0.
    for (const std::string_view w : {"7", "6", "M7", "m7", "m6", "m7b5"})
        if (quality == w)
            return 1;
    for (const std::string_view w : {"9", "M9", "m9", "add9", "madd9"})
        if (quality == w)
            return 2;
    return 0;
}

SpanHit spanAt(const ChordTrack& track, double time)
{
    SpanHit hit;
    if (track.spans.empty() || !(track.length > 0.0))
        return hit;
    hit.span = track.at(time);
    const double length = track.length;
    // The start of the loop pass that holds the time: at length 16, time 18 gives 16, so a span at
    // 0 is reported as starting at 16. The small tolerance puts a time a hair before the loop
    // point into the next pass.
    const double cycle = std::floor((time + 1e-9) / length) * length;
    hit.start = hit.span->start + cycle;
    hit.end = hit.start + hit.span->length;
    if (time + 1e-9 > hit.end) {
        // A gap after the span: it lasts until the next span of this cycle starts.
        double end = cycle + length;
        for (const ChordSpan& s : track.spans) {
            const double at = s.start + cycle;
            if (at > time + 1e-9)
                end = std::min(end, at);
        }
        hit.end = end;
    }
    return hit;
}

bool inKey(int root, std::string_view quality, const KeyEstimate& key)
{
    if (key.tonic < 0)
        return true;
    std::array<bool, 12> scale {};
    // Tests against major or natural minor alone, so E major in A minor is out of key: its third,
    // 8, is not in the scale.
    for (const int step : keySteps(key))
        scale[static_cast<std::size_t>(mod12(static_cast<long long>(key.tonic) + step))] = true;
    for (const int i : intervalsMod12(quality))
        if (!scale[static_cast<std::size_t>(mod12(static_cast<long long>(root) + i))])
            return false;
    return true;
}

std::array<bool, 12> keyPcs(const KeyEstimate& key, int modeHint)
{
    // Without a key the set is built on C.
    const int tonic = key.tonic < 0 ? 0 : mod12(key.tonic);
    const std::array<int, 7>& steps
        = modeHint >= 0 && modeHint <= 8 ? kModes[static_cast<std::size_t>(modeHint)] : keySteps(key);
    std::array<bool, 12> set {};
    for (const int step : steps)
        set[static_cast<std::size_t>(mod12(static_cast<long long>(tonic) + step))] = true;
    return set;
}

} // namespace detail

ChordSpan bandChord(const ChordSpan& span, const KeyEstimate& key)
{
    ChordSpan out = span;
    if (span.root < 0 || span.quality != "5" || key.tonic < 0)
        return out;
    // A bare fifth gets the third that the key's scale puts on its root; other qualities, and
    // fifths without a key, were returned unchanged above.
    const std::array<int, 7>& steps = keySteps(key);
    const int tonic = mod12(key.tonic);
    const int root = mod12(span.root);
    for (std::size_t d = 0; d < 7; ++d) {
        if (mod12(static_cast<long long>(tonic) + steps[d]) != root)
            continue;
        // Two and four scale degrees up give the third and fifth, wrapping past the seventh. On A
        // in C major they are 3 and 7 semitones, so the chord becomes "m".
        const int third = mod12(static_cast<long long>(tonic) + steps[(d + 2) % 7] - root);
        const int fifth = mod12(static_cast<long long>(tonic) + steps[(d + 4) % 7] - root);
        // Where the scale's own fifth isn't perfect, as on B in C major (6 semitones), the chord
        // stays "5". A root outside the key also keeps it.
        if (fifth == 7)
            out.quality = third == 4 ? "M" : "m";
        break;
    }
    return out;
}

ChordTrack trackOf(const std::vector<library::ChordStep>& steps, const KeyEstimate& key)
{
    ChordTrack track;
    track.key = key;
    const int t = key.tonic >= 0 ? key.tonic : 0;
    double at = 0.0;
    for (const library::ChordStep& step : steps) {
        // Skipped before the clock moves, so such a step leaves no gap.
        if (step.beats <= 0)
            continue;
        ChordSpan span;
        span.start = at;
        span.length = step.beats;
        span.root = mod12(static_cast<long long>(t) + step.root);
        // A step without a quality takes the first triad that lies in the key: on D in C major "M"
        // fails on F# and "m" fits. Without a key inKey accepts anything, so the result is "M".
        if (!step.quality.empty())
            span.quality = step.quality;
        else if (detail::inKey(span.root, "M", key))
            span.quality = "M";
        else if (detail::inKey(span.root, "m", key))
            span.quality = "m";
        else if (detail::inKey(span.root, "dim", key))
            span.quality = "dim";
        else
            span.quality = "M";
        if (step.bass >= 0) {
            const int bass = mod12(static_cast<long long>(t) + step.bass);
            // A bass equal to the root is left unset, which keeps root-position chords alike when
            // complexityOf compares them.
            if (bass != span.root)
                span.bass = bass;
        }
        at += span.length;
        track.spans.push_back(std::move(span));
    }
    track.length = at;
    return track;
}

float complexityOf(const ChordTrack& track)
{
    int n = 0;
    double total = 0.0;
    double outOfKey = 0.0;
    double colour = 0.0;
    std::set<std::tuple<int, std::string, int>> distinct;
    for (const ChordSpan& span : track.spans) {
        if (span.root < 0 || !(span.length > 0.0))
            continue;
        ++n;
        total += span.length;
        distinct.emplace(span.root, span.quality, span.bass);
        // Bare fifths are judged as the triads the key implies, while the distinct set above keeps
        // the written quality.
        const ChordSpan band = bandChord(span, track.key);
        if (!detail::inKey(band.root, band.quality, track.key))
            outOfKey += span.length;
        colour += detail::tierOf(band.quality) * span.length;
    }
    if (n == 0 || !(total > 0.0))
        return 0.0f;
    // Four beats to the bar; the floor avoids dividing by a zero track length.
    const double bars = std::max(track.length / 4.0, 1e-9);
    const double perBar = n / bars;
    // Sums the share of time out of key, 0.25 per further distinct chord, 0.5 per chord a bar
    // beyond one, and the average tier. Four different in-key triads over four bars give 0.25 × 3
    // = 0.75; playing them twice in the same 16 beats adds 0.5. The sum has no upper limit of 1.
    const double result = outOfKey / total + 0.25 * (static_cast<double>(distinct.size()) - 1.0)
        + 0.5 * std::max(0.0, perBar - 1.0) + colour / total;
    return static_cast<float>(result);
}

} // namespace jorv::harmony
