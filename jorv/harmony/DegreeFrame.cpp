/*
 * Describes a note by its role in the harmony instead of by its bare pitch. A Frame is built first
 * from the chord track, the playing role and the options, and fixes where pitch classes sit around
 * the tonic; the functions after it only read it. roleOf finds the chord a note belongs to and
 * tries the readings in order: approach to the next chord, bass, plain degree, altered degree. A
 * note that fits none of them, or has no chord to be judged against, is kept as a fixed distance
 * from the tonic.
 */
#include "jorv/harmony/DegreeFrame.h"

#include "jorv/harmony/ChordHelpers.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/KeyWalk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace jorv::harmony {
namespace {

long long mod12(long long v)
{
    const long long r = v % 12;
    return r < 0 ? r + 12 : r;
}

// Clamps instead of wrapping, so an extreme semitone keeps its sign when it is narrowed.
int toInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

} // namespace

Frame::Frame(const ChordTrack& t, Role role, const RenderOptions* options, const DegreePart* part)
    : track(t)
{
    hasChords = !track.empty();
    const bool keyed = track.key.tonic >= 0;
    tonicPc = keyed ? static_cast<int>(mod12(track.key.tonic)) : 0;
    // Puts the tonic within -5 to 6 semitones of C, whichever way is nearer: G (7) becomes -5,
    // while F# (6) stays 6.
    tonicShift = tonicPc <= 6 ? tonicPc : tonicPc - 12;
    // The chord that next() falls back on: the key's own triad, or C major without a key.
    tonicChord = {0.0, 4.0, tonicPc, keyed && track.key.minor != 0 ? "m" : "M", -1};
    bassRole = role == Role::bass;
    if (options != nullptr) {
        noAnticipation = options->noAnticipation;
        scaleMode = options->scaleMode;
        keyStrict = options->keyStrict;
    }
    // Has to follow the options block, because the mask depends on scaleMode.
    keyMask = detail::keyPcs(track.key, scaleMode);
    if (part != nullptr && part->hand) {
        hand = *part->hand;
        handSet = true;
    }
}

int Frame::placed(int pitchClass) const
{
    // The distance above the tonic is 0 to 11, or -6 to 5 for a bass, which keeps bass roots close
    // around the tonic. In G, pitch class 2 is 7 above the tonic: 7 - 5 = 2 normally, and -5 - 5 =
    // -10 for a bass.
    long long m = mod12(static_cast<long long>(pitchClass) - tonicPc);
    if (bassRole && m >= 6)
        m -= 12;
    return static_cast<int>(m) + tonicShift;
}

int Frame::bassSemi(const ChordSpan& chord) const
{
    // A slash chord's bass replaces the root here, so approaches and bass notes are measured from
    // the note the bass really plays.
    return placed(chord.bass >= 0 ? chord.bass : chord.root);
}

ChordSpan Frame::next(double time) const
{
    if (hasChords) {
        const detail::SpanHit here = detail::spanAt(track, time);
        if (here.span != nullptr) {
            // Asks for the span at the current one's end. Since the track loops, the last chord
            // leads on to the first. A gap, or a following span without a root, gives the tonic
            // chord.
            const detail::SpanHit after = detail::spanAt(track, here.end);
            if (after.span != nullptr && after.span->root >= 0)
                return bandChord(*after.span, track.key);
        }
    }
    return tonicChord;
}

int Frame::walkKey(int semitone, int steps) const
{
    return detail::walkKey(keyMask, semitone, steps);
}

std::vector<int> handTones(const Frame& frame, const ChordSpan& chord)
{
    return detail::handTones(frame.hand + frame.tonicShift, chord);
}

double partLength(const DegreePart& part)
{
    if (part.length > 0.0)
        return part.length;
    if (part.notes.empty())
        return 4.0;
    double e = 0.0;
    for (const DegreeNote& n : part.notes)
        e = std::max(e, n.start + n.length);
    // Takes off a hair so that a note ending exactly on a boundary does not spill over: an end at
    // 4.0 gives 4 beats, an end at 4.5 gives 8. Ends past 64 give 128.
    e -= 1e-9;
    for (double len : {4.0, 8.0, 16.0, 32.0, 64.0})
        if (len >= e)
            return len;
    return 128.0;
}

