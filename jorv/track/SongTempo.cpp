/*
 * Finds a song's tempo and beat phase by folding onset curves: samples are averaged by their place
 * within a trial period, and the right period piles the onsets up in one spot. findGrid takes
 * candidate periods from the autocorrelation of a coarse envelope, polishes each by how far its
 * fold's peak rises over the mean, and settles the octave (half or double) from kick, snare and
 * evenness of the beats. Only then does it polish again, apply its strength gate, snap the tempo
 * and choose the phase. Nothing is kept between calls, and the curves share one frame length,
 * f.hop.
 */
#include "jorv/track/SongAnalysisDetail.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace jorv::track::detail {

namespace {

// Flooring wraps negative input upwards, so -0.25 gives 0.75, the same place on the circle.
double frac(double x)
{
    return x - std::floor(x);
}

// About one bin per frame of the period, and at least 16: a 0.5 s period with 5 ms frames gives
// 100 bins.
int binsFor(double periodSec, double frameSec)
{
    const double r = periodSec / frameSec;
    if (!std::isfinite(r))
        return 16;
    // The cap is applied before rounding so that a huge ratio still fits the int.
    return static_cast<int>(std::max(16L, std::lround(std::min(r, 1e7))));
}

// A half-width of about 6 ms counted in bins, which works because binsFor makes a bin about one
// frame long: 2 ms frames give 3.
int smoothingFor(double frameSec)
{
    return static_cast<int>(std::max(1L, std::lround(std::min(0.006 / frameSec, 1e6))));
}

// Circular triangle smoothing of half-width g.
std::vector<double> smooth(const std::vector<double>& v, int g)
{
    const int n = static_cast<int>(v.size());
    std::vector<double> s(v.size(), 0.0);
    if (n == 0)
        return s;
    double weights = 0.0;
    // For g = 1 the weights are 1, 2, 1 with sum 4; dividing by the sum leaves a flat fold at its
    // level.
    for (int h = -g; h <= g; ++h)
        weights += g + 1 - std::abs(h);
    for (int i = 0; i < n; ++i) {
        double acc = 0.0;
        // The second modulo keeps the index from going negative: with n = 16, i = 0 and h = -1 it
        // reads bin 15.
        for (int h = -g; h <= g; ++h)
            acc += (g + 1 - std::abs(h)) * v[static_cast<std::size_t>(((i + h) % n + n) % n)];
        s[static_cast<std::size_t>(i)] = acc / weights;
    }
    return s;
}

std::vector<double> smoothedFold(const std::vector<float>& curve, double frameSec, double periodSec, int& n)
{
    // Set before the fold and handed back, because callers need the bin count to turn bins into
    // phases. It is at least 16, so their look-ups at n / 2 stay inside the result.
    n = binsFor(periodSec, frameSec);
    return smooth(fold(curve, frameSec, periodSec, n), smoothingFor(frameSec));
}

// Takes a copy because nth_element reorders its input; k must be below v.size(). With k = n / 2
// and an even n this is the upper of the two middle values.
double kthValue(std::vector<double> v, std::size_t k)
{
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// The largest of 0 and x[j] - floor for j within w bins of `centre`, circular.
double peakNear(const std::vector<double>& x, long centre, int w, double floor)
{
    const long n = static_cast<long>(x.size());
    double best = 0.0;
    // The window spans 2w + 1 bins, and `centre` may lie below 0 or past n since the index wraps.
    for (long d = -w; d <= w; ++d)
        best = std::max(best, x[static_cast<std::size_t>(((centre + d) % n + n) % n)] - floor);
    return best;
}

// How firmly a curve locks to a period: the length of the mean phasor of its positive
// values.
double sync(const std::vector<float>& curve, double frameSec, double periodSec)
{
    std::complex<double> acc;
    double total = 0.0;
    // Each frame turns by its share of the period, so hits at one phase add up and hits spread
    // round it cancel. Hits every 0.5 s score 1 at a period of 0.5 s, but 0 at a period of 1 s,
    // where they point in opposite directions.
    const double w = -2.0 * std::numbers::pi * frameSec / periodSec;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const double s = curve[i];
        // Written as a negation so that NaN is skipped too.
        if (!(s > 0.0))
            continue;
        acc += s * std::polar(1.0, w * static_cast<double>(i));
        total += s;
    }
    return total > 0.0 ? std::abs(acc) / total : 0.0;
}

// How strongly the snare locks to every second beat and the kick sits between snares.
double backbeatScore(const Features& f, double bpm)
{
    // Two beats in seconds. A snare on every second beat then lands in one spot of the fold, while
    // a snare on each beat lands in two opposite spots and cancels out.
    const double p = 120.0 / bpm;
    const double snareSync = sync(f.snare, f.hop, p);
    const double kickSync = sync(f.kick, f.hop, p);
    const double snarePhase = stack(f.snare, f.hop, p).phase;
    int n = 0;
    const std::vector<double> k = smoothedFold(f.kick, f.hop, p, n);
    // The median serves as the floor, so that only kicks standing out of the steady level count.
    const double med = kthValue(k, static_cast<std::size_t>(n / 2));
    const int w = static_cast<int>(std::max(1L, std::lround(0.03 * n)));
    // Half of the two-beat period is one beat, so this looks for the kick between snares.
    // Subtracting 0.5 undoes the bin centre that stack adds: with n = 100 and a snare phase of
    // 0.255, the snare is in bin 25 and the place between snares is bin 75.
    const double away = peakNear(k, std::lround((snarePhase + 0.5) * n - 0.5), w, med);
    const double on = peakNear(k, std::lround(snarePhase * n - 0.5), w, med);
    // A kick of 0.3 between the snares and 0.1 on them gives 0.5. A kick equally strong in both
    // places gives 0, as does one that is stronger on the snare.
    const double contrast = away + on > 1e-12 ? std::clamp((away - on) / (away + on), 0.0, 1.0) : 0.0;
    // The geometric mean is 0 as soon as either drum fails to lock.
    return std::sqrt(snareSync * kickSync) * contrast;
}

// Where the second beat of each pair falls, as a share of two beats at `bpm`: 0.5 when
// the beats are even; 0 when no second pulse stands out of the fold.
double secondBeatAt(const std::vector<float>& curve, double frameSec, double bpm)
{
    int n = 0;
    const std::vector<double> s = smoothedFold(curve, frameSec, 120.0 / bpm, n);
    // The strongest pulse is taken as the first beat of the pair, and the second is measured from
    // it.
    const auto a = static_cast<long>(std::max_element(s.begin(), s.end()) - s.begin());
    const double med = kthValue(s, static_cast<std::size_t>(n / 2));
    const double top = s[static_cast<std::size_t>(a)] - med;
    double best = 0.0;
    long at = -1;
    // With 100 bins, only those 35 to 65 past the strongest are searched, which keeps the first
    // pulse's own flanks out. A second pulse 60 bins on is reported as 0.6.
    for (long i = std::lround(0.35 * n); i <= std::lround(0.65 * n); ++i) {
        const double v = s[static_cast<std::size_t>((a + i) % n)] - med;
        if (v > best) {
            best = v;
            at = i;
        }
    }
    // The second pulse must rise at least 30% as far above the median as the first, or it counts
    // as absent.
    if (at < 0 || !(top > 0.0) || best < 0.3 * top)
        return 0.0;
    return static_cast<double>(at) / n;
}

// Expects the profiles in the order low, mid, high, snare, all with the same bin count. Each is
// divided by its own maximum so that a loud band cannot outvote a quiet one; the high band counts
// against the phase.
double beatPhaseScore(const std::vector<std::vector<double>>& profiles, const double (&maxima)[4], double phase, int w)
{
    const int n = static_cast<int>(profiles[0].size());
    // The floor matches the binning in fold, and frac lets callers pass phases beyond 1.
    const long b = static_cast<long>(std::floor(n * frac(phase)));
    double rel[4];
    for (int i = 0; i < 4; ++i)
        rel[i] = maxima[i] > 0.0 ? peakNear(profiles[static_cast<std::size_t>(i)], b, w, 0.0) / maxima[i] : 0.0;
    return rel[0] + rel[1] + 0.5 * rel[3] - 0.5 * rel[2];
}

// Every second "beat" comes early or late: they are the swung eighths of a beat half as fast.
bool unevenBeats(const Features& f, double bpm)
{
    // secondBeatAt returns 0 when there is no second pulse, which must not count as uneven. A
    // second beat at 0.6 is uneven, one at 0.53 is not.
    const double at = secondBeatAt(f.onset, f.hop, bpm);
    return at > 0.0 && std::abs(at - 0.5) >= 0.05;
}

// A kick that comes round only every eight beats.
bool kickEveryEightBeats(const Features& f, double bpm)
{
    // The first fold spans eight beats and compares places four beats apart, where the kick must
    // be one-sided. The second spans sixteen and compares places eight apart, where it must nearly
    // match. At 120 BPM the folds are 4 s and 8 s long.
    return halfwayRatio(f.kick, f.hop, 480.0 / bpm) < 0.3 && halfwayRatio(f.kick, f.hop, 960.0 / bpm) >= 0.6;
}

} // namespace

