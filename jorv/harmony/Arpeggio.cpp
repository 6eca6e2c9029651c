/*
 * Turns an arpeggio shape into a part whose notes are named by their role in the chord, not by
 * fixed pitches. `shapeFor` picks a shape from genre and instrument. `write` first places the hand
 * around an optional centre, then fills the steps with bass, chord tones and rests, turns some
 * off-beat tones into passing or colour notes, and finally sets lengths and velocities. `centreOf`
 * reduces a pattern to one middle pitch, a value of the kind `write` takes as its centre. The
 * random numbers come from one generator seeded by the shape, so the order of the draws is part of
 * the result.
 */
#include "jorv/harmony/Arpeggio.h"

#include "jorv/harmony/PartCleanup.h"
#include "jorv/library/GenreStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace jorv::harmony::arp {
namespace {

// Names are compared whole. A genre outside the table matches nothing, so the caller falls through
// to its general values.
bool genreIs(int genre, std::initializer_list<std::string_view> words)
{
    if (genre < 0 || genre >= library::kGenreCount)
        return false;
    const std::string_view name = library::kGenres[static_cast<std::size_t>(genre)];
    return std::find(words.begin(), words.end(), name) != words.end();
}

// Lengths are in beats. A rate other than 0 or 1 is read as sixteenth triplets, six steps to a
// beat.
double stepLength(const Shape& shape)
{
    switch (shape.rate) {
    case 0:
        return 0.5;
    case 1:
        return 0.25;
    default:
        return 1.0 / 6.0;
    }
}

// Order 3 without any steps does not count as custom; `cycleOf` then plays upwards.
bool customOrder(const Shape& shape)
{
    return shape.order == 3 && shape.stepCount > 0;
}

// The order of tone indices; -1 is a rest.
std::vector<int> cycleOf(const Shape& shape, int count)
{
    std::vector<int> cycle;
    if (customOrder(shape)) {
        // Custom indices are held within -1 to 7, so any negative step becomes the one rest value
        // and the highest is the eighth tone.
        const int n = std::min(shape.stepCount, 16);
        for (int i = 0; i < n; ++i)
            cycle.push_back(std::clamp<int>(shape.steps[static_cast<std::size_t>(i)], -1, 7));
        return cycle;
    }
    for (int t = 0; t < count; ++t)
        cycle.push_back(t);
    // Up and down leaves out both ends on the way back, so they do not sound twice in a row: four
    // tones give 0 1 2 3 2 1. With two tones or fewer it is the same as up.
    if (shape.order == 1)
        std::reverse(cycle.begin(), cycle.end());
    else if (shape.order == 2 && count > 2)
        for (int t = count - 2; t >= 1; --t)
            cycle.push_back(t);
    return cycle;
}

// The tones after the bass of one broken-chord group of `size` steps.
std::vector<int> brokenGroup(const Shape& shape, int count, int size, int group)
{
    std::vector<int> base;
    if (customOrder(shape)) {
        base = cycleOf(shape, count);
    } else {
        for (int t = 0; t < count; ++t)
            base.push_back(t);
        // Up and down turns around from one group to the next: with three tones, group 0 runs 0 1
        // 2 and group 1 runs 2 1 0.
        if (shape.order == 1 || (shape.order == 2 && group % 2 != 0))
            std::reverse(base.begin(), base.end());
    }
    std::vector<int> out;
    // The bass takes the first step, so size − 1 tones are needed, and a short order is repeated
    // to fill them. It starts again from its beginning in the next group.
    for (int k = 0; k < size - 1; ++k)
        out.push_back(base.empty() ? 0 : base[static_cast<std::size_t>(k) % base.size()]);
    return out;
}

// The middle and the top of the shape's nominal pitches, three chord tones to an octave.
std::pair<int, int> reachOf(const Shape& shape, int count)
{
    std::vector<int> pitches;
    int top = 0;
    const auto add = [&](const std::vector<int>& tones) {
        for (int t : tones) {
            if (t < 0)
                continue;
            static constexpr int kNominal[3] = {2, 6, 9};
            // Tone 4 is the second tone of the second octave: 12 + 6 = 18. The top uses 11 instead
            // of the nominal pitch, here 23, which leaves room for a chord whose tones lie higher.
            pitches.push_back(12 * (t / 3) + kNominal[t % 3]);
            top = std::max(top, 12 * (t / 3) + 11);
        }
    };
    if (shape.broken) {
        const int perBeat = shape.rate == 0 ? 2 : shape.rate == 1 ? 4 : 6;
        // The -10 stands for the bass note. Both kinds of group are counted, because an up and
        // down order plays different tones in odd groups when it has more tones than steps.
        pitches.push_back(-10);
        add(brokenGroup(shape, count, 2 * perBeat, 0));
        pitches.push_back(-10);
        add(brokenGroup(shape, count, 2 * perBeat, 1));
    } else {
        add(cycleOf(shape, count));
    }
    // An order made of rests has no pitches, so the values of a plain one-octave triad are used.
    if (pitches.empty())
        return {6, 11};
    std::sort(pitches.begin(), pitches.end());
    return {pitches[(pitches.size() - 1) / 2], top};
}

// The SplitMix64 generator: the state moves on by a fixed amount and is then mixed. `next` keeps
// the top 53 bits, which a double holds exactly, and scales them to 0 up to but not including 1.
struct SplitMix {
    std::uint64_t state;
    double next()
    {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }
};

// A step starts out silent, so one that is left untouched is a rest.
struct Step {
    DegreeKind kind = DegreeKind::degree;
    int value = 0;
    bool sounds = false;
};

} // namespace

