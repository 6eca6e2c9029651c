/*
 * Turns audio into one pitch and one confidence per frame in two passes. The first goes frame by
 * frame: pyinTrack measures how much the signal differs from itself at each lag, and yinVotes
 * turns that curve into weights on a grid of 60 pitch bins per octave. The second needs the
 * weights of the whole signal: it runs forward through the frames, storing the best predecessor of
 * each state, then walks back from the best final state to fill the track. Frames decoded as
 * unvoiced keep pitch and confidence 0.
 */
#include "jorv/harmony/Pyin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace jorv::harmony {

namespace {

constexpr int kThresholds = 100;
// Takes effect only for an fmin below about 21.77 Hz (16000 / 735); it bounds both the work per
// frame and the samples a frame needs.
constexpr int kMaxLagCap = 735;
constexpr int kMaxMove = 25; // bins a line may move from one frame to the next
constexpr double kStay = -0.01005033585350145; // log 0.99
constexpr double kSwitch = -4.605170185988091; // log 0.01

// The threshold prior: a Beta(2, 18) density sampled at the middles of 100 equal bins,
// normalised to add up to 1.
const std::array<double, kThresholds>& beta()
{
    static const std::array<double, kThresholds> w = [] {
        std::array<double, kThresholds> v {};
        double sum = 0.0;
        for (int k = 0; k < kThresholds; ++k) {
            // The weight peaks at k = 5, where b is 0.055, so the threshold 0.06 counts most and
            // those near 1 hardly at all.
            const double b = (k + 0.5) / 100.0;
            v[static_cast<std::size_t>(k)] = b * std::pow(1.0 - b, 17.0);
            sum += v[static_cast<std::size_t>(k)];
        }
        for (double& x : v)
            x /= sum;
        return v;
    }();
    return w;
}

// log((26 − |j|) / 676) for a move of j bins, −25 ≤ j ≤ 25.
const std::array<double, 2 * kMaxMove + 1>& moveWeights()
{
    // The numerators 26 + 2 × (25 + … + 1) add up to 676, so the probabilities of the 51 moves sum
    // to 1.
    static const std::array<double, 2 * kMaxMove + 1> w = [] {
        std::array<double, 2 * kMaxMove + 1> v {};
        for (int j = -kMaxMove; j <= kMaxMove; ++j)
            v[static_cast<std::size_t>(j + kMaxMove)] = std::log((26.0 - std::abs(j)) / 676.0);
        return v;
    }();
    return w;
}

} // namespace