// Averages the samples by their position within the period. Invalid arguments give zeros, and the
// result has at least one entry.
std::vector<double> fold(const std::vector<float>& curve, double frameSec, double periodSec, int bins)
{
    std::vector<double> sum(static_cast<std::size_t>(std::max(bins, 1)), 0.0);
    // Bins can receive different numbers of frames, so each is divided by its own count; plain
    // sums would show false peaks.
    std::vector<int> count(sum.size(), 0);
    if (bins < 1 || !(frameSec > 0.0) || !(periodSec > 0.0))
        return sum;
    const double step = frameSec / periodSec;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        // The phase comes from the index each time rather than from a running sum, so rounding
        // errors do not build up over a long song.
        const double phase = frac(static_cast<double>(i) * step);
        // The limit catches a product that rounds up to `bins` when the phase is just below 1.
        const auto bin = std::min(static_cast<std::size_t>(bins - 1), static_cast<std::size_t>(phase * bins));
        sum[bin] += curve[i];
        ++count[bin];
    }
    for (std::size_t b = 0; b < sum.size(); ++b)
        sum[b] = count[b] > 0 ? sum[b] / count[b] : 0.0;
    return sum;
}

// Folds the curve and reports where its peak lies, how high it is and how far it rises above the
// mean. A flat fold has a ratio of 1, a silent one 0.
Stacked stack(const std::vector<float>& curve, double frameSec, double periodSec)
{
    int n = 0;
    const std::vector<double> s = smoothedFold(curve, frameSec, periodSec, n);
    const auto o = static_cast<int>(std::max_element(s.begin(), s.end()) - s.begin());
    const double l = s[static_cast<std::size_t>((o - 1 + n) % n)], c = s[static_cast<std::size_t>(o)],
                 r = s[static_cast<std::size_t>((o + 1) % n)];
    // A parabola through the peak and its neighbours places it between bins. With l = 1, c = 3, r
    // = 2, d is -3 and the offset 1/6, towards the higher neighbour. A flat top has no curvature
    // to divide by and stays at its bin.
    const double d = l - 2.0 * c + r;
    const double offset = std::abs(d) > 1e-12 ? std::clamp(0.5 * (l - r) / d, -0.5, 0.5) : 0.0;
    double mean = 0.0;
    for (const double v : s)
        mean += v;
    mean /= n;
    Stacked out;
    // The added 0.5 makes the phase refer to the centre of a bin, and frac wraps a peak that leans
    // over the edge.
    out.phase = frac((o + offset + 0.5) / n);
    out.peak = c;
    out.ratio = mean > 1e-12 ? c / mean : 0.0;
    return out;
}

