/*
 * Splits a track into labelled parts from its per-bar readings. findParts turns each usable bar
 * into a vector of nineteen values, measures how strongly the sound changes across the bar lines,
 * and picks the chain of boundaries with the best total score, in which contrast, part length and
 * position on the phrase grid count. Parts that sound alike share a label. pickCues runs last
 * because it reads the finished parts and the scaled contrast.
 */
#include "jorv/track/SongAnalysisDetail.h"

#include <algorithm>
#include <cmath>

namespace jorv::track::detail {

namespace {

constexpr int kBarValues = 19;
constexpr int kLongestPart = 128;
// Far below the -1e9 that lengthTerm gives a one-bar part, so a heavily penalised path still
// counts as reachable.
constexpr double kUnreachable = -1e300;
constexpr double kSameLabel = 1.25;

using BarVector = std::array<double, kBarValues>;

double distance(const BarVector& a, const BarVector& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum);
}

// Mean of bars from up to but not including to, clipped to the track; an empty range gives all
// zeros.
BarVector meanOf(const std::vector<BarVector>& v, int from, int to)
{
    BarVector m {};
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(v.size()));
    if (to <= from)
        return m;
    for (int j = from; j < to; ++j)
        for (std::size_t i = 0; i < m.size(); ++i)
            m[i] += v[static_cast<std::size_t>(j)][i];
    for (double& x : m)
        x /= to - from;
    return m;
}

// Tests the largest period first, so offset 24 fails 32 and 16 and earns 0.27. Offsets before the
// phrase bar are negative, but a remainder of zero works the same for them.
double phraseBonus(int offset)
{
    if (offset % 32 == 0)
        return 0.6;
    if (offset % 16 == 0)
        return 0.45;
    if (offset % 8 == 0)
        return 0.27;
    if (offset % 4 == 0)
        return 0.12;
    return offset % 2 == 0 ? 0.03 : -0.18;
}

double lengthTerm(int s, int e, int phrase)
{
    const int len = e - s;
    if (len < 2)
        return -1e9;
    // Parts of two to four bars are tolerated only when either end lies on the eight-bar grid
    // counted from phrase.
    if (len <= 4)
        return ((e - phrase) % 8 == 0 || (s - phrase) % 8 == 0) ? -0.3 : -2.0;
    if (len % 32 == 0)
        return 0.0;
    if (len % 16 == 0)
        return -0.05;
    if (len % 8 == 0)
        return -0.15;
    if (len % 4 == 0)
        return -0.3;
    return -0.6;
}

// A bar counts once three quarters of it fit in the track. At 120 bpm a bar lasts 2 s, so with the
// first downbeat at 0 a track of 9.5 s has five bars.
int usableBars(const TrackAnalysis& a)
{
    if (!(a.bpm > 0.0) || !std::isfinite(a.bpm) || a.firstBar > 0)
        return 0;
    const double bar = 240.0 / a.bpm;
    const long have = static_cast<long>(a.bars.size()) + a.firstBar; // readings for bars 0 .. have - 1
    int j = 0;
    while (j < have && a.seconds >= a.firstDownbeatSec + (j + 0.75) * bar)
        ++j;
    return j;
}

} // namespace

