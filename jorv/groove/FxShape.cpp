/*
 * Measures a span of a sample and decides whether it rises, falls, hits or lies as an atmosphere,
 * when its impact comes, and whether it has a pitch. The span is mixed to mono and cut into frames
 * of about 10 ms, each with a level, a brightness and a spectral peak. The level envelope gives
 * landmarks, these give traits, and the traits give scores for the four kinds. The kind has to be
 * decided before the impact time, because each kind finds its impact differently. Times are in
 * seconds from the start of the span.
 */
#include "jorv/groove/FxShape.h"

#include "jorv/dsp/RealFft.h"
#include "jorv/state/engine/SampleData.h"
#include "jorv/groove/SampleSpan.h"
#include "jorv/library/SampleTags.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <string_view>
#include <vector>

namespace jorv::fx {

namespace {

// At 48 kHz this is about 43 ms of sound and bins 23.4 Hz apart; bin 0, the constant offset, is
// left out of all spectral measures.
constexpr int kFft = 2048;
constexpr int kBins = kFft / 2; // bins 1 … 1024 are read
constexpr int kCancelEvery = 64;

struct Frames {
    std::vector<double> level; // dB
    std::vector<double> centroid; // Hz
    std::vector<double> flatness; // median power around the peak over the peak's
    std::vector<double> peakHz;
};

// Rounding a NaN or a value outside the range of long long has no defined result, so those give 0.
long long lroundSafe(double x)
{
    return std::abs(x) < 9.0e18 ? std::llround(x) : 0;
}

// The element at count / 2 after a partial sort; `v` is reordered.
double upperMedian(std::vector<double>& v)
{
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The series of every frame; empty when cancelled.
bool analyseFrames(const std::vector<float>& x, double rate, long long hop, const std::atomic<bool>* cancel,
    dsp::RealFft& fft, Frames& out)
{
    const auto n = static_cast<long long>(x.size());
    const long long window = std::max(8LL, lroundSafe(0.02 * rate));
    // Rounds up, with at least one frame: 48001 samples at a hop of 480 give 101 frames.
    const long long frames = (std::max(n, hop) - 1) / hop + 1;
    // Running sums of the squared samples, so the energy of any window is one subtraction,
    // whatever its length.
    std::vector<double> squares(static_cast<std::size_t>(n + 1), 0.0);
    for (long long i = 0; i < n; ++i)
        squares[static_cast<std::size_t>(i + 1)] = squares[static_cast<std::size_t>(i)]
            + static_cast<double>(x[static_cast<std::size_t>(i)]) * x[static_cast<std::size_t>(i)];

    std::array<float, kFft> hann {};
    for (int i = 0; i < kFft; ++i)
        hann[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kFft));
    dsp::AlignedArray<float> time(kFft);
    dsp::AlignedArray<dsp::Complex> freq(static_cast<std::size_t>(fft.bins()));
    std::vector<double> power(kBins + 1, 0.0);
    std::vector<double> around;

    out.level.resize(static_cast<std::size_t>(frames));
    out.centroid.resize(static_cast<std::size_t>(frames));
    out.flatness.resize(static_cast<std::size_t>(frames));
    out.peakHz.resize(static_cast<std::size_t>(frames));
    for (long long j = 0; j < frames; ++j) {
        if (j % kCancelEvery == 0 && cancel != nullptr && cancel->load(std::memory_order_relaxed))
            return false;
        const long long c = j * hop;
        const auto k = static_cast<std::size_t>(j);
        const long long lo = std::max(0LL, c - window / 2);
        const long long hi = std::min(n, c + window / 2);
        const double sum
            = hi > lo ? squares[static_cast<std::size_t>(hi)] - squares[static_cast<std::size_t>(lo)] : 0.0;
        // The divisor stays the full window even where the window overhangs the ends, so a steady
        // sound reads about 3 dB low in frame 0. The small addend keeps the logarithm finite and
        // puts silence at -140 dB.
        out.level[k] = 10.0 * std::log10(std::max(sum, 0.0) / static_cast<double>(window) + 1e-14);

        for (int i = 0; i < kFft; ++i) {
            // The FFT is centred on the same sample as the level window, with silence beyond the
            // ends, so both series describe the same moment.
            const long long at = c - kFft / 2 + i;
            const float v = at >= 0 && at < n ? x[static_cast<std::size_t>(at)] : 0.0f;
            time[static_cast<std::size_t>(i)] = v * hann[static_cast<std::size_t>(i)];
        }
        fft.forward(time.data(), freq.data());
        double total = 0.0;
        double weighted = 0.0;
        int peakBin = 1;
        for (int b = 1; b <= kBins; ++b) {
            const dsp::Complex z = freq[static_cast<std::size_t>(b)];
            const double p = static_cast<double>(z.real()) * z.real() + static_cast<double>(z.imag()) * z.imag();
            power[static_cast<std::size_t>(b)] = p;
            total += p;
            weighted += b * p;
            // The bin's power is stored before this comparison, so the first pass compares bin 1
            // with itself and not with the previous frame. On a tie the lower bin stays.
            if (p > power[static_cast<std::size_t>(peakBin)])
                peakBin = b;
        }
        out.centroid[k] = total > 0.0 ? weighted * rate / kFft / total : 0.0;
        around.clear();
        // Up to eight bins on either side, fewer near the ends of the spectrum. The peak itself is
        // left out, so it cannot raise its own background.
        for (int b = std::max(1, peakBin - 8); b <= std::min(kBins, peakBin + 8); ++b)
            if (b != peakBin)
                around.push_back(power[static_cast<std::size_t>(b)]);
        const double median = around.empty() ? 0.0 : upperMedian(around);
        const double top = power[static_cast<std::size_t>(peakBin)];
        // Near 0 for a clear spectral line, towards 1 for noise. A median of zero, as in a silent
        // frame, gives 1, which also avoids 0 / 0.
        out.flatness[k] = median > 0.0 ? median / top : 1.0;
        double delta = 0.0;
        // Fits a parabola through the log powers of the peak and its neighbours to place the peak
        // between bins. Log powers 1, 3, 2 give -0.5 / -3, so about 0.17 bin upwards. The first
        // and last bins lack a neighbour and keep their own frequency, as does a flat top.
        if (peakBin >= 2 && peakBin <= kBins - 1) {
            const double a = std::log(power[static_cast<std::size_t>(peakBin - 1)] + 1e-20);
            const double b = std::log(top + 1e-20);
            const double cc = std::log(power[static_cast<std::size_t>(peakBin + 1)] + 1e-20);
            const double den = a - 2.0 * b + cc;
            if (std::abs(den) > 1e-12)
                delta = std::clamp((a - cc) * 0.5 / den, -0.5, 0.5);
        }
        out.peakHz[k] = (peakBin + delta) * rate / kFft;
    }
    return true;
}

} // namespace

namespace {

// The range [first, last) as mono, anything not finite as silence.
std::vector<float> monoRange(const SampleData& sample, long long first, long long last)
{
    std::vector<float> x(static_cast<std::size_t>(last - first));
    for (long long i = first; i < last; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const float l = k < sample.left.size() ? sample.left[k] : 0.0f;
        // A sample without a right channel uses the left for both, so its level isn't halved.
        const float r = k < sample.right.size() ? sample.right[k] : l;
        const float v = (l + r) * 0.5f;
        x[static_cast<std::size_t>(i - first)] = std::isfinite(v) ? v : 0.0f;
    }
    return x;
}

// The frames' level envelope and its landmarks: the loudest frame R at level L, and the first
// (s) and last (e) frames within 50 dB of it.
struct Envelope {
    // A reference, so the Frames must outlive the envelope.
    const Frames& f;
    long long N = 0; // frames
    long long R = 0;
    double L = 0.0;
    long long s = 0;
    long long e = 0;
    double d = 0.0; // seconds per frame

