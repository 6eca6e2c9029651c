/*
 * Estimates a song's musical key from its audio or from its bar readings. For audio, keyChroma
 * reduces the samples to bass and treble pitch-class sums through spectralPeaks, keyMix blends the
 * two, and keyScores rates 24 keys, from which pickKey takes the winner. Bar readings take a
 * shorter path through match, which leaves out the scale penalty. Score arrays share one layout: 0
 * to 11 are the major keys by tonic, 12 to 23 the minor keys. Pitch class 0 is C.
 */
#include "jorv/dsp/BandFlux.h"
#include "jorv/track/SongAnalysis.h"
#include "jorv/track/SongAnalysisDetail.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jorv::track {

namespace {

// Key profiles (weight of each scale degree, tonic first).
constexpr std::array<double, 12> kMajorProfile {
    0.238, 0.006, 0.111, 0.006, 0.137, 0.094, 0.016, 0.214, 0.009, 0.080, 0.008, 0.081};
constexpr std::array<double, 12> kMinorProfile {
    0.220, 0.006, 0.104, 0.123, 0.019, 0.103, 0.012, 0.214, 0.062, 0.022, 0.061, 0.052};
// Added to each minor key's correlation, so a minor key wins over a major one that correlates up
// to 0.1 better. It is tied to the 0.1 threshold in pickKey: the bonus alone must not be enough to
// name a key.
constexpr double kMinorBonus = 0.1;
constexpr int kKeyCancelEvery = 64;
constexpr std::size_t kMixCancelEvery = 1 << 18; // samples of the key mix between looks at the flag

// Removes the mean, so that the correlation compares the shape of two sets and not their overall
// level.
std::array<double, 12> centred(const std::array<double, 12>& x)
{
    double mean = 0.0;
    for (const double v : x)
        mean += v;
    mean /= 12.0;
    std::array<double, 12> out {};
    for (std::size_t i = 0; i < 12; ++i)
        out[i] = x[i] - mean;
    return out;
}

// Pearson correlation of two already centred sets, the profile rotated to `tonic`.
double correlation(const std::array<double, 12>& c, const std::array<double, 12>& profile, int tonic)
{
    double cross = 0.0, cc = 0.0, pp = 0.0;
    for (int i = 0; i < 12; ++i) {
        // The double modulo keeps the index in 0 to 11 when i is below the tonic: for pitch class
        // 0 (C) and tonic 9 (A), -9 becomes 3, the minor third.
        const double p = profile[static_cast<std::size_t>(((i - tonic) % 12 + 12) % 12)];
        const double x = c[static_cast<std::size_t>(i)];
        cross += x * p;
        cc += x * x;
        pp += p * p;
    }
    // A flat or silent set has no shape to compare and correlates 0. The negated tests catch NaN
    // too.
    if (!(cc > 0.0) || !(pp > 0.0))
        return 0.0;
    return cross / std::sqrt(cc * pp);
}

// Pitch classes of each key's scale, tonic first: the major and the natural minor scale,
// so that a key and its relative minor always fit alike.
constexpr std::array<double, 12> kMajorScale {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};
constexpr std::array<double, 12> kMinorScale {1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0};
// How much a key's score loses per unit of the chroma's share lying outside its scale,
// measured against the key whose scale holds the most.
constexpr double kOutOfScaleWeight = 4.0;
// What a treble peak counts for when it sits on an overtone of a louder peak below it.
constexpr double kOvertoneShare = 0.35;
// How much a key gains per unit of the bass's share on its tonic where phrases begin.
constexpr double kPhraseBassWeight = 0.3;

// The share of a chroma inside a key's scale.
double inScale(const std::array<double, 12>& chroma, const std::array<double, 12>& scale, int tonic)
{
    double in = 0.0, total = 0.0;
    for (int i = 0; i < 12; ++i) {
        // Negative values count as zero, so the share stays between 0 and 1.
        const double v = std::max(0.0, chroma[static_cast<std::size_t>(i)]);
        in += v * scale[static_cast<std::size_t>(((i - tonic) % 12 + 12) % 12)];
        total += v;
    }
    return total > 0.0 ? in / total : 0.0;
}

} // namespace

// Scores the keys on profile correlation and the minor bonus alone. The correlation ignores scale,
// so the chroma need not be normalised.
SongKey match(const std::array<double, 12>& chroma)
{
    const std::array<double, 12> c = centred(chroma);
    const std::array<double, 12> major = centred(kMajorProfile);
    const std::array<double, 12> minor = centred(kMinorProfile);
    std::array<double, 24> scores {};
    for (int t = 0; t < 12; ++t) {
        scores[static_cast<std::size_t>(t)] = correlation(c, major, t);
        scores[static_cast<std::size_t>(12 + t)] = correlation(c, minor, t) + kMinorBonus;
    }
    return detail::pickKey(scores);
}