// Tells whether a pulse also recurs half a period later: the two opposite bins with the greatest
// joint height are compared, so heights of 0.8 and 0.4 above the median give 0.5, and a lone pulse
// gives 0.
double halfwayRatio(const std::vector<float>& curve, double frameSec, double periodSec)
{
    int n = 0;
    const std::vector<double> s = smoothedFold(curve, frameSec, periodSec, n);
    if (n < 2)
        return 0.0;
    const double med = kthValue(s, static_cast<std::size_t>(n / 2));
    double bestSum = -1.0, a = 0.0, b = 0.0;
    for (int i = 0; i < n / 2; ++i) {
        const double x = std::max(0.0, s[static_cast<std::size_t>(i)] - med);
        const double y = std::max(0.0, s[static_cast<std::size_t>(i + n / 2)] - med);
        if (x + y > bestSum) {
            bestSum = x + y;
            a = x;
            b = y;
        }
    }
    const double hi = std::max(a, b);
    return hi > 1e-12 ? std::min(a, b) / hi : 0.0;
}

// Searches about 1.2% either side of each seed for the tempo with the highest stack ratio. `score`
// receives that ratio and `spread` the median ratio of the coarse scan, which shows what nearby
// tempos reach anyway.
double polishBpm(
    const std::vector<float>& curve, double frameSec, const std::vector<double>& seeds, double& score, double* spread)
{
    score = 0.0;
    if (seeds.empty())
        return 0.0;
    const double total = static_cast<double>(curve.size()) * frameSec;
    double best = seeds.front(), bestRatio = -1.0;
    std::vector<double> ratios;
    for (const double f : seeds) {
        if (!(f > 0.0) || !std::isfinite(f))
            continue;
        // One step shifts the last beat by about 0.2 of a beat. At 120 BPM over 200 s there are
        // 400 beats, so the step is 0.06 BPM with about 24 steps each side. The floor of 16 beats
        // keeps the step finite for short curves.
        const double beats = std::max(16.0, total * f / 60.0);
        const double step = 0.2 * f / beats;
        const long h = static_cast<long>(std::ceil(0.012 * f / step));
        for (long k = -h; k <= h; ++k) {
            const double tempo = f + static_cast<double>(k) * step;
            const double r = stack(curve, frameSec, 60.0 / tempo).ratio;
            ratios.push_back(r);
            if (r > bestRatio) {
                best = tempo;
                bestRatio = r;
            }
        }
    }
    // Taken before the finer passes, whose tempos crowd round the peak and would raise the median.
    // If no seed was usable the target keeps its value, so callers set it first.
    if (spread != nullptr && !ratios.empty())
        *spread = kthValue(ratios, ratios.size() / 2);
    if (!(best > 0.0) || !std::isfinite(best))
        return best;
    // Each pass covers one step of the pass before it, ten finer steps to each side: 0.06 BPM
    // becomes 0.006, then 0.0006.
    for (const double factor : {0.1, 0.01}) {
        // Held fixed because `best` may move while the pass runs.
        const double centre = best;
        const double step = 0.2 * centre / std::max(16.0, total * centre / 60.0) * factor;
        for (int k = -10; k <= 10; ++k) {
            const double tempo = centre + k * step;
            const double r = stack(curve, frameSec, 60.0 / tempo).ratio;
            if (r > bestRatio) {
                best = tempo;
                bestRatio = r;
            }
        }
    }
    score = std::max(0.0, bestRatio);
    return best;
}

