/*
 * Turns part starts, boundary novelty and the phrase position into at most eight cues in bar
 * order. pickCues() collects its working data in one CueSet: bar 0 and the phrase bar go in first,
 * then the best-scored part starts that keep their distance. Long gaps are then filled, trading a
 * weak cue away when the set is full, and a list below four is topped up. Cues are appended
 * unsorted, so the gap search and the output loop sort first; both read a cue's neighbour as the
 * next element.
 */
#include "jorv/track/SongAnalysisDetail.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace jorv::track::detail {

namespace {

constexpr std::size_t kMaxCues = 8;
constexpr int kLongGap = 33;
constexpr int kGapRounds = 16;

// The offset counts bars from the phrase bar and may be negative: the remainder of an exact
// multiple is 0 for either sign, so -16 scores 0.75 just as 16 does.
double alignBonus(int offset)
{
    if (offset % 32 == 0)
        return 1.0;
    if (offset % 16 == 0)
        return 0.75;
    if (offset % 8 == 0)
        return 0.45;
    if (offset % 4 == 0)
        return 0.2;
    return offset % 2 == 0 ? 0.05 : -0.3;
}

struct CueSet {
    int usable = 0;
    int phrase = 0;
    const std::vector<double>* novelty = nullptr;
    std::vector<int> shortStarts, partStarts;
    std::vector<int> cues;

    // Reads 0 outside the curve, so callers may ask for bars that have no novelty value.
    double nov(int b) const
    {
        return b >= 0 && static_cast<std::size_t>(b) < novelty->size() ? (*novelty)[static_cast<std::size_t>(b)] : 0.0;
    }
    // Ranges from 0.675 on an odd offset to 1.0 on a multiple of 32, so alignment shifts the
    // ranking but strong novelty can still outweigh it.
    double weight(int b) const { return 0.75 + 0.25 * alignBonus(b - phrase); }
    bool has(int b) const { return std::find(cues.begin(), cues.end(), b) != cues.end(); }
    bool startsShort(int b) const { return std::find(shortStarts.begin(), shortStarts.end(), b) != shortStarts.end(); }

    // Some cue lies within 3 bars, and not every such pair is excused by a short part.
    bool tooClose(int b) const
    {
        for (const int cue : cues)
            if (std::abs(b - cue) <= 3 && !startsShort(b) && !startsShort(cue))
                return true;
        return false;
    }
};

} // namespace