// Adds up the chroma of the bars. readBars scales the chroma of a sounding bar to a sum of 1, so
// quiet and loud bars have equal say. No bars give a default SongKey.
SongKey keyFromBars(const std::vector<BarReading>& bars)
{
    if (bars.empty())
        return {};
    std::array<double, 12> sum {};
    for (const BarReading& b : bars)
        for (std::size_t c = 0; c < 12; ++c)
            sum[c] += b.chroma[c];
    return match(sum);
}

// Semitones to move the first key so that it shares its scale with the second, in the range -5 to
// 6. C major to G major gives 7, folded to -5; B major to C major gives -11, folded to 1.
int keyShiftSemis(int fromTonic, bool fromMinor, int toTonic, bool toMinor)
{
    // A minor key is replaced by its relative major, three semitones up: A minor is 9 + 3 = 12,
    // which wraps to 0, so A minor to C major needs no shift. A negative tonic wraps too, -1
    // counting as 11.
    const int a = (fromTonic % 12 + 3 * (fromMinor ? 1 : 0) + 12) % 12;
    const int f = (toTonic % 12 + 3 * (toMinor ? 1 : 0) + 12) % 12;
    int d = f - a;
    if (d >= 7)
        d -= 12;
    if (d < -5)
        d += 12;
    return d;
}

SongKey matchWithScale(const std::array<double, 12>& chroma)
{
    return detail::pickKey(detail::keyScores(chroma));
}

namespace detail {

// The profile correlation of each key as in match(), less what the chroma holds outside the
// key's scale: the profiles alone cannot tell a key from the key of its fourth or from its
// parallel minor when a third or seventh is quiet; the notes that lie outside one scale and
// inside the other can.
std::array<double, 24> keyScores(const std::array<double, 12>& chroma)
{
    const std::array<double, 12> c = centred(chroma);
    const std::array<double, 12> major = centred(kMajorProfile);
    const std::array<double, 12> minor = centred(kMinorProfile);
    std::array<double, 24> fit {};
    for (int t = 0; t < 12; ++t) {
        fit[static_cast<std::size_t>(t)] = inScale(chroma, kMajorScale, t);
        fit[static_cast<std::size_t>(12 + t)] = inScale(chroma, kMinorScale, t);
    }
    // Measuring from the best fit means the key that fits best pays nothing, and notes foreign to
    // every scale cost the keys alike.
    const double bestFit = *std::max_element(fit.begin(), fit.end());
    std::array<double, 24> scores {};
    for (int t = 0; t < 12; ++t) {
        const auto i = static_cast<std::size_t>(t);
        // If C major holds the whole chroma and a tenth of it is on E, C minor fits 0.9 and loses
        // 4 * 0.1 = 0.4.
        scores[i] = correlation(c, major, t) - kOutOfScaleWeight * (bestFit - fit[i]);
        scores[12 + i] = correlation(c, minor, t) + kMinorBonus - kOutOfScaleWeight * (bestFit - fit[12 + i]);
    }
    return scores;
}

// Takes the highest score; on a tie the lower index wins, so major comes before minor. A default
// SongKey comes back when no score is above 0.1, as with a silent chroma, where the minor keys
// reach exactly the bonus.
SongKey pickKey(const std::array<double, 24>& scores)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < scores.size(); ++i)
        if (scores[i] > scores[best])
            best = i;
    double runnerUp = -1e300;
    for (std::size_t i = 0; i < scores.size(); ++i)
        if (i != best)
            runnerUp = std::max(runnerUp, scores[i]);
    SongKey key;
    // NaN chroma values make every score NaN, which never beats 0.1.
    if (!(scores[best] > 0.1))
        return key;
    // Undoes the score layout: index 21 is tonic 9, minor.
    key.tonic = static_cast<std::int32_t>(best % 12);
    key.minor = best >= 12;
    // The confidence is the lead over the second best key, whatever key that is: 0.85 against 0.60
    // gives 0.25.
    key.confidence = static_cast<float>(std::clamp(scores[best] - runnerUp, 0.0, 1.0));
    return key;
}