namespace detail {

YinVotes yinVotes(const std::vector<double>& cmnd, double fmin, int bins)
{
    YinVotes votes;
    votes.bins.assign(static_cast<std::size_t>(std::max(bins, 0)), 0.0);
    const int maxLag = static_cast<int>(cmnd.size()) - 1;
    if (!(fmin > 0.0) || std::ceil(kPyinRate / fmin) < 10.0 || maxLag < 2)
        return votes;

    std::vector<int> troughs;
    // Strictly below the left neighbour but at most equal to the right one: a flat floor counts
    // once, at its first lag, and a constant curve has no trough. Stopping at maxLag − 1 keeps tau
    // + 1 in range.
    for (int tau = 9; tau <= maxLag - 1; ++tau)
        if (cmnd[static_cast<std::size_t>(tau - 1)] > cmnd[static_cast<std::size_t>(tau)]
            && cmnd[static_cast<std::size_t>(tau)] <= cmnd[static_cast<std::size_t>(tau + 1)])
            troughs.push_back(tau);
    if (troughs.empty())
        return votes;
    int deepest = troughs.front();
    for (const int tau : troughs)
        if (cmnd[static_cast<std::size_t>(tau)] < cmnd[static_cast<std::size_t>(deepest)])
            deepest = tau;

    auto vote = [&](int tau, double weight) {
        const double a = cmnd[static_cast<std::size_t>(tau - 1)];
        const double m = cmnd[static_cast<std::size_t>(tau)];
        const double z = cmnd[static_cast<std::size_t>(tau + 1)];
        // The vertex of a parabola through the three points refines the lag. For a = 0.3, m = 0.1,
        // z = 0.2, q is 0.3 and the shift 0.1 / 0.6, about 0.17.
        const double q = a - 2.0 * m + z;
        const double lag = q == 0.0 ? tau : tau + (a - z) / (2.0 * q);
        // Rounds to the nearest bin: with fmin 27.5 Hz a lag of 80 is 200 Hz, about 171.7 bins up,
        // so bin 172.
        const double position = std::floor(60.0 * std::log2(kPyinRate / lag / fmin) + 0.5);
        if (!(position >= 0.0 && position < static_cast<double>(bins)))
            return; // outside the bins (or no number at all): dropped
        votes.bins[static_cast<std::size_t>(position)] += weight;
        votes.voiced += weight;
    };

    const auto& w = beta();
    for (int k = 0; k < kThresholds; ++k) {
        const double threshold = (k + 1) / 100.0;
        int chosen = -1;
        // The shortest lag under the threshold wins, not the deepest. With troughs of 0.30 at lag
        // 40 and 0.05 at lag 80, thresholds 0.31 to 1.00 choose 40, 0.06 to 0.30 choose 80, and
        // 0.01 to 0.05 find none, so they vote for 80 at a hundredth of their weight.
        for (const int tau : troughs)
            if (cmnd[static_cast<std::size_t>(tau)] < threshold) {
                chosen = tau;
                break;
            }
        if (chosen >= 0)
            vote(chosen, w[static_cast<std::size_t>(k)]);
        else
            vote(deepest, w[static_cast<std::size_t>(k)] * 0.01);
    }
    return votes;
}

} // namespace detail