    // The level of frame j, held to the frames.
    double level(long long j) const { return f.level[static_cast<std::size_t>(std::clamp(j, 0LL, N - 1))]; }
};

// Needs at least one frame. Of equally loud frames the first becomes R, and since R itself lies
// within 50 dB of L, s <= R <= e holds afterwards; the clamps in traitsOf rely on that.
Envelope envelopeOf(const Frames& f, double d)
{
    Envelope v {f};
    v.d = d;
    v.N = static_cast<long long>(f.level.size());
    const long long N = v.N;
    for (long long j = 1; j < N; ++j)
        if (f.level[static_cast<std::size_t>(j)] > f.level[static_cast<std::size_t>(v.R)])
            v.R = j;
    v.L = v.level(v.R);
    v.s = N;
    for (long long j = 0; j < N; ++j) {
        if (v.level(j) >= v.L - 50.0) {
            v.s = j;
            break;
        }
    }
    v.e = std::min(N - 1, v.R);
    for (long long j = N - 1; j > v.R; --j) {
        if (v.level(j) >= v.L - 50.0) {
            v.e = j;
            break;
        }
    }
    return v;
}

// From the loudest frame to the first 40 dB below it (or the last frame), in seconds.
double tailOf(const Envelope& v)
{
    long long j = v.N - 1;
    for (long long k = v.R + 1; k < v.N; ++k) {
        if (v.level(k) <= v.L - 40.0) {
            j = k;
            break;
        }
    }
    // With 10 ms frames, R at 20 and the first quiet frame at 95 give 0.75 s.
    return std::max(0.0, static_cast<double>(j - v.R) * v.d);
}

// What tells the kinds apart: how the sound rises to its peak and how it leaves it, how much
// of it is loud, and how its brightness moves.
struct Traits {
    double attackTime = 0.0; // from 20 dB below the peak to it
    double t = 0.0; // the peak's time
    double riseTime = 0.0; // from the start to the peak
    double D = 0.0; // the sound's length
    double peakFraction = 0.0; // riseTime over D
    bool sharpCut = false; // 30 dB down 50 ms after the peak, before the end
    double drop250 = 0.0; // dB down 250 ms after the peak
    double loudShare = 0.0; // share of frames within 10 dB of the peak
    double cP = 0.0, cE = 0.0, cS = 0.0; // brightness at the peak, the end and the start
    bool falling = false; // brightness falls steadily after the peak
};

Traits traitsOf(const Envelope& v)
{
    const long long R = v.R, s = v.s, e = v.e;
    const double L = v.L, d = v.d;
    Traits tr;
    // If no frame before the peak is 20 dB down, r stays at s and the attack is the whole rise.
    long long r = s;
    for (long long j = R; j >= s; --j) {
        if (v.level(j) <= L - 20.0) {
            r = j;
            break;
        }
    }
    tr.attackTime = static_cast<double>(R - r) * d;
    tr.t = static_cast<double>(R) * d;
    tr.riseTime = static_cast<double>(R - s) * d;
    // Both end frames count, so even a sound of one frame has a length above zero to divide by.
    tr.D = std::max(static_cast<double>(e - s + 1) * d, d);
    tr.peakFraction = tr.riseTime / tr.D;
    // A time past the last frame reads that frame's level, so a file that ends soon after its peak
    // counts as cut only if its last frame is already 30 dB down.
    tr.sharpCut = v.level(lroundSafe((tr.t + 0.05) / d)) < L - 30.0 && R != v.N - 1;
    tr.drop250 = L - v.level(lroundSafe((tr.t + 0.25) / d));
    long long loud = 0;
    for (long long j = s; j <= e; ++j)
        if (v.level(j) > L - 10.0)
            ++loud;
    tr.loudShare = static_cast<double>(loud) / static_cast<double>(std::max(1LL, e - s + 1));

    // The upper median of the spectral centroid over frames [a, b] (held to the sound) that
    // lie within 35 dB of the peak.
    std::vector<double> pool;
    // Quiet frames are left out because the centroid of near silence says little about the sound.
    // With no frame left the result is 0, which the callers treat as no brightness known.
    const auto M = [&](long long a, long long b) {
        a = std::clamp(a, s, e);
        b = std::clamp(b, s, e);
        pool.clear();
        for (long long j = a; j <= b; ++j)
            if (v.level(j) > L - 35.0)
                pool.push_back(v.f.centroid[static_cast<std::size_t>(j)]);
        return pool.empty() ? 0.0 : upperMedian(pool);
    };
    const long long q = std::max(2LL, (e - s) / 8);
    tr.cP = M(R - 2, R + 2);
    tr.cE = M(e - q, e);
    tr.cS = M(s, s + q);
    // Looks at three-frame groups one, two and three quarters of the way from the peak to the end.
    // Each must be more than 15 % darker than the one before: 4000, 3300, 2700 Hz is falling,
    // 4000, 3500, 2700 Hz is not. With no frames after the peak all three are equal, so nothing
    // falls.
    const long long w = std::max(1LL, (e - R) / 4);
    const double c1 = M(R + w - 1, R + w + 1);
    const double c2 = M(R + 2 * w - 1, R + 2 * w + 1);
    const double c3 = M(R + 3 * w - 1, R + 3 * w + 1);
    tr.falling = c1 > 0.0 && c2 > 0.0 && c3 > 0.0 && c2 < 0.85 * c1 && c3 < 0.85 * c2;
    return tr;
}

// Each kind's score from the traits; the best one, when sure enough, is the shape, with a
// confidence from its lead over the next.
void decideKind(FxShape& shape, const Envelope& v, const Traits& tr)
{
    double rise = 0.0;
    if (tr.riseTime >= 0.25 && tr.peakFraction >= 0.45) {
        // How far the level halfway between start and peak lies below the peak, with 12 dB or more
        // as full marks. A peak at 0.9 of the length and 6 dB at the midpoint score 0.45, so a
        // plateau scores low.
        const double g = (v.L - v.level(lroundSafe((static_cast<double>(v.s) * v.d + tr.t) * 0.5 / v.d))) / 12.0;
        rise = std::min(tr.peakFraction, 1.0) * std::clamp(g, 0.0, 1.0);
    }
    // A swell that is cut off is strong evidence by itself, so it scores at least 0.9 even when
    // the conditions above failed.
    if (tr.sharpCut && tr.riseTime >= 0.15)
        rise = std::max(0.9, rise);
    double fall = 0.0;
    if (tr.D >= 0.8 && tr.attackTime <= 0.15 && tr.peakFraction <= 0.3 && tr.falling && tr.cP > 0.0
        && tr.cE < 0.7 * tr.cP)
        fall = std::clamp(2.0 * (1.0 - tr.cE / tr.cP), 0.0, 1.0);
    double hit = 0.0;
    // Excluding a falling brightness keeps a sharp start that sweeps downwards from counting as a
    // hit. A quick attack is worth 0.5, and a drop of 9 dB after 250 ms raises that to 0.75.
    if (tr.attackTime <= 0.06 && tr.peakFraction <= 0.3 && !tr.falling)
        hit = std::max(0.5, std::clamp(tr.drop250 / 12.0, 0.0, 1.0));
    double atmosphere = 0.0;
    // Loudness has to hold and brightness has to stay: a loud share of 0.8 or more gives 1, then a
    // move from 2000 to 2500 Hz takes it down to 0.75. The floor of 1 avoids dividing by a zero
    // brightness.
    if (tr.D >= 1.5 && tr.loudShare >= 0.6)
        atmosphere = std::clamp((tr.loudShare - 0.5) / 0.3, 0.0, 1.0)
            * std::clamp(1.0 - std::abs(tr.cE - tr.cS) / std::max(1.0, tr.cS), 0.0, 1.0);

    std::array<std::pair<double, Kind>, 4> ranked {{
        {rise, Kind::rise},
        {fall, Kind::fall},
        {hit, Kind::hit},
        {atmosphere, Kind::atmosphere},
    }};
    // Stable, so equal scores keep the table's order and rise wins a tie.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (ranked[0].first > 0.1) {
        shape.shape = ranked[0].second;
        // A lead of 0.3 keeps the full score and a tie halves it: 0.9 against 0.75 gives a factor
        // of 0.75 and a confidence of 0.675. With no score above 0.1 kind and confidence stay as
        // they were.
        const double m = (ranked[0].first - ranked[1].first) / 0.3;
        const double factor = m < 0.0 ? 0.5 : 0.5 + 0.5 * std::min(1.0, m);
        shape.confidence = std::clamp(ranked[0].first * factor, 0.0, 1.0);
    }
    shape.reversed = shape.shape == Kind::rise && tr.sharpCut;
}

// A hit's point of impact: where the 1 ms energy envelope around the loudest sample first
// reaches a tenth of its top, searched from 50 ms before that sample.
double impactSeconds(const std::vector<float>& x, long long peakSample, double rate)
{
    const auto n = static_cast<long long>(x.size());
    const long long Z = std::max(4LL, lroundSafe(0.001 * rate));
    const long long from = std::max(0LL, peakSample - static_cast<long long>(0.05 * rate));
    const long long to = std::min(peakSample + Z, n);
    if (to <= from)
        return static_cast<double>(from) / rate;
    std::vector<double> env(static_cast<std::size_t>(to - from));
    double sum = 0.0;
    // Starts one window early so that the running sum is already full at the first stored value,
    // unless the sample's start comes first.
    const long long lead = std::max(0LL, from - Z);
    for (long long i = lead; i < to; ++i) {
        sum += static_cast<double>(x[static_cast<std::size_t>(i)]) * x[static_cast<std::size_t>(i)];
        if (i - Z >= lead)
            sum -= static_cast<double>(x[static_cast<std::size_t>(i - Z)]) * x[static_cast<std::size_t>(i - Z)];
        // Rounding in the repeated add and subtract can leave a sum slightly below zero, which the
        // square root can't take.
        if (i >= from)
            env[static_cast<std::size_t>(i - from)] = std::sqrt(std::max(sum, 0.0) / static_cast<double>(Z));
    }
    std::size_t top = 0;
    for (std::size_t i = 1; i < env.size(); ++i)
        if (env[i] > env[top])
            top = i;
    // Walks back from the top rather than forward from the start, so an earlier separate click
    // isn't taken for the impact. If the level never gets down to a tenth, the search start is the
    // answer.
    std::size_t i = top;
    while (i > 0 && env[i] > 0.1 * env[top])
        --i;
    return static_cast<double>(from + static_cast<long long>(i)) / rate;
}

// Tonality (a clear spectral peak in the frames within 20 dB of the peak) and, for a tonal
// sound, the pitch class those peaks agree on.
void tonalityOf(FxShape& shape, const Envelope& v)
{
    std::vector<double> flatness;
    std::vector<double> notes;
    for (long long j = v.s; j <= v.e && j < v.N; ++j) {
        if (!(v.level(j) > v.L - 20.0))
            continue;
        flatness.push_back(v.f.flatness[static_cast<std::size_t>(j)]);
        const double hz = v.f.peakHz[static_cast<std::size_t>(j)];
        // The note number on the MIDI scale, where 440 Hz is 69; peaks at 30 Hz or below are too
        // low to count as a pitch.
        if (hz > 30.0)
            notes.push_back(12.0 * std::log2(hz / 440.0) + 69.0);
    }
    // Half the loud frames or more need a peak over 100 times, or 20 dB, above its surroundings.
    shape.tonal = !flatness.empty() && upperMedian(flatness) < 0.01;
    if (shape.tonal && !notes.empty()) {
        std::vector<double> sorted = notes;
        const double mu = upperMedian(sorted);
        // The confidence is the share of frames within half a semitone of the median note: 45 of
        // 60 give 0.75. A median of 69 then gives pitch class 9, with C as 0.
        const auto near = std::count_if(notes.begin(), notes.end(), [&](double x) { return std::abs(x - mu) <= 0.5; });
        shape.pitchConfidence = static_cast<double>(near) / static_cast<double>(notes.size());
        shape.pitchClass = static_cast<int>(((lroundSafe(mu) % 12) + 12) % 12);
    }
}

} // namespace

