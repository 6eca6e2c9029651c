/*
 * Renders a degree part over a chord track into a pattern of pitches. Each note of each repetition
 * first gets its pitches from the chord at its time, one Rendered entry per sounding piece. Notes
 * whose octave or pitch depends on their neighbours are placed afterwards, over the whole list at
 * once. Last come the register, the final order and the note limit. Pitches are computed in long
 * long and saturated to int on the way out, so extreme octaves do not overflow.
 */
#include "jorv/harmony/DegreeRender.h"

#include "jorv/harmony/ChordHelpers.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/ChordStep.h"
#include "jorv/harmony/PartCleanup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace jorv::harmony {
namespace detail {
namespace {

// The C++ remainder keeps the sign, so negative values need the correction: -1 gives 11.
int mod12(long long v)
{
    const long long r = v % 12;
    return static_cast<int>(r < 0 ? r + 12 : r);
}

// Saturates at the int limits, where a plain cast could wrap to a pitch of the wrong sign.
int toInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// The pitch of a class at or above a floor.
long long atOrAbove(int pitchClass, long long floor)
{
    // The result lies from the floor to 11 above it: class 0 over floor 3 gives 3 + 9 = 12.
    return floor + mod12(pitchClass - floor);
}

// The first three distinct pitch classes of the chord in chord-table order (the root alone
// for a word the table does not know).
std::vector<int> firstTones(const ChordSpan& chord)
{
    std::vector<int> tones;
    // Tones are compared as pitch classes, so an octave of one already taken does not use up one
    // of the three places.
    for (int i : library::chordIntervals(chord.quality)) {
        const int pc = mod12(static_cast<long long>(chord.root) + i);
        if (std::find(tones.begin(), tones.end(), pc) == tones.end())
            tones.push_back(pc);
        if (tones.size() == 3)
            break;
    }
    if (tones.empty())
        tones.push_back(mod12(chord.root));
    return tones;
}

// Notes ordered by start, then pitch, list order kept for equal pairs.
std::vector<std::size_t> orderOf(const std::vector<Rendered>& notes)
{
    // Sorts indexes, so callers can change the notes in place. The order reflects the pitches at
    // the time of the call.
    std::vector<std::size_t> order(notes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (notes[a].start != notes[b].start)
            return notes[a].start < notes[b].start;
        return notes[a].pitch < notes[b].pitch;
    });
    return order;
}

// The chord to voice a note by at a time: the span sounding then or, for a note that
// anticipates the change, the next one; the tonic chord where there is no chord.
SpanHit chosenSpan(const Frame& frame, double t, double length)
{
    // The empty hit makes chordOf fall back to the tonic chord.
    if (!frame.hasChords)
        return {};
    const SpanHit here = spanAt(frame.track, t);
    // A note anticipates when it starts at most half a beat before the change and sounds past it.
    // With a change at beat 4, a note at 3.5 of length 1 takes the new chord, but one of length
    // 0.5 ends at the change and keeps the old.
    if (!frame.noAnticipation && here.end - t <= 0.500000001 && t + length > here.end + 1e-9)
        return spanAt(frame.track, here.end);
    return here;
}

ChordSpan chordOf(const Frame& frame, const SpanHit& hit)
{
    // A span with a negative root holds no chord, so it is treated like a missing one.
    if (hit.span != nullptr && hit.span->root >= 0)
        return bandChord(*hit.span, frame.track.key);
    return frame.tonicChord;
}

// The most chord changes a single held note is voiced over.
constexpr int kMaxSegments = 4096;

} // namespace

