/*
 * Prepares note lists for key and chord detection and scores chord templates against them. A
 * window of a hearing becomes notes timed from the window's start, which are then summed into
 * pitch-class histograms or per-beat chroma and bass. Polyphony and coverage instead rasterise the
 * raw notes into a roll of 12-bit cells. The template score builds on the chord tones and takes a
 * histogram from any source, since it normalises it first. All functions are free of shared state
 * and return new lists rather than changing their input.
 */
#include "jorv/harmony/ChordHelpers.h"

#include "jorv/harmony/ChordStep.h"

#include <algorithm>
#include <cmath>

namespace jorv::harmony::detail {
namespace {

int pcOf(long long v)
{
    const long long r = v % 12;
    return static_cast<int>(r < 0 ? r + 12 : r);
}

// The most cells a roll holds; a note list spanning more is cut at the roll's end.
constexpr double kMaxRollCells = 1 << 24;

// The pitch classes sounding in each step of `step` (12 flags as bits), over the larger of
// the length and the latest note end, plus one cell.
std::vector<std::uint16_t> pcRoll(const std::vector<NoteEvent>& notes, double length, double step)
{
    if (!(step > 0.0) || !std::isfinite(step))
        return {};
    double span = length > 0.0 ? length : 0.0;
    for (const NoteEvent& n : notes)
        span = std::max(span, n.start + n.length);
    if (!std::isfinite(span))
        return {};
    // The cap is applied while the count is still a double, so a very long span can't ask for a
    // huge allocation or overflow the cast. A span of 2.0 at step 0.5 gives 4 + 1 = 5 cells.
    const double cells = std::min(std::ceil(span / step) + 1.0, kMaxRollCells);
    std::vector<std::uint16_t> roll(static_cast<std::size_t>(cells), 0);
    for (const NoteEvent& n : notes) {
        const double end = n.start + n.length;
        const double first = n.start > 0.0 ? std::floor(n.start / step) : 0.0;
        // The cell in which a note ends partway isn't marked, but a note always gets at least one
        // cell. At step 0.5 a note from 0.6 to 1.4 marks cell 1 alone.
        const double last = std::max(std::floor(end / step), first + 1.0);
        if (!(first < cells))
            continue;
        const auto from = static_cast<std::size_t>(first);
        const auto to = static_cast<std::size_t>(std::min(last, cells));
        const auto bit = static_cast<std::uint16_t>(1u << pcOf(n.pitch));
        for (std::size_t c = from; c < to; ++c)
            roll[c] |= bit;
    }
    return roll;
}

} // namespace

std::vector<int> chordTones(int root, std::string_view quality)
{
    if (root < 0)
        return {};
    std::vector<int> tones;
    for (int interval : library::chordIntervals(quality)) {
        // Root 9 with interval 7 is 16, which folds to 4. Intervals that fold onto a class already
        // found are skipped, which keeps the tone count right for chordScore.
        const int pc = pcOf(static_cast<long long>(root) + interval);
        if (std::find(tones.begin(), tones.end(), pc) == tones.end())
            tones.push_back(pc);
    }
    if (tones.empty())
        tones.push_back(pcOf(root));
    return tones;
}

std::array<bool, 12> chordPcs(int root, std::string_view quality)
{
    std::array<bool, 12> pcs {};
    for (int pc : chordTones(root, quality))
        pcs[static_cast<std::size_t>(pc)] = true;
    return pcs;
}

float metricalWeight(int sixteenth)
{
    // The conversion wraps modulo a multiple of 16, so negative steps keep their place in the bar:
    // -4 has low bits 12 and weighs 0.5.
    const unsigned bits = static_cast<unsigned>(sixteenth);
    if ((bits & 15u) == 0)
        return 1.0f;
    if ((bits & 15u) == 8)
        return 0.75f;
    if ((bits & 7u) == 4)
        return 0.5f;
    if ((bits & 1u) == 0)
        return 0.25f;
    return 0.12f;
}

BeatView view(const Hearing& hearing, const Region& region)
{
    BeatView v;
    const double total = hearing.length > 0.0 ? hearing.length : 0.0;
    // The region's bounds are fractions of the hearing's length, clamped to 0 … 1.
    double s = std::clamp(region.from, 0.0, 1.0) * total;
    double e = std::clamp(region.to, 0.0, 1.0) * total;
    // Without a length those fractions mean nothing, so the window runs from 0 to the latest note
    // end.
    if (!(total > 0.0)) {
        s = 0.0;
        e = 0.0;
        for (const NoteEvent& n : hearing.notes)
            e = std::max(e, n.start + n.length);
    }
    if (!(e - s > 0.0) || !std::isfinite(e - s))
        return v;
    double scale = 1.0;
    if (hearing.beats) {
        v.timed = true;
        // The notes are already in beats, so the region's beat count moves the window's end
        // instead of stretching the notes.
        v.length = region.beats > 0.0 ? region.beats : e - s;
        e = s + v.length;
    } else if (region.beats > 0.0) {
        v.timed = true;
        v.length = region.beats;
        // Eight seconds declared as 16 beats give a scale of 2 beats per second.
        scale = v.length / (e - s);
    } else if (region.bpm > 0.0) {
        v.timed = true;
        // 100 bpm over 10 s is 16.7 beats or 4.17 bars, which rounds to 4 bars: 16 beats at a
        // scale of 1.6.
        v.length = std::max(4.0, 4.0 * std::round(region.bpm * (e - s) / 60.0 / 4.0));
        scale = v.length / (e - s);
    } else {
        v.length = e - s;
    }
    for (const NoteEvent& n : hearing.notes) {
        // Clipping uses the hearing's own time; the shift to the window's start and the scaling
        // follow when the note is stored.
        const double from = std::max(n.start, s);
        const double to = std::min(n.start + n.length, e);
        if (!(to > from))
            continue;
        // Added in 64 bits and then clamped, so an extreme transposition can't overflow.
        const long long pitch = static_cast<long long>(n.pitch) + region.transpose;
        v.notes.push_back({(from - s) * scale, (to - s) * scale,
            static_cast<std::int32_t>(std::clamp<long long>(pitch, INT32_MIN, INT32_MAX)), n.velocity});
    }
    return v;
}

std::array<double, 12> pcHistogram(const std::vector<BeatNote>& notes)
{
    std::array<double, 12> h {};
    for (const BeatNote& n : notes)
        h[static_cast<std::size_t>(pcOf(n.pitch))] += n.end - n.start;
    return h;
}

std::vector<NoteEvent> dropShort(const std::vector<NoteEvent>& notes, double least)
{
    std::vector<NoteEvent> kept;
    for (const NoteEvent& n : notes)
        if (n.length >= least)
            kept.push_back(n);
    return kept;
}

std::vector<NoteEvent> dropPartials(const std::vector<NoteEvent>& notes)
{
    std::vector<NoteEvent> kept;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const NoteEvent& n = notes[i];
        double explained = 0.0;
        for (std::size_t j = 0; j < notes.size(); ++j) {
            const NoteEvent& p = notes[j];
            // Needing a strictly louder note means that two equally loud notes an octave apart
            // never remove each other. The search runs over the full input, so a note that is
            // itself dropped can still explain another.
            if (j == i || !(p.velocity > n.velocity))
                continue;
            // The second to fifth harmonics lie about 12, 19, 24 and 28 semitones above their
            // fundamental.
            const long long below = static_cast<long long>(n.pitch) - p.pitch;
            if (below != 12 && below != 19 && below != 24 && below != 28)
                continue;
            const double overlap = std::min(n.start + n.length, p.start + p.length) - std::max(n.start, p.start);
            if (overlap > 0.0)
                explained += overlap;
        }
        // Overlaps with several louder notes add up: 0.35 + 0.30 explains 0.65 of a note of length
        // 1, so it goes. A note of zero length also fails this test and is dropped.
        if (explained < 0.6 * n.length)
            kept.push_back(n);
    }
    return kept;
}

