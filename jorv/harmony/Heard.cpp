/*
 * Reads a key and a chord track out of heard notes and rates how clearly the notes support a given
 * track. keyOf passes on a stated key or estimates one from the pitch-class histogram. heard
 * scores the chord states on each beat and follows the best path through them, so a chord changes
 * only when the gain outweighs the cost. chordConfidence builds the same beat features again and
 * measures a span's chord against its strongest rival. Both chord functions rely on onBeats to
 * refuse input that cannot be laid on beats.
 */
#include "jorv/harmony/Heard.h"

#include "jorv/harmony/ChordHelpers.h"
#include "jorv/harmony/ChordScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace jorv::harmony {

namespace {

// Krumhansl–Kessler probe-tone profiles, tonic first.
constexpr std::array<double, 12> kKKMajor {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kKKMinor {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

constexpr std::array<int, 7> kMajorSteps {0, 2, 4, 5, 7, 9, 11};

// The cost of changing chord on each beat of the bar.
constexpr std::array<double, 4> kChangeCost {0.1, 0.45, 0.22, 0.45};

// Twelve roots times ten chord types, plus one state for no chord. A state is root * 10 + type, so
// 73 is root 7 with type 3, and the highest, 120, still fits the std::uint8_t used for the way
// back.
constexpr int kStates = 121;
constexpr int kNoChord = 120;
constexpr double kMaxBeats = 1 << 17;

int mod12(long long v)
{
    const int r = static_cast<int>(v % 12);
    return r < 0 ? r + 12 : r;
}

// The profile is turned so that its first entry falls on the tonic: for tonic 7, pitch class 7
// reads entry 0 and pitch class 2 reads entry 7.
double pearson(const std::array<double, 12>& bins, const std::array<double, 12>& profile, int tonic)
{
    double meanA = 0.0;
    double meanB = 0.0;
    for (std::size_t pc = 0; pc < 12; ++pc) {
        meanA += bins[pc];
        meanB += profile[static_cast<std::size_t>(mod12(static_cast<long long>(pc) - tonic))];
    }
    meanA /= 12.0;
    meanB /= 12.0;
    double cov = 0.0;
    double varA = 0.0;
    double varB = 0.0;
    for (std::size_t pc = 0; pc < 12; ++pc) {
        const double a = bins[pc] - meanA;
        const double b = profile[static_cast<std::size_t>(mod12(static_cast<long long>(pc) - tonic))] - meanB;
        cov += a * b;
        varA += a * a;
        varB += b * b;
    }
    // A flat histogram has no variance and would lead to a division by zero, so it counts as no
    // correlation.
    if (!(varA > 0.0) || !(varB > 0.0))
        return 0.0;
    return cov / std::sqrt(varA * varB);
}

// Whether a hearing and region can be read as chords on beats, and how many whole beats.
struct Beats {
    detail::BeatView view;
    int n = 0;
    bool ok = false;
};

// Only whole beats are counted in n; view.length keeps the remainder. Callers must look at ok
// before using either.
Beats onBeats(const Hearing& hearing, const Region& region)
{
    Beats b;
    if (!hearing.tonal || !(hearing.beats || region.bpm > 0.0))
        return b;
    b.view = detail::view(hearing, region);
    if (!b.view.timed)
        return b;
    const double whole = std::floor(b.view.length + 1e-6);
    if (!(whole >= 1.0))
        return b;
    // Beyond any real window (a day of music); keeps a broken length from asking for the moon.
    b.n = static_cast<int>(std::min(whole, kMaxBeats));
    b.ok = true;
    return b;
}

// Gives 4 for a major third, 3 for a minor third and 0 for neither. The major third is looked for
// first, so a quality holding both counts as major.
int thirdClass(std::string_view quality)
{
    const std::vector<int> iv = detail::intervalsMod12(quality);
    if (std::find(iv.begin(), iv.end(), 4) != iv.end())
        return 4;
    if (std::find(iv.begin(), iv.end(), 3) != iv.end())
        return 3;
    return 0;
}

} // namespace

namespace detail {

// Gives the pitch class that is lowest on at least half of the beats from first up to, but not
// including, end, or -1. On equal counts the lower pitch class wins.
int majorityBass(const std::vector<std::int32_t>& lowest, int first, int end)
{
    std::array<int, 12> counts {};
    for (int b = std::max(first, 0); b < end && b < static_cast<int>(lowest.size()); ++b)
        if (lowest[static_cast<std::size_t>(b)] >= 0)
            ++counts[static_cast<std::size_t>(mod12(lowest[static_cast<std::size_t>(b)]))];
    int best = 0;
    for (int pc = 1; pc < 12; ++pc)
        if (counts[static_cast<std::size_t>(pc)] > counts[static_cast<std::size_t>(best)])
            best = pc;
    const int count = counts[static_cast<std::size_t>(best)];
    // Beats without a bass stay in the divisor. Over four beats, 0, 0, 7 and none give 0, since 2
    // * 2 >= 4, while 0, 4, 7 and none give -1.
    if (count >= 1 && count * 2 >= end - first)
        return best;
    return -1;
}

} // namespace detail

KeyEstimate keyOf(const Hearing& hearing, const Region& region, const KeyEstimate& hint)
{
    // A hint from these two sources overrides the notes, and its tonic moves with the region's
    // transposition.
    if ((hint.source == 1 || hint.source == 2) && hint.tonic >= 0) {
        KeyEstimate stated = hint;
        stated.tonic = mod12(static_cast<long long>(hint.tonic) + region.transpose);
        return stated;
    }
    const detail::BeatView view = detail::view(hearing, region);
    const std::array<double, 12> bins = detail::pcHistogram(view.notes);
    double sum = 0.0;
    for (const double v : bins)
        sum += v;
    if (!(sum > 0.0))
        return KeyEstimate {};

    std::array<double, 12> fit {};
    double best = -1.0;
    for (int k = 0; k < 12; ++k) {
        double in = 0.0;
        for (const int step : kMajorSteps)
            in += bins[static_cast<std::size_t>(mod12(k + step))];
        // The share of the sound that lies in the major scale on k. Only the best-fitting scales
        // go on, and the profiles then decide between the tonics that share those notes.
        fit[static_cast<std::size_t>(k)] = in / sum;
        best = std::max(best, fit[static_cast<std::size_t>(k)]);
    }

    struct Candidate {
        int tonic;
        bool minor;
        double score;
    };
    std::vector<Candidate> candidates;
    for (int i = 0; i < 12; ++i) {
        if (fit[static_cast<std::size_t>(i)] >= best - 1e-9)
            candidates.push_back({i, false, pearson(bins, kKKMajor, i)});
        // A minor key is tested through its relative major, three semitones up: A minor (9) uses
        // the scale on 0.
        if (fit[static_cast<std::size_t>(mod12(i + 3))] >= best - 1e-9) {
            double score = pearson(bins, kKKMinor, i);
            // Only a positive score is raised, as multiplying a negative one would push minor
            // further down.
            if (score > 0.0)
                score *= 1.15;
            candidates.push_back({i, true, score});
        }
    }
    // Listed by tonic, major first: a stable sort keeps that order among equal scores.
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.score > b.score; });