// Gives the pitches of one note over one chord, without regard to its neighbours. Bass degrees,
// colour tones and passing tones may therefore still be moved by placeLine and placeContext.
std::vector<int> pitchesOf(
    const Frame& frame, const DegreeNote& note, const ChordSpan& chord, Role role, bool stackNotes)
{
    const long long base = 12LL * note.octave + note.accidental;
    // The hand is stored from the tonic, so the shift brings it to the same scale as the other
    // pitches.
    const long long hand = static_cast<long long>(frame.hand) + frame.tonicShift;
    const long long root = frame.placed(chord.root);
    std::vector<int> out;
    const auto add = [&](long long p) { out.push_back(toInt(p)); };
    switch (note.kind) {
    case DegreeKind::degree: {
        const int k = std::clamp(note.value, 1, 7);
        const std::array<int, 7> scale = chordScale(chord.root, chord.quality, frame.track.key, frame.scaleMode);
        const int i = degreeInterval(k, chord.quality, scale);
        long long p = root + i + base;
        // In strict mode a note outside the key that is no chord tone is replaced by a walk along
        // the key from the root: value 3 with octave 1 takes 2 + 7 = 9 steps. The accidental is
        // added after the walk, so it still raises or lowers the result.
        if (frame.keyStrict && !frame.keyMask[static_cast<std::size_t>(mod12(p))]
            && !chordPcs(
                chord.root, chord.quality)[static_cast<std::size_t>(mod12(static_cast<long long>(chord.root) + i))])
            p = static_cast<long long>(frame.walkKey(static_cast<int>(root), toInt((k - 1) + 7LL * note.octave)))
                + note.accidental;
        add(p);
        break;
    }
    case DegreeKind::bass: {
        const int b = chord.bass >= 0 ? chord.bass : chord.root;
        // With a hand set, other roles than the bass put the bass note in the octave just below
        // the hand: for a hand at 0 that is -12 to -1.
        if (frame.handSet && role != Role::bass)
            add(atOrAbove(b, hand - 12) + base);
        else
            add(static_cast<long long>(frame.placed(b)) + base);
        break;
    }
    case DegreeKind::approachBelow:
    case DegreeKind::approachAbove:
        // No pitch comes from the sounding chord; renderWith takes approaches from the next chord.
        break;
    case DegreeKind::hand:
        if (role == Role::bass) {
            add(static_cast<long long>(frame.bassSemi(chord)) + base);
        } else if (stackNotes) {
            const std::vector<int> tones = handTones(frame, chord);
            // Quality "1" is voiced as the lowest hand tone and its octave.
            if (chord.root >= 0 && chord.quality == "1" && !tones.empty()) {
                add(tones.front() + base);
                add(tones.front() + 12 + base);
            } else {
                for (int t : tones)
                    add(t + base);
            }
        } else {
            add(root + base);
        }
        break;
    case DegreeKind::fixed:
        add(static_cast<long long>(note.value) + frame.tonicShift + base);
        break;
    case DegreeKind::chordTone: {
        if (!stackNotes) {
            add(root + base);
            break;
        }
        std::vector<long long> tones;
        if (chord.root >= 0 && chord.quality == "1") {
            const long long r = atOrAbove(mod12(chord.root), hand);
            // Three entries are kept even though two are equal, because the tone number below is
            // split by three.
            tones = {r, r, r + 12};
        } else {
            for (int pc : firstTones(chord))
                tones.push_back(atOrAbove(pc, hand));
            std::sort(tones.begin(), tones.end());
            const std::size_t found = tones.size();
            // Missing tones are filled from the bottom an octave up: 0 and 7 get 12 as third, and
            // a lone 0 becomes 0, 12, 24.
            while (tones.size() < 3)
                tones.push_back(tones[tones.size() - found] + 12);
        }
        const int k = std::clamp(note.value, 1, 8);
        // Numbers above 3 go through the same tones an octave higher each round: 5 is the second
        // tone one octave up, 8 the second tone two octaves up.
        add(tones[static_cast<std::size_t>((k - 1) % 3)] + 12LL * ((k - 1) / 3) + base);
        break;
    }
    case DegreeKind::colour: {
        if (!stackNotes) {
            add(root + base);
            break;
        }
        const std::vector<int> used = firstTones(chord);
        const std::array<bool, 12> tones = chordPcs(chord.root, chord.quality);
        const std::array<int, 7> scale = chordScale(chord.root, chord.quality, frame.track.key, frame.scaleMode);
        int c = -1;
        // Takes the first of degrees 7, 2 and 6 that is in the key, not among the chord's first
        // three tones and not a semitone above any chord tone. The last rule refuses F over a
        // chord that holds E.
        for (int k : {7, 2, 6}) {
            const int pc = mod12(static_cast<long long>(chord.root) + degreeInterval(k, chord.quality, scale));
            if (std::find(used.begin(), used.end(), pc) == used.end() && frame.keyMask[static_cast<std::size_t>(pc)]
                && !tones[static_cast<std::size_t>(mod12(pc - 1))]) {
                c = pc;
                break;
            }
        }
        // When none of the three fits, the chord's fifth degree is used.
        if (c < 0)
            c = mod12(static_cast<long long>(chord.root) + degreeInterval(5, chord.quality, scale));
        add(atOrAbove(c, hand) + base);
        break;
    }
    case DegreeKind::passing:
        if (!stackNotes)
            add(root + base);
        else
            add(static_cast<long long>(frame.walkKey(static_cast<int>(root), 1)) + base);
        break;
    }
    return out;
}