float polyShare(const std::vector<NoteEvent>& notes, double length, double step)
{
    int sounding = 0;
    int poly = 0;
    for (std::uint16_t cell : pcRoll(notes, length, step)) {
        if (cell == 0)
            continue;
        ++sounding;
        // Clearing the lowest set bit leaves something just when two or more classes sound: C and
        // E are 17, and 17 & 16 is 16. Octaves share a bit and count as one.
        if ((cell & (cell - 1)) != 0)
            ++poly;
    }
    return sounding == 0 ? 0.0f : static_cast<float>(poly) / static_cast<float>(sounding);
}

float noteCoverage(const std::vector<NoteEvent>& notes, double length, double step)
{
    if (!(length > 0.0))
        return 0.0f;
    const std::vector<std::uint16_t> roll = pcRoll(notes, length, step);
    if (roll.empty())
        return 0.0f;
    // The roll holds a spare cell and may run on past the length to the last note end, so the
    // count stops at the length: 2.0 at step 0.5 counts 4 cells.
    const std::size_t cells
        = std::min(roll.size(), static_cast<std::size_t>(std::min(std::ceil(length / step), kMaxRollCells)));
    if (cells == 0)
        return 0.0f;
    std::size_t sounding = 0;
    for (std::size_t c = 0; c < cells; ++c)
        if (roll[c] != 0)
            ++sounding;
    return static_cast<float>(static_cast<double>(sounding) / static_cast<double>(cells));
}

