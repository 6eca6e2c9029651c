/*
 * Finds one chord per beat from a loop's notes. The notes are first clipped and scaled onto a beat
 * grid, then gathered into a pitch-class histogram and a lowest note for each beat. Those give a
 * score for every chord state, and a Viterbi pass picks the path with the best total after paying
 * for chord changes. The confidences are worked out afterwards from the beat's own scores, not
 * from the path. A state number packs root × 10 + type, so the type table must keep ten entries in
 * step with kStates.
 */
#include "jorv/harmony/ChordBeats.h"

#include "jorv/harmony/ChordHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace jorv::harmony {

namespace {

constexpr int kStates = 121; // root × 10 + type, and 120 for no chord
constexpr int kNoChord = 120;
// In beats: a shorter touch still counts in the histogram but can't set the lowest note or be
// listed as sounding.
constexpr double kLowOverlap = 0.25;
constexpr double kSilence = 0.000001;
// Indexed by beat modulo 4: a change costs least on the first beat of a bar, less on the third
// than on the second or fourth.
constexpr std::array<double, 4> kSwitchCost {0.1, 0.45, 0.22, 0.45};
// Divides score differences before the exponential, so a lead of 0.05 makes a state e (about 2.7)
// times as likely.
constexpr double kTemperature = 0.05;

int pcOf(int pitch)
{
    const int r = pitch % 12;
    return r < 0 ? r + 12 : r;
}

double calibrated(double x, double a, double b)
{
    // The clamp keeps the logarithm finite at 0 and 1. The log-odds are then scaled by a, shifted
    // by b and turned back into a probability: x = 0.5 has log-odds 0, so with b = 1.913 it
    // becomes about 0.87.
    x = std::clamp(x, 0.000001, 0.999999);
    return 1.0 / (1.0 + std::exp(-(a * std::log(x / (1.0 - x)) + b)));
}

// The whole beats [first, last) that a note from `start` to `end` touches, within 0 … beats.
std::pair<int, int> beatRange(double start, double end, int beats)
{
    // Written as negated comparisons so that NaN times also give the empty range.
    if (!(end > 0.0) || !(start < beats))
        return {0, 0};
    const int first = start > 0.0 ? static_cast<int>(std::floor(start)) : 0;
    // The end is compared as a double before the cast, so a huge value never reaches int. A note
    // from 1.5 to 3.0 gives [1, 3), beats 1 and 2.
    const double last = std::ceil(end);
    return {first, last >= beats ? beats : static_cast<int>(last)};
}

} // namespace

View view(const std::vector<CalcNote>& notes, double length, double beats, double bpm)
{
    View v;
    double g = 0.0;
    if (length > 0.0) {
        g = length;
    } else {
        for (const CalcNote& n : notes)
            g = std::max(g, n.start + n.length);
    }
    if (!(g > 0.0) || !std::isfinite(g))
        return v;
    double scale = 1.0;
    if (beats > 0.0) {
        v.beats = beats;
        scale = beats / g;
    } else if (bpm > 0.0) {
        // Rounds to whole bars of four: 120 bpm over 7.8 s is 15.6 beats or 3.9 bars, so 16 beats.
        // The scale then stretches the notes to fill exactly those 16.
        v.beats = std::max(4.0, 4.0 * std::floor(bpm * g / 60.0 * 0.25 + 0.5));
        scale = v.beats / g;
    } else {
        v.beats = g;
    }
    v.notes.reserve(notes.size());
    for (const CalcNote& n : notes) {
        const double s = std::max(n.start, 0.0);
        const double e = std::min(n.start + n.length, g);
        if (!(s < e))
            continue;
        v.notes.push_back({s * scale, e * scale, n.pitch, n.amp});
    }
    return v;
}