// Shifts the free notes by whole octaves so that the line leaps as little as possible between the
// notes that are not free. Those serve as anchors and do not move.
void placeLine(std::vector<Rendered>& notes)
{
    if (std::none_of(notes.begin(), notes.end(), [](const Rendered& r) { return r.lineFree; }))
        return;
    const std::vector<std::size_t> order = orderOf(notes);
    const std::size_t n = order.size();
    std::size_t first = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (!notes[order[i]].lineFree) {
            first = i;
            break;
        }
    }
    // With no anchor there is nothing to measure from, so all notes stay where they are.
    if (first == n)
        return;

    static constexpr int kShifts[5] = {-24, -12, 0, 12, 24};
    // Finds the cheapest path through one run, from anchor a to anchor b. cost[j][s] is the least
    // sum of leaps that reaches note j with shift s, `from` the shift before it, and `leap` the
    // first leap of that path. A single 7 between two anchors at 0 becomes -5, since 5 + 5 is less
    // than 7 + 7.
    const auto solve = [&](const std::vector<std::size_t>& run, long long a, long long b) {
        const std::size_t m = run.size();
        std::vector<std::array<long long, 5>> cost(m), leap(m);
        std::vector<std::array<int, 5>> from(m);
        const auto pitch
            = [&](std::size_t j, int s) { return static_cast<long long>(notes[run[j]].pitch) + kShifts[s]; };
        for (int s = 0; s < 5; ++s) {
            cost[0][static_cast<std::size_t>(s)] = std::llabs(pitch(0, s) - a);
            leap[0][static_cast<std::size_t>(s)] = cost[0][static_cast<std::size_t>(s)];
        }
        for (std::size_t j = 1; j < m; ++j) {
            for (int s = 0; s < 5; ++s) {
                long long best = std::numeric_limits<long long>::max();
                long long bestLeap = 0;
                int bestFrom = 0;
                for (int q = 0; q < 5; ++q) {
                    const long long c
                        = cost[j - 1][static_cast<std::size_t>(q)] + std::llabs(pitch(j, s) - pitch(j - 1, q));
                    const long long l = leap[j - 1][static_cast<std::size_t>(q)];
                    // At equal cost the path with the smaller first leap wins. If that is equal
                    // too, the lower shift stays, because the shifts are tried from low to high.
                    if (c < best || (c == best && l < bestLeap)) {
                        best = c;
                        bestLeap = l;
                        bestFrom = q;
                    }
                }
                cost[j][static_cast<std::size_t>(s)] = best;
                leap[j][static_cast<std::size_t>(s)] = bestLeap;
                from[j][static_cast<std::size_t>(s)] = bestFrom;
            }
        }
        int end = 0;
        long long best = std::numeric_limits<long long>::max();
        long long bestLeap = 0;
        for (int s = 0; s < 5; ++s) {
            // The leap to the closing anchor counts too, so the last note is not chosen without
            // regard to what follows.
            const long long c = cost[m - 1][static_cast<std::size_t>(s)] + std::llabs(pitch(m - 1, s) - b);
            const long long l = leap[m - 1][static_cast<std::size_t>(s)];
            if (c < best || (c == best && l < bestLeap)) {
                best = c;
                bestLeap = l;
                end = s;
            }
        }
        // Walks back from the best last shift. Pitches change only here, after all costs have been
        // taken from the unshifted ones.
        for (std::size_t j = m; j-- > 0;) {
            Rendered& r = notes[run[j]];
            r.pitch = toInt(static_cast<long long>(r.pitch) + kShifts[end]);
            end = from[j][static_cast<std::size_t>(end)];
        }
    };

    long long anchor = notes[order[first]].pitch;
    std::vector<std::size_t> run;
    // Goes once around and ends on the first anchor again, so notes before it are joined to the
    // end of the line, as in a loop. With one anchor the run starts and ends on it.
    for (std::size_t step = 1; step <= n; ++step) {
        const std::size_t idx = order[(first + step) % n];
        if (notes[idx].lineFree) {
            run.push_back(idx);
            continue;
        }
        // solve reads the first element of the run, so an empty run between two neighbouring
        // anchors must not reach it.
        if (!run.empty()) {
            solve(run, anchor, notes[idx].pitch);
            run.clear();
        }
        anchor = notes[idx].pitch;
    }
}

