/*
 * Measures brightness and distortion from a sample's audio, and separately turns many such
 * measurements into ranks. measureTraits averages the channels to mono, walks over frames of 2048
 * samples without overlap, skips the near-silent ones and adds up spectrum energy, band density,
 * peak and level from the rest; the traits are worked out from those sums at the end.
 * normaliseTraits then compares the results of many samples through rankInto, once per trait. No
 * state is kept between calls.
 */
#include "jorv/pick/SampleTraits.h"

#include "jorv/dsp/RealFft.h"
#include "jorv/state/engine/SampleData.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <numbers>
#include <optional>
#include <vector>

namespace jorv::library {

namespace {

constexpr int kFrame = 2048;
constexpr double kMaxSeconds = 30.0;
constexpr int kMinSamples = 512;
constexpr double kSilentRms = 0.001;
// A ratio of powers, so a bin counts as active down to 40 dB below the strongest one.
constexpr double kActiveShare = 0.0001; // of the frame's strongest bin

const Traits kUnmeasured {-1.0f, -1.0f, 0.0f};

double limited(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// Ranks of one trait among the valid entries (ties share their mean rank).
template <typename Member> void rankInto(const std::vector<Traits>& raw, std::vector<Traits>& out, Member member)
{
    // Validity is read from `raw`, which stays unchanged, so both calls rank the same entries. A
    // NaN trait fails valid() and never reaches the sort.
    std::vector<std::size_t> valid;
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (raw[i].valid())
            valid.push_back(i);
    if (valid.empty())
        return;
    // With one entry `last` would be 0 and the rank 0 / 0.
    if (valid.size() == 1) {
        out[valid[0]].*member = 0.5f;
        return;
    }
    std::stable_sort(valid.begin(), valid.end(),
        [&raw, member](std::size_t a, std::size_t b) { return raw[a].*member < raw[b].*member; });
    const double last = static_cast<double>(valid.size() - 1);
    // Each pass handles one run of equal values, a to b. For 0.2, 0.5, 0.5, 0.9 `last` is 3: the
    // ranks are 0, then (1 + 2) / 2 / 3 = 0.5 for both middle entries, then 1.
    for (std::size_t a = 0; a < valid.size();) {
        std::size_t b = a;
        while (b + 1 < valid.size() && raw[valid[b + 1]].*member == raw[valid[a]].*member)
            ++b;
        const auto rank = static_cast<float>((static_cast<double>(a + b) / 2.0) / last);
        for (std::size_t i = a; i <= b; ++i)
            out[valid[i]].*member = rank;
        a = b + 1;
    }
}

} // namespace

Traits measureTraits(const SampleData& sample)
{
    const double rate = sample.sampleRate;
    // Written as a negation so that a NaN rate is turned away too.
    if (!(rate > 0.0))
        return kUnmeasured;
    // Never past the end of either channel, whatever the frame count says.
    const auto frames = static_cast<std::size_t>(std::max(0, sample.frames));
    const std::size_t have = std::min({frames, sample.left.size(), sample.right.size()});
    const std::size_t count = std::min(have, static_cast<std::size_t>(std::floor(kMaxSeconds * rate)));
    if (count < static_cast<std::size_t>(kMinSamples))
        return kUnmeasured;

    std::vector<float> window(kFrame);
    for (int i = 0; i < kFrame; ++i)
        window[static_cast<std::size_t>(i)]
            = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kFrame));

    // Width of one bin in Hz. At 44100 Hz it is about 21.5, so the density band runs from bin 47
    // up to but not including 743 (span 696), and brightness starts at bin 93.
    const double width = rate / kFrame;
    const int low = static_cast<int>(std::ceil(1000.0 / width));
    const int high = std::min(static_cast<int>(std::floor(16000.0 / width)), kFrame / 2);
    const int brightFrom = static_cast<int>(std::ceil(2000.0 / width));
    // At very low rates the band is empty; the floor of 1 keeps the division below defined and the
    // density 0.
    const double span = std::max(1, high - low);

