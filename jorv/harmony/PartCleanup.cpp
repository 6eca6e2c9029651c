/*
 * Turns raw notes with free starts, lengths, pitches and velocities into bounded, sorted notes
 * that fit a loop of 1, 2, 4 or 8 bars. sanitisePart does the main pass: it thins recorded chords,
 * finds one octave shift for the part, seats each pitch around the key's root, then clamps and
 * sorts. sanitiseKitPart runs that pass once per pad, writes the pad index as the pitch and merges
 * doubles. The strum functions, the same-onset test and the chord-name speller stand apart from
 * that path. Nothing here keeps state between calls.
 */
#include "jorv/harmony/PartCleanup.h"

#include "jorv/library/NoteName.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace jorv::library {
namespace {

constexpr int kChordsInstrument = 13;

bool pitched(int instrument)
{
    return instrument >= 10 && instrument <= 17;
}

// The key's root placed nearest to C; 0 without a key.
int rootOffset(int tonic)
{
    if (tonic >= 0 && tonic <= 6)
        return tonic;
    // Tonics from 7 up drop an octave, so 7 gives -5 and 11 gives -1; the offset stays within -5
    // to 6.
    if (tonic >= 7 && tonic <= 11)
        return tonic - 12;
    return 0;
}

std::int64_t floorMod12(std::int64_t x)
{
    // The remainder takes the sign of x, so -1 % 12 is -1 and must be lifted to 11.
    const std::int64_t r = x % 12;
    return r < 0 ? r + 12 : r;
}

std::int64_t seat(std::int64_t pitch, std::int64_t base)
{
    // Counting down from base - 1 keeps the pitch class: with base 0, -14 gives 13, then 1, and
    // lands on -2.
    if (pitch < base - 12)
        return base - 1 - floorMod12(base - 1 - pitch);
    // With base 0, 24 drops one octave to 12 and 36 drops two to 12, while 23 stays put.
    if (pitch >= base + 24)
        return pitch - 12 * (1 + (pitch - base - 24) / 12);
    return pitch;
}

int toInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

int legalBars(int bars)
{
    if (bars >= 8)
        return 8;
    if (bars >= 4)
        return 4;
    if (bars >= 2)
        return 2;
    return 1;
}

void strumChords(std::vector<RawNote>& notes, double step)
{
    if (!(step > 0.0) || notes.size() < 2)
        return;
    std::stable_sort(notes.begin(), notes.end(), [](const RawNote& a, const RawNote& b) { return a.start < b.start; });
    std::size_t first = 0;
    while (first < notes.size()) {
        std::size_t end = first + 1;
        // The gap is measured from the group's first note, so a run of close notes cannot chain
        // into one stack: with starts 0, 0.01 and 0.02 the third begins a new group.
        while (end < notes.size() && notes[end].start - notes[first].start < kSameOnset)
            ++end;
        if (end - first >= 2) {
            const auto begin = notes.begin() + static_cast<std::ptrdiff_t>(first);
            std::stable_sort(begin, notes.begin() + static_cast<std::ptrdiff_t>(end),
                [](const RawNote& a, const RawNote& b) { return a.pitch < b.pitch; });
            for (std::size_t k = 1; k < end - first; ++k) {
                RawNote& n = notes[first + k];
                const double delay = static_cast<double>(k) * step;
                // A delayed note can pass the start of the next group, so the result may be out of
                // order by start; strumNotes sorts again for that.
                n.start += delay;
                n.length = std::max(kShortestNote, n.length - delay);
            }
        }
        first = end;
    }
}

void strumNotes(std::vector<Note>& notes, double step)
{
    std::vector<RawNote> raw;
    raw.reserve(notes.size());
    for (const Note& n : notes)
        raw.push_back({n.start, n.len, n.semi, n.vel});
    strumChords(raw, step);
    for (std::size_t i = 0; i < raw.size(); ++i)
        notes[i] = {raw[i].start, raw[i].length, raw[i].pitch, raw[i].velocity};
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
}

int partOctaveShift(const std::vector<RawNote>& notes)
{
    if (notes.empty())
        return 0;
    std::vector<int> pitches;
    pitches.reserve(notes.size());
    for (const RawNote& n : notes)
        pitches.push_back(n.pitch);
    // The lower of two middle notes is taken, index 1 of four, so the median is a pitch that
    // occurs in the part.
    const std::size_t mid = (pitches.size() - 1) / 2;
    std::nth_element(pitches.begin(), pitches.begin() + static_cast<std::ptrdiff_t>(mid), pitches.end());
    const std::int64_t median = pitches[mid];
    // A median of 38 gives 2 - 38 = -36, and -3 gives 9 + 3 = 12. The clamp bounds are multiples
    // of 12 too, so a clamped shift still moves by whole octaves.
    const std::int64_t shift = floorMod12(median) - median;
    return toInt(std::clamp<std::int64_t>(shift, -1'200'000, 1'200'000));
}

int seatInWindow(int pitch, int base)
{
    return toInt(seat(pitch, base));
}

std::vector<Note> sanitisePart(const std::vector<RawNote>& notes, int instrument, int bars, int tonic)
{
    const double partLength = 4.0 * legalBars(bars);
    const int offset = rootOffset(tonic);

    std::vector<RawNote> source;
    if (instrument == kChordsInstrument && notes.size() >= 2) {
        // A chords strip plays a recorded chord: one note, the lowest, per onset.
        std::vector<RawNote> sorted = notes;
        std::stable_sort(
            sorted.begin(), sorted.end(), [](const RawNote& a, const RawNote& b) { return a.start < b.start; });
        for (const RawNote& n : sorted) {
            // The window is measured from the note kept so far, and a lower note that replaces it
            // brings its own start along.
            if (!source.empty() && std::abs(n.start - source.back().start) < kSameOnset) {
                if (n.pitch < source.back().pitch)
                    source.back() = n;
                continue;
            }
            source.push_back(n);
        }
    } else {
        source = notes;
    }

    const bool tonal = pitched(instrument);
    int shift = 0;
    if (tonal) {
        // Notes outside the loop are dropped below, so they must not sway the register.
        std::vector<RawNote> inside;
        for (const RawNote& n : source)
            if (n.start >= 0.0 && n.start < partLength)
                inside.push_back(n);
        shift = partOctaveShift(inside);
    }

    std::vector<Note> out;
    for (const RawNote& n : source) {
        if (out.size() >= kMaxPartNotes)
            break;
        if (!(n.start >= 0.0 && n.start < partLength))
            continue; // also a start that is not a number
        Note note;
        note.start = n.start;
        if (tonal) {
            // Raw pitches count from the key's root. In a key on 7 the offset is -5: a pitch of 38
            // with shift -36 becomes 2, then -3, inside the window -17 to 18. The 64-bit sum
            // cannot overflow.
            const std::int64_t moved = std::clamp<std::int64_t>(std::int64_t {n.pitch} + shift, -1'000'000, 1'000'000);
            note.semi = toInt(seat(moved + offset, offset));
        }
        // NaN is tested first because std::clamp would let it through.
        if (std::isnan(n.length))
            note.len = 0.25;
        else
            note.len = std::clamp(n.length, kShortestNote, partLength);
        note.vel = std::isnan(n.velocity) ? 0.8f : std::clamp(n.velocity, 0.0f, 1.0f);
        out.push_back(note);
    }
    std::stable_sort(out.begin(), out.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
    return out;
}

std::vector<Note> mergeKitDoubles(std::vector<Note> notes)
{
    // Sorting by pad first makes doubles neighbours; by start alone a hit on another pad could
    // stand between them.
    std::stable_sort(notes.begin(), notes.end(),
        [](const Note& a, const Note& b) { return a.semi != b.semi ? a.semi < b.semi : a.start < b.start; });
    std::vector<Note> merged;
    for (const Note& n : notes) {
        if (!merged.empty() && merged.back().semi == n.semi && std::abs(n.start - merged.back().start) < kSameOnset) {
            merged.back().vel = std::max(merged.back().vel, n.vel);
            continue;
        }
        merged.push_back(n);
    }
    std::stable_sort(merged.begin(), merged.end(),
        [](const Note& a, const Note& b) { return a.start != b.start ? a.start < b.start : a.semi < b.semi; });
    return merged;
}

std::vector<Note> sanitiseKitPart(const std::array<std::vector<RawNote>, 8>& pads, int bars)
{
    static constexpr int kPadInstrument[8] = {0, 2, 3, 5, 5, 4, 1, 7};
    std::vector<Note> all;
    for (int pad = 0; pad < 8; ++pad) {
        for (Note n : sanitisePart(pads[static_cast<std::size_t>(pad)], kPadInstrument[pad], bars, -1)) {
            n.semi = pad;
            all.push_back(n);
        }
    }
    std::vector<Note> merged = mergeKitDoubles(std::move(all));
    // The notes are sorted by start here, so the cut drops the latest ones.
    if (merged.size() > kMaxKitNotes)
        merged.resize(kMaxKitNotes);
    return merged;
}

bool hasSimultaneousNotes(const std::vector<Note>& notes)
{
    std::vector<double> starts;
    starts.reserve(notes.size());
    for (const Note& n : notes)
        starts.push_back(n.start);
    // Once sorted, the closest pair is adjacent, so comparing neighbours is enough.
    std::sort(starts.begin(), starts.end());
    for (std::size_t i = 1; i < starts.size(); ++i)
        if (starts[i] - starts[i - 1] < kSameOnset)
            return true;
    return false;
}

std::vector<std::string> canonicalProgression(const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (const std::string& raw : names) {
        if (out.size() >= kMaxProgressionNames)
            break;
        std::string_view name = raw;
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
            name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.remove_suffix(1);
        if (name.empty())
            continue;
        std::string root(1, name[0]);
        if (root[0] >= 'a' && root[0] <= 'g')
            root[0] = static_cast<char>(root[0] - 'a' + 'A');
        if (name.size() >= 2 && (name[1] == '#' || name[1] == 'b'))
            root += name[1];
        if (semitoneOf(root) < 0)
            continue;
        const std::string_view suffix = name.substr(root.size());
        if (suffix.size() > 6)
            continue;
        bool plain = true;
        // One other character rejects the whole name, so "C/E" and "C7#9" are left out.
        for (char c : suffix)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                plain = false;
        if (!plain)
            continue;
        // Lower-casing would turn a capital "M" (major) into "m" (minor): a major mark, "M"
        // alone or before a digit, or "maj" in any case, becomes the quality table's "M"
        // ahead of the lower-cased rest.
        std::string_view rest = suffix;
        std::string spelled = root;
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        // "CM7" keeps its "M" and "Cmaj7" becomes "CM7", while "Cm7" matches neither branch and
        // stays minor.
        if (!rest.empty() && rest[0] == 'M' && (rest.size() == 1 || (rest[1] >= '0' && rest[1] <= '9'))) {
            spelled += 'M';
            rest.remove_prefix(1);
        } else if (rest.size() >= 3 && lower(rest[0]) == 'm' && lower(rest[1]) == 'a' && lower(rest[2]) == 'j') {
            spelled += 'M';
            rest.remove_prefix(3);
        }
        for (char c : rest)
            spelled += lower(c);
        out.push_back(std::move(spelled));
    }
    return out;
}

} // namespace jorv::library
