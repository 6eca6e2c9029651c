#include "jorv/track/SongAnalysisDetail.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace jorv::track::detail {

namespace {

double kth(std::vector<double> v, std::size_t k)
{
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

double meanOver(const std::vector<float>& curve, long from, long to)
{
    from = std::max(0L, from);
    to = std::min(static_cast<long>(curve.size()) - 1, to);
    if (to < from)
        return 0.0;
    double sum = 0.0;
    for (long i = from; i <= to; ++i)
        sum += curve[static_cast<std::size_t>(i)];
    return sum / static_cast<double>(to - from + 1);
}

long frameAt(double sec, double frameSec)
{
    return static_cast<long>(std::floor(sec / frameSec + 0.5));
}

// Relative deviation of each of four values from their mean.
std::array<double, 4> relative(const std::array<double, 4>& x)
{
    const double m = (x[0] + x[1] + x[2] + x[3]) / 4.0;
    std::array<double, 4> out {};
    if (m > 1e-12)
        for (std::size_t p = 0; p < 4; ++p)
            out[p] = std::clamp((x[p] - m) / m, -1.0, 1.0);
    return out;
}

struct Beat {
    double low = 0.0, snare = 0.0;
    bool clean = false;
    std::array<double, 12> chroma {};
    bool hasChroma = false;
    std::array<double, 3> levels {-120.0, -120.0, -120.0};
};

} // namespace

void musicSpan(const Features& f, double& start, double& end)
{
    const std::size_t blocks = f.power.size();
    std::vector<double> levels(blocks);
    for (std::size_t b = 0; b < blocks; ++b)
        levels[b] = 10.0 * std::log10(std::max(1e-12, static_cast<double>(f.power[b])));
    double threshold = -40.0;
    if (blocks > 0)
        threshold
            = std::max(-70.0, kth(levels, static_cast<std::size_t>(static_cast<double>(blocks - 1) * 0.95)) - 40.0);
    start = 0.0;
    end = f.seconds;
    for (std::size_t b = 0; b < blocks; ++b)
        if (levels[b] >= threshold) {
            start = static_cast<double>(b) * f.loudHop;
            break;
        }
    for (std::size_t b = blocks; b-- > 0;)
        if (levels[b] >= threshold) {
            end = static_cast<double>(b + 1) * f.loudHop;
            break;
        }
}

Downbeat findDownbeat(const Features& f, const Grid& grid)
{
    Downbeat out;
    double musicEnd = f.seconds;
    musicSpan(f, out.musicStartSec, musicEnd);
    if (!(grid.bpm > 0.0) || !(f.hop > 0.0))
        return out;

    const double period = 60.0 / grid.bpm;
    const double start = grid.beatOffset > period - 0.06 ? grid.beatOffset - period : grid.beatOffset;
    out.firstDownbeatSec = start;
    std::vector<double> t;
    for (long k = 0;; ++k) {
        const double tk = start + static_cast<double>(k) * period;
        if (!(tk < f.seconds))
            break;
        t.push_back(tk);
    }
    const std::size_t beats = t.size();
    if (beats < 8)
        return out;

    // Per-beat evidence.
    const std::vector<float> lowStand = standOut(f.low, f.hop, 0.1);
    const long reach = std::max(1L, std::lround(0.025 / f.hop));
    const long peakReach = std::max(1L, std::lround(0.015 / f.hop));
    const long onsetFrames = static_cast<long>(f.onset.size());
    const long spectra = static_cast<long>(f.chroma.size());
    const std::vector<float>* bands[3] = {&f.bassEnergy, &f.midEnergy, &f.highEnergy};
    std::vector<Beat> beat(beats);
    for (std::size_t j = 0; j < beats; ++j) {
        Beat& b = beat[j];
        const double tj = t[j];
        const long c = frameAt(std::max(0.0, tj), f.hop);
        b.low = meanOver(lowStand, c - reach, c + reach);
        b.snare = meanOver(f.snare, c - reach, c + reach);

        const long a = frameAt(std::max(0.0, tj - period / 8.0), f.hop);
        const long e = std::min(onsetFrames, frameAt(tj + 7.0 * period / 8.0, f.hop));
        double u = 0.0, x = 0.0, peak = 0.0;
        for (long i = std::max(0L, a); i < e; ++i) {
            const double v = f.onset[static_cast<std::size_t>(i)];
            u += v;
            x += v * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i) * f.hop - tj) / (period / 4.0));
        }
        for (long i = std::max(0L, c - peakReach); i <= std::min(onsetFrames - 1, c + peakReach); ++i)
            peak = std::max(peak, static_cast<double>(f.onset[static_cast<std::size_t>(i)]));
        b.clean = e > a && u > 0.0 && x / u >= 0.35 && peak >= 3.0 * u / static_cast<double>(e - a);

        const long from = static_cast<long>(std::ceil(std::max(0.0, tj) / f.chromaHop));
        const long to = std::min(spectra, static_cast<long>(std::ceil((tj + period) / f.chromaHop)));
        if (to > from) {
            double total = 0.0;
            for (long s = from; s < to; ++s)
                for (std::size_t pc = 0; pc < 12; ++pc) {
                    b.chroma[pc] += f.chroma[static_cast<std::size_t>(s)][pc];
                    total += f.chroma[static_cast<std::size_t>(s)][pc];
                }
            if (total > 0.0) {
                for (double& v : b.chroma)
                    v /= total;
                b.hasChroma = true;
            } else {
                b.chroma = {};
            }
            for (std::size_t band = 0; band < 3; ++band) {
                double sum = 0.0;
                for (long s = from; s < to; ++s)
                    sum += (*bands[band])[static_cast<std::size_t>(s)];
                b.levels[band]
                    = std::max(-90.0, 10.0 * std::log10(std::max(1e-12, sum / static_cast<double>(to - from))));
            }
        }
    }
    for (std::size_t band = 0; band < 3; ++band) {
        std::vector<double> values(beats);
        for (std::size_t j = 0; j < beats; ++j)
            values[j] = beat[j].levels[band];
        const double floor = kth(values, static_cast<std::size_t>(static_cast<double>(beats - 1) * 0.9)) - 30.0;
        for (Beat& b : beat)
            b.levels[band] = std::max(b.levels[band], floor);
    }

    // Where a steady, clearly struck rhythm begins.
    std::size_t steady = 0;
    for (std::size_t i = 0; i + 8 <= beats; ++i) {
        if (!beat[i].clean)
            continue;
        int clean = 0;
        for (std::size_t k = i; k < i + 8; ++k)
            clean += beat[k].clean ? 1 : 0;
        if (clean >= 6) {
            steady = i;
            break;
        }
    }
    std::optional<std::size_t> startPhase;
    for (std::size_t j = 0; j < beats; ++j)
        if (std::abs(t[j] - out.musicStartSec) <= 0.06) {
            startPhase = j % 4;
            break;
        }

    std::array<double, 4> count {}, low {}, snare {}, change {}, jump {};
    std::vector<double> h(beats, 0.0);
    const std::size_t first = std::max<std::size_t>(4, steady);
    if (first + 4 <= beats) {
        for (std::size_t j = first; j <= beats - 4; ++j) {
            const std::size_t p = j % 4;
            count[p] += 1.0;
            low[p] += beat[j].low;
            snare[p] += beat[j].snare;
            const Beat& prev = beat[j - 1];
            const Beat& here = beat[j];
            if (prev.hasChroma && here.hasChroma) {
                double dot = 0.0, na = 0.0, nb = 0.0;
                for (std::size_t pc = 0; pc < 12; ++pc) {
                    dot += prev.chroma[pc] * here.chroma[pc];
                    na += prev.chroma[pc] * prev.chroma[pc];
                    nb += here.chroma[pc] * here.chroma[pc];
                }
                if (na > 0.0 && nb > 0.0)
                    change[p] += 1.0 - dot / std::sqrt(na * nb);
            }
            if (t[j + 3] + period <= musicEnd + period / 2.0) {
                double jumpSum = 0.0;
                for (std::size_t band = 0; band < 3; ++band) {
                    double after = 0.0, before = 0.0;
                    for (std::size_t k = 0; k < 4; ++k) {
                        after += beat[j + k].levels[band];
                        before += beat[j - 4 + k].levels[band];
                    }
                    jumpSum += std::min(12.0, std::abs(after - before) / 4.0);
                }
                h[j] = jumpSum;
            }
        }
    }
    for (std::size_t j = 1; j + 1 < beats; ++j) {
        if (h[j] < 6.0)
            continue;
        bool isPeak = true;
        for (std::size_t k = j >= 3 ? j - 3 : 0; k <= std::min(beats - 1, j + 3) && isPeak; ++k)
            if (h[k] > h[j])
                isPeak = false;
        if (isPeak)
            jump[j % 4] += h[j];
    }
    for (std::size_t p = 0; p < 4; ++p) {
        const double n = std::max(1.0, count[p]);
        low[p] /= n;
        snare[p] /= n;
        change[p] /= n;
    }
    const std::array<double, 4> relLow = relative(low), relChange = relative(change), relJump = relative(jump);
    const double snareSum = snare[0] + snare[1] + snare[2] + snare[3];
    std::array<double, 4> score {};
    for (std::size_t p = 0; p < 4; ++p) {
        double backbeat = 0.0;
        if (snareSum > 1e-12) {
            const double onTwoAndFour
                = p % 2 == 0 ? snare[1] + snare[3] - snare[0] - snare[2] : snare[0] + snare[2] - snare[1] - snare[3];
            backbeat = std::clamp(2.0 * onTwoAndFour / snareSum, -1.0, 1.0);
        }
        score[p] = backbeat + 0.5 * relLow[p] + 1.5 * relChange[p] + relJump[p];
        if (p == steady % 4)
            score[p] += 0.4;
        if (startPhase && p == *startPhase)
            score[p] += 0.4;
    }
    std::size_t winner = 0;
    for (std::size_t p = 1; p < 4; ++p)
        if (score[p] > score[winner])
            winner = p;
    double other = -1e300;
    for (std::size_t p = 0; p < 4; ++p)
        if (p != winner)
            other = std::max(other, score[p]);
    out.confidence = std::clamp((score[winner] - other) / 4.4, 0.0, 1.0);

    std::size_t k = steady > 0 ? steady - 1 : 0;
    while (k % 4 != winner)
        ++k;
    out.firstDownbeatSec = start + static_cast<double>(k) * period;
    return out;
}

} // namespace jorv::track::detail