void findParts(TrackAnalysis& a)
{
    a.parts.clear();
    a.cues.clear();
    const int count = usableBars(a);
    if (count == 0)
        return;
    const auto bars = static_cast<std::size_t>(count);

    // Each bar as seven standardised levels and rates and twelve scaled chroma shares.
    std::vector<BarVector> v(bars);
    {
        std::vector<std::array<double, 7>> raw(bars);
        for (std::size_t j = 0; j < bars; ++j) {
            // firstBar is zero or negative here, and the unsigned subtraction wraps back into
            // range: with firstBar -2, bar 0 reads index 2.
            const BarReading& r = a.bars[j - static_cast<std::size_t>(static_cast<long>(a.firstBar))];
            // With the constant as first argument, std::max also turns NaN into -90, or into 0 for
            // the rates.
            raw[j] = {std::max(-90.0, static_cast<double>(r.bassDb)), std::max(-90.0, static_cast<double>(r.midDb)),
                std::max(-90.0, static_cast<double>(r.highDb)), std::max(-90.0, static_cast<double>(r.lufs)),
                std::log1p(std::max(0.0, static_cast<double>(r.onsetRate))),
                std::log1p(std::max(0.0, static_cast<double>(r.lowRate))),
                std::log1p(std::max(0.0, static_cast<double>(r.highRate)))};
            for (std::size_t c = 0; c < 12; ++c)
                v[j][7 + c] = 6.0 * r.chroma[c];
        }
        for (std::size_t i = 0; i < 7; ++i) {
            double mean = 0.0;
            for (const auto& x : raw)
                mean += x[i];
            mean /= static_cast<double>(bars);
            double var = 0.0;
            for (const auto& x : raw)
                var += (x[i] - mean) * (x[i] - mean);
            // The floors, 2 for the four levels and 0.5 for the log rates, keep tiny fluctuations
            // in a steady track from being blown up into large distances.
            const double dev = std::max(i < 4 ? 2.0 : 0.5, std::sqrt(var / static_cast<double>(bars)));
            for (std::size_t j = 0; j < bars; ++j)
                v[j][i] = (raw[j][i] - mean) / dev;
        }
    }
    for (auto& x : v)
        for (double& y : x)
            if (!std::isfinite(y))
                y = 0.0; // a hostile stored reading must not poison every distance

    // Boundary novelty per bar line.
    const int big = count;
    std::vector<double> novelty(bars + 1, 0.0);
    for (int b = 1; b < big; ++b) {
        double best = 0.0;
        for (const auto& [w, weight] : {std::pair {2, 0.8}, std::pair {4, 1.0}, std::pair {8, 0.9}}) {
            const int end = std::min(b + w, big);
            if (b < 2 || end - b < 2)
                continue;
            best = std::max(best, distance(meanOf(v, b - w, b), meanOf(v, b, end)) * weight);
        }
        novelty[static_cast<std::size_t>(b)] = best;
    }
    std::vector<double> contrast(bars + 1, 0.0);
    for (int b = 1; b < big; ++b) {
        std::vector<double> near;
        for (int k = std::max(1, b - 8); k <= std::min(big - 1, b + 8); ++k)
            near.push_back(novelty[static_cast<std::size_t>(k)]);
        // Subtracting the median of the lines within eight bars leaves only changes that exceed
        // their surroundings, so a restless passage does not become all boundaries.
        const auto mid = near.begin() + static_cast<std::ptrdiff_t>(near.size() / 2);
        std::nth_element(near.begin(), mid, near.end());
        contrast[static_cast<std::size_t>(b)] = std::max(0.0, novelty[static_cast<std::size_t>(b)] - *mid);
    }
    auto c = [&](int b) { return contrast[static_cast<std::size_t>(b)]; };
    std::vector<double> peaks;
    for (int b = 1; b < big; ++b)
        if (c(b) > 0.0 && c(b) >= c(b - 1) && (b + 1 == big || c(b) >= c(b + 1)))
            peaks.push_back(c(b));
    std::sort(peaks.begin(), peaks.end(), std::greater<>());
    // The third highest peak maps to 1, so one extreme change cannot shrink the rest: peaks 9, 6,
    // 4 and 1 give scale 4. The minimum of 2.5 keeps weak peaks weak.
    const double scale = peaks.empty() ? 2.5 : std::max(2.5, peaks[std::min<std::size_t>(2, peaks.size() - 1)]);
    for (int b = std::max(1, big - 2); b < big; ++b)
        contrast[static_cast<std::size_t>(b)] = 0.0;
    // Must be decided before the cap at 1 below, which could turn neighbouring lines of different
    // strength into ties and admit both.
    std::vector<bool> boundary(bars + 1, false);
    for (int b = 1; b < big; ++b)
        boundary[static_cast<std::size_t>(b)] = c(b) >= c(b - 1) && (b == big - 1 || c(b) >= c(b + 1));
    for (double& x : contrast)
        x = std::min(1.0, x / scale);
    const std::vector<double>& norm = contrast;

    const int phrase = std::clamp(a.phraseBar, 0, big - 1);

    // Boundaries by dynamic programming over the bar lines.
    std::vector<double> best(bars + 1, kUnreachable);
    std::vector<int> back(bars + 1, -1);
    best[0] = 0.0;
    // best[e] is the top score of any division whose last part ends at line e, and back[e] is
    // where that part starts. The closing part adds no score. Without contrast even an ideal
    // boundary loses, 0 + 0.6 - 0.8 = -0.2, so splits need real change unless kLongestPart forces
    // them.
    for (int e = 1; e <= big; ++e) {
        const auto ue = static_cast<std::size_t>(e);
        if (e != big && !boundary[ue])
            continue;
        for (int s = std::max(0, e - kLongestPart); s < e; ++s) {
            const double from = best[static_cast<std::size_t>(s)];
            if (!(from > -1e299))
                continue;
            const double candidate
                = e == big ? from : from + lengthTerm(s, e, phrase) + 3.0 * norm[ue] + phraseBonus(e - phrase) - 0.8;
            // The strict comparison lets the earliest start, and so the longer part, win a tie.
            if (candidate > best[ue]) {
                best[ue] = candidate;
                back[ue] = s;
            }
        }
    }
    std::vector<int> starts;
    // If the end was never reached, back holds -1 and the whole track becomes one part.
    for (int at = back[bars]; at > 0; at = back[static_cast<std::size_t>(at)])
        starts.push_back(at);
    starts.push_back(0);
    std::reverse(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    // Labels: the first earlier label whose founding part sounds close enough.
    std::vector<BarVector> labelMeans;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const int s = starts[i];
        const int e = i + 1 < starts.size() ? starts[i + 1] : big;
        const BarVector m = meanOf(v, s, e);
        int label = -1;
        for (std::size_t l = 0; l < labelMeans.size() && label < 0; ++l)
            if (distance(m, labelMeans[l]) <= kSameLabel)
                label = static_cast<int>(l);
        if (label < 0) {
            label = static_cast<int>(labelMeans.size());
            // The mean stays that of the founding part, so a label cannot drift as later parts
            // join it.
            labelMeans.push_back(m);
        }
        Part p;
        p.startBar = s;
        p.bars = e - s;
        p.label = label;
        p.strength = i == 0 ? 1.0f : static_cast<float>(std::clamp(norm[static_cast<std::size_t>(s)], 0.0, 1.0));
        // The last part is never marked short, however few bars it has.
        p.isShort = i + 1 < starts.size() && p.bars < 5;
        a.parts.push_back(p);
    }
    a.cues = pickCues(big, phrase, norm, a.parts, a.bpm, a.firstDownbeatSec);
}

} // namespace jorv::track::detail