// Returns up to five likely beat periods in seconds, strongest first, for samples spaced e seconds
// apart. Expects the mean to be removed already, since a constant level would correlate at every
// lag.
std::vector<double> acfPeriods(const std::vector<double>& x, double e)
{
    if (!(e > 0.0))
        return {};
    // The lags run from 0.24 s to 1.5 s, that is from 250 down to 40 BPM.
    const long minLag = std::max(2L, static_cast<long>(std::floor(0.24 / e)));
    const long maxLag = static_cast<long>(std::ceil(1.5 / e));
    const long n = static_cast<long>(x.size());
    double energy = 0.0;
    for (const double v : x)
        energy += v * v;
    // Leaves about half the samples overlapping at the longest lag. With e = 0.01 s, maxLag is 150
    // and at least 1204 samples, some 12 s, are needed.
    if (n < 8 * maxLag + 4 || !(energy > 0.0))
        return {};
    const long top = 4 * maxLag + 2; // the largest lag the interpolation reads
    // Lags below minLag - 1 are not measured and read as 0; two beyond the top are
    // measured only so that the search edge never reads outside the table.
    std::vector<double> acf(static_cast<std::size_t>(top + 3), 0.0);
    for (long lag = minLag - 1; lag <= top + 2; ++lag) {
        if (lag >= n)
            continue;
        double acc = 0.0;
        for (long i = 0; i < n - lag; ++i)
            acc += x[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(i + lag)];
        // The factor n / (n - lag) makes up for the fewer products at long lags, which would
        // otherwise look weaker.
        acf[static_cast<std::size_t>(lag)] = acc / energy * static_cast<double>(n) / static_cast<double>(n - lag);
    }
    auto at = [&](double y) {
        const long i = std::min(static_cast<long>(std::floor(y)), top + 2);
        const double t = frac(y);
        return acf[static_cast<std::size_t>(i)] * (1.0 - t) + acf[static_cast<std::size_t>(std::min(top, i + 1))] * t;
    };
    // A beat should also repeat at half, double and four times its period, so those lags add
    // support. A correlation at a third of the lag counts against it, as the lag may then span
    // three shorter pulses.
    auto s = [&](long lag) {
        const double l = static_cast<double>(lag);
        return at(l / 2.0) + at(l) + at(2.0 * l) + at(4.0 * l) - std::max(0.0, at(l / 3.0));
    };
    std::vector<Cand> cands;
    for (long lag = minLag; lag <= maxLag; ++lag) {
        const double prev = s(lag - 1), here = s(lag), next = s(lag + 1);
        if (!(here >= prev && here > 0.0 && here >= next))
            continue;
        const double bpm = 60.0 / (static_cast<double>(lag) * e);
        // A mild pull towards 120 BPM: the weight is 1 there and about 0.95 an octave away, enough
        // to settle only near ties.
        const double octaves = std::log2(bpm / 120.0);
        const double d = prev - 2.0 * here + next;
        const double o = std::abs(d) > 1e-12 ? std::clamp(0.5 * (prev - next) / d, -0.5, 0.5) : 0.0;
        cands.push_back(
            {here * (0.88 + 0.12 * std::exp(-0.5 * octaves * octaves)), (static_cast<double>(lag) + o) * e});
    }
    // Stable, so equal scores keep the shorter period first.
    std::stable_sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) { return a.score > b.score; });
    std::vector<double> periods;
    for (std::size_t i = 0; i < cands.size() && i < 5; ++i)
        periods.push_back(cands[i].period);
    return periods;
}