Shape shapeFor(int genre, int instrument)
{
    // The instrument decides first, and the genre is asked only when the instrument settles
    // nothing.
    bool broken = false;
    if (instrument == 12 || instrument == kAskBroken)
        broken = true;
    else if (instrument == 14 || instrument == kAskSynth)
        broken = false;
    else
        broken = genreIs(genre, {"rock", "hip-hop", "lo-fi", "funk", "soul", "afrobeat", "reggaeton", "world"});

    Shape s;
    s.steps = {};
    s.stepCount = 0;
    s.seed = 0;
    s.broken = broken;
    if (broken) {
        s.rate = 0;
        s.order = 0;
        s.octaves = 1;
        s.gate = 1.0f;
        s.passing = 0.0f;
        s.colour = genreIs(genre, {"lo-fi", "soul", "hip-hop"}) ? 0.6f : 0.25f;
        if (genreIs(genre, {"funk"})) {
            s.rate = 1;
            s.gate = 0.45f;
        }
        if (genreIs(genre, {"rock", "reggaeton", "afrobeat", "world"}))
            s.order = 2;
    } else {
        struct Row {
            std::initializer_list<std::string_view> genres;
            std::uint8_t rate, order;
            int octaves;
            float gate, colour, passing;
        };
        // The first row naming the genre wins. A genre in none of them keeps the values set just
        // before the loop.
        static const Row kRows[] = {
            {{"house"}, 1, 2, 2, 0.5f, 0.3f, 0.15f},
            {{"techno"}, 1, 0, 1, 0.35f, 0.15f, 0.1f},
            {{"trance"}, 1, 0, 2, 0.5f, 0.25f, 0.1f},
            {{"drum-and-bass"}, 0, 2, 2, 0.5f, 0.25f, 0.15f},
            {{"pop", "dubstep"}, 0, 0, 1, 0.6f, 0.3f, 0.2f},
            {{"disco"}, 1, 3, 1, 0.4f, 0.15f, 0.0f},
            {{"garage"}, 0, 2, 1, 0.4f, 0.45f, 0.1f},
            {{"trap"}, 2, 0, 2, 0.4f, 0.2f, 0.1f},
            {{"cinematic", "ambient"}, 0, 0, 2, 0.9f, 0.5f, 0.0f},
        };
        s.rate = 1;
        s.order = 0;
        s.octaves = 1;
        s.gate = 0.5f;
        s.colour = 0.25f;
        s.passing = 0.15f;
        for (const Row& row : kRows) {
            if (!genreIs(genre, row.genres))
                continue;
            s.rate = row.rate;
            s.order = row.order;
            s.octaves = row.octaves;
            s.gate = row.gate;
            s.colour = row.colour;
            s.passing = row.passing;
            break;
        }
        // The row for this genre asks for the custom order, which needs steps to take effect.
        // Index 3 is the first chord tone an octave up, so it alternates with the lower tones 0
        // and 1.
        if (genreIs(genre, {"disco"})) {
            s.steps[0] = 0;
            s.steps[1] = 3;
            s.steps[2] = 1;
            s.steps[3] = 3;
            s.stepCount = 4;
        }
    }
    s.bars = 2;
    return s;
}

