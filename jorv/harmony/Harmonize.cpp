/*
 * Chooses chord progressions to go under a melody and orders them by complexity around one lead.
 * harmonize reduces the hearing to weighted sixteenths with melodyOf, and scoreLibrary lays the
 * progression table under them and returns candidates sorted by rank. Candidates with the same
 * root motion form a group, a group goes to the simpler or the more complex side of the lead, and
 * representative picks the member that speaks for it. Groups point into the sorted library and the
 * side lists point into the groups, so neither may change once those pointers are taken.
 */
#include "jorv/harmony/Harmonize.h"

#include "jorv/harmony/ChordHelpers.h"
#include "jorv/harmony/ChordScale.h"
#include "jorv/harmony/Progressions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string_view>

namespace jorv::harmony {

namespace detail {

namespace {

// Beyond any real window; keeps a broken length from asking for the moon.
constexpr double kMaxSixteenths = 1 << 19;

// The % operator keeps the sign of its left side, so -1 gives -1 and is lifted to 11. The wide
// parameter lets callers add a root and a tonic without overflowing an int.
int mod12(long long v)
{
    const int r = static_cast<int>(v % 12);
    return r < 0 ? r + 12 : r;
}

} // namespace

// The search for a span resumes at the last one found and never goes back, so steps must come in
// ascending index and spans in ascending start. Steps beyond the last span's end are scored
// against that last span.
Fit scoreUnder(const std::vector<Step>& steps, const std::vector<ChordSpan>& spans, bool low)
{
    Fit out;
    if (spans.empty())
        return out;
    std::vector<std::array<bool, 12>> pcs;
    pcs.reserve(spans.size());
    for (const ChordSpan& s : spans)
        pcs.push_back(chordPcs(s.root, s.quality));
    std::size_t current = 0;
    double total = 0.0;
    double score = 0.0;
    for (const Step& step : steps) {
        const double time = step.index * 0.25;
        std::size_t at = spans.size() - 1;
        // The tolerance gives a step on a boundary to the span that begins there: with spans of 4
        // beats, step 16 falls at 4.0, which is no longer inside the first span, so the second is
        // taken.
        for (std::size_t k = current; k < spans.size(); ++k)
            if (spans[k].start + spans[k].length - 1e-9 > time) {
                at = k;
                break;
            }
        current = at;
        const ChordSpan& span = spans[at];
        const std::array<bool, 12>& tones = pcs[at];
        const int pc = mod12(step.pitch);
        total += step.weight;
        const bool chordTone = span.root >= 0 && tones[static_cast<std::size_t>(pc)];
        if (chordTone) {
            score += step.weight;
            const int bass = span.bass >= 0 ? span.bass : span.root;
            if (low && pc == mod12(bass))
                score += 0.5 * step.weight;
        } else if (step.index % 4 == 0 && tones[static_cast<std::size_t>(mod12(pc - 1))]) {
            // Other notes outside the chord cost nothing here, but their weight is already in the
            // total, so they still pull the fit towards 0.
            score -= step.weight;
        }
    }
    // The larger divisor matches the bass bonus and keeps the top fit at 1. Two low steps of
    // weight 1, one on the bass and one on another chord tone, score 1.5 + 1 = 2.5 over 3, a fit
    // of about 0.83.
    out.weight = low ? total * 1.5 : total;
    out.fit = out.weight > 0.0 ? score / out.weight : 0.0;
    return out;
}

// Starts are left out because the lengths in sequence fix them. Four beats of root 0 with quality
// "m7" and bass -1 read "0m7/-1:16 ".
std::string signatureOf(const std::vector<ChordSpan>& spans)
{
    std::string out;
    for (const ChordSpan& s : spans) {
        out += std::to_string(s.root);
        out += s.quality;
        out += '/';
        out += std::to_string(s.bass);
        out += ':';
        out += std::to_string(std::lround(s.length * 4.0));
        out += ' ';
    }
    return out;
}

namespace {

// Appends to motion and roots, so they must be empty on entry, and reads option.complexity, which
// must already be set.
void describe(Cand& c, const std::vector<ChordSpan>& spans)
{
    // A root of -1 is possible, so the start value is -2 to make sure the first span is recorded.
    int last = -2;
    std::set<int> counted;
    double tierTime = 0.0;
    double time = 0.0;
    for (const ChordSpan& s : spans) {
        // Neighbouring spans on one root share an entry, so a change of quality or bass alone
        // leaves the motion as it was. Roots 0, 0, 7 starting at beats 0, 4, 8 give "0@0 7@32 ".
        if (s.root != last) {
            c.motion += std::to_string(s.root) + "@" + std::to_string(std::lround(s.start * 4.0)) + " ";
            c.roots += std::to_string(s.root) + " ";
            if (s.root >= 0)
                counted.insert(s.root);
        }
        last = s.root;
        if (s.root >= 0) {
            tierTime += tierOf(s.quality) * s.length;
            time += s.length;
        }
    }
    c.rootCount = static_cast<std::int32_t>(counted.size());
    c.baseComplexity = c.option.complexity - (time > 0.0 ? tierTime / time : 0.0);
}

// The roots, lengths and basses of a row laid under the melody, before the tier picks the
// words; nothing when the row cannot be laid.
struct Laid {
    int chord; // index into the row's chords
    double start;
    double length;
};

// A row shorter than the melody is repeated from its first chord and cut off at the melody's end.
// A longer row is only ever squeezed, never cut.
std::optional<std::vector<Laid>> layRow(const Progression& row, double melodyBeats)
{
    if (row.chordCount <= 0 || !(melodyBeats > 0.0))
        return std::nullopt;
    double rowBeats = 0.0;
    double shortest = 1e300;
    for (int c = 0; c < row.chordCount; ++c) {
        rowBeats += row.chords[static_cast<std::size_t>(c)].beats;
        shortest = std::min<double>(shortest, row.chords[static_cast<std::size_t>(c)].beats);
    }
    if (!(rowBeats > 0.0))
        return std::nullopt;
    double factor = 1.0;
    if (rowBeats > melodyBeats + 1e-6) {
        const double times = rowBeats / melodyBeats;
        // Squeezing needs a whole ratio and at least 2 beats for the shortest chord afterwards. A
        // 32-beat row of 4-beat chords fits 16 beats at factor 0.5; under 8 beats its chords would
        // last 1 beat, so it is refused.
        if (std::fabs(times - std::round(times)) > 1e-6)
            return std::nullopt;
        factor = melodyBeats / rowBeats;
        if (shortest * factor < 2.0 - 1e-9)
            return std::nullopt;
    }
    std::vector<Laid> laid;
    double pos = 0.0;
    int c = 0;
    while (pos < melodyBeats - 1e-6) {
        const double chordLength = row.chords[static_cast<std::size_t>(c)].beats * factor;
        const double length = std::min(chordLength, melodyBeats - pos);
        // Refuses a stub at the end: 4-beat chords under 18 beats finish with a 2-beat chord and
        // pass, while under 17 beats the last would get 1 beat. Chords that are shorter than 2
        // beats by themselves need their full length.
        if (length < std::min(chordLength, 2.0) - 1e-6)
            return std::nullopt;
        laid.push_back({c, pos, length});
        pos += length;
        c = (c + 1) % row.chordCount;
    }
    return laid;
}

double averageTier(const std::vector<ChordSpan>& spans)
{
    double tierTime = 0.0;
    double time = 0.0;
    for (const ChordSpan& s : spans)
        if (s.root >= 0) {
            tierTime += tierOf(s.quality) * s.length;
            time += s.length;
        }
    return time > 0.0 ? tierTime / time : 0.0;
}

} // namespace

std::optional<Melody> melodyOf(const Hearing& hearing, const Region& region, const KeyEstimate& key)
{
    if (!hearing.tonal || key.tonic < 0 || (!(region.bpm > 0.0) && !hearing.beats))
        return std::nullopt;
    const BeatView v = view(hearing, region);
    if (!v.timed || !(v.length > 0.0))
        return std::nullopt;
    // The small addition keeps a length just under a whole sixteenth from losing it: 3.9999999
    // beats still give 16.
    const double sixteenths = std::floor(4.0 * v.length + 1e-6);
    if (!(sixteenths >= 1.0))
        return std::nullopt;
    const int n = static_cast<int>(std::min(sixteenths, kMaxSixteenths));

    Melody m;
    for (int i = 0; i < n; ++i) {
        const double middle = (i + 0.5) * 0.25;
        const BeatNote* top = nullptr;
        for (const BeatNote& note : v.notes)
            if (note.start <= middle && note.end > middle && (top == nullptr || note.pitch > top->pitch))
                top = &note;
        // Silent sixteenths add no step, so index can jump and must not be taken for a position in
        // the vector. The added 0.5 leaves a note of velocity 0 with some weight.
        if (top != nullptr)
            m.steps.push_back({i, top->pitch, metricalWeight(i) * (top->velocity + 0.5)});
    }
    if (m.steps.empty())
        return std::nullopt;
    std::vector<int> pitches;
    pitches.reserve(m.steps.size());
    for (const Step& s : m.steps)
        pitches.push_back(s.pitch);
    std::sort(pitches.begin(), pitches.end());
    // With an even number of steps this takes the upper of the two middle pitches.
    m.low = pitches[pitches.size() / 2] < 52;
    m.beats = v.length;
    return m;
}

std::vector<Cand> scoreLibrary(const Melody& melody, const KeyEstimate& key, int genre, std::vector<std::string>& seen)
{
    std::vector<Cand> out;
    const Progression* table = progressionTable();
    const bool keyMinor = key.minor != 0;
    for (int r = 0; r < kProgressionCount; ++r) {
        const Progression& row = table[r];
        int tonic = key.tonic;
        // A row of the other mode is moved to the relative key, which shares the same scale: under
        // A minor (9) a major row gets 9 + 3 = 0, C, and under C major (0) a minor row gets 0 + 9
        // = 9, A.
        if (progressionIsMinor(row.mode) != keyMinor)
            tonic = mod12(static_cast<long long>(tonic) + (keyMinor ? 3 : 9));
        const std::optional<std::vector<Laid>> laid = layRow(row, melody.beats);
        if (!laid)
            continue;
        // Tier -1 stands for the row's own qualities. It comes last, so when they equal one of the
        // ladder tiers the copy with the plain tier number is the one kept.
        for (const int tier : {0, 1, 2, -1}) {
            std::vector<ChordSpan> spans;
            spans.reserve(laid->size());
            for (const Laid& l : *laid) {
                const ProgressionChord& chord = row.chords[static_cast<std::size_t>(l.chord)];
                ChordSpan s;
                s.start = l.start;
                s.length = l.length;
                s.root = mod12(static_cast<long long>(chord.root) + tonic);
                s.quality = tier < 0 ? chord.quality : chord.ladder[static_cast<std::size_t>(tier)];
                s.bass = chord.bass < 0 ? -1 : mod12(static_cast<long long>(chord.bass) + tonic);
                spans.push_back(std::move(s));
            }
            std::string signature = signatureOf(spans);
            // This also drops a layout that another row or the written chords have already
            // supplied.
            if (std::find(seen.begin(), seen.end(), signature) != seen.end())
                continue;
            seen.push_back(signature);

            Cand c;
            c.option.id = row.id;
            c.option.name = row.name;
            c.option.track.length = melody.beats;
            c.option.track.spans = spans;
            c.option.track.key = key;
            c.option.complexity = complexityOf(c.option.track);
            c.option.fit = static_cast<float>(scoreUnder(melody.steps, spans, melody.low).fit);
            if (tier >= 0) {
                c.option.tier = tier;
            } else {
                double tierTime = 0.0;
                for (const ChordSpan& s : spans)
                    tierTime += tierOf(s.quality) * s.length;
                c.option.tier = static_cast<std::int32_t>(std::lround(tierTime / melody.beats));
            }
            // The range test comes before the shift, so a genre of -1 never reaches it.
            const bool genreMatch = genre >= 0 && genre <= 18 && ((row.genres >> genre) & 1u);
            // Fit dominates and the rest are nudges. With equal common values, a genre match at
            // tier 2 with fit 0.60 gets 0.60 + 0.02 - 0.06 = 0.56 and falls behind a match at tier
            // 0 with fit 0.55, which gets 0.57.
            c.rank = c.option.fit + (genreMatch ? 0.02 : 0.0) + row.common * 0.004 - 0.03 * c.option.tier;
            c.signature = std::move(signature);
            describe(c, spans);
            out.push_back(std::move(c));
        }
    }
    // Ties fall back to id and then tier, so equal ranks come out in the same order on each run.
    std::stable_sort(out.begin(), out.end(), [](const Cand& a, const Cand& b) {
        if (a.rank != b.rank)
            return a.rank > b.rank;
        if (a.option.id != b.option.id)
            return a.option.id < b.option.id;
        return a.option.tier < b.option.tier;
    });
    return out;
}

} // namespace detail

namespace {

using detail::Cand;

struct Group {
    std::string key; // the root motion
    std::vector<const Cand*> members; // in rank order
    bool few = false; // the first member has fewer than two distinct roots
};

enum class Side { simpler, complex };

// The member that represents a group on a side for a target tier, or none.
const Cand* representative(const Group& g, Side side, int target, const Cand& lead, double floor)
{
    const auto onTerms = [&](const Cand* c) {
        return side == Side::simpler ? c->option.complexity <= lead.option.complexity
                                     : c->option.complexity >= lead.option.complexity;
    };
    // Takes the stricter of two limits: the floor common to the groups, and 0.1 below the fit of
    // this group's best-ranked member. Within them the nearest tier wins, and on equal distance
    // the better-ranked member stays.
    const double least = std::max(floor, static_cast<double>(g.members.front()->option.fit) - 0.1);
    const Cand* best = nullptr;
    int bestDistance = 0;
    for (const Cand* c : g.members) {
        if (!onTerms(c) || c->option.fit < least)
            continue;
        const int distance = std::abs(c->option.tier - target);
        if (best == nullptr || distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    if (best != nullptr)
        return best;
    // With no member inside the tighter limit, the target tier is given up and the best-ranked one
    // above the floor is taken. Neither pass lets the target decide whether a member exists, only
    // which one it is.
    for (const Cand* c : g.members)
        if (onTerms(c) && c->option.fit >= floor)
            return c;
    return nullptr;
}

} // namespace

// An empty result with chosen at -1 comes back for a count of zero or less, for no melody, or when
// there is neither a written track nor a candidate.
HarmonizeResult harmonize(const Hearing& hearing, const Region& region, const KeyEstimate& key, int genre, int count,
    const ChordTrack* written)
{
    HarmonizeResult result;
    if (count <= 0)
        return result;
    const std::optional<detail::Melody> melody = detail::melodyOf(hearing, region, key);
    if (!melody)
        return result;

    std::vector<std::string> seen;
    std::optional<Cand> seed;
    if (written != nullptr && !written->empty()) {
        std::vector<ChordSpan> laid;
        double time = 0.0;
        // Copies the written chords end to end over the melody's length. A missing span or a
        // length that is not positive ends the walk early, which keeps the loop from standing
        // still.
        while (time < melody->beats - 1e-9) {
            const detail::SpanHit hit = detail::spanAt(*written, time);
            if (hit.span == nullptr)
                break;
            const double length = std::min(melody->beats, hit.end) - time;
            if (!(length > 1e-9))
                break;
            laid.push_back({time, length, hit.span->root, hit.span->quality, hit.span->bass});
            time += length;
        }
        Cand c;
        c.option.id = "seed";
        c.option.name = "as written";
        // The option carries the track exactly as given, and its complexity and tier come from it
        // too, while fit, signature and motion are taken from the copy laid over the melody.
        c.option.track = *written;
        c.option.complexity = complexityOf(*written);
        c.option.fit = static_cast<float>(detail::scoreUnder(melody->steps, laid, melody->low).fit);
        c.option.tier = static_cast<std::int32_t>(std::lround(detail::averageTier(written->spans)));
        c.rank = 1e9;
        c.signature = detail::signatureOf(laid);
        // Must precede scoreLibrary, which then skips a row that would repeat the written chords.
        seen.push_back(c.signature);
        detail::describe(c, laid);
        seed = std::move(c);
    }

    const std::vector<Cand> library = detail::scoreLibrary(*melody, key, genre, seen);
    if (library.empty() && !seed)
        return result;

    std::vector<Group> groups;
    for (const Cand& c : library) {
        if (seed && c.motion == seed->motion)
            continue;
        // The library is in rank order, so groups appear in the order of their best members and
        // each group's front is its best.
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.key == c.motion; });
        if (g == groups.end()) {
            groups.push_back({c.motion, {}, c.rootCount < 2});
            g = groups.end() - 1;
        }
        g->members.push_back(&c);
    }

