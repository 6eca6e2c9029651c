/*
 * Cuts a four-beat bar out of a looping chord track and renders a degree part over it.
 * `fillForBar` turns a bar number into a beat on the track, has `barSlice` walk the chords from
 * there, then trims the rendered notes to the bar. No state is kept between calls.
 */
#include "services/master/BarSlice.h"

#include "jorv/harmony/DegreeRender.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui::master {

namespace {

constexpr double kSliceBeats = 4.0;
constexpr int kSliceMaxPieces = 64;
constexpr double kSliceShortestPiece = 1e-9;

double wrappedOnTrack(double beat, double length)
{
    // `fmod` keeps the sign of `beat`, so a negative start is lifted by one length. For a tiny
    // negative that sum can round to `length` itself, which is folded to 0.
    double t = std::fmod(beat, length);
    if (t < 0.0)
        t += length;
    return t >= length ? 0.0 : t;
}

} // namespace

harmony::ChordTrack barSlice(const harmony::ChordTrack& track, double start)
{
    harmony::ChordTrack bar;
    bar.key = track.key;
    if (track.empty() || !(track.length > 0.0) || !std::isfinite(start))
        return bar;
    bar.length = kSliceBeats;
    double t = wrappedOnTrack(start, track.length);
    double filled = 0.0;
    for (int piece = 0; piece < kSliceMaxPieces; ++piece) {
        const harmony::ChordSpan* chord = track.at(t);
        if (chord == nullptr)
            break;
        // The lower bound keeps the walk moving when `t` sits on a chord's end, the upper one
        // stops at four beats. From beat 6 of two four-beat chords: two beats of the second, then
        // two of the first.
        const double length = std::clamp(chord->start + chord->length - t, kSliceShortestPiece, kSliceBeats - filled);
        harmony::ChordSpan* last = bar.spans.empty() ? nullptr : &bar.spans.back();
        if (last != nullptr && last->root == chord->root && last->quality == chord->quality
            && last->bass == chord->bass)
            last->length += length;
        else
            bar.spans.push_back({filled, length, chord->root, chord->quality, chord->bass});
        t = wrappedOnTrack(t + length, track.length);
        filled += length;
        if (filled >= kSliceBeats - 1e-9)
            break;
    }
    return bar;
}

std::vector<Note> fillForBar(const harmony::DegreePart& part, const harmony::ChordTrack& track, double anchor,
    long long bar, harmony::Role role, const harmony::RenderOptions& options)
{
    const harmony::ChordTrack slice = barSlice(track, kSliceBeats * static_cast<double>(bar) - anchor);
    std::vector<Note> notes = harmony::renderDegrees(part, slice, role, options).notes;
    // This must run before the trim below, which needs a positive `kSliceBeats - n.start`.
    std::erase_if(notes, [](const Note& n) { return !(n.start < kSliceBeats); });
    for (Note& n : notes)
        n.len = std::min(n.len, kSliceBeats - n.start);
    return notes;
}

} // namespace jorv::ui::master
