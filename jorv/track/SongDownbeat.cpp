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
    double low = 0.0, snare = 0.0, kick = 0.0;
    bool clean = false;
    std::array<double, 12> chroma {}, bass {};
    bool hasChroma = false, hasBass = false;
    std::array<double, 3> levels {-120.0, -120.0, -120.0};
};

double cosine(const std::array<double, 12>& a, const std::array<double, 12>& b)
{
    double dot = 0.0, na = 0.0, nb = 0.0;
    for (std::size_t pc = 0; pc < 12; ++pc) {
        dot += a[pc] * b[pc];
        na += a[pc] * a[pc];
        nb += b[pc] * b[pc];
    }
    return na > 0.0 && nb > 0.0 ? dot / std::sqrt(na * nb) : 1.0;
}

// A jump in band levels (dB summed over the bands) that counts as a whole section boundary;
// smaller ones count in part.
constexpr double kFullJump = 12.0;
// How many whole boundaries it takes for the jumps to weigh fully in the bar phase.
constexpr double kFullJumpVotes = 3.0;

// The time of the song's last clearly struck onset: the last onset frame at least a
// quarter as strong as the median onset; the song's length when there is none.
double lastStrikeSec(const Features& f)
{
    std::vector<double> strengths;
    strengths.reserve(f.onsetFrames.size());
    for (const int frame : f.onsetFrames)
        if (frame >= 0 && static_cast<std::size_t>(frame) < f.onset.size())
            strengths.push_back(f.onset[static_cast<std::size_t>(frame)]);
    if (strengths.empty())
        return f.seconds;
    const double floor = 0.25 * kth(strengths, strengths.size() / 2);
    for (std::size_t i = f.onsetFrames.size(); i-- > 0;) {
        const int frame = f.onsetFrames[i];
        if (frame >= 0 && static_cast<std::size_t>(frame) < f.onset.size()
            && f.onset[static_cast<std::size_t>(frame)] >= floor)
            return static_cast<double>(frame) * f.hop;
    }
    return f.seconds;
}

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

// Where the off-beat eighth falls within a beat, as a fraction of the beat: 0.5 for
// straight eighths, up to 0.72 for a hard shuffle. Read from the fold of the onsets at the
// beat period; 0.5 unless an off-beat pulse clearly stands out.
double swingOf(const Features& f, double period, double beatOffset)
{
    const int n = std::max(16, static_cast<int>(std::lround(std::min(period / f.hop, 1e6))));
    const std::vector<double> v = fold(f.onset, f.hop, period, n);
    const double med = kth(v, static_cast<std::size_t>(n / 2));
    // Bin of a phase counted from the beat.
    const double b0 = beatOffset / period - std::floor(beatOffset / period);
    auto at = [&](double phase) {
        const double x = b0 + phase;
        return v[static_cast<std::size_t>(std::min(n - 1, static_cast<int>((x - std::floor(x)) * n)))];
    };
    double best = 0.0, where = 0.5;
    for (int i = static_cast<int>(std::floor(0.45 * n)); i <= static_cast<int>(std::ceil(0.75 * n)); ++i) {
        const double phase = static_cast<double>(i) / n;
        if (at(phase) > best) {
            best = at(phase);
            where = phase;
        }
    }
    const double onBeat = std::max({at(0.0), at(1.0 / n), at(-1.0 / n)});
    if (!(best > med) || best - med < 0.25 * (onBeat - med))
        return 0.5;
    return std::clamp(where, 0.5, 0.72);
}