    KeyEstimate key;
    key.tonic = candidates.front().tonic;
    key.minor = candidates.front().minor ? 1 : 0;
    // The gap between the two best scores sets the confidence: 0.85 against 0.70 gives 0.45, and a
    // tie gives 0.3.
    key.confidence = candidates.size() < 2
        ? 0.8f
        : static_cast<float>(std::clamp(candidates[0].score - candidates[1].score + 0.3, 0.1, 0.8));
    // Not one of the sources taken as stated above, so an estimate handed back as a hint is worked
    // out afresh.
    key.source = 3;
    return key;
}

ChordTrack heard(const Hearing& hearing, const Region& region, const KeyEstimate& key)
{
    ChordTrack track;
    const Beats beats = onBeats(hearing, region);
    if (!beats.ok)
        return track;
    const int n = beats.n;
    const detail::BeatFeatures features = detail::beatFeatures(beats.view.notes, n);

    // The best path: running totals per state, and per beat the state each one came from.
    std::array<double, kStates> total {};
    std::vector<std::array<std::uint8_t, kStates>> from(static_cast<std::size_t>(n));
    for (int b = 0; b < n; ++b) {
        const std::array<double, 12>& chroma = features.chroma[static_cast<std::size_t>(b)];
        double energy = 0.0;
        for (const double v : chroma)
            energy += v;
        const int lowest = features.bass[static_cast<std::size_t>(b)];
        const int bassPc = lowest >= 0 ? mod12(lowest) : -1;
        std::array<double, kStates> score {};
        // On a silent beat no chord leads by a full point. On a sounding beat it holds a steady
        // 0.25, which a chord has to beat to be worth naming.
        if (energy <= 1e-6) {
            score.fill(-0.5);
            score[kNoChord] = 0.5;
        } else {
            for (int s = 0; s < kNoChord; ++s)
                score[static_cast<std::size_t>(s)]
                    = detail::chordScore(chroma, bassPc, s / 10, detail::kDetectTypes[static_cast<std::size_t>(s % 10)]);
            score[kNoChord] = 0.25;
        }
        auto& back = from[static_cast<std::size_t>(b)];
        if (b == 0) {
            total = score;
            for (int s = 0; s < kStates; ++s)
                back[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(s);
            continue;
        }
        const auto leader = std::max_element(total.begin(), total.end()); // the first state holding the best
        // Leaving the leader is the only move worth comparing with staying, since the cost is the
        // same for any change on this beat. With a leader at 3.0 and b % 4 equal to 1, change is
        // 2.55: a state at 2.6 stays, one at 2.5 restarts from the leader. It is computed before
        // the loop, which overwrites total in place.
        const double change = *leader - kChangeCost[static_cast<std::size_t>(b % 4)];
        const auto leaderState = static_cast<std::uint8_t>(leader - total.begin());
        for (int s = 0; s < kStates; ++s) {
            const double stay = total[static_cast<std::size_t>(s)];
            if (stay >= change) { // staying wins a tie
                total[static_cast<std::size_t>(s)] = stay + score[static_cast<std::size_t>(s)];
                back[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(s);
            } else {
                total[static_cast<std::size_t>(s)] = change + score[static_cast<std::size_t>(s)];
                back[static_cast<std::size_t>(s)] = leaderState;
            }
        }
    }
    std::vector<int> path(static_cast<std::size_t>(n));
    int state = static_cast<int>(std::max_element(total.begin(), total.end()) - total.begin());
    for (int b = n - 1; b >= 0; --b) {
        path[static_cast<std::size_t>(b)] = state;
        // An entry names the state on the beat before, so the path can only be read from the end
        // backwards.
        state = from[static_cast<std::size_t>(b)][static_cast<std::size_t>(state)];
    }

    for (int b = 0; b < n;) {
        int e = b + 1;
        while (e < n && path[static_cast<std::size_t>(e)] == path[static_cast<std::size_t>(b)])
            ++e;
        const int s = path[static_cast<std::size_t>(b)];
        ChordSpan span;
        span.start = b;
        span.length = e - b;
        if (s != kNoChord) {
            span.root = s / 10;
            span.quality = detail::kDetectTypes[static_cast<std::size_t>(s % 10)].quality;
            const int bass = detail::majorityBass(features.bass, b, e);
            // A bass equal to the root is stored as -1, the mark for no separate bass.
            span.bass = bass == span.root ? -1 : bass;
        }
        track.spans.push_back(std::move(span));
        b = e;
    }
    // There is at least one whole beat and so at least one span. The last one takes in the part
    // beat left unread: with a view of 8.5 beats, a tail starting at 6 grows from 2 to 2.5.
    ChordSpan& tail = track.spans.back();
    tail.length = beats.view.length - tail.start;
    track.length = beats.view.length;
    track.key = key;
    return track;
}

// Averages over the spans by their beats. Spans without a root or outside the whole beats read are
// left out, and 0 comes back when none remain.
float chordConfidence(const Hearing& hearing, const Region& region, const ChordTrack& track)
{
    if (track.empty())
        return 0.0f;
    const Beats beats = onBeats(hearing, region);
    if (!beats.ok)
        return 0.0f;
    const int n = beats.n;
    const detail::BeatFeatures features = detail::beatFeatures(beats.view.notes, n);

    double sum = 0.0;
    double weight = 0.0;
    for (const ChordSpan& span : track.spans) {
        if (span.root < 0)
            continue;
        // Rounds outwards, so a beat the span only partly covers counts in full; the tolerance
        // stops tiny errors from pulling in a neighbour. A span from 1.5 to 3.0 reads beats 1 and
        // 2.
        const int first = static_cast<int>(std::clamp(std::floor(span.start + 1e-6), 0.0, static_cast<double>(n)));
        const int end = std::max(first,
            static_cast<int>(std::clamp(std::ceil(span.start + span.length - 1e-6), 0.0, static_cast<double>(n))));
        if (end == first)
            continue;
        std::array<double, 12> h {};
        for (int b = first; b < end; ++b)
            for (std::size_t pc = 0; pc < 12; ++pc)
                h[pc] += features.chroma[static_cast<std::size_t>(b)][pc];
        const int bass = detail::majorityBass(features.bass, first, end);
        const int root = mod12(span.root);

        // Stands in for a quality missing from the detect list. It borrows the text of
        // span.quality, which outlives it.
        detail::DetectType own {span.quality.c_str(), 0.0f};
        for (const detail::DetectType& t : detail::kDetectTypes)
            if (span.quality == t.quality) {
                own = t;
                break;
            }
        const double ownScore = detail::chordScore(h, bass, root, own);

        ChordSpan self = span;
        self.root = root;
        const ChordSpan band = bandChord(self, track.key);
        const int bandThird = thirdClass(band.quality);
        const std::array<bool, 12> ownPcs = detail::chordPcs(root, span.quality);
        double rival = -1.0;
        for (int c = 0; c < 12; ++c) {
            for (const detail::DetectType& t : detail::kDetectTypes) {
                if (c == root && thirdClass(t.quality) == 0)
                    continue; // the same root without a third says nothing against the chord
                ChordSpan other = self;
                other.root = c;
                other.quality = t.quality;
                const ChordSpan otherBand = bandChord(other, track.key);
                // A candidate that bandChord brings to the same root and third is no real
                // disagreement. The next test likewise passes over another name for the same
                // notes, as Am7 is for C6.
                if (otherBand.root == band.root && thirdClass(otherBand.quality) == bandThird)
                    continue;
                if (detail::chordPcs(c, t.quality) == ownPcs)
                    continue;
                rival = std::max(rival, detail::chordScore(h, bass, c, t));
            }
        }
        if (ownScore <= -1.0)
            continue;
        const double beatsOf = end - first;
        // A lead of 0.15 over the rival counts as full confidence, and being level or behind as
        // none. A score of 0.60 against 0.51 gives 0.6, so a span of 4 beats adds 2.4 to the sum
        // and 4 to the weight.
        sum += std::clamp((ownScore - rival) / 0.15, 0.0, 1.0) * beatsOf;
        weight += beatsOf;
    }
    return weight > 0.0 ? static_cast<float>(sum / weight) : 0.0f;
}

} // namespace jorv::harmony