// Snaps only if the rounded tempo drifts at most 10 ms from the fitted one over the whole song.
// Over 200 s, 119.998 drifts about 3 ms from 120 and snaps; 119.99 drifts about 17 ms and stays.
// Expects t above 0.
void snapTempo(double t, double seconds, double& bpm, bool& snapped)
{
    const double beats = seconds * t / 60.0;
    const double p = 60.0 / t;
    const double whole = std::round(t);
    const double half = std::round(2.0 * t) / 2.0;
    if (whole > 0.0 && std::abs(60.0 / whole - p) * beats <= 0.01) {
        bpm = whole;
        snapped = true;
    } else if (half > 0.0 && std::abs(60.0 / half - p) * beats <= 0.01) {
        bpm = half;
        snapped = true;
    } else {
        bpm = t;
        snapped = false;
    }
}

// How surely `slow` rather than its double is the beat, from 0 to 1, with 0.5 undecided. With
// every other cue at 0, 70 against 140 gives 0.35, because only 140 lies in the usual range.
double slowerIsBeat(double slow, const OctaveCues& cues)
{
    if (!(slow >= 40.0))
        return 0.0;
    // The double would be too fast to be a beat, so the slower tempo wins without a look at the
    // cues.
    if (2.0 * slow > 240.0)
        return 1.0;
    auto usual = [](double bpm) { return bpm >= 80.0 && bpm <= 180.0 ? 1.0 : 0.0; };
    const double a = cues.backbeat(slow), b = cues.backbeat(2.0 * slow);
    // The 0.06 in the divisor keeps tiny scores from making a full lead: 0.03 against 0 gives 0.5,
    // not 1.
    const double backbeatLead = std::clamp((a - b) / std::max({a, b, 0.06}), -1.0, 1.0);
    // A kick that also falls halfway between the slow beats speaks for the faster tempo; a ratio
    // of 0.65 gives 0.5, and from 0.8 it counts in full.
    const double halfway = std::clamp((cues.kickHalfway(slow) - 0.5) / 0.3, 0.0, 1.0);
    return std::clamp(0.5 + 0.15 * (usual(slow) - usual(2.0 * slow)) + 0.5 * backbeatLead
            + 0.5 * kickKeepsSlow(slow, cues.kickLock) + 0.5 * cues.halves(2.0 * slow) - 0.5 * halfway,
        0.0, 1.0);
}

double octaveCertainty(double bpm, const OctaveCues& cues)
{
    return std::clamp(std::min(slowerIsBeat(bpm, cues), 1.0 - slowerIsBeat(bpm / 2.0, cues)), 0.0, 1.0);
}

