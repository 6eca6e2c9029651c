/*
 * Turns per-frame song features into per-bar figures on a grid of equal bars. readBars walks the
 * grid over the whole song and averages or counts the frames inside each bar, giving band levels,
 * chroma, loudness and onset rates. phraseBass walks the same kind of grid but reads just the
 * opening quarter of bars that may start a phrase, and returns one averaged bass profile. Both
 * work in seconds and reach frame indices through the hop of the curve they read.
 */
#include "jorv/track/SongAnalysisDetail.h"

#include <algorithm>
#include <cmath>

namespace jorv::track::detail {

namespace {

// More bars than any tempo a person could mean gives a song; a wild corrected tempo must
// not make the reader exhaust memory.
constexpr double kMaxBars = 1'000'000.0;

float levelDb(double sum, long count)
{
    const double mean = sum / static_cast<double>(count);
    // The negated test sends a NaN mean to the floor as well.
    if (!(mean >= 1e-12))
        return -120.0f;
    return static_cast<float>(std::max(-120.0, 10.0 * std::log10(mean)));
}

// Entries of `frames` whose time lies in [from, to), as a rate per whole bar.
float rate(const std::vector<int>& frames, double hop, double from, double to, double covered)
{
    // A sliver of a bar would inflate its count: one onset in 2% of a bar would read as 50 per
    // bar.
    if (!(covered > 0.05))
        return 0.0f;
    long n = 0;
    for (const int fr : frames) {
        const double t = fr * hop;
        if (t >= from && t < to)
            ++n;
    }
    return static_cast<float>(static_cast<double>(n) / covered);
}

} // namespace

// Bar k starts at a + k * b, and the first reading is bar firstBar, negative when the song starts
// before the downbeat a. Unusable input gives an empty result with firstBar at 0.
std::vector<BarReading> readBars(const Features& f, double a, double b, int& firstBar)
{
    firstBar = 0;
    std::vector<BarReading> bars;
    if (!(b > 0.0) || !std::isfinite(b) || !std::isfinite(a) || !(f.seconds > 0.0))
        return bars;
    if (f.seconds / b > kMaxBars)
        return bars;
    // The bar that holds time 0: a = 0.5 and b = 2 give floor(-0.25) = -1, a bar from -1.5 s to
    // 0.5 s. The 1e-9 keeps rounding in a / b from adding an almost empty bar in front.
    const double q = std::floor(1e-9 - a / b);
    // A downbeat absurdly far from the song would give no usable bar numbers.
    if (!(std::abs(q) < 1e9))
        return bars;
    firstBar = static_cast<int>(q);
    const long spectra = static_cast<long>(f.chroma.size());
    const long blocks = static_cast<long>(f.loudness.size());
    for (long k = firstBar;; ++k) {
        const double g = a + static_cast<double>(k) * b;
        if (!(g < f.seconds))
            break;
        BarReading r;
        r.startSec = g;
        // The first bar may begin before the song and the last may run past its end, so the frames
        // are taken from the clipped span.
        const double o = std::max(0.0, g), e = std::min(g + b, f.seconds);

        if (f.chromaHop > 0.0) {
            // Rounding both ends up selects frames with o <= time < e, so neighbouring bars share
            // no frame.
            const long from = static_cast<long>(std::ceil(o / f.chromaHop));
            const long to = std::min(spectra, static_cast<long>(std::ceil(e / f.chromaHop)));
            if (to > from) {
                double bass = 0.0, mid = 0.0, high = 0.0, total = 0.0;
                std::array<double, 12> chroma {};
                for (long s = from; s < to; ++s) {
                    // The band curves are indexed by chroma frame and must be at least as long as
                    // f.chroma.
                    const auto u = static_cast<std::size_t>(s);
                    bass += f.bassEnergy[u];
                    mid += f.midEnergy[u];
                    high += f.highEnergy[u];
                    for (std::size_t c = 0; c < 12; ++c) {
                        chroma[c] += f.chroma[u][c];
                        total += f.chroma[u][c];
                    }
                }
                const long m = to - from;
                r.bassDb = static_cast<float>(
                    std::max(-120.0, 10.0 * std::log10(std::max(1e-12, bass / static_cast<double>(m)))));
                r.midDb = levelDb(mid, m);
                r.highDb = levelDb(high, m);
                if (total > 0.0)
                    for (std::size_t c = 0; c < 12; ++c)
                        r.chroma[c] = static_cast<float>(chroma[c] / total);
            }
        }
        if (f.loudHop > 0.0) {
            const long from = static_cast<long>(std::ceil(o / f.loudHop));
            const long to = std::min(blocks, static_cast<long>(std::ceil(e / f.loudHop)));
            if (to > from) {
                double sum = 0.0;
                for (long s = from; s < to; ++s)
                    sum += f.loudness[static_cast<std::size_t>(s)];
                const double mean = sum / static_cast<double>(to - from);
                r.lufs = static_cast<float>(std::max(-120.0, 10.0 * std::log10(std::max(1e-12, mean)) - 0.691));
            }
        }
        // Half a bar with 6 onsets has covered = 0.5 and so reads as 12 per bar, comparable with
        // full bars.
        const double covered = (e - o) / b;
        r.onsetRate = rate(f.onsetFrames, f.hop, o, e, covered);
        r.lowRate = rate(f.lowFrames, f.hop, o, e, covered);
        r.highRate = rate(f.highFrames, f.hop, o, e, covered);
        bars.push_back(r);
    }
    return bars;
}

std::array<double, 12> phraseBass(
    const Features& f, double firstDownbeatSec, double barSec, int phraseBar, double musicStartSec)
{
    std::array<double, 12> out {};
    if (!(barSec > 0.0) || !(f.chromaHop > 0.0) || f.bassNotes.empty())
        return out;
    const long spectra = static_cast<long>(f.bassNotes.size());
    int counted = 0;
    // The music's first bar starts a phrase too: where the detected phrase starts elsewhere
    // within four bars (the drums coming in after a two-bar intro), both sets of bars count.
    const long phase = std::max(0, phraseBar) % 4;
    for (long n = 0;; ++n) {
        const double g = firstDownbeatSec + static_cast<double>(n) * barSec;
        if (!(g < f.seconds))
            break;
        // With phase 2, bars 0, 2, 4, 6 and so on count; with phase 0, every fourth bar does.
        if (g < musicStartSec - 0.1 || (n % 4 != phase && n % 4 != 0))
            continue;
        const long from = static_cast<long>(std::ceil(std::max(0.0, g) / f.chromaHop));
        const long to = std::min(spectra, static_cast<long>(std::ceil((g + barSec / 4.0) / f.chromaHop)));
        std::array<double, 12> sum {};
        double total = 0.0;
        for (long s = from; s < to; ++s)
            for (std::size_t pc = 0; pc < 12; ++pc) {
                sum[pc] += f.bassNotes[static_cast<std::size_t>(s)][pc];
                total += f.bassNotes[static_cast<std::size_t>(s)][pc];
            }
        // A bar with a silent opening is left out of the mean instead of pulling it towards zero.
        if (!(total > 0.0))
            continue;
        // Each bar is scaled to a sum of 1 first, so a loud bar weighs no more than a quiet one.
        for (std::size_t pc = 0; pc < 12; ++pc)
            out[pc] += sum[pc] / total;
        ++counted;
    }
    if (counted > 0)
        for (double& v : out)
            v /= counted;
    return out;
}

} // namespace jorv::track::detail