namespace {

// The beat times from `start` on, one period apart, up to the song's end.
std::vector<double> beatTimes(double start, double period, double seconds)
{
    std::vector<double> t;
    for (long k = 0;; ++k) {
        const double tk = start + static_cast<double>(k) * period;
        if (!(tk < seconds))
            break;
        t.push_back(tk);
    }
    return t;
}

// A beat's phase (0 to 1) with the off-beat eighth moved from `swing` to the middle.
double unswung(double phase, double swing)
{
    return phase < swing ? phase * 0.5 / swing : 0.5 + (phase - swing) * 0.5 / (1.0 - swing);
}

// Whether the beat at tj (onset frame c) is clearly struck: its onsets fold onto its
// sixteenth grid, with the off-beat eighths where the song's swing puts them, and the onset
// at the beat stands out.
bool cleanBeat(const Features& f, double tj, long c, double period, double swing, long peakReach)
{
    const long onsetFrames = static_cast<long>(f.onset.size());
    const long a = frameAt(std::max(0.0, tj - period / 8.0), f.hop);
    const long e = std::min(onsetFrames, frameAt(tj + 7.0 * period / 8.0, f.hop));
    double u = 0.0, x = 0.0, peak = 0.0;
    for (long i = std::max(0L, a); i < e; ++i) {
        const double v = f.onset[static_cast<std::size_t>(i)];
        double phase = (static_cast<double>(i) * f.hop - tj) / period;
        phase -= std::floor(phase);
        u += v;
        x += v * std::cos(2.0 * std::numbers::pi * 4.0 * unswung(phase, swing));
    }
    for (long i = std::max(0L, c - peakReach); i <= std::min(onsetFrames - 1, c + peakReach); ++i)
        peak = std::max(peak, static_cast<double>(f.onset[static_cast<std::size_t>(i)]));
    return e > a && u > 0.0 && x / u >= 0.35 && peak >= 3.0 * u / static_cast<double>(e - a);
}

// The pitch-class profile of `curve` over spectral frames [from, to), summing to 1; false
// (and zeros) when silent.
bool profileOver(const std::vector<std::array<float, 12>>& curve, long from, long to, std::array<double, 12>& out)
{
    double total = 0.0;
    for (long s = from; s < to; ++s)
        for (std::size_t pc = 0; pc < 12; ++pc) {
            out[pc] += curve[static_cast<std::size_t>(s)][pc];
            total += curve[static_cast<std::size_t>(s)][pc];
        }
    if (total > 0.0) {
        for (double& v : out)
            v /= total;
        return true;
    }
    out = {};
    return false;
}

// The beat's chroma, bass chroma and band levels over the spectral frames it spans.
void beatSpectra(const Features& f, double tj, double period, Beat& b)
{
    const long spectra = static_cast<long>(f.chroma.size());
    const long from = static_cast<long>(std::ceil(std::max(0.0, tj) / f.chromaHop));
    const long to = std::min(spectra, static_cast<long>(std::ceil((tj + period) / f.chromaHop)));
    if (!(to > from))
        return;
    b.hasChroma = profileOver(f.chroma, from, to, b.chroma);
    if (!f.bassChroma.empty())
        b.hasBass = profileOver(f.bassChroma, from, to, b.bass);
    const std::vector<float>* bands[3] = {&f.bassEnergy, &f.midEnergy, &f.highEnergy};
    for (std::size_t band = 0; band < 3; ++band) {
        double sum = 0.0;
        for (long s = from; s < to; ++s)
            sum += (*bands[band])[static_cast<std::size_t>(s)];
        b.levels[band] = std::max(-90.0, 10.0 * std::log10(std::max(1e-12, sum / static_cast<double>(to - from))));
    }
}

// Per-beat evidence: low band, snare and kick at the beat, whether it is clean, its spectra
// and band levels (held within 30 dB of the loud beats).
std::vector<Beat> beatEvidence(const Features& f, const std::vector<double>& t, double period, double start)
{
    const std::size_t beats = t.size();
    const double swing = swingOf(f, period, start);
    const std::vector<float> lowStand = standOut(f.low, f.hop, 0.1);
    const long reach = std::max(1L, std::lround(0.025 / f.hop));
    const long peakReach = std::max(1L, std::lround(0.015 / f.hop));
    std::vector<Beat> beat(beats);
    for (std::size_t j = 0; j < beats; ++j) {
        Beat& b = beat[j];
        const double tj = t[j];
        const long c = frameAt(std::max(0.0, tj), f.hop);
        b.low = meanOver(lowStand, c - reach, c + reach);
        b.snare = meanOver(f.snare, c - reach, c + reach);
        b.kick = meanOver(f.kick, c - reach, c + reach);
        b.clean = cleanBeat(f, tj, c, period, swing, peakReach);
        beatSpectra(f, tj, period, b);
    }
    for (std::size_t band = 0; band < 3; ++band) {
        std::vector<double> values(beats);
        for (std::size_t j = 0; j < beats; ++j)
            values[j] = beat[j].levels[band];
        const double floor = kth(values, static_cast<std::size_t>(static_cast<double>(beats - 1) * 0.9)) - 30.0;
        for (Beat& b : beat)
            b.levels[band] = std::max(b.levels[band], floor);
    }
    return beat;
}

// Where a steady, clearly struck rhythm begins (six clean beats in eight from a clean one),
// if it does anywhere.
std::optional<std::size_t> steadyStart(const std::vector<Beat>& beat)
{
    const std::size_t beats = beat.size();
    for (std::size_t i = 0; i + 8 <= beats; ++i) {
        if (!beat[i].clean)
            continue;
        int clean = 0;
        for (std::size_t k = i; k < i + 8; ++k)
            clean += beat[k].clean ? 1 : 0;
        if (clean >= 6)
            return i;
    }
    return std::nullopt;
}

// The evidence for each of the four bar phases, as means over the beats at that phase.
struct PhaseEvidence {
    std::array<double, 4> count {}, low {}, snare {}, kick {}, change {}, bassChange {}, jump {};
    double jumpVotes = 0.0;
};

// Per beat from `first` on: the sum over the bands of the level jump from the bar before to
// the bar from it on (capped at 12 dB a band), where both bars lie in the music.
std::vector<double> levelJumps(const std::vector<Beat>& beat, const std::vector<double>& t, std::size_t first,
    std::size_t musicBeat, double musicEnd, double period)
{
    const std::size_t beats = beat.size();
    std::vector<double> h(beats, 0.0);
    if (first + 4 > beats)
        return h;
    for (std::size_t j = first; j <= beats - 4; ++j) {
        // A jump against the silence or the pickup before the music is no section
        // boundary: both windows lie in the music, a bar clear of its first beat.
        if (j >= musicBeat + 8 && t[j + 3] + period <= musicEnd + period / 2.0) {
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
    return h;
}

PhaseEvidence phaseEvidence(
    const std::vector<Beat>& beat, const std::vector<double>& t, std::size_t musicBeat, double musicEnd, double period)
{
    const std::size_t beats = beat.size();
    PhaseEvidence ev;
    const std::size_t first = std::max<std::size_t>(4, musicBeat + 1);
    if (first + 4 <= beats) {
        for (std::size_t j = first; j <= beats - 4; ++j) {
            const std::size_t p = j % 4;
            ev.count[p] += 1.0;
            ev.low[p] += beat[j].low;
            ev.snare[p] += beat[j].snare;
            ev.kick[p] += beat[j].kick;
            const Beat& prev = beat[j - 1];
            const Beat& here = beat[j];
            if (prev.hasChroma && here.hasChroma)
                ev.change[p] += 1.0 - cosine(prev.chroma, here.chroma);
            if (prev.hasBass && here.hasBass)
                ev.bassChange[p] += 1.0 - cosine(prev.bass, here.bass);
        }
    }
    // Section boundaries: the peaks of the level jumps.
    const std::vector<double> h = levelJumps(beat, t, first, musicBeat, musicEnd, period);
    for (std::size_t j = 1; j + 1 < beats; ++j) {
        if (h[j] < 6.0)
            continue;
        bool isPeak = true;
        for (std::size_t k = j >= 3 ? j - 3 : 0; k <= std::min(beats - 1, j + 3) && isPeak; ++k)
            if (h[k] > h[j])
                isPeak = false;
        if (isPeak) {
            ev.jump[j % 4] += std::min(1.0, h[j] / kFullJump);
            ev.jumpVotes += std::min(1.0, h[j] / kFullJump);
        }
    }
    for (std::size_t p = 0; p < 4; ++p) {
        const double n = std::max(1.0, ev.count[p]);
        ev.low[p] /= n;
        ev.snare[p] /= n;
        ev.kick[p] /= n;
        ev.change[p] /= n;
        ev.bassChange[p] /= n;
    }
    return ev;
}

// Each bar phase's score: backbeat, low band, harmonic and bass change, section boundaries and
// kick, and a nudge for the phase the music starts on.
std::array<double, 4> phaseScores(const PhaseEvidence& ev, std::optional<std::size_t> startPhase)
{
    const std::array<double, 4> relLow = relative(ev.low), relChange = relative(ev.change), relJump = relative(ev.jump),
                                relKick = relative(ev.kick), relBass = relative(ev.bassChange);
    const std::array<double, 4>& snare = ev.snare;
    const double snareSum = snare[0] + snare[1] + snare[2] + snare[3];
    // Every section boundary is one vote however loud; a lone boundary does not outvote the
    // beat-by-beat evidence of the whole song.
    const double jumpWeight = std::min(1.0, ev.jumpVotes / kFullJumpVotes);
    std::array<double, 4> score {};
    for (std::size_t p = 0; p < 4; ++p) {
        double backbeat = 0.0;
        if (snareSum > 1e-12) {
            const double onTwoAndFour
                = p % 2 == 0 ? snare[1] + snare[3] - snare[0] - snare[2] : snare[0] + snare[2] - snare[1] - snare[3];
            backbeat = std::clamp(2.0 * onTwoAndFour / snareSum, -1.0, 1.0);
        }
        score[p]
            = backbeat + 0.5 * relLow[p] + 1.5 * relChange[p] + jumpWeight * relJump[p] + 0.5 * relKick[p] + relBass[p];
        if (startPhase && p == *startPhase)
            score[p] += 0.4;
    }
    return score;
}

} // namespace

Downbeat findDownbeat(const Features& f, const Grid& grid)
{
    Downbeat out;
    double musicEnd = f.seconds;
    musicSpan(f, out.musicStartSec, musicEnd);
    if (!(grid.bpm > 0.0) || !(f.hop > 0.0))
        return out;

    const double period = 60.0 / grid.bpm;
    // The level span ends where the release tail fades out, a second or more after the
    // song's last bar line at a fast tempo; the music itself ends half a beat after its last
    // struck onset.
    musicEnd = std::min(musicEnd, lastStrikeSec(f) + period / 2.0);
    const double start = grid.beatOffset > period - 0.06 ? grid.beatOffset - period : grid.beatOffset;
    out.firstDownbeatSec = start;
    const std::vector<double> t = beatTimes(start, period, f.seconds);
    const std::size_t beats = t.size();
    if (beats < 8)
        return out;

    const std::vector<Beat> beat = beatEvidence(f, t, period, start);
    const std::optional<std::size_t> steady = steadyStart(beat);
    // The first beat of the music: nothing before it is evidence.
    std::size_t musicBeat = 0;
    while (musicBeat < beats && t[musicBeat] < out.musicStartSec - 0.06)
        ++musicBeat;
    std::optional<std::size_t> startPhase;
    for (std::size_t j = 0; j < beats; ++j)
        if (std::abs(t[j] - out.musicStartSec) <= 0.06) {
            startPhase = j % 4;
            break;
        }

    const std::array<double, 4> score = phaseScores(phaseEvidence(beat, t, musicBeat, musicEnd, period), startPhase);
    std::size_t winner = 0;
    for (std::size_t p = 1; p < 4; ++p)
        if (score[p] > score[winner])
            winner = p;
    double other = -1e300;
    for (std::size_t p = 0; p < 4; ++p)
        if (p != winner)
            other = std::max(other, score[p]);
    out.confidence = std::clamp((score[winner] - other) / 4.4, 0.0, 1.0);

    // The downbeat where the steady rhythm begins (or the beat before), else where the
    // music begins.
    std::size_t k = steady ? (*steady > 0 ? *steady - 1 : 0) : (musicBeat > 0 ? musicBeat - 1 : 0);
    while (k % 4 != winner)
        ++k;
    out.firstDownbeatSec = start + static_cast<double>(k) * period;
    return out;
}

} // namespace jorv::track::detail