// `pileUp` and `spread` must come from the same polishBpm run. A pile-up equal to the spread gives
// a pulse of 0, twice the spread 0.5, and three times or more 1.
double tempoConfidence(const Features& f, double bpm, double pileUp, double spread)
{
    // The tempo confidence is how clearly the onsets pile up at this tempo over the spread
    // around it, times how surely the backbeat, the kick's pattern, the evenness of the beats
    // and the usual tempo range make it this octave and not half or double of it.
    const double pulse = spread > 0.0 ? std::clamp((pileUp / spread - 1.0) * 0.5, 0.0, 1.0) : 1.0;
    OctaveCues cues;
    // Outside the 55 to 200 BPM range in which findGrid scores backbeats, the cue counts as 0.
    cues.backbeat = [&](double b) { return b >= 55.0 && b <= 200.0 ? backbeatScore(f, b) : 0.0; };
    cues.kickHalfway = [&](double b) { return halfwayRatio(f.kick, f.hop, 60.0 / b); };
    cues.kickLock = [&](double b) { return sync(f.kick, f.hop, 120.0 / b); };
    cues.halves = [&](double b) { return unevenBeats(f, b) || kickEveryEightBeats(f, b) ? 1.0 : 0.0; };
    return pulse * octaveCertainty(bpm, cues);
}

double tempoConfidence(const Features& f, double bpm)
{
    double q = 0.0, m = 0.0;
    // Run only for its score and median; the polished tempo is dropped and the octave is judged at
    // `bpm` as given.
    polishBpm(f.onset, f.hop, {bpm}, q, &m);
    return tempoConfidence(f, bpm, q, m);
}