    const Cand* lead = nullptr;
    if (seed) {
        lead = &*seed;
    } else {
        // Without a seed nothing was skipped, so the first group exists and holds the top
        // candidate. Removing the group keeps other tiers of the lead's motion out of the options;
        // the lead itself lives in the library and survives.
        lead = groups.front().members.front();
        groups.erase(groups.begin());
    }
    int fewAllowance = 0;
    // At most one group with fewer than two roots may join. If the lead is such a candidate
    // itself, it must fit at least 0.1 better than the front of the best group with more roots:
    // 0.70 against 0.55 allows one, 0.70 against 0.65 none.
    if (lead->rootCount >= 2) {
        fewAllowance = 1;
    } else {
        double bestOther = -1e9;
        for (const Group& g : groups)
            if (!g.few)
                bestOther = std::max(bestOther, static_cast<double>(g.members.front()->option.fit));
        if (lead->option.fit - bestOther >= 0.1)
            fewAllowance = 1;
    }
    const double floor = lead->option.fit - 0.4;

    std::vector<const Group*> simpler;
    std::vector<const Group*> complex;
    for (const Group& g : groups) {
        const double base = g.members.front()->baseComplexity;
        Side side;
        if (base < lead->baseComplexity - 1e-6)
            side = Side::simpler;
        else if (base > lead->baseComplexity + 1e-6)
            side = Side::complex;
        else
            side = simpler.size() <= complex.size() ? Side::simpler : Side::complex;
        // Tested before the allowance, so a group without a usable member does not use it up. A
        // group that passes here also yields an option in pick, whatever tier is asked for there.
        if (representative(g, side, lead->option.tier, *lead, floor) == nullptr)
            continue;
        if (g.few) {
            if (fewAllowance == 0)
                continue;
            --fewAllowance;
        }
        (side == Side::simpler ? simpler : complex).push_back(&g);
    }