std::vector<HotCue> pickCues(int usable, int phrase, const std::vector<double>& novelty, const std::vector<Part>& parts,
    double bpm, double firstDownbeatSec)
{
    if (usable <= 0)
        return {};
    CueSet set;
    set.usable = usable;
    set.phrase = phrase;
    set.novelty = &novelty;
    for (const Part& p : parts) {
        set.partStarts.push_back(p.startBar);
        if (p.isShort)
            set.shortStarts.push_back(p.startBar);
    }

    std::vector<std::pair<double, int>> candidates;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const int s = parts[i].startBar;
        candidates.emplace_back(set.weight(s) * set.nov(s), s);
    }
    // Equal scores put the earlier bar first, which keeps the result deterministic although
    // std::sort is not stable.
    std::sort(candidates.begin(), candidates.end(),
        [](const auto& x, const auto& y) { return x.first != y.first ? x.first > y.first : x.second < y.second; });

    set.cues.push_back(0);
    if (phrase >= 2 && phrase < usable - 2)
        set.cues.push_back(phrase);
    for (const auto& [score, bar] : candidates) {
        if (set.cues.size() >= kMaxCues || set.has(bar) || set.tooClose(bar))
            continue;
        set.cues.push_back(bar);
    }

    // Fill long stretches without a cue, preferring the phrase grid.
    for (int round = 0; round < kGapRounds; ++round) {
        std::sort(set.cues.begin(), set.cues.end());
        int gapFrom = 0, gapTo = 0;
        for (std::size_t i = 0; i < set.cues.size(); ++i) {
            const int to = i + 1 < set.cues.size() ? set.cues[i + 1] : usable;
            if (to - set.cues[i] > gapTo - gapFrom) {
                gapFrom = set.cues[i];
                gapTo = to;
            }
        }
        // A 32-bar gap is accepted. The last gap runs to the end of the usable bars, so a long
        // tail counts too.
        if (gapTo - gapFrom < kLongGap)
            break;
        // Stays 4 bars clear of both ends, so the new cue keeps the usual spacing without a
        // tooClose() test.
        const int lo = gapFrom + 4, hi = gapTo - 4;
        int pick = -1;
        for (const auto& [score, bar] : candidates)
            if (bar >= lo && bar <= hi && !set.has(bar)) {
                pick = bar;
                break;
            }
        // Starting below zero lets a bar without novelty win; ties go to the earliest. With phrase
        // 0 and a gap from 0 to 40, bars 16 and 32 qualify: at novelty 0.5 each they score 0.46875
        // and 0.5, so 32 is chosen.
        auto onGrid = [&](int step, auto factor) {
            int chosen = -1;
            double bestValue = -1.0;
            for (int b = lo; b <= hi; ++b) {
                if ((b - phrase) % step != 0 || (step == 16 && b >= usable - 2))
                    continue;
                const double value = set.nov(b) * factor(b - phrase);
                if (value > bestValue) {
                    bestValue = value;
                    chosen = b;
                }
            }
            return chosen;
        };
        if (pick < 0)
            pick = onGrid(16, [](int o) { return o % 32 == 0 ? 1.0 : 0.9375; });
        if (pick < 0)
            pick = onGrid(8, [](int o) { return o % 32 == 0 ? 1.0 : (o % 16 == 0 ? 0.9375 : 0.8625); });
        if (pick < 0)
            break;
        // A full set must give up a cue first. Bar 0 and the phrase bar stay, and so does a cue
        // whose removal would open a gap above 32: of 0, 20, 40 the middle one is kept, of 16, 24,
        // 40 it may go.
        if (set.cues.size() >= kMaxCues) {
            int drop = -1;
            double dropValue = 0.0;
            for (std::size_t i = 1; i < set.cues.size(); ++i) {
                const int cue = set.cues[i];
                const int next = i + 1 < set.cues.size() ? set.cues[i + 1] : usable;
                if (cue == phrase || next - set.cues[i - 1] > 32)
                    continue;
                const double value = set.nov(cue) * set.weight(cue);
                if (drop < 0 || value < dropValue) {
                    drop = static_cast<int>(i);
                    dropValue = value;
                }
            }
            if (drop < 0)
                break;
            set.cues.erase(set.cues.begin() + drop);
        }
        set.cues.push_back(pick);
    }

    // At least four cues, on the coarsest grid that still has room.
    for (const int step : {16, 8, 4, 1}) {
        if (set.cues.size() >= 4)
            break;
        std::vector<int> more;
        // Bars on a step of 4 or more are at least 4 apart, so testing them against the existing
        // cues alone is enough. Step 1 drops the spacing rule; three usable bars end up with cues
        // 0, 1 and 2.
        for (int b = 1; b < std::max(2, usable); ++b)
            if ((b - phrase) % step == 0 && !set.has(b) && (step == 1 || !set.tooClose(b)))
                more.push_back(b);
        std::stable_sort(more.begin(), more.end(), [&](int x, int y) { return set.nov(x) > set.nov(y); });
        for (const int b : more) {
            if (set.cues.size() >= 4)
                break;
            set.cues.push_back(b);
        }
    }

    std::sort(set.cues.begin(), set.cues.end());
    auto isPartStart
        = [&](int b) { return std::find(set.partStarts.begin(), set.partStarts.end(), b) != set.partStarts.end(); };
    auto labelAt = [&](int b) {
        for (const Part& p : parts)
            if (b >= p.startBar && b < p.startBar + p.bars)
                return p.label;
        return 0;
    };
    std::vector<HotCue> out;
    for (std::size_t i = 0; i < set.cues.size(); ++i) {
        const int bar = set.cues[i];
        HotCue cue;
        cue.bar = bar;
        // A bar is four beats, 240 / bpm seconds: at 120 BPM bar 8 lies 16 s after the first
        // downbeat.
        cue.sec = firstDownbeatSec + (bpm > 0.0 ? bar * 240.0 / bpm : 0.0);
        cue.bars = (i + 1 < set.cues.size() ? set.cues[i + 1] : usable) - bar;
        cue.label = labelAt(bar);
        // Both cues must sit on part starts. The search stops at the earliest match, so with
        // labels A, B, A, A the last two cues both refer to index 0.
        if (i > 0 && bar > 0 && isPartStart(bar))
            for (std::size_t k = 0; k < i; ++k)
                if (out[k].label == cue.label && isPartStart(out[k].bar)) {
                    cue.repeatOf = static_cast<std::int32_t>(k);
                    break;
                }
        cue.strength = bar == 0 ? 1.0f : static_cast<float>(std::clamp(set.nov(bar), 0.0, 1.0));
        out.push_back(cue);
    }
    return out;
}

} // namespace jorv::track::detail
