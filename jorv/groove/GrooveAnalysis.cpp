/*
 * Measures a drum loop's tempo, swing, step timing and kick from its audio. analyzeGroove mixes
 * the range to mono, turns it into flux curves and picks peaks from them, which attackStart moves
 * back to where the sound begins. The stages then run in a fixed order, since each needs the one
 * before: the tempo gives the beat, the beat gives the swing, the swing gives the grid, and the
 * grid gives the hits and their offsets. The helpers fill one Groove in place, and an early return
 * leaves the remaining fields at their defaults. Times are in seconds and steps are counted from
 * the start of the analysed range.
 */
#include "jorv/groove/GrooveAnalysis.h"

#include "jorv/dsp/BandFlux.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/groove/SampleSpan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <set>

namespace jorv::groove {

namespace {

constexpr int kFftSize = 1024; // at 44.1 and 48 kHz; scaled with the rate
// At 44.1 kHz a hop is about 2.9 ms, too coarse for step timing by itself, so peak frames are
// refined on the waveform by attackStart.
constexpr int kHop = 128; // likewise

// One attack: seconds from the range's start, and the height of the flux peak it came from.
struct Onset {
    double time = 0.0;
    float strength = 0.0f;
};

struct Hit {
    long long step = 0; // absolute sixteenth step from the range's start
    // Keeps the swing in it: with swing8 at 60, an off-beat eighth played exactly on the swung
    // grid deviates by 0.4.
    double deviation = 0.0; // from the straight grid, in steps
    float strength = 0.0f;
    std::size_t order = 0; // time order
};

// The four positions of a swung beat, in fractions of the beat.
std::array<double, 4> swungGrid(double swing8, double swing16)
{
    // swing8 splits the beat and swing16 splits each half in the same ratio: 60 and 50 give 0,
    // 0.3, 0.6 and 0.8, while 50 and 50 give the straight quarters.
    const double s8 = swing8 / 100.0;
    const double s16 = swing16 / 100.0;
    return {0.0, s8 * s16, s8, s8 + (1.0 - s8) * s16};
}

// The deviation the swung grid itself implies for step k (0-3) of a beat.
double implied(const std::array<double, 4>& grid, int k)
{
    // With that 60/50 grid, steps 0 to 3 imply 0, 0.2, 0.4 and 0.2.
    return 4.0 * grid[static_cast<std::size_t>(k)] - k;
}

// Uses floor rather than truncation, so a negative value wraps too: -0.25 gives 0.75.
double frac(double x)
{
    return x - std::floor(x);
}

// Sum of strength × squared distance (capped at 0.08) from each onset's phase to the nearest
// of `positions` or of the beat's ends, over the total strength.
template <std::size_t N>
double gridCost(const std::vector<Onset>& onsets, double beat, const std::array<double, N>& positions, double total)
{
    double cost = 0.0;
    for (const Onset& o : onsets) {
        const double phase = frac(o.time / beat);
        // The beat is circular: phase 0.98 is an early hit on the next beat, 0.02 away, not a late
        // one at 0.98.
        double d = std::min(phase, 1.0 - phase);
        for (double p : positions)
            d = std::min(d, std::abs(phase - p));
        // The cap limits what a stray onset can add to 0.0064 times its strength, so fills and
        // flams cannot drag the swing towards themselves.
        d = std::min(d, 0.08);
        cost += o.strength * d * d;
    }
    return cost / total;
}

// Rounds to the nearest integer, but gives 0 for NaN, infinity or anything too large for llround.
// The negated comparison is what catches NaN.
long long lroundSafe(double x)
{
    if (!(std::abs(x) < 9.0e18))
        return 0;
    return std::llround(x);
}

// A bpm of 0 means that no repeating tempo was found.
struct PeriodicTempo {
    double bpm = 0.0;
    double confidence = 0.0;
};

// The tempo the flux curve repeats at, between about 60 and 190 BPM, favouring 120.
PeriodicTempo periodicity(const std::vector<float>& x, double h)
{
    PeriodicTempo out;
    const auto n = static_cast<long long>(x.size());
    // Lags are in frames: 60/190 s is the shortest beat and 1 s the longest. With 2.9 ms frames
    // that is lags 108 to 345.
    const auto shortest = static_cast<long long>(std::floor(0.3157894736842105 / h));
    const auto longest = static_cast<long long>(std::ceil(1.0 / h));
    // Two seconds of curve are needed, so that even the longest lag still compares at least half
    // of the frames.
    if (n < 2 * longest || shortest < 2)
        return out;
    double mean = 0.0;
    for (float v : x)
        mean += v;
    mean /= static_cast<double>(n);
    double u = 0.0;
    for (float v : x)
        u += (v - mean) * (v - mean);
    const double variance = u / static_cast<double>(n);
    // The loop below fills one lag beyond each end of the range, because the peak refinement reads
    // both neighbours of the best lag.
    std::vector<double> a(static_cast<std::size_t>(longest + 2), 0.0);
    for (long long j = shortest - 1; j <= longest + 1; ++j) {
        double s = 0.0;
        for (long long i = 0; i + j < n; ++i)
            s += (x[static_cast<std::size_t>(i + j)] - mean) * (x[static_cast<std::size_t>(i)] - mean);
        // Dividing by the number of products, not by n, keeps long lags from scoring low merely
        // for overlapping less.
        a[static_cast<std::size_t>(j)] = s / static_cast<double>(n - j);
    }
    // A flat curve has no rhythm, and its variance is a divisor below.
    if (!(variance > 0.0))
        return out;
    long long best = shortest;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (long long j = shortest; j <= longest; ++j) {
        // Distance from 120 BPM in octaves. The preference is mild: at 60 BPM, one octave away,
        // the weight is 0.61 and the score is scaled by 0.92.
        const double l = std::log2(60.0 / (static_cast<double>(j) * h) / 120.0);
        const double w = std::exp(-0.5 * l * l);
        const double score = (0.8 + 0.2 * w) * a[static_cast<std::size_t>(j)] / variance;
        // Strictly greater, so the shorter lag, the faster tempo, wins a tie.
        if (score > bestScore) {
            bestScore = score;
            best = j;
        }
    }
    const double am = a[static_cast<std::size_t>(best - 1)];
    const double a0 = a[static_cast<std::size_t>(best)];
    const double ap = a[static_cast<std::size_t>(best + 1)];
    const double den = am - 2.0 * a0 + ap;
    // Vertex of the parabola through the peak and its neighbours, as a fraction of a frame: values
    // 0.8, 1.0, 0.9 give a shift of +0.17 towards the higher side. A nearly flat top gets no
    // shift, which avoids dividing by zero.
    double d = std::abs(den) > 1e-12 ? (am - ap) * 0.5 / den : 0.0;
    d = std::clamp(d, -0.5, 0.5);
    out.bpm = 60.0 / (h * (static_cast<double>(best) + d));
    // A copy of just the searched lags, whose median serves as the background level; nth_element
    // reorders what it works on.
    std::vector<double> span(
        a.begin() + static_cast<std::ptrdiff_t>(shortest), a.begin() + static_cast<std::ptrdiff_t>(longest + 1));
    const auto mid = span.begin() + static_cast<std::ptrdiff_t>(span.size() / 2);
    std::nth_element(span.begin(), mid, span.end());
    // How far the peak rises from the median towards the variance: variance 1, median 0.2 and peak
    // 0.6 give 0.5.
    out.confidence = std::clamp((a0 - *mid) / (variance - *mid + 1e-12), 0.0, 1.0);
    return out;
}

// The mean-removed autocorrelation of the curve for lags 0 … L, over its value at lag 0.
std::vector<double> normalisedAutocorrelation(const std::vector<float>& x, double h)
{
    const auto n = static_cast<long long>(x.size());
    // 4.8 s is one 4/4 bar at 50 BPM, the slowest candidate tempo; the two extra lags leave room
    // for interpolation.
    const long long lags = std::min(static_cast<long long>(std::ceil(4.8 / h)) + 2, n - 1);
    // Only an empty curve gets here, with a lag count of -1.
    if (lags < 0)
        return {};
    std::vector<double> r(static_cast<std::size_t>(lags + 1), 0.0);
    if (n <= 3)
        return r;
    double mean = 0.0;
    for (float v : x)
        mean += v;
    mean /= static_cast<double>(n);
    for (long long j = 0; j <= lags; ++j) {
        double s = 0.0;
        for (long long i = 0; i + j < n; ++i)
            s += (x[static_cast<std::size_t>(i + j)] - mean) * (x[static_cast<std::size_t>(i)] - mean);
        r[static_cast<std::size_t>(j)] = s / static_cast<double>(n - j);
    }
    const double zero = r[0];
    // A constant curve returns zeros instead of dividing by zero, so every length candidate then
    // scores 0.
    if (!(zero > 0.0)) {
        std::fill(r.begin(), r.end(), 0.0);
        return r;
    }
    for (double& v : r)
        v /= zero;
    return r;
}

// Reads the autocorrelation between whole lags by linear interpolation: lag 2.5 gives the mean of
// r[2] and r[3]. A lag outside the curve gives 0, so a bar too long to be compared simply adds no
// evidence.
double valueAtLag(const std::vector<double>& r, double lag)
{
    const long long last = static_cast<long long>(r.size()) - 1; // L
    if (!(lag >= 0.0) || !std::isfinite(lag))
        return 0.0;
    const auto i = static_cast<long long>(std::floor(lag));
    // The interpolation reads i + 1, so the last entry cannot be a starting point. An empty r is
    // turned away here too.
    if (i < 0 || i > last - 1)
        return 0.0;
    const double f = lag - static_cast<double>(i);
    return r[static_cast<std::size_t>(i)] + f * (r[static_cast<std::size_t>(i + 1)] - r[static_cast<std::size_t>(i)]);
}

// Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
bool powerOfTwo(int b)
{
    return b > 0 && (b & (b - 1)) == 0;
}

} // namespace

// Limits the offsets so that the four steps of each beat stay in order, at least 0.05 steps apart
// and before the next beat. It works from left to right, since each step's lower limit depends on
// the already corrected step before it.
void holdInBeats(std::array<float, 16>& o)
{
    // Added to the step number, these put the latest places at 3.85, 3.9 and 3.95, leaving later
    // steps their 0.05 gaps before the next beat at 4.
    constexpr std::array<float, 4> kRoom {0.0f, 2.85f, 1.9f, 0.95f};
    for (std::size_t beat = 0; beat < 4; ++beat) {
        float& first = o[4 * beat];
        first = std::clamp(first, 0.0f, 0.5f);
        for (std::size_t k = 1; k < 4; ++k) {
            // The previous step's place plus the gap, as an offset of step k: after a first step
            // at 0.5, step 1 may go down to -0.45.
            const float lo = (o[4 * beat + k - 1] + static_cast<float>(k - 1) + 0.05f) - static_cast<float>(k);
            // Rounding can put lo a hair above the room; the maximum keeps the limits from
            // crossing.
            const float hi = std::max(kRoom[k], lo);
            float& v = o[4 * beat + k];
            // Written as a negation so that a NaN offset is replaced by the lower limit.
            if (!(v >= lo))
                v = lo;
            else if (v > hi)
                v = hi;
        }
    }
}

namespace detail {

// Refines a rough sample index to the start of the attack, in seconds. It follows the level of the
// sample-to-sample difference, which reacts to a sharp onset more than to a ringing bass note,
// finds its peak within 512 samples of a, and walks back from there to near the quiet level before
// it.
double attackStart(const std::vector<float>& mono, long long a, double rate)
{
    const auto n = static_cast<long long>(mono.size());
    const long long lo = std::max(a - 512, 0LL);
    const long long hi = std::min(a + 512, n);
    // Too few samples to follow a level, or none: the rough index is used, held inside the audio.
    if (hi - lo <= 7)
        return static_cast<double>(std::clamp(a, 0LL, std::max(n - 1, 0LL))) / rate;

    // A 1.5 ms window, 66 samples at 44.1 kHz, and never under 8.
    const long long h = std::max(8LL, lroundSafe(0.0015 * rate));
    // Starts up to 512 samples before the search range, so that the running window can fill before
    // its values are compared.
    const long long from = std::max(a - 1024, 0LL);
    std::vector<double> env(static_cast<std::size_t>(hi - from), 0.0);
    const auto diff2 = [&](long long i) {
        const double prev = i > 0 ? mono[static_cast<std::size_t>(i - 1)] : 0.0;
        const double d = mono[static_cast<std::size_t>(i)] - prev;
        return d * d;
    };
    double sum = 0.0;
    for (long long i = from; i < hi; ++i) {
        sum += diff2(i);
        // Drops the sample that leaves the window, so each level costs one addition and one
        // subtraction whatever the window's length.
        if (i - h >= from)
            sum -= diff2(i - h);
        // Repeated subtraction can leave a tiny negative sum, which would make the square root
        // NaN.
        env[static_cast<std::size_t>(i - from)] = std::sqrt(std::max(sum, 0.0) / static_cast<double>(h));
    }
    const auto e = [&](long long i) { return env[static_cast<std::size_t>(i - from)]; };

    long long peak = lo;
    double peakValue = 0.0;
    for (long long i = lo; i < hi; ++i) {
        // The earliest of equal peaks wins; in silence the peak stays at lo.
        if (e(i) > peakValue) {
            peakValue = e(i);
            peak = i;
        }
    }
    const long long floorFrom = std::max(peak - 512, from);
    double floorValue = e(peak);
    for (long long i = floorFrom; i <= peak; ++i)
        floorValue = std::min(floorValue, e(i));
    // Ten percent of the way up from the quiet level: a floor of 0.02 and a peak of 0.52 give
    // 0.07. Measuring from the floor lets the walk stop even when an earlier sound is still
    // ringing.
    const double threshold = floorValue + 0.1 * (e(peak) - floorValue);
    long long i = peak;
    while (i > floorFrom && e(i) > threshold)
        --i;
    return static_cast<double>(i) / rate;
}

} // namespace detail

namespace {

// The range [first, end) as mono; a missing right channel counts as the left.
std::vector<float> monoRange(const SampleData& sample, long long first, long long end)
{
    std::vector<float> mono(static_cast<std::size_t>(end - first));
    for (long long i = first; i < end; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Positions past the end of the left channel read as silence.
        const float l = k < sample.left.size() ? sample.left[k] : 0.0f;
        const float r = k < sample.right.size() ? sample.right[k] : l;
        mono[static_cast<std::size_t>(i - first)] = (l + r) * 0.5f;
    }
    return mono;
}

// A tempo at which a whole number of 4/4 bars fills the range.
struct Candidate {
    int bars;
    double bpm;
};

// Four beats of 60 s make 240: an 8 s range gives 2 to 6 bars at 60, 90, 120, 150 and 180 BPM.
// Ranges shorter than 1.2 s or longer than 307.2 s have no candidate.
std::vector<Candidate> tempoCandidates(double seconds)
{
    std::vector<Candidate> candidates;
    for (int bars = 1; bars <= 64; ++bars) {
        const double t = 240.0 * bars / seconds;
        if (t >= 50.0 && t <= 200.0)
            candidates.push_back({bars, t});
    }
    return candidates;
}

// The candidate within 1 % of the stated tempo, the closest one winning.
bool tempoFromStated(Groove& g, const std::vector<Candidate>& candidates, double stated)
{
    const Candidate* closest = nullptr;
    for (const Candidate& c : candidates) {
        const double off = std::abs(c.bpm / stated - 1.0);
        if (off <= 0.01 && (closest == nullptr || off < std::abs(closest->bpm / stated - 1.0)))
            closest = &c;
    }
    if (closest == nullptr)
        return false;
    // Takes the candidate's tempo, not the stated one, so the bars fill the range exactly: 121
    // stated over 8 s becomes 120.
    g.bpm = closest->bpm;
    g.bpmConfidence = 1.0;
    g.bpmFrom = "length+name";
    return true;
}

// The candidate whose beat and bar the onset flux repeats at best; less sure when the
// runner-up is double or half of it and scores almost as well.
bool tempoFromLength(Groove& g, const std::vector<Candidate>& candidates, const std::vector<float>& onsetFlux, double h)
{
    const std::vector<double> r = normalisedAutocorrelation(onsetFlux, h);
    const Candidate* best = nullptr;
    const Candidate* second = nullptr;
    double bestScore = 0.0;
    double secondScore = 0.0;
    for (const Candidate& c : candidates) {
        const double beatLag = 60.0 / c.bpm / h;
        // Repeating after a bar counts double against repeating after a beat; a negative
        // correlation counts as none.
        const double strength
            = 2.0 * std::max(valueAtLag(r, 4.0 * beatLag), 0.0) + std::max(valueAtLag(r, beatLag), 0.0);
        // Loops usually run 1, 2, 4 or 8 bars, so other counts such as 3 or 6 need clearly
        // stronger evidence.
        const double prior = powerOfTwo(c.bars) ? 1.0 : 0.85;
        const double l = std::log2(c.bpm / 120.0);
        const double score = prior * (0.9 + 0.1 * std::exp(-0.5 * l * l)) * strength;
        if (best == nullptr || score > bestScore) {
            // The dethroned best becomes the runner-up, which the confidence below needs.
            second = best;
            secondScore = bestScore;
            best = &c;
            bestScore = score;
        } else if (second == nullptr || score > secondScore) {
            second = &c;
            secondScore = score;
        }
    }
    // Too little repetition to trust the length; chooseTempo then goes on to the periodicity.
    if (best == nullptr || !(bestScore > 0.3))
        return false;
    g.bpm = best->bpm;
    g.bpmFrom = "length";
    // Half or double tempo within 2 %, as with 60 or 240 against 120.
    const bool related = second != nullptr
        && (std::abs(second->bpm / (2.0 * best->bpm) - 1.0) <= 0.02
            || std::abs(second->bpm / (0.5 * best->bpm) - 1.0) <= 0.02);
    const double other = second != nullptr ? std::max(secondScore, 0.0) : 0.0;
    if (related && secondScore > 0.85 * bestScore)
        g.bpmConfidence = 0.6;
    else
        g.bpmConfidence = std::clamp(0.7 + 0.3 * (bestScore - other) / bestScore, 0.0, 1.0);
    return true;
}

// The tempo: from the length and the stated tempo, from the length alone, from the audio's
// periodicity, or from the stated tempo alone, in that order; none leaves g.bpm at 0.
void chooseTempo(Groove& g, const GrooveInput& input, const std::vector<float>& onsetFlux, double h)
{
    const std::vector<Candidate> candidates = tempoCandidates(g.seconds);
    // A missing or non-finite stated tempo becomes 0, which the tests below treat as not stated.
    const double stated = input.statedBpm && std::isfinite(*input.statedBpm) ? *input.statedBpm : 0.0;
    if (stated > 0.0 && !candidates.empty() && tempoFromStated(g, candidates, stated))
        return;
    if (!candidates.empty() && tempoFromLength(g, candidates, onsetFlux, h))
        return;
    const PeriodicTempo periodic = periodicity(onsetFlux, h);
    if (periodic.bpm > 0.0 && periodic.confidence > 0.0) {
        g.bpm = periodic.bpm;
        g.bpmConfidence = periodic.confidence;
        g.bpmFrom = "audio";
    } else if (stated > 0.0) {
        g.bpm = stated;
        g.bpmConfidence = 0.4;
        g.bpmFrom = "name";
    }
}

// The swing of eighths and sixteenths that puts the onsets nearest their grid: eighths
// alone, unless swinging both halves the cost, then refined around the best pair.
void findSwing(Groove& g, const std::vector<Onset>& onsets, double beat)
{
    double total = 0.0;
    for (const Onset& o : onsets)
        total += o.strength;
    // The total is a divisor in gridCost, so it must not be 0.
    total = std::max(1e-12, total);
    double swing8Only = 50.0;
    double cost8 = 1e300;
    // Tries 45 to 75 percent in quarter steps.
    for (int k = 0; k <= 120; ++k) {
        const double s = 45.0 + 0.25 * k;
        // The tiny penalty only settles ties in favour of straight time: a loop with hits on the
        // beats alone fits every swing equally and stays at 50.
        const double c
            = gridCost(onsets, beat, std::array<double, 2> {0.0, s / 100.0}, total) + (s - 50.0) * (s - 50.0) * 1e-9;
        if (c < cost8) {
            cost8 = c;
            swing8Only = s;
        }
    }
    const auto jointCost = [&](double s8, double s16) {
        return gridCost(onsets, beat, swungGrid(s8, s16), total)
            + ((s8 - 50.0) * (s8 - 50.0) + (s16 - 50.0) * (s16 - 50.0)) * 1e-9;
    };
    double best8 = 50.0;
    double best16 = 50.0;
    double cost2 = 1e300;
    for (int i = 0; i <= 60; ++i) {
        for (int j = 0; j <= 60; ++j) {
            const double s8 = 45.0 + 0.5 * i;
            const double s16 = 45.0 + 0.5 * j;
            const double c = jointCost(s8, s16);
            if (c < cost2) {
                cost2 = c;
                best8 = s8;
                best16 = s16;
            }
        }
    }
    // The second swing value always gives more freedom to fit, so it must earn its place by
    // halving the cost, and it is not tried on a loop that eighths alone already fit.
    if (cost8 > 1e-6 && cost2 < 0.5 * cost8) {
        // The centre is copied because best8 and best16 move during the search. It reaches half a
        // percent to either side, so a result may be 44.5 or 75.5.
        const double c8 = best8;
        const double c16 = best16;
        for (int i = 0; i <= 4; ++i) {
            for (int j = 0; j <= 4; ++j) {
                const double s8 = c8 - 0.5 + 0.25 * i;
                const double s16 = c16 - 0.5 + 0.25 * j;
                const double c = jointCost(s8, s16);
                if (c < cost2) {
                    cost2 = c;
                    best8 = s8;
                    best16 = s16;
                }
            }
        }
        g.swing8 = best8;
        g.swing16 = best16;
    } else {
        g.swing8 = swing8Only;
        g.swing16 = 50.0;
    }
}

// Every onset on its nearest step of the swung grid, with its distance from the straight one.
std::vector<Hit> hitsOnSteps(const std::vector<Onset>& onsets, double beat, const std::array<double, 4>& grid)
{
    std::vector<Hit> hits;
    hits.reserve(onsets.size());
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const Onset& o = onsets[i];
        const double q = o.time / beat;
        const double b = std::floor(q);
        const double phase = q - b;
        int position = 0;
        double nearest = std::abs(phase - grid[0]);
        for (int k = 1; k < 4; ++k) {
            const double d = std::abs(phase - grid[static_cast<std::size_t>(k)]);
            if (d < nearest) {
                nearest = d;
                position = k;
            }
        }
        long long beatIndex = static_cast<long long>(b);
        // A hit just before the beat belongs to the next one: on a straight grid, 2.97 beats
        // becomes step 12 with a deviation of -0.12, not a very late step 11.
        if (1.0 - phase < nearest) {
            ++beatIndex;
            position = 0;
        }
        Hit hit;
        hit.step = 4 * beatIndex + position;
        // The step is chosen on the swung grid but measured from the straight one, so the offsets
        // carry the swing themselves.
        hit.deviation = o.time / (beat / 4.0) - static_cast<double>(hit.step);
        hit.strength = o.strength;
        hit.order = i;
        hits.push_back(hit);
    }
    return hits;
}

// A step's place in its bar (0-15).
int stepOf(long long step)
{
    // The remainder of a negative step is negative in C++; adding 16 brings it into range, so -1
    // becomes 15.
    return static_cast<int>(((step % 16) + 16) % 16);
}

// Per step of the bar: the offset (a trimmed mean over the hit closest to the swung grid at
// each step), the accent and the bars it was hit in.
void stepTimings(Groove& g, const std::vector<Hit>& hits, const std::array<double, 4>& grid)
{
    std::vector<Hit> byGrid = hits;
    // Groups the hits by absolute step with the one nearest the swung grid first, so the loop
    // below can keep that one and skip the rest, such as the second stroke of a flam.
    std::stable_sort(byGrid.begin(), byGrid.end(), [&](const Hit& a, const Hit& b) {
        if (a.step != b.step)
            return a.step < b.step;
        return std::abs(a.deviation - implied(grid, stepOf(a.step) % 4))
            < std::abs(b.deviation - implied(grid, stepOf(b.step) % 4));
    });
    std::array<std::vector<std::pair<double, float>>, 16> perStep;
    std::array<double, 16> strengthSum {};
    std::array<std::set<long long>, 16> barsHit;
    for (std::size_t i = 0; i < byGrid.size(); ++i) {
        if (i > 0 && byGrid[i].step == byGrid[i - 1].step)
            continue;
        const Hit& hit = byGrid[i];
        const auto s = static_cast<std::size_t>(stepOf(hit.step));
        perStep[s].emplace_back(hit.deviation, hit.strength);
        strengthSum[s] += hit.strength;
        // Rounds down for negative steps too, so step -1 counts in bar -1 rather than bar 0.
        barsHit[s].insert(hit.step >= 0 ? hit.step / 16 : (hit.step - 15) / 16);
    }
    float topAccent = 0.0f;
    for (std::size_t s = 0; s < 16; ++s) {
        g.hits[s] = static_cast<std::uint16_t>(std::min<std::size_t>(barsHit[s].size(), 65535));
        auto& list = perStep[s];
        if (list.empty()) {
            // A step that was never hit follows the swing instead of sitting straight; its accent
            // stays 0.
            g.offset[s] = static_cast<float>(implied(grid, static_cast<int>(s % 4)));
            continue;
        }
        std::sort(list.begin(), list.end());
        // Drops a quarter of the values at each end: 8 hits average the middle 4, while 3 or fewer
        // are all kept. At least one value remains.
        const std::size_t drop = list.size() / 4;
        double sum = 0.0;
        for (std::size_t i = drop; i < list.size() - drop; ++i)
            sum += list[i].first;
        g.offset[s] = static_cast<float>(sum / static_cast<double>(list.size() - 2 * drop));
        g.accent[s] = static_cast<float>(strengthSum[s] / static_cast<double>(list.size()));
        topAccent = std::max(topAccent, g.accent[s]);
    }
    // Scales the loudest step to 1; the test avoids dividing by 0.
    if (topAccent > 0.0f)
        for (float& a : g.accent)
            a /= topAccent;
}

// Whether the loop does not start on its beat: the median offset of the beats' first steps
// that were hit lies more than 15 ms off.
bool startsOffTheBeat(const Groove& g, double beat)
{
    std::vector<float> downbeats;
    for (std::size_t s = 0; s < 16; s += 4)
        if (g.hits[s] != 0)
            downbeats.push_back(g.offset[s]);
    if (downbeats.empty())
        return false;
    // With an even count this is the upper of the two middle values.
    const auto mid = downbeats.begin() + static_cast<std::ptrdiff_t>(downbeats.size() / 2);
    std::nth_element(downbeats.begin(), mid, downbeats.end());
    // Turns steps into seconds: at 120 BPM a step lasts 125 ms, so the limit is 0.12 steps.
    return std::abs(*mid * beat * 0.25) > 0.015;
}

// The kick: low-band peaks that carry most of their frame's energy, and the share of beats
// that one lands on.
void findKick(Groove& g, const std::vector<dsp::FluxPeak>& lowPeaks, const std::vector<float>& lowShare,
    const std::vector<float>& mono, int hop, double rate, double beat, double barsExact)
{
    const long long beats = std::max(1LL, lroundSafe(g.seconds / beat));
    // One flag per beat, so several kicks on the same beat count once in kickShare. The cap bounds
    // the memory.
    std::vector<bool> marked(static_cast<std::size_t>(std::min<long long>(beats, 1LL << 24)), false);
    int kicks = 0;
    for (const dsp::FluxPeak& p : lowPeaks) {
        float share = 0.0f;
        // Takes the highest share over the peak's frame and the three after it, as the low end may
        // build up slightly later than the flux peak.
        for (long long f = p.first; f <= p.first + 3 && f < static_cast<long long>(lowShare.size()); ++f)
            share = std::max(share, lowShare[static_cast<std::size_t>(f)]);
        if (share < 0.35f)
            continue;
        ++kicks;
        const double t = detail::attackStart(mono, static_cast<long long>(p.first) * hop, rate);
        const long long k = lroundSafe(t / beat);
        // A kick marks its nearest beat only from within a quarter of a beat; one that rounds to
        // the beat after the range marks none.
        if (k >= 0 && k < static_cast<long long>(marked.size()) && std::abs(t / beat - static_cast<double>(k)) <= 0.25)
            marked[static_cast<std::size_t>(k)] = true;
    }
    const auto count = static_cast<double>(std::count(marked.begin(), marked.end(), true));
    g.kickShare = count / static_cast<double>(beats);
    // Either test is enough: the count per bar also finds kicks that fall off the beat, which the
    // share misses.
    g.kick = kicks / barsExact >= 1.5 || g.kickShare >= 0.2;
}

// The share of strength of each step's strongest hit that lies within 0.2 steps of its
// step's offset.
double timingConfidence(const Groove& g, const std::vector<Hit>& hits)
{
    // Unlike stepTimings, this judges the strongest hit of each absolute step, so a loud hit away
    // from the step's offset lowers the confidence.
    std::vector<Hit> byStrength = hits;
    std::stable_sort(byStrength.begin(), byStrength.end(), [](const Hit& a, const Hit& b) {
        if (a.step != b.step)
            return a.step < b.step;
        return a.strength > b.strength;
    });
    double all = 0.0;
    double agree = 0.0;
    for (std::size_t i = 0; i < byStrength.size(); ++i) {
        if (i > 0 && byStrength[i].step == byStrength[i - 1].step)
            continue;
        const Hit& hit = byStrength[i];
        all += hit.strength;
        if (std::abs(hit.deviation - g.offset[static_cast<std::size_t>(stepOf(hit.step))]) <= 0.2)
            agree += hit.strength;
    }
    return all > 0.0 ? agree / all : 0.0;
}

} // namespace