    // The lead takes one place. With count 5 each side may have 2; if only 1 simpler group exists,
    // the spare place goes to the complex side, which then gets 3.
    const std::size_t places = static_cast<std::size_t>(count - 1);
    std::size_t simplerShare = std::min(places / 2, simpler.size());
    std::size_t complexShare = std::min(places / 2, complex.size());
    std::size_t left = places - simplerShare - complexShare;
    while (left > 0 && (simplerShare < simpler.size() || complexShare < complex.size())) {
        if (simplerShare < simpler.size()) {
            ++simplerShare;
            --left;
        }
        if (left > 0 && complexShare < complex.size()) {
            ++complexShare;
            --left;
        }
    }
    // Both lists are still in rank order, so this drops the lowest-ranked groups. Sorting by base
    // complexity first would drop the wrong ones.
    simpler.resize(simplerShare);
    complex.resize(complexShare);
    const auto byBase = [](const Group* a, const Group* b) {
        const Cand& x = *a->members.front();
        const Cand& y = *b->members.front();
        if (x.baseComplexity != y.baseComplexity)
            return x.baseComplexity < y.baseComplexity;
        return x.rank > y.rank;
    };
    std::stable_sort(simpler.begin(), simpler.end(), byBase);
    std::stable_sort(complex.begin(), complex.end(), byBase);