// Returns nothing when keyChroma counted no frame, which covers unusable input, silence and
// cancellation alike.
std::optional<std::array<double, 12>> keyMix(
    const std::vector<float>& left, const std::vector<float>& right, double sampleRate, const std::atomic<bool>* cancel)
{
    const KeyChroma kc = keyChroma(left, right, sampleRate, KeySpec {}, cancel);
    if (kc.frames == 0)
        return std::nullopt;
    // A band without any peaks stays all zero, and the mix then rests on the other band alone.
    auto normalised = [](const std::array<double, 12>& x) {
        double sum = 0.0;
        for (const double v : x)
            sum += v;
        std::array<double, 12> out {};
        if (sum > 0.0)
            for (std::size_t i = 0; i < 12; ++i)
                out[i] = x[i] / sum;
        return out;
    };
    const std::array<double, 12> bass = normalised(kc.bass), treble = normalised(kc.treble);
    std::array<double, 12> mix {};
    // Both bands sum to 1 before mixing, so the bass carries half the weight of the treble however
    // loud it was.
    for (std::size_t i = 0; i < 12; ++i)
        mix[i] = 0.5 * bass[i] + treble[i];
    return mix;
}

// Major and minor on the same tonic gain equally, so this cannot split C major from C minor, but
// it can split relative keys, which share one scale. A phrase bass with 0.6 on A and 0.1 on C
// lifts A minor by 0.18 and C major by 0.03. An all-zero phraseBass gives the same key as
// matchWithScale.
SongKey keyWithPhrases(const std::array<double, 12>& mix, const std::array<double, 12>& phraseBass)
{
    std::array<double, 24> scores = keyScores(mix);
    for (std::size_t t = 0; t < 12; ++t) {
        scores[t] += kPhraseBassWeight * phraseBass[t];
        scores[12 + t] += kPhraseBassWeight * phraseBass[t];
    }
    return pickKey(scores);
}

// Finds the local maxima that stand out from their surroundings and gives each a pitch class and a
// weight. The caller supplies mag with half + 1 bins and running with half + 2 entries, where
// running[k] is the sum of the bins below k. Peaks come out in rising frequency, which the
// overtone search in keyChroma relies on.
void spectralPeaks(const double* mag, const double* running, int half, double binHz, int kLo, int kHi, double peakRatio,
    std::vector<SpectralPeak>& peaks)
{
    peaks.clear();
    // The limits keep the neighbours u - 1 and u + 1 inside the array.
    kLo = std::max(kLo, 1);
    kHi = std::min(kHi, half - 1);
    for (int k = kLo; k <= kHi; ++k) {
        const auto u = static_cast<std::size_t>(k);
        // Strict on the left and not on the right, so two equal top bins yield one peak, at the
        // lower bin.
        if (!(mag[u - 1] < mag[u] && mag[u] >= mag[u + 1]))
            continue;
        // The surroundings reach 12% of the bin number to each side, at least 4 bins: 12 bins at k
        // = 100, 4 at k = 20.
        const int r = std::max(4, static_cast<int>(std::floor(0.12 * k)));
        const int lo = std::max(0, k - r), hi = std::min(k + r, half);
        // The difference of two running sums gives the mean over lo to hi inclusive without
        // another loop.
        const double mean
            = (running[static_cast<std::size_t>(hi + 1)] - running[static_cast<std::size_t>(lo)]) / (hi - lo + 1);
        if (!(mean > 0.0) || mag[u] < peakRatio * mean)
            continue;
        // The tiny addend keeps the logarithm finite for an empty bin.
        const double l0 = std::log(mag[u - 1] + 1e-12), l1 = std::log(mag[u] + 1e-12),
                     l2 = std::log(mag[u + 1] + 1e-12);
        const double d = l0 - 2.0 * l1 + l2;
        // The top of a parabola through the three log magnitudes, as a fraction of a bin. Logs of
        // -1, 0 and -0.5 give d = -1.5 and an offset of 0.17, towards the stronger right
        // neighbour.
        const double offset = d < 0.0 ? std::clamp(0.5 * (l0 - l2) / d, -0.5, 0.5) : 0.0;
        const double f = (k + offset) * binHz;
        // The MIDI note number, with 440 Hz as note 69; 69 % 12 is 9, so A is pitch class 9.
        const double note = 12.0 * std::log2(f / 440.0) + 69.0;
        const double nearest = std::round(note);
        // Fades out peaks between two notes: squared below, the factor is 1 in tune, 0.5 a quarter
        // of a semitone off and 0 halfway.
        const double w = std::cos(std::numbers::pi * (note - nearest));
        const auto pc = static_cast<std::size_t>(((static_cast<long>(nearest) % 12) + 12) % 12);
        peaks.push_back({f, mag[u], (mag[u] - mean) * w * w, pc});
    }
}