BeatFeatures beatFeatures(const std::vector<BeatNote>& notes, int beats)
{
    BeatFeatures f;
    const auto n = static_cast<std::size_t>(std::max(beats, 0));
    f.chroma.assign(n, {});
    f.bass.assign(n, -1);
    for (std::size_t b = 0; b < n; ++b) {
        const double lo = static_cast<double>(b);
        for (const BeatNote& note : notes) {
            const double overlap = std::min(lo + 1.0, note.end) - std::max(lo, note.start);
            if (!(overlap > 0.0))
                continue;
            // Any overlap adds to the chroma, weighted by velocity; the bass below also needs a
            // quarter beat.
            f.chroma[b][static_cast<std::size_t>(pcOf(note.pitch))] += note.velocity * overlap;
            if (overlap >= 0.25 && note.pitch < 1000 && (f.bass[b] < 0 || note.pitch < f.bass[b]))
                f.bass[b] = note.pitch;
        }
    }
    return f;
}

double chordScore(const std::array<double, 12>& histogram, int bass, int root, const DetectType& type)
{
    double sum = 0.0;
    for (double v : histogram)
        sum += v * v;
    // Scaling to unit length first gives the 0.35 bass bonus the same weight in loud and quiet
    // beats.
    const double norm = std::sqrt(sum);
    if (!(norm > 1e-12))
        return -1.0;
    std::array<double, 12> h {};
    for (std::size_t i = 0; i < 12; ++i)
        h[i] = histogram[i] / norm;
    if (bass >= 0)
        h[static_cast<std::size_t>(pcOf(bass))] += 0.35;
    if (root < 0)
        return -1.0;
    const std::vector<int> tones = chordTones(root, type.quality);
    if (tones.empty())
        return -1.0;
    // The bonus has changed the length, so it is measured again to keep the result a cosine.
    double adjusted = 0.0;
    for (double v : h)
        adjusted += v * v;
    double inChord = 0.0;
    for (int pc : tones)
        inChord += h[static_cast<std::size_t>(pc)];
    // The template has equal weight on its tones, hence the square root of their count. Three
    // equal tones that fill a three-tone chord, with the bass on one of them, give 2.082 / (1.732
    // × 1.236), about 0.97 before the penalty.
    return inChord / (std::sqrt(static_cast<double>(tones.size())) * std::sqrt(adjusted)) - type.penalty;
}

} // namespace jorv::harmony::detail