// Places the tagged notes by the top line around them: tag 2, a colour tone, keeps its pitch class
// and gets an octave, while tag 1, a passing tone, gets a new pitch.
void placeContext(std::vector<Rendered>& notes, const Frame& frame)
{
    if (std::none_of(notes.begin(), notes.end(), [](const Rendered& r) { return r.contextTag != 0; }))
        return;
    std::vector<const Rendered*> tops;
    for (std::size_t idx : orderOf(notes)) {
        const Rendered& r = notes[idx];
        if (r.contextTag != 0)
            continue;
        if (!tops.empty() && r.start <= tops.back()->start + 1e-9)
            tops.back() = &r; // the same group: the later one is the higher
        else
            tops.push_back(&r);
    }
    // Without any untagged note the pitches from pitchesOf stay.
    if (tops.empty())
        return;
    // Tops never move, so their pitches and starts can be read while the tagged notes change.
    std::vector<std::pair<double, long long>> top;
    for (const Rendered* r : tops)
        top.emplace_back(r->start, r->pitch);

    for (Rendered& r : notes) {
        if (r.contextTag == 0)
            continue;
        // A note before the first top takes the last one as its predecessor, and one after the
        // last top takes the first as successor, so the line wraps as a loop does. Tops that start
        // with the note itself count as neither.
        long long prev = top.back().second;
        for (const auto& [start, pitch] : top)
            if (start < r.start - 1e-9)
                prev = pitch;
        long long next = top.front().second;
        for (const auto& [start, pitch] : top) {
            if (start > r.start + 1e-9) {
                next = pitch;
                break;
            }
        }
        if (r.contextTag == 2) {
            long long best = prev;
            long long bestCost = std::numeric_limits<long long>::max();
            // The range of 25 semitones holds every pitch class, so a match is always found. With
            // prev 0 and next 12, class 7 lands on 7, which costs 7 + 5, and not on -5, which
            // costs 5 + 17.
            for (long long x = prev - 12; x <= prev + 12; ++x) {
                if (mod12(x) != mod12(r.pitch))
                    continue;
                const long long c = std::llabs(x - prev) + std::llabs(x - next);
                const long long bestNear = std::llabs(best - prev);
                // At equal cost the pitch nearer to the previous top wins: class 0 between 0 and
                // 12 costs 12 at both ends and stays on 0.
                if (c < bestCost || (c == bestCost && std::llabs(x - prev) < bestNear)) {
                    best = x;
                    bestCost = c;
                }
            }
            r.pitch = toInt(best);
        } else {
            const ChordSpan chord = frame.hasChords ? chordOf(frame, spanAt(frame.track, r.start)) : frame.tonicChord;
            const std::array<bool, 12> tones = chordPcs(chord.root, chord.quality);
            const auto fits = [&](long long x) {
                // A passing tone must be in the key but not in the chord sounding at its start.
                return frame.keyMask[static_cast<std::size_t>(mod12(x))] && !tones[static_cast<std::size_t>(mod12(x))];
            };
            const long long lo = std::min(prev, next);
            const long long hi = std::max(prev, next);
            const double mid = (static_cast<double>(prev) + static_cast<double>(next)) / 2.0;
            long long chosen = 0;
            bool found = false;
            double bestDistance = 0.0;
            // Looks strictly between the two tops for the fitting pitch nearest their middle, the
            // lower one on a tie. Between 0 and 4 over a C major chord in C major that is 2.
            for (long long x = lo + 1; x < hi; ++x) {
                if (!fits(x))
                    continue;
                const double d = std::abs(static_cast<double>(x) - mid);
                if (!found || d < bestDistance - 1e-9) {
                    chosen = x;
                    bestDistance = d;
                    found = true;
                }
            }
            // Equal or adjacent tops leave no room between them, so the nearest steps above and
            // then below are tried. From 7 over the same chord, 8 is out of the key and 9 fits. If
            // nothing fits, the previous top is repeated.
            if (!found) {
                chosen = prev;
                for (long long x : {prev + 1, prev + 2, prev - 1, prev - 2}) {
                    if (fits(x)) {
                        chosen = x;
                        break;
                    }
                }
            }
            // The chosen pitch comes from the tops alone, so the note's own octave is added here.
            r.pitch = toInt(chosen + 12LL * r.octave);
        }
    }
}