    const auto pick = [&](const std::vector<const Group*>& side, Side which) {
        std::vector<ProgressionOption> options;
        for (std::size_t i = 0; i < side.size(); ++i) {
            // Tiers step towards the lead on the simpler side: for a lead at tier 2 and two groups
            // the targets are 0 and 1. On the complex side the target is 2, except 1 for the first
            // group beside a lead at tier 0.
            int target = 0;
            if (which == Side::simpler)
                target = std::max(0, lead->option.tier - static_cast<int>(side.size()) + static_cast<int>(i));
            else
                target = lead->option.tier + static_cast<int>(i) == 0 ? 1 : 2;
            if (const Cand* c = representative(*side[i], which, target, *lead, floor))
                options.push_back(c->option);
        }
        // The chosen tiers can upset the order by base complexity, so the finished options are
        // sorted again. As representative keeps each side on its own side of the lead, the joined
        // list rises throughout.
        std::stable_sort(options.begin(), options.end(),
            [](const ProgressionOption& a, const ProgressionOption& b) { return a.complexity < b.complexity; });
        return options;
    };
    std::vector<ProgressionOption> lower = pick(simpler, Side::simpler);
    std::vector<ProgressionOption> higher = pick(complex, Side::complex);
    result.chosen = static_cast<std::int32_t>(lower.size());
    result.options = std::move(lower);
    result.options.push_back(lead->option);
    result.options.insert(result.options.end(), higher.begin(), higher.end());
    return result;
}

} // namespace jorv::harmony