    std::optional<dsp::RealFft> fft;
    dsp::AlignedArray<float> time;
    dsp::AlignedArray<dsp::Complex> freq;
    try {
        fft.emplace(kFrame);
        time.resize(kFrame);
        freq.resize(static_cast<std::size_t>(fft->bins()));
    } catch (const std::bad_alloc&) {
        return kUnmeasured;
    }

    double highEnergy = 0.0;
    double weightedDensity = 0.0;
    double energy = 0.0;
    double peak = 0.0;
    double sumSquares = 0.0;
    std::size_t analysed = 0;
    std::vector<double> power(kFrame / 2);
    for (std::size_t start = 0; start < count; start += kFrame) {
        const std::size_t n = std::min<std::size_t>(kFrame, count - start);
        double framePeak = 0.0;
        double frameSquares = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double s = 0.5 * (static_cast<double>(sample.left[start + i]) + sample.right[start + i]);
            framePeak = std::max(framePeak, std::abs(s));
            frameSquares += s * s;
            time[i] = static_cast<float>(s) * window[i];
        }
        // A skipped frame adds nothing to peak, squares or length either, so pauses and tails do
        // not raise the crest factor or the confidence.
        if (std::sqrt(frameSquares / static_cast<double>(n)) < kSilentRms)
            continue;
        // The buffer still holds the previous frame, so a short last frame must be padded before
        // the transform.
        for (std::size_t i = n; i < static_cast<std::size_t>(kFrame); ++i)
            time[i] = 0.0f;
        fft->forward(time.data(), freq.data());

        double total = 0.0;
        double high2k = 0.0;
        double strongest = 0.0;
        for (int k = 1; k < kFrame / 2; ++k) {
            const auto& bin = freq[static_cast<std::size_t>(k)];
            const double p
                = static_cast<double>(bin.real()) * bin.real() + static_cast<double>(bin.imag()) * bin.imag();
            power[static_cast<std::size_t>(k)] = p;
            total += p;
            if (k >= brightFrom)
                high2k += p;
            // Taken over the whole spectrum, not just the density band, so a loud bass note raises
            // the bar for the bins above it.
            strongest = std::max(strongest, p);
        }
        if (total > 0.0) {
            int active = 0;
            for (int k = std::max(low, 1); k < std::min(high, kFrame / 2); ++k)
                if (power[static_cast<std::size_t>(k)] > kActiveShare * strongest)
                    ++active;
            highEnergy += high2k;
            // Weighted by energy so that loud frames decide: energies 3 and 1 with densities 0.2
            // and 0.6 give (0.6 + 0.6) / 4 = 0.3.
            weightedDensity += (active / span) * total;
            energy += total;
        }
        peak = std::max(peak, framePeak);
        sumSquares += frameSquares;
        analysed += n;
    }
    if (analysed == 0 || !(energy > 0.0))
        return kUnmeasured;

    const double rms = std::sqrt(sumSquares / static_cast<double>(analysed));
    const double crest = 20.0 * std::log10(std::max(peak, 1e-12) / std::max(rms, 1e-12));
    // A crest of 4 dB or less gives 1, 14 dB gives 0.5, and 24 dB or more gives 0.
    const double flatness = limited((24.0 - crest) / 20.0);
    const double density = limited(weightedDensity / energy);
    Traits t;
    t.bright = static_cast<float>(limited(highEnergy / energy));
    // The geometric mean needs both: a dense spectrum with sharp peaks, or a flat level with few
    // active bins, stays low.
    t.distorted = static_cast<float>(std::sqrt(density * flatness));
    t.confidence = static_cast<float>(std::min(1.0, static_cast<double>(analysed) / (0.25 * rate)));
    return t;
}

std::vector<Traits> normaliseTraits(const std::vector<Traits>& raw)
{
    std::vector<Traits> out;
    out.reserve(raw.size());
    // Every entry starts as unmeasured; rankInto then overwrites only the valid ones.
    for (const auto& t : raw)
        out.push_back({-1.0f, -1.0f, t.confidence});
    rankInto(raw, out, &Traits::bright);
    rankInto(raw, out, &Traits::distorted);
    return out;
}

} // namespace jorv::library