DegreePart write(const Shape& shape, std::optional<int> centre)
{
    DegreePart part;
    part.length = 4.0 * library::legalBars(shape.bars);
    const double s = stepLength(shape);
    // Rounding is needed because a sixth of a beat is not exact in binary: two bars are 8 beats,
    // which make 48 triplet steps or 32 sixteenths.
    const int stepCount = static_cast<int>(std::lround(part.length / s));
    const int perBeat = static_cast<int>(std::lround(1.0 / s));
    int octaves = std::clamp(shape.octaves, 1, 3);

    int hand = -5;
    if (centre) {
        // The sums are done in 64 bits, so a centre near the limits of int cannot overflow.
        const long long c = *centre;
        bool placed = false;
        // Tries the widest span first and gives up an octave at a time until the part fits between
        // -12 and 23. The aim is a middle one octave from the centre, below it first for a broken
        // chord and above it first otherwise. For centre 0 and three rising tones the middle is 6,
        // so the hand becomes 0 + 12 − 6 = 6.
        for (int n = octaves; n >= 1 && !placed; --n) {
            const auto [m, top] = reachOf(shape, std::min(3 * n, 8));
            const long long up = c + 12 - m;
            const long long down = c - 12 - m;
            const long long tries[2] = {shape.broken ? down : up, shape.broken ? up : down};
            for (long long h : tries) {
                if (h >= -12 && h + top <= 23) {
                    hand = static_cast<int>(h);
                    octaves = n;
                    placed = true;
                    break;
                }
            }
        }
        // Nothing fits, so both hands are pushed into range and the one whose middle is nearer to
        // an octave from the centre wins. A custom order of 0 and 3 around centre 0 has middle 2
        // and top 23: the hands 10 and -14 become 0 and -12, whose middles are 2 and 10 away, so
        // -12 is taken.
        if (!placed) {
            const auto [middle, top] = reachOf(shape, 3);
            const long long m = middle;
            const long long highest = std::max(23 - top, -12);
            const long long a = std::clamp<long long>(c + 12 - m, -12, highest);
            const long long l = std::clamp<long long>(c - 12 - m, -12, highest);
            const auto measure = [&](long long h) { return std::llabs(std::llabs(h + m - c) - 12); };
            const bool takeUpper = measure(a) < measure(l) || (measure(a) == measure(l) && !shape.broken);
            hand = static_cast<int>(takeUpper ? a : l);
            octaves = 1;
        }
    }
    part.hand = hand;
    if (stepCount < 1)
        return part;

    const int count = std::min(3 * octaves, 8);
    // A broken chord repeats its bass every two beats: 4 steps in eighths, 8 in sixteenths.
    const int group = std::max(1, 2 * perBeat);
    std::vector<Step> steps(static_cast<std::size_t>(stepCount));
    const std::vector<int> cycle = cycleOf(shape, count);
    std::vector<int> tones;
    int tonesGroup = -1;
    for (int i = 0; i < stepCount; ++i) {
        Step& st = steps[static_cast<std::size_t>(i)];
        int t = 0;
        if (shape.broken) {
            const int p = i % group;
            if (p == 0) {
                st = {DegreeKind::bass, 1, true};
                continue;
            }
            // The tones are rebuilt when a new group begins, which lets the direction change from
            // group to group.
            if (tonesGroup != i / group) {
                tonesGroup = i / group;
                tones = brokenGroup(shape, count, group, tonesGroup);
            }
            t = tones[static_cast<std::size_t>(p - 1)];
        } else {
            t = cycle.empty() ? 0 : cycle[static_cast<std::size_t>(i) % cycle.size()];
        }
        // Tone indices count from 0 and note values from 1. A rest stays as the silent step it
        // began as.
        if (t >= 0)
            st = {DegreeKind::chordTone, t + 1, true};
    }

    // The velocities further down draw from this same generator, so one more or one fewer draw in
    // this pass changes all of them.
    SplitMix rng {shape.seed ^ 0xA5A5A5A55A5A5A5Aull};
    const auto anchors = [&](int i) {
        // Neighbours wrap round the ends, so the last step looks at the first, as in a part that
        // repeats. Adding the count first keeps the index of -1 from going negative.
        const Step& st = steps[static_cast<std::size_t>((i + stepCount) % stepCount)];
        return st.sounds && (st.kind == DegreeKind::chordTone || st.kind == DegreeKind::bass);
    };
    for (int i = 0; i < stepCount; ++i) {
        Step& st = steps[static_cast<std::size_t>(i)];
        if (!st.sounds || st.kind != DegreeKind::chordTone || i % perBeat == 0)
            continue;
        // Both numbers are drawn before either is tested, so changing one chance leaves the draws
        // of later steps as they were.
        const double u1 = rng.next();
        const double u2 = rng.next();
        // A passing note needs a chord tone or bass on both sides. A step already changed no
        // longer counts as one, so two passing notes cannot be neighbours.
        if (u1 < shape.passing && anchors(i - 1) && anchors(i + 1))
            st = {DegreeKind::passing, 1, true};
        else if (u2 < shape.colour / 2.0)
            st = {DegreeKind::colour, 1, true};
    }

    // A gate that is not finite counts as half a step, since clamping would let NaN through.
    const double gate = std::isfinite(shape.gate) ? std::clamp(static_cast<double>(shape.gate), 0.05, 1.0) : 0.5;
    for (int i = 0; i < stepCount; ++i) {
        const Step& st = steps[static_cast<std::size_t>(i)];
        if (!st.sounds)
            continue;
        DegreeNote note;
        note.start = i * s;
        // At full gate the tones of a broken chord ring until the next bass: in eighths, the
        // second of four steps lasts 3 × 0.5 = 1.5 beats.
        if (shape.broken && shape.gate >= 0.999f)
            note.length = (group - i % group) * s;
        else
            note.length = std::max(gate * s, library::kShortestNote);
        // Accents fall from the beat at 0.9 over the bass at 0.85 and the half beat at 0.75 to the
        // rest at 0.65. The bass is tested first, as it too lies on a beat. The half beat is
        // compared with a tolerance because triplet starts are rounded.
        double velocity = 0.65;
        if (st.kind == DegreeKind::bass)
            velocity = 0.85;
        else if (i % perBeat == 0)
            velocity = 0.9;
        else if (std::abs(note.start * 2.0 - std::round(note.start * 2.0)) <= 2e-9)
            velocity = 0.75;
        // Shifts the accent by up to 0.03 either way.
        velocity += rng.next() * 0.06 - 0.03;
        note.velocity = static_cast<float>(std::clamp(velocity, 0.05, 1.0));
        note.kind = st.kind;
        note.value = st.value;
        note.octave = 0;
        note.accidental = 0;
        note.written = true;
        part.notes.push_back(note);
    }
    return part;
}

int centreOf(const Pattern& pattern)
{
    if (pattern.notes.empty())
        return 0;
    std::vector<int> pitches;
    pitches.reserve(pattern.notes.size());
    for (const Note& n : pattern.notes)
        pitches.push_back(n.semi);
    // For an even number of notes this is the lower of the two middle ones, so the result is a
    // pitch the pattern contains: of four, the second lowest. Sorting part of a copy leaves the
    // pattern's order alone.
    const std::size_t mid = (pitches.size() - 1) / 2;
    std::nth_element(pitches.begin(), pitches.begin() + static_cast<std::ptrdiff_t>(mid), pitches.end());
    return pitches[mid];
}

} // namespace jorv::harmony::arp