std::vector<int> sounding(const std::vector<BN>& notes, int beat)
{
    std::vector<int> out;
    for (const BN& n : notes) {
        const double overlap = std::min(beat + 1.0, n.end) - std::max(static_cast<double>(beat), n.start);
        if (overlap >= kLowOverlap)
            out.push_back(n.pitch);
    }
    // Sorting must come first, because unique removes just neighbouring duplicates.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<BeatChord> chordBeats(const View& view, int beats)
{
    if (beats < 1)
        return {};
    const auto n = static_cast<std::size_t>(beats);

    // Histograms and low notes.
    std::vector<std::array<double, 12>> hist(n, std::array<double, 12> {});
    std::vector<int> low(n, -1);
    for (const BN& note : view.notes) {
        const auto [first, last] = beatRange(note.start, note.end, beats);
        for (int j = first; j < last; ++j) {
            const double overlap = std::min(j + 1.0, note.end) - std::max(static_cast<double>(j), note.start);
            if (!(overlap > 0.0))
                continue;
            hist[static_cast<std::size_t>(j)][static_cast<std::size_t>(pcOf(note.pitch))] += note.weight * overlap;
            int& l = low[static_cast<std::size_t>(j)];
            if (overlap >= kLowOverlap && (l < 0 || note.pitch < l))
                l = note.pitch;
        }
    }

    // Emissions, worked out again where needed rather than kept for every beat.
    const auto emissions = [&](std::size_t j, std::array<double, kStates>& e) {
        double sum = 0.0;
        for (double v : hist[j])
            sum += v;
        // In a silent beat no chord leads every chord by 1.0. That outweighs a change out and a
        // change back, at most 0.45 + 0.22 on neighbouring beats, so even one silent beat ends as
        // no chord.
        if (!(sum > kSilence)) {
            e.fill(-0.5);
            e[kNoChord] = 0.5;
            return;
        }
        const int bass = low[j] >= 0 ? pcOf(low[j]) : -1;
        // State 37 means root 3 with type 7, "sus4".
        for (int s = 0; s < kNoChord; ++s)
            e[static_cast<std::size_t>(s)]
                = detail::chordScore(hist[j], bass, s / 10, detail::kDetectTypes[static_cast<std::size_t>(s % 10)]);
        // A fixed bar for no chord: a beat whose templates all score below 0.25 leans towards it.
        e[kNoChord] = 0.25;
    };

    // Smoothing.
    const auto bestOf = [](const std::array<double, kStates>& row) {
        int best = 0;
        for (int s = 1; s < kStates; ++s)
            if (row[static_cast<std::size_t>(s)] > row[static_cast<std::size_t>(best)])
                best = s;
        return best;
    };
    // One byte is enough for states up to 120. Row 0 is never read, since the first beat has no
    // predecessor.
    std::vector<std::array<std::uint8_t, kStates>> pred(n);
    std::array<double, kStates> running {};
    std::array<double, kStates> e {};
    emissions(0, running);
    for (std::size_t t = 1; t < n; ++t) {
        emissions(t, e);
        const int best = bestOf(running);
        const double cost = kSwitchCost[t % 4];
        // The cost is the same whichever chord is entered, so the best running state is the one
        // predecessor worth comparing with staying. This saves trying all 121 × 121 pairs.
        const double switching = running[static_cast<std::size_t>(best)] - cost;
        std::array<double, kStates> next {};
        for (int s = 0; s < kStates; ++s) {
            const auto k = static_cast<std::size_t>(s);
            const double staying = running[k];
            // A tie keeps the chord.
            const bool stay = staying >= switching;
            next[k] = (stay ? staying : switching) + e[k];
            pred[t][k] = static_cast<std::uint8_t>(stay ? s : best);
        }
        running = next;
    }
    std::vector<int> path(n);
    path[n - 1] = bestOf(running);
    // Walks back from the best final state, reading at each beat which state led to it.
    for (std::size_t t = n - 1; t > 0; --t)
        path[t - 1] = pred[t][static_cast<std::size_t>(path[t])];

    std::vector<BeatChord> out(n);
    for (std::size_t j = 0; j < n; ++j) {
        BeatChord& c = out[j];
        c.low = low[j];
        c.notes = sounding(view.notes, static_cast<int>(j));
        const int s = path[j];
        // The beat keeps its low note and sounding pitches but stays at root -1 with zero
        // confidences.
        if (s == kNoChord)
            continue;
        emissions(j, e);
        // Subtracting the top score makes the largest exponent 0, so the exponentials can't
        // overflow and their sum is at least 1.
        double top = e[0];
        for (double v : e)
            top = std::max(top, v);
        std::array<double, kStates> prob {};
        double sum = 0.0;
        for (std::size_t k = 0; k < prob.size(); ++k) {
            prob[k] = std::exp((e[k] - top) / kTemperature);
            sum += prob[k];
        }
        // Adds up the ten types on the chosen root, states 30 to 39 for state 37, so the root can
        // be certain while its type is not.
        double rootSum = 0.0;
        for (int t = 0; t < 10; ++t)
            rootSum += prob[static_cast<std::size_t>(s / 10 * 10 + t)];
        c.root = s / 10;
        c.q = detail::kDetectTypes[static_cast<std::size_t>(s % 10)].quality;
        c.bass = low[j] >= 0 ? pcOf(low[j]) : -1;
        c.p = calibrated(prob[static_cast<std::size_t>(s)] / sum, 0.449, 1.913);
        c.rootP = calibrated(rootSum / sum, 0.731, 2.326);
    }
    return out;
}

} // namespace jorv::harmony