Groove analyzeGroove(const SampleData& sample, const GrooveInput& input, const std::atomic<bool>* cancel)
{
    Groove g;
    const SampleSpan span = spanOf(sample, input.startFraction, input.endFraction);
    const double rate = span.rate;
    const long long first = span.first;
    const long long end = span.end;
    g.seconds = span.seconds();
    // Under half a second nothing is measured, and only the length is set.
    if (end - first < static_cast<long long>(0.5 * rate))
        return g;
    const std::vector<float> mono = monoRange(sample, first, end);

    // Flux and onsets.
    // Frames of the same length in time at every rate, so the band below 120 Hz keeps its bins.
    const dsp::BandFluxSpec spec = dsp::bandFluxSpecAt({kFftSize, kHop, 120.0, 5000.0}, rate);
    const dsp::BandFlux flux = dsp::bandFlux(mono, rate, spec, cancel);
    if (flux.onset.empty() || !(flux.frameSeconds > 0.0))
        return g;
    const double h = flux.frameSeconds;
    std::vector<Onset> onsets;
    // Peaks come as frame numbers; the scaled spec.hop, not kHop, turns them into samples at this
    // rate.
    for (const dsp::FluxPeak& p : dsp::fluxPeaks(flux.onset, h, 0.06f, 0.03))
        onsets.push_back({detail::attackStart(mono, static_cast<long long>(p.first) * spec.hop, rate), p.second});
    const std::vector<dsp::FluxPeak> lowPeaks = dsp::fluxPeaks(flux.low, h, 0.10f, 0.03);

    chooseTempo(g, input, flux.onset, h);
    if (!(g.bpm > 0.0) || onsets.empty())
        return g;
    const double beat = 60.0 / g.bpm;
    // The densities divide by this unrounded count, so a range of 2.5 bars is not skewed by
    // rounding.
    const double barsExact = g.seconds / (4.0 * beat);
    g.bars = static_cast<int>(std::max(1LL, lroundSafe(barsExact)));

    findSwing(g, onsets, beat);
    const std::array<double, 4> grid = swungGrid(g.swing8, g.swing16);
    const std::vector<Hit> hits = hitsOnSteps(onsets, beat, grid);
    stepTimings(g, hits, grid);
    // Must run before holdInBeats, which lifts negative first-step offsets to 0 and would hide a
    // loop that starts early.
    const bool offTheBeat = startsOffTheBeat(g, beat);
    holdInBeats(g.offset);

    // Densities.
    g.density = static_cast<double>(onsets.size()) / barsExact;
    const auto midPeaks = dsp::fluxPeaks(flux.mid, h, 0.06f, 0.03);
    const auto highPeaks = dsp::fluxPeaks(flux.high, h, 0.06f, 0.03);
    g.bandDensity = {static_cast<double>(lowPeaks.size()) / barsExact, static_cast<double>(midPeaks.size()) / barsExact,
        static_cast<double>(highPeaks.size()) / barsExact};

    findKick(g, lowPeaks, flux.lowShare, mono, spec.hop, rate, beat, barsExact);

    // Confidence: the strongest hit of each step, against its step's offset; halved for a
    // tempo from the name alone, none for a loop that does not start on its beat.
    g.confidence = timingConfidence(g, hits);
    if (g.bpmFrom == "name")
        g.confidence *= 0.5;
    if (offTheBeat)
        g.confidence = 0.0;
    return g;
}

} // namespace jorv::groove