// Mixes to mono, reduces the sample rate, then adds up the peaks of each overlapping or adjoining
// frame as set by spec.hop. Unusable settings or a cancel give a result with frames at 0; cancel
// may be null.
KeyChroma keyChroma(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
    const KeySpec& spec, const std::atomic<bool>* cancel)
{
    KeyChroma out;
    const int n = spec.fftSize;
    // The bit test lets through powers of two alone, as the FFT size must be.
    if (!(sampleRate > 0.0) || left.empty() || !(spec.rate > 0.0) || n < 8 || (n & (n - 1)) != 0 || spec.hop < 1)
        return out;

    // A right channel of another length is ignored and the left one is used by itself.
    const bool stereo = right.size() == left.size();
    const std::size_t len = left.size();
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
    // Reads one mono sample, with zeros beyond both ends. Non-finite samples become zero, since
    // one NaN would spread through the filter and the FFT.
    auto x = [&](std::int64_t i) -> double {
        if (i < 0 || static_cast<std::size_t>(i) >= len)
            return 0.0;
        const auto u = static_cast<std::size_t>(i);
        const double v = stereo ? (static_cast<double>(left[u]) + right[u]) * 0.5 : left[u];
        return std::isfinite(v) ? v : 0.0;
    };

    const double ratio = sampleRate / spec.rate;
    // The rate is divided by a whole number and never raised, so the resulting rate may differ
    // from spec.rate: 48000 Hz with a wanted 11025 gives g = 4 and 12000 Hz.
    const long g = std::max(1L, std::lround(std::min(ratio, 1e6)));
    std::vector<float> y;
    if (g == 1) {
        y.resize(len);
        for (std::size_t i = 0; i < len; ++i) {
            if (i % kMixCancelEvery == 0 && cancelled())
                return KeyChroma {};
            y[i] = static_cast<float>(x(static_cast<std::int64_t>(i)));
        }
    } else {
        // Low-pass at 0.4 of the decimated rate (a Blackman-windowed sinc), then keep
        // every g-th sample.
        const long half = 16 * g;
        std::vector<double> taps(static_cast<std::size_t>(2 * half + 1));
        double tapSum = 0.0;
        const double fc = 0.4 / static_cast<double>(g);
        for (long k = -half; k <= half; ++k) {
            const double sinc = k == 0 ? 2.0 * fc : std::sin(2.0 * std::numbers::pi * fc * k) / (std::numbers::pi * k);
            const double win = 0.42 + 0.5 * std::cos(std::numbers::pi * k / half)
                + 0.08 * std::cos(2.0 * std::numbers::pi * k / half);
            taps[static_cast<std::size_t>(k + half)] = sinc * win;
            tapSum += sinc * win;
        }
        // Scales the filter to pass a constant signal unchanged, so levels still mean the same for
        // the energy test below.
        for (double& t : taps)
            t /= tapSum;
        const std::size_t outLen = len / static_cast<std::size_t>(g);
        y.resize(outLen);
        // In chunks, so a long song never needs a second full-length copy.
        constexpr std::size_t kChunk = 8192;
        const auto width = static_cast<std::size_t>(2 * half + 1);
        std::vector<double> span;
        for (std::size_t first = 0; first < outLen; first += kChunk) {
            if (cancelled())
                return KeyChroma {};
            const std::size_t last = std::min(outLen, first + kChunk);
            // Starts half a filter early, which centres output m on input m * g and adds no delay.
            // The start is negative for the first chunk, where x supplies zeros.
            const std::int64_t spanStart = static_cast<std::int64_t>(first) * g - half;
            // Just long enough for the chunk's last output: with g = 4 a full chunk needs 8191 * 4
            // + 129 = 32893 samples.
            span.resize((last - first - 1) * static_cast<std::size_t>(g) + width);
            for (std::size_t i = 0; i < span.size(); ++i)
                span[i] = x(spanStart + static_cast<std::int64_t>(i));
            for (std::size_t m = first; m < last; ++m) {
                const double* s = span.data() + (m - first) * static_cast<std::size_t>(g);
                double acc[4] = {0.0, 0.0, 0.0, 0.0};
                std::size_t k = 0;
                for (; k + 4 <= width; k += 4)
                    for (std::size_t lane = 0; lane < 4; ++lane)
                        acc[lane] += taps[k + lane] * s[k + lane];
                // The width is 32 * g + 1, so one tap is left over after the groups of four.
                for (; k < width; ++k)
                    acc[0] += taps[k] * s[k];
                y[m] = static_cast<float>((acc[0] + acc[1]) + (acc[2] + acc[3]));
            }
        }
    }

    // Uses the rate really reached, not spec.rate, or every note would be read at the wrong pitch.
    const double binHz = sampleRate / static_cast<double>(g) / n;
    const int halfN = n / 2;
    const int kLo = std::max(2, static_cast<int>(std::floor(spec.lowHz / binHz)));
    const int kHi = std::min(halfN - 2, static_cast<int>(std::ceil(spec.highHz / binHz)));
    if (kLo + 4 >= kHi)
        return out;

    std::vector<float> window(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        window[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
    std::vector<float> re(static_cast<std::size_t>(n)), im(static_cast<std::size_t>(n));
    std::vector<double> mag(static_cast<std::size_t>(halfN + 1)), running(static_cast<std::size_t>(halfN + 2));
    std::vector<SpectralPeak> peaks;
    const std::size_t frames = y.size() / static_cast<std::size_t>(spec.hop);
    // A mean square of 1e-7 per sample, about 70 dB below a full scale of 1.
    const double minEnergy = n * 1e-7;
    for (std::size_t j = 0; j < frames; ++j) {
        // A cancel drops the sums so far, so a partial chroma is never taken for a whole one.
        if (j % kKeyCancelEvery == 0 && cancel && cancel->load(std::memory_order_relaxed))
            return KeyChroma {};
        // Each frame is centred on its hop position, so the first one is half zeros.
        const std::int64_t start = static_cast<std::int64_t>(j) * spec.hop - halfN;
        double energy = 0.0;
        for (int i = 0; i < n; ++i) {
            const std::int64_t at = start + i;
            const float v
                = (at >= 0 && static_cast<std::size_t>(at) < y.size()) ? y[static_cast<std::size_t>(at)] : 0.0f;
            energy += static_cast<double>(v) * v;
            re[static_cast<std::size_t>(i)] = v * window[static_cast<std::size_t>(i)];
            im[static_cast<std::size_t>(i)] = 0.0f;
        }
        // Quiet frames are not counted either, so a silent song ends with frames at 0.
        if (energy < minEnergy)
            continue;
        jorv::dsp::detail::bandFluxFft(re.data(), im.data(), n);
        running[0] = 0.0;
        for (int k = 0; k <= halfN; ++k) {
            const auto u = static_cast<std::size_t>(k);
            mag[u] = std::sqrt(static_cast<double>(re[u]) * re[u] + static_cast<double>(im[u]) * im[u]);
            running[u + 1] = running[u] + mag[u];
        }
        std::array<double, 12> bass {}, treble {};
        spectralPeaks(mag.data(), running.data(), halfN, binHz, kLo, kHi, spec.peakRatio, peaks);
        // A peak that sits on the fifth or seventh harmonic of a louder peak
        // below it is that note's overtone, not a note of its own: counted, it would put a
        // major third under every minor chord's root.
        for (const SpectralPeak& p : peaks) {
            bool overtone = false;
            if (spec.overtoneGuard && p.hz >= spec.splitHz)
                for (const SpectralPeak& q : peaks) {
                    // Peaks rise in frequency, and from here on q is too high for p to be its
                    // fifth or seventh harmonic.
                    if (q.hz >= p.hz / 2.5)
                        break;
                    if (q.magnitude < p.magnitude)
                        continue;
                    // For an A at 220 Hz the fifth harmonic is 1100 Hz; a C sharp at 1108.7 Hz is
                    // 0.8% off and so counts as overtone. The 2% margin is about a third of a
                    // semitone.
                    for (const double h : {5.0, 7.0})
                        if (std::abs(p.hz / (h * q.hz) - 1.0) < 0.02)
                            overtone = true;
                    if (overtone)
                        break;
                }
            (p.hz < spec.splitHz ? bass : treble)[p.pc] += overtone ? kOvertoneShare * p.weight : p.weight;
        }
        // Scales each band's strongest pitch class to 1 in every frame, so loud passages do not
        // outvote quiet ones.
        for (auto* chroma : {&bass, &treble}) {
            const double mx = *std::max_element(chroma->begin(), chroma->end());
            if (mx > 0.0)
                for (double& v : *chroma)
                    v /= mx;
        }
        for (std::size_t c = 0; c < 12; ++c) {
            out.bass[c] += bass[c];
            out.treble[c] += treble[c];
        }
        ++out.frames;
    }
    return out;
}

} // namespace detail

// Reads the key from the audio alone, without phrase bass. A default SongKey can mean silence,
// unusable input, no clear key or a cancel, so a caller that cancels should look at its own flag.
SongKey songKey(
    const std::vector<float>& left, const std::vector<float>& right, double sampleRate, const std::atomic<bool>* cancel)
{
    const auto mix = detail::keyMix(left, right, sampleRate, cancel);
    return mix ? matchWithScale(*mix) : SongKey {};
}

} // namespace jorv::track