// A span under 20 ms, silence, a cancel or a failed allocation during the frame analysis returns
// the shape with its length alone measured. A cancelled result looks like a silent one, so the
// caller has to check its own flag before keeping it.
FxShape analyzeFx(const SampleData& sample, const FxInput& input, const std::atomic<bool>* cancel)
{
    FxShape shape;
    const groove::SampleSpan span = groove::spanOf(sample, input.startFraction, input.endFraction);
    const double rate = span.rate;
    const long long first = span.first;
    const long long last = span.end;
    shape.seconds = span.seconds();
    if (last - first < static_cast<long long>(0.02 * rate))
        return shape;

    const auto n = static_cast<long long>(last - first);
    const std::vector<float> x = monoRange(sample, first, last);
    float amplitude = 0.0f;
    long long peakSample = 0;
    for (long long i = 0; i < n; ++i) {
        const float a = std::fabs(x[static_cast<std::size_t>(i)]);
        if (a > amplitude) {
            amplitude = a;
            peakSample = i;
        }
    }
    if (!(amplitude > 0.0f))
        return shape;
    const double A = amplitude;

    const long long hop = std::max(1LL, lroundSafe(0.01 * rate));
    Frames f;
    try {
        dsp::RealFft fft(kFft);
        if (!analyseFrames(x, rate, hop, cancel, fft, f))
            return shape;
    } catch (const std::bad_alloc&) {
        return shape;
    }
    const Envelope v = envelopeOf(f, static_cast<double>(hop) / rate);
    {
        // The level window reaches about one frame ahead, so the scan backs up two frames from s
        // and then finds the first sample at 1 % of the peak. The result is when the sound begins,
        // not how long its attack lasts.
        long long i = std::max(0LL, hop * (v.s - 2));
        while (i < n && std::fabs(x[static_cast<std::size_t>(i)]) < 0.01 * A)
            ++i;
        shape.attackSeconds = static_cast<double>(i) / rate;
    }
    shape.tailSeconds = tailOf(v);
    decideKind(shape, v, traitsOf(v));

    // The point of impact.
    if (shape.shape == Kind::hit) {
        shape.peakSeconds = impactSeconds(x, peakSample, rate);
    } else if (shape.shape == Kind::fall) {
        // A fall is at its brightest at the start, so its onset goes on the beat even if a later
        // sample is louder.
        shape.peakSeconds = shape.attackSeconds;
    } else if (shape.shape == Kind::rise && shape.reversed) {
        // For a cut-off rise the cut is the impact. The walk starts six frames after the loudest
        // one, past the cut, and goes back to the last sample that is at least half the peak.
        long long i = std::min(n - 1, (v.R + 6) * hop);
        while (i > 0 && std::fabs(x[static_cast<std::size_t>(i)]) < 0.5 * A)
            --i;
        shape.peakSeconds = static_cast<double>(i) / rate;
    } else {
        shape.peakSeconds = static_cast<double>(peakSample) / rate;
    }

    tonalityOf(shape, v);
    return shape;
}

bool wantsFxShape(const library::SampleTags& row)
{
    // The range test has to come before the value is used as an index into kInstruments.
    if (!row.instrument.known() || *row.instrument.value < 0 || *row.instrument.value >= library::kInstrumentCount)
        return false;
    const std::string_view word = library::kInstruments[static_cast<std::size_t>(*row.instrument.value)];
    if (word == "fx")
        return true;
    // Cymbals qualify as one-shots alone, so a cymbal row of another or unknown kind is turned
    // down.
    return word == "cymbals" && row.kind.known() && *row.kind.value == library::Kind::OneShot;
}

} // namespace jorv::fx