// `sources` and `occurrences` may be null. When given, sources[i] is the index in `occurrences` of
// the degree note behind pattern note i.
Pattern renderWith(const DegreePart& part, const ChordTrack& track, Role role, const RenderOptions& options,
    std::vector<int>* sources, std::vector<DegreeNote>* occurrences)
{
    const Frame frame(track, role, &options, &part);
    const double p = partLength(part);
    double total = p;
    if (frame.hasChords && track.length > total)
        total = track.length;
    total = std::min(total, kMaxRenderBeats);

    Pattern pattern;
    pattern.lengthBeats = total;
    std::vector<Rendered> rendered;
    std::vector<DegreeNote> occ;

    // A part far shorter than the track would repeat without end; such a part renders nothing.
    const bool repeats = (total - 1e-9) / p <= kMaxRenderBeats * 64.0;
    for (int r = 0; repeats && r * p < total - 1e-9; ++r) {
        for (const DegreeNote& n : part.notes) {
            // Notes that start outside the part's length are left out, since they would fall into
            // another repetition.
            if (!(n.start >= 0.0 && n.start < p - 1e-9))
                continue;
            const double t = r * p + n.start;
            if (!(t < total - 1e-9))
                continue;
            DegreeNote o = n;
            o.start = t;
            // The index this occurrence gets when it is added at the end of the loop body. Each
            // note that reaches this point must be added there, even one without sound, or later
            // indexes would shift.
            const int number = static_cast<int>(occ.size());
            const double length = n.length > 0.0 ? n.length : 0.0;
            // Only a written bass degree without octave or accidental leaves its octave open.
            // Degree 1 and notes with an octave keep their place and act as anchors.
            const bool lineFree = role == Role::bass && n.written && n.kind == DegreeKind::degree && n.value != 1
                && n.octave == 0 && n.accidental == 0;
            std::uint8_t tag = 0;
            if (options.stackNotes && n.kind == DegreeKind::passing)
                tag = 1;
            else if (options.stackNotes && n.kind == DegreeKind::colour && n.octave == 0)
                tag = 2;
            const auto emit = [&](double start, double len, long long pitch) {
                rendered.push_back({start, len, toInt(pitch), n.velocity, number, lineFree, !n.written, tag, n.octave});
                // The index stays valid while `rendered` grows, which a reference would not.
                return rendered.size() - 1;
            };

            if (n.kind == DegreeKind::approachBelow || n.kind == DegreeKind::approachAbove) {
                // Aims at the chord after the note's own time, so the chord sounding under the
                // approach does not matter.
                const long long b = frame.bassSemi(frame.next(t));
                emit(t, length, (n.kind == DegreeKind::approachBelow ? b - 1 : b + 1) + 12LL * n.octave + n.accidental);
            } else if (n.kind == DegreeKind::fixed) {
                emit(t, length, static_cast<long long>(n.value) + 12LL * n.octave + n.accidental + frame.tonicShift);
            } else {
                SpanHit hit = chosenSpan(frame, t, length);
                if (n.written && !options.holdThroughChanges && frame.hasChords && t + length > hit.end + 1e-9) {
                    // Voiced again at each chord change; common tones sound on as one note.
                    // The rendering's end is no change: past it the track only begins again,
                    // and a piece voiced there would start outside the pattern.
                    const double e = std::min(t + length, total);
                    std::vector<std::pair<int, std::size_t>> previous;
                    double s = t;
                    for (int segment = 0; segment < kMaxSegments && e - 1e-9 > s; ++segment) {
                        const std::vector<int> pitches
                            = pitchesOf(frame, o, chordOf(frame, hit), role, options.stackNotes);
                        const double z = std::min(hit.end, e);
                        const bool whole = z >= e - 1e-9;
                        // A piece that covers the whole note keeps the given length, even where it
                        // runs past the end of the rendering. Cut pieces end at the chord change.
                        const double segmentLength = (s == t && whole) ? length : z - s;
                        std::vector<std::pair<int, std::size_t>> current;
                        for (int pitch : pitches) {
                            const auto held = std::find_if(previous.begin(), previous.end(),
                                [&](const std::pair<int, std::size_t>& pr) { return pr.first == pitch; });
                            // A pitch found in both chords lengthens the note already sounding:
                            // from 0, 4, 7 to 0, 4, 9 only 9 starts anew. Notes not found again
                            // keep the end they have.
                            if (held != previous.end()) {
                                Rendered& note = rendered[held->second];
                                note.length = (note.start == t && whole) ? length : z - note.start;
                                current.push_back(*held);
                                // Removed so that one sounding note cannot carry two equal pitches
                                // of the new chord.
                                previous.erase(held);
                            } else {
                                current.emplace_back(pitch, emit(s, segmentLength, pitch));
                            }
                        }
                        previous = std::move(current);
                        // Also stops when a span does not reach past the current time, as the loop
                        // would then make no progress.
                        if (!(e - 1e-9 > z) || !(z > s))
                            break;
                        s = z;
                        hit = spanAt(frame.track, z);
                    }
                } else {
                    for (int pitch : pitchesOf(frame, o, chordOf(frame, hit), role, options.stackNotes))
                        emit(t, length, pitch);
                }
            }
            occ.push_back(o);
        }
    }

    // The order matters: placeContext measures from the tops, so the free notes must have their
    // final octave first.
    placeLine(rendered);
    placeContext(rendered, frame);

    for (Rendered& r : rendered) {
        const long long pitch = r.pitch;
        if (!options.keepRegister) {
            // Without register each pitch is folded into the octave that starts on the tonic
            // shift: for -5 that is -5 to 6.
            r.pitch = toInt(frame.tonicShift + mod12(pitch - frame.tonicShift));
        } else if (r.played) {
            // Played notes keep their octave within -36 to 36 and otherwise move by the fewest
            // octaves that bring them back: -40 gives 15 / 12 = 1 octave, so -28, and 50 gives 25
            // / 12 = 2, so 26.
            if (pitch < -36)
                r.pitch = toInt(pitch + 12 * ((-36 - pitch + 11) / 12));
            else if (pitch > 36)
                r.pitch = toInt(pitch - 12 * ((pitch - 36 + 11) / 12));
        } else {
            r.pitch = library::seatInWindow(r.pitch, frame.tonicShift);
        }
    }

    // Sorted after the register step, which can change which pitch is lower. Length and velocity
    // break the remaining ties.
    std::stable_sort(rendered.begin(), rendered.end(), [](const Rendered& a, const Rendered& b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.pitch != b.pitch)
            return a.pitch < b.pitch;
        if (a.length != b.length)
            return a.length < b.length;
        return a.velocity < b.velocity;
    });
    // Cutting after the sort drops the latest notes rather than those of the last degree note.
    if (rendered.size() > kMaxRenderedNotes)
        rendered.resize(kMaxRenderedNotes);
    pattern.notes.reserve(rendered.size());
    for (const Rendered& r : rendered) {
        pattern.notes.push_back({r.start, r.length, r.pitch, r.velocity});
        // Filled in the same loop as the notes, so both lists keep the same order and size.
        if (sources != nullptr)
            sources->push_back(r.source);
    }
    if (occurrences != nullptr)
        *occurrences = std::move(occ);
    return pattern;
}

} // namespace detail

Pattern renderDegrees(const DegreePart& part, const ChordTrack& track, Role role, const RenderOptions& options)
{
    return detail::renderWith(part, track, role, options, nullptr, nullptr);
}

} // namespace jorv::harmony