PitchTrack pyinTrack(const std::vector<float>& samples, double fmin)
{
    PitchTrack track;
    track.hop = kPyinHop / kPyinRate;
    track.offset = (kPyinWindow / 2) / kPyinRate;
    // Below 0 Hz there is no lag, and from the upper end on there are no bins: nothing to
    // track (and no division by zero).
    if (!(fmin > 0.0 && fmin < kPyinHighestHz))
        return track;

    const int maxLag = static_cast<int>(std::min(std::ceil(kPyinRate / fmin), static_cast<double>(kMaxLagCap)));
    const long long n = static_cast<long long>(samples.size());
    // A frame reads up to x[735 + maxLag]. At fmin 27.5 Hz maxLag is 582, so 1,318 samples give
    // one frame and 1,504 give two.
    const long long room = n - maxLag - kPyinWindow;
    if (room < 0)
        return track;
    const int frames = static_cast<int>(room / kPyinHop + 1);
    // From 27.5 Hz to 1,760 Hz is six octaves: h is 360 and there are 361 bins, the last at 1,760
    // Hz itself.
    const int h = static_cast<int>(std::ceil(60.0 * std::log2(kPyinHighestHz / fmin)));
    const int bins = h + 1;
    track.f0.assign(static_cast<std::size_t>(frames), 0.0f);
    track.confidence.assign(static_cast<std::size_t>(frames), 0.0f);

    // Observation step: per frame, the votes of the thresholds.
    std::vector<double> observations(static_cast<std::size_t>(frames) * static_cast<std::size_t>(bins));
    std::vector<double> voiced(static_cast<std::size_t>(frames));
    std::vector<double> diff(static_cast<std::size_t>(maxLag) + 1);
    std::vector<double> cmnd(static_cast<std::size_t>(maxLag) + 1);
    for (int i = 0; i < frames; ++i) {
        const float* x = samples.data() + static_cast<std::size_t>(i) * kPyinHop;
        for (int tau = 1; tau <= maxLag; ++tau) {
            double sum = 0.0;
            for (int k = 0; k < kPyinWindow; ++k) {
                const double d = static_cast<double>(x[k]) - static_cast<double>(x[k + tau]);
                sum += d * d;
            }
            diff[static_cast<std::size_t>(tau)] = sum;
        }
        cmnd[0] = 1.0;
        double running = 0.0;
        // Divides each difference by the mean of those up to its lag: 4, 2, 0 become 1, 0.67, 0.
        // Silence leaves the curve flat at 1, so yinVotes finds no trough and the frame gets no
        // voiced weight.
        for (int tau = 1; tau <= maxLag; ++tau) {
            running += diff[static_cast<std::size_t>(tau)];
            cmnd[static_cast<std::size_t>(tau)]
                = running > 0.0 ? diff[static_cast<std::size_t>(tau)] * tau / running : 1.0;
        }
        detail::YinVotes votes = detail::yinVotes(cmnd, fmin, bins);
        std::copy(votes.bins.begin(), votes.bins.end(), observations.begin() + static_cast<std::ptrdiff_t>(i) * bins);
        voiced[static_cast<std::size_t>(i)] = votes.voiced;
    }

    // Decoding step: Viterbi over voiced states 0 … h and their unvoiced twins B … 2B − 1.
    const int states = 2 * bins;
    const auto& moves = moveWeights();
    std::vector<double> score(static_cast<std::size_t>(states), -std::log(static_cast<double>(states)));
    std::vector<double> next(static_cast<std::size_t>(states));
    std::vector<std::int32_t> from(static_cast<std::size_t>(frames) * static_cast<std::size_t>(states));
    for (int i = 0; i < frames; ++i) {
        // Rounding can carry the summed weights just past 1; the cap keeps the unvoiced share from
        // falling below 0.
        const double p = std::min(voiced[static_cast<std::size_t>(i)], 1.0);
        const double unvoicedObservation = std::log((1.0 - p) / bins + 1e-12);
        std::int32_t* back = from.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(states);
        for (int s = 0; s < states; ++s) {
            const bool isVoiced = s < bins;
            const int bin = isVoiced ? s : s - bins;
            double best = -std::numeric_limits<double>::infinity();
            std::int32_t bestFrom = -1;
            // The move limit holds for unvoiced states too, so a line cannot jump further than 25
            // bins per frame by going silent.
            for (int b = std::max(bin - kMaxMove, 0); b <= std::min(bin + kMaxMove, h); ++b) {
                const double move = moves[static_cast<std::size_t>(b - bin + kMaxMove)];
                const int same = isVoiced ? b : b + bins;
                const int other = isVoiced ? b + bins : b;
                const double keep = score[static_cast<std::size_t>(same)] + move + kStay;
                // The first candidate is taken whatever its score, so the stored predecessor is a
                // valid state. Later ones must be strictly better.
                if (keep > best || bestFrom < 0) {
                    best = keep;
                    bestFrom = same;
                }
                const double change = score[static_cast<std::size_t>(other)] + move + kSwitch;
                if (change > best) {
                    best = change;
                    bestFrom = other;
                }
            }
            const double observation = isVoiced
                ? std::log(observations[static_cast<std::size_t>(i) * bins + static_cast<std::size_t>(bin)] + 1e-12)
                : unvoicedObservation;
            next[static_cast<std::size_t>(s)] = best + observation;
            back[s] = bestFrom;
        }
        score.swap(next);
    }
    int state = 0;
    for (int s = 1; s < states; ++s)
        if (score[static_cast<std::size_t>(s)] > score[static_cast<std::size_t>(state)])
            state = s;
    // Goes backwards because the entry of frame i names the state at frame i − 1; the one read at
    // frame 0 is not used.
    for (int i = frames - 1; i >= 0; --i) {
        if (state < bins) {
            // State 60 with fmin 27.5 gives 55 Hz. The confidence is the frame's whole voiced
            // weight, not just the decoded bin's.
            track.f0[static_cast<std::size_t>(i)] = static_cast<float>(fmin * std::exp2(state / 60.0));
            track.confidence[static_cast<std::size_t>(i)]
                = static_cast<float>(std::min(voiced[static_cast<std::size_t>(i)], 1.0));
        }
        state = from[static_cast<std::size_t>(i) * static_cast<std::size_t>(states) + static_cast<std::size_t>(state)];
    }
    return track;
}

} // namespace jorv::harmony
