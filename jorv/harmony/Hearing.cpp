/*
 * Builds a hearing from note lists on two paths: notes in beats are kept as they come, while notes
 * in seconds are first thinned of short ones and partials. Both paths measure the share of time
 * with several pitch classes, and that share together with the tonal flag decides the voicing.
 */
#include "jorv/harmony/Hearing.h"

#include "jorv/state/engine/Pattern.h"
#include "jorv/harmony/ChordHelpers.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace jorv::harmony {

namespace {

constexpr double kPlayedStep = 1.0 / 48.0; // beats
constexpr double kHeardStep = 0.01; // seconds
constexpr double kShortest = 0.0625; // seconds
constexpr float kTonalCoverage = 0.19f;
constexpr float kChordal = 0.3f;

std::int32_t voicingOf(bool tonal, float poly)
{
    if (!tonal)
        return 0;
    return poly >= kChordal ? 2 : 1;
}

std::int32_t moved(std::int32_t pitch, int transpose)
{
    // The sum is taken in 64 bits so that an extreme pitch saturates at the clamp instead of
    // overflowing.
    const std::int64_t p = static_cast<std::int64_t>(pitch) + transpose;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        p, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

namespace detail {

Hearing finishHearing(std::vector<NoteEvent> events, double length, bool beats)
{
    Hearing h;
    h.beats = beats;
    h.length = length;
    if (beats) {
        h.tonal = !events.empty();
        h.poly = polyShare(events, length, kPlayedStep);
        h.notes = std::move(events);
    } else {
        h.tonal = noteCoverage(events, length, kHeardStep) >= kTonalCoverage;
        std::vector<NoteEvent> kept = dropShort(events, kShortest);
        std::vector<NoteEvent> clean = dropPartials(kept);
        // Measured after the partials are gone, so overtones alone do not make a single line count
        // as chordal.
        h.poly = polyShare(clean, length, kHeardStep);
        // A chordal sample keeps its upper notes; a single line loses its overtones.
        h.notes = h.poly >= kChordal ? std::move(kept) : std::move(clean);
    }
    h.voicing = voicingOf(h.tonal, h.poly);
    return h;
}

} // namespace detail

Hearing listenNotes(const std::vector<Note>& notes, int transpose)
{
    std::vector<NoteEvent> events;
    events.reserve(notes.size());
    double end = 0.0;
    for (const Note& n : notes) {
        // Taken before the length test, so a note of length 0 still stretches the window although
        // it is not kept.
        end = std::max(end, n.start + n.len);
        if (n.len > 0.0)
            events.push_back({n.start, n.len, moved(n.semi, transpose), n.vel});
    }
    // The slack absorbs rounding: an end of 8.0000000005 still picks 8 beats, not 16. Ends beyond
    // 64 fall through to 128.
    end -= 1e-9;
    double length = 128.0;
    for (const double candidate : {4.0, 8.0, 16.0, 32.0, 64.0})
        if (candidate >= end) {
            length = candidate;
            break;
        }

    Hearing h;
    h.beats = true;
    h.length = length;
    h.tonal = !events.empty();
    h.poly = detail::polyShare(events, length, kPlayedStep);
    h.voicing = voicingOf(h.tonal, h.poly);
    h.notes = std::move(events);
    return h;
}

} // namespace jorv::harmony