// `role` only switches the bass test on; the octave in which roots and basses are placed comes
// from the role the frame was built with.
DegreeNote roleOf(const Frame& frame, const Note& note, Role role)
{
    DegreeNote out;
    out.start = note.start;
    out.length = note.len;
    out.velocity = note.vel;
    out.written = false;
    const long long p = note.semi;
    const double s = note.start;
    // A negative length counts as zero in the tests below, while the result keeps the length as
    // given.
    const double length = note.len > 0.0 ? note.len : 0.0;

    const auto fixed = [&] {
        out.kind = DegreeKind::fixed;
        // Stored relative to the placed tonic: in G, with a shift of -5, semitone 2 becomes 7.
        out.value = toInt(p - frame.tonicShift);
        out.octave = 0;
        out.accidental = 0;
        return out;
    };
    const auto same = [](long long a, long long b) { return mod12(a - b) == 0; };

    if (!frame.hasChords)
        return fixed();
    const KeyEstimate& key = frame.track.key;

    // Approach test: a pitch outside the chord scale a semitone from the next chord's bass.
    const detail::SpanHit here = detail::spanAt(frame.track, s);
    if (here.span == nullptr || here.span->root < 0)
        return fixed();
    {
        const ChordSpan c0 = bandChord(*here.span, key);
        const std::array<int, 7> scale0 = detail::chordScale(c0.root, c0.quality, key, frame.scaleMode);
        const long long r0 = frame.placed(c0.root);
        // Only notes foreign to the current chord's scale can be approaches; a scale note next to
        // the coming bass is still read as a degree.
        const bool inScale = std::any_of(scale0.begin(), scale0.end(), [&](int i) { return same(p, r0 + i); });
        if (!inScale) {
            const long long b = frame.bassSemi(frame.next(s));
            if (same(p, b - 1)) {
                out.kind = DegreeKind::approachBelow;
                out.value = 1;
                // The modulo test has already shown that this difference is a multiple of 12, so
                // the division is exact, also below zero. With b = 2 and p = -11 it is -12 / 12 =
                // -1. The other octave divisions here rest on the same rule.
                out.octave = toInt((p - b + 1) / 12);
                out.accidental = 0;
                return out;
            }
            if (same(p, b + 1)) {
                out.kind = DegreeKind::approachAbove;
                out.value = 1;
                out.octave = toInt((p - b - 1) / 12);
                out.accidental = 0;
                return out;
            }
        }
    }

    // The chord to judge against: the next one for a note that anticipates the change.
    detail::SpanHit chosen = here;
    // A note counts as anticipating when it starts within half a beat of the chord's end and
    // sounds past it. With a change at beat 4, a note from 3.5 to 4.5 is judged against the new
    // chord.
    if (!frame.noAnticipation && here.end - s <= 0.500000001 && s + length > here.end + 1e-9)
        chosen = detail::spanAt(frame.track, here.end);
    // A note that outlasts the chosen chord stays fixed, since no single chord covers it.
    if (chosen.span == nullptr || chosen.span->root < 0 || s + length > chosen.end + 1e-9)
        return fixed();
    const ChordSpan c = bandChord(*chosen.span, key);

    if (role == Role::bass) {
        const long long b = frame.bassSemi(c);
        if (same(p, b)) {
            out.kind = DegreeKind::bass;
            out.value = 1;
            out.octave = toInt((p - b) / 12);
            out.accidental = 0;
            return out;
        }
    }

    const std::array<int, 7> scale = detail::chordScale(c.root, c.quality, key, frame.scaleMode);
    const long long r = frame.placed(c.root);
    const auto pc = static_cast<std::size_t>(mod12(p));
    // In strict mode a pitch outside both the key and the chord is not read as a degree.
    // Approaches and bass notes have already returned by this point.
    if (frame.keyStrict && !frame.keyMask[pc] && !detail::chordPcs(c.root, c.quality)[pc])
        return fixed();

    // Root, third, fifth and seventh go first, so when two degrees share a pitch the chord tone
    // wins.
    for (int degree : {1, 3, 5, 7, 2, 4, 6}) {
        const long long i = detail::degreeInterval(degree, c.quality, scale);
        if (same(p, r + i)) {
            out.kind = DegreeKind::degree;
            out.value = degree;
            out.octave = toInt((p - r - i) / 12);
            out.accidental = 0;
            return out;
        }
    }
    // Raised readings are tried on all seven degrees before lowered ones. Six semitones above the
    // root of a major scale therefore reads as degree 4 raised (5 + 1), not degree 5 lowered.
    for (int a : {1, -1}) {
        for (int degree = 1; degree <= 7; ++degree) {
            const long long i = detail::degreeInterval(degree, c.quality, scale);
            if (same(p, r + i + a)) {
                out.kind = DegreeKind::degree;
                out.value = degree;
                out.accidental = a;
                out.octave = toInt((p - r - i - a) / 12);
                return out;
            }
        }
    }
    return fixed();
}

} // namespace jorv::harmony