// Returns a default Grid when cancelled, when there is no usable input or when the pulse is too
// weak. The result's fields are first written after the strength gate, so an early return cannot
// carry a half-filled grid.
Grid findGrid(const Features& f, const std::atomic<bool>* cancel)
{
    Grid grid;
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
    if (f.onset.empty() || !(f.hop > 0.0) || cancelled())
        return grid;

    // A ~10 ms envelope of the onset curve for the autocorrelation.
    const auto d = static_cast<std::size_t>(std::max(1L, std::lround(0.01 / f.hop)));
    // The division drops leftover frames at the end, which keeps the inner loop within the curve.
    std::vector<double> envelope(f.onset.size() / d);
    double mean = 0.0;
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        double m = 0.0;
        for (std::size_t j = d * i; j < d * i + d; ++j)
            m = std::max(m, static_cast<double>(f.onset[j]));
        envelope[i] = m;
        mean += m;
    }
    if (!envelope.empty())
        mean /= static_cast<double>(envelope.size());
    for (double& v : envelope)
        v -= mean;
    // Passes the real spacing, since d is rounded and d frames need not last exactly 10 ms.
    const std::vector<double> periods = acfPeriods(envelope, f.hop * static_cast<double>(d));

    double winner = 0.0, winnerScore = 0.0;
    for (const double p : periods) {
        if (cancelled())
            return grid;
        double b = 60.0 / p;
        // Zero would double for ever in the loop below, and infinity would halve for ever.
        if (!(b > 0.0) || !std::isfinite(b))
            continue;
        // Brings candidates into 80 to 160 BPM, so 45 becomes 90 and 170 becomes 85. The octave is
        // left open here and settled by the drums below.
        while (b < 80.0)
            b *= 2.0;
        while (b >= 160.0)
            b /= 2.0;
        double score = 0.0;
        const double tempo = polishBpm(f.onset, f.hop, {b}, score, nullptr);
        if (score > winnerScore) {
            winnerScore = score;
            winner = tempo;
        }
    }
    if (!(winner > 0.0))
        return grid;

    // Brings the winner to its lowest octave from 40 BPM up, where the ladder of doublings starts:
    // 128 becomes 64, and 64 and 128 are then scored.
    double base = winner;
    while (base / 2.0 >= 40.0)
        base /= 2.0;
    while (base < 40.0)
        base *= 2.0;

    // The runner-up is kept as well, because a backbeat is clear only by its lead over the other
    // octaves.
    double best = 0.0, second = 0.0, bestOctave = 0.0;
    for (double b = base; b <= 200.0; b *= 2.0) {
        if (cancelled())
            return Grid {};
        if (b < 55.0)
            continue;
        const double score = backbeatScore(f, b);
        if (score > best) {
            second = best;
            best = score;
            bestOctave = b;
        } else {
            second = std::max(second, score);
        }
    }
    OctaveChoice octave = decideOctave(
        base, best, second, bestOctave, [&](double bpm) { return halfwayRatio(f.kick, f.hop, 60.0 / bpm); },
        [&](double bpm) { return sync(f.kick, f.hop, 120.0 / bpm); });
    // Beats are even: when every second "beat" comes early or late, they are the swung
    // eighths of a beat half as fast (a swung hip-hop groove without a clear backbeat).
    const bool clearBackbeat = best >= 0.06 ? best >= 2.0 * second : best >= 0.015 && best >= 4.0 * second;
    // A best score of 0.08 against 0.03 is a clear backbeat and blocks this; 0.02 would need a
    // runner-up of 0.005 or less. The kick test that follows sees the tempo after this halving.
    if (!clearBackbeat && octave.bpm / 2.0 >= 55.0 && unevenBeats(f, octave.bpm))
        octave.bpm /= 2.0;
    // A kick that comes round only every eight beats marks bars of eight beats: the beat is
    // half as fast (a one-drop's kick on 3 read at double tempo).
    if (octave.bpm / 2.0 >= 55.0 && kickEveryEightBeats(f, octave.bpm))
        octave.bpm /= 2.0;

    double q = 0.0, m = 0.0;
    const double t = polishBpm(f.onset, f.hop, {octave.bpm}, q, &m);
    // The peak must reach 1.45 times the fold's mean and beat the median of nearby tempos by 15%.
    // With m = 1.45 a score of 1.6 fails, since 1.67 is needed.
    if (q < 1.45 || q < 1.15 * m || !(t > 0.0) || !std::isfinite(t))
        return grid;
    grid.bpmFitted = t;
    grid.tempoConfidence = tempoConfidence(f, octave.bpm, q, m);
    grid.octaveMargin = octave.margin;
    snapTempo(t, f.seconds, grid.bpm, grid.snapped);

    // Beat phase: the onset pile-up, then the quarter-period shift that puts the low and
    // middle bands on the beat rather than the hats. The hats count only half against a
    // phase: some grooves (drum and bass with a ride off the beat) play them on it.
    const double period = 60.0 / grid.bpm;
    // Folded at the snapped tempo, not the fitted one, because the offset is used together with
    // grid.bpm.
    const double phase0 = stack(f.onsetLowMid, f.hop, period).phase;
    int n = 0;
    std::vector<std::vector<double>> profiles;
    // The order low, mid, high, snare is what beatPhaseScore relies on. Period and frame length
    // are the same for all four, so n is too.
    profiles.push_back(smoothedFold(standOut(f.low, f.hop, 0.1), f.hop, period, n));
    profiles.push_back(smoothedFold(standOut(f.mid, f.hop, 0.1), f.hop, period, n));
    profiles.push_back(smoothedFold(standOut(f.high, f.hop, 0.1), f.hop, period, n));
    profiles.push_back(smoothedFold(f.snare, f.hop, period, n));
    double maxima[4];
    for (std::size_t i = 0; i < 4; ++i)
        maxima[i] = *std::max_element(profiles[i].begin(), profiles[i].end());
    // About 35 ms either side: 100 bins over a 0.5 s beat give 7.
    const int w = static_cast<int>(std::max(1L, std::lround(n * 0.035 / period)));
    double bestPhase = phase0, bestScore = beatPhaseScore(profiles, maxima, phase0, w);
    // A shift must score strictly better, so ties keep the phase of the pile-up.
    for (const double shift : {0.25, 0.5, 0.75}) {
        const double score = beatPhaseScore(profiles, maxima, phase0 + shift, w);
        if (score > bestScore) {
            bestScore = score;
            bestPhase = phase0 + shift;
        }
    }
    // Wraps into one beat: a phase of 0.9 shifted by 0.25 becomes 0.15, which is 0.075 s at 120
    // BPM.
    grid.beatOffset = frac(bestPhase) * period;
    return grid;
}

} // namespace jorv::track::detail
