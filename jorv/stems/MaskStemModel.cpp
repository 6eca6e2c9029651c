// The program's own stem model: classical separation by soft spectral masks instead of a
// trained network, deterministic and without weights.
//
// It reads the model folder's description ("model.json"), which states the model's inputs
// and outputs (name, element type, shape) and the mask settings, and refuses a folder whose
// interface is not the seam's. Every time-frequency cell of the segment's spectrogram is
// split between the four sources so that they sum to one:
// - sustained against struck by median filtering: a median across time keeps what is held,
//   a median across frequency what is broadband (narrower below 300 Hz, where a kick spans a
//   few bins); the struck share, weighed up in the noisy top octaves where cymbals ring on,
//   is the drums;
// - of the sustained share, the bass follows the bass line: its fundamental is tracked frame
//   by frame up to 160 Hz by summing its harmonics (a series without a fundamental belongs to
//   a higher note, and an octave below that explains it as well is the note), and the cells
//   on its first harmonics and everything held below 150 Hz go to bass, as far as they sit
//   in the centre of the stereo image;
// - the lead follows the melody: the strongest harmonic series between 180 Hz and 1.3 kHz in
//   the centre, off the bass line's series, takes the cells on its harmonics (and a little of
//   the centred cells between them) in proportion to how centred they are;
// - what is left is other, except up high, where what is neither struck, bass nor lead is
//   mostly cymbals ringing on (a ride the median across time takes for held): it goes to the
//   drums;
// - between 80 and 300 Hz, where short chord stabs and the body of a kick meet, what is held
//   weighs more against what is struck;
// - below 200 Hz a kick's body that rings on (a machine kick on every beat) looks held to the
//   medians: a template of the kick, the median of what follows its onsets in the low band,
//   scaled to each onset, says how much of each low cell is the kick's, and that much is
//   struck at least.
// These shares are then refined by the stereo image: each source's spatial covariance per
// bin over the segment, weighed by its shares, and per cell the two-channel Wiener filter
// with powers share × cell power. Sources with the same image keep their shares; a cell that
// holds a centred voice and a chord on one side is split by side.
// The filtered spectrograms are the spectral estimates; the waveform estimates are silent, so
// each source is the inverse transform of its spectrogram.
#include "jorv/stems/StemModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>

namespace jorv::stems {

namespace {

namespace fs = std::filesystem;

constexpr const char* kModelFolder = "stem-masks.model";
constexpr const char* kDescription = "model.json";
constexpr const char* kSeamMessage = "the model's inputs and outputs are not the seam's (fp32, StemModel's shapes)";
constexpr float kBinHz = static_cast<float>(kModelRate) / 4096.0f;

struct MaskSettings {
    float bassFullHz = 150.0f; // below this everything sustained is bass, fading out by 1.6 times it
    float bassLowHz = 30.0f; // range of the bass line's fundamental
    float bassHighHz = 160.0f;
    int bassHarmonics = 3; // harmonics of the bass line that go to the bass
    float leadLowHz = 180.0f; // range of the melody's fundamental
    float leadHighHz = 1300.0f;
    int leadHarmonics = 10; // harmonics summed to weigh a melody candidate
    float leadTopHz = 10000.0f; // the lead's harmonics are followed up to here
    float centreWidth = 0.6f; // how far from the centre (|R - L| / (R + L)) a lead cell may lie
    float bassWidth = 0.2f; // the same for a bass cell (2 and above: anywhere)
    float harmonicBias = 1.0f; // a cell counts as struck only where the median across
                               // frequency beats this many times the one across time (power)
    float noisyFromHz = 4000.0f; // from here up the percussive share is weighed up
    float noisyGain = 4.0f; // by this much (in power) at noisyFullHz and above
    float noisyFullHz = 10000.0f;
    float leadVoicing = 5.0f; // a melody frame's salience, in % of the centred harmonic energy
    float octaveDown = 0.9f; // an octave lower is taken when its salience reaches this share
    float offSeries = 0.3f; // share of a centred cell off the melody's series that is the lead's
    float combBins = 1.0f; // half width of a harmonic: this many bins ...
    float combShare = 0.015f; // ... plus this share of its frequency
    int medianFrames = 21;
    int medianBins = 17;
    float lowMedianHz = 300.0f; // below this the median across frequency spans lowMedianBins
    int lowMedianBins = 9;
    float holdFromHz = 80.0f; // between these the sustained part weighs holdGain times (power)
    float holdToHz = 300.0f; // against the struck part (chord stabs against kick bodies)
    float holdGain = 4.0f;
    float highFromHz = 1000.0f; // from here, rising to highFullHz, highShare of what would be
    float highFullHz = 4000.0f; // other goes to the drums (cymbals ringing on)
    float highShare = 1.0f;
    float spatial = 1.0f; // 1: refine the shares by each source's place in the stereo image
    int spatialBins = 9; // bins pooled for a source's image
    float spatialFloor = 0.003f; // added to an image's diagonal (of trace 2)
    float kickTopHz = 200.0f; // below this the kick's template adds to the struck share (0: off)
    float kickFluxLowHz = 30.0f; // band whose rise in level marks a kick
    float kickFluxHighHz = 150.0f;
    int kickFrames = 16; // frames of the kick's template after its onset
    float kickStrength = 1.0f; // how much of the template's prediction is taken
    float kickQuantile = 0.25f; // an onset's level: this quantile of the ratios to the template
};

// 0 at or below a, 1 at or above b, a raised cosine between.
float rise(float f, float a, float b)
{
    if (f <= a)
        return 0.0f;
    if (f >= b)
        return 1.0f;
    return 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * (f - a) / (b - a));
}

// Candidate fundamentals from lo to hi in steps of a quarter semitone.
std::vector<float> pitchGrid(float lo, float hi)
{
    std::vector<float> grid;
    for (float f = lo; f <= hi; f *= std::pow(2.0f, 1.0f / 48.0f))
        grid.push_back(f);
    return grid;
}

class MaskStemModel final : public StemModel {
public:
    MaskStemModel(std::string mixName, std::string specName, std::string specOutName, std::string timeOutName,
        const MaskSettings& settings)
        : mixName_(std::move(mixName))
        , specName_(std::move(specName))
        , specOutName_(std::move(specOutName))
        , timeOutName_(std::move(timeOutName))
        , settings_(settings)
        , mag_(kCells)
        , harmonic_(kCells)
        , pan_(kCells)
        , byFrame_(kCells)
        , percussiveByFrame_(kCells)
        , harmonicFrames_(kCells)
        , centredFrames_(kCells)
        , centreWeight_(kCells)
        , gains_(static_cast<std::size_t>(kSources) * kCells)
        , image_(static_cast<std::size_t>(kSources) * kSpecBins * 4)
        , bassGrid_(pitchGrid(settings.bassLowHz, settings.bassHighHz))
        , leadGrid_(pitchGrid(settings.leadLowHz, settings.leadHighHz))
        , bassF0_(kSpecFrames)
        , leadF0_(kSpecFrames)
    {
        hold_.resize(kSpecBins);
        high_.resize(kSpecBins);
        for (int k = 0; k < kSpecBins; ++k) {
            const float hz = static_cast<float>(k) * kBinHz;
            hold_[static_cast<std::size_t>(k)]
                = hz >= settings.holdFromHz && hz < settings.holdToHz ? settings.holdGain : 1.0f;
            high_[static_cast<std::size_t>(k)]
                = settings.highShare * rise(hz, settings.highFromHz, settings.highFullHz);
        }
        kickBins_ = settings.kickTopHz > 0.0f
            ? std::clamp(static_cast<int>(std::ceil(settings.kickTopHz / kBinHz)), 0, kSpecBins)
            : 0;
        kick_.assign(static_cast<std::size_t>(kickBins_) * kSpecFrames, 0.0f);
        kickWeight_.resize(static_cast<std::size_t>(kickBins_));
        for (int k = 0; k < kickBins_; ++k)
            kickWeight_[static_cast<std::size_t>(k)]
                = 1.0f - rise(static_cast<float>(k) * kBinHz, settings.kickTopHz * 0.6f, settings.kickTopHz);
        noisy_.resize(kSpecBins);
        for (int k = 0; k < kSpecBins; ++k)
            noisy_[static_cast<std::size_t>(k)] = 1.0f
                + (settings.noisyGain - 1.0f)
                    * rise(static_cast<float>(k) * kBinHz, settings.noisyFromHz, settings.noisyFullHz);
    }

    bool run(const SegmentIn& in, const SegmentOut& out, const std::atomic<bool>* cancel) override
    {
        const auto raised = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_acquire); };
        if (in.mix == nullptr || in.spec == nullptr || out.spec == nullptr || out.time == nullptr || raised())
            return false;
        try {
            separate(in.spec, out.spec);
            std::fill(out.time, out.time + elementsOf(kTimeOut), 0.0f);
        } catch (const std::exception& e) {
            detail::say(std::string("prediction threw ") + e.what());
            return false;
        }
        return !raised();
    }

    const char* name() const override { return "spectral-masks-cpu"; }

private:
    static constexpr std::size_t kCells = static_cast<std::size_t>(kSpecBins) * kSpecFrames;

    static std::size_t at(int k, int t)
    {
        return static_cast<std::size_t>(k) * kSpecFrames + static_cast<std::size_t>(t);
    }

    void separate(const float* spec, float* outSpec)
    {
        const float* lr = spec;
        const float* li = spec + kCells;
        const float* rr = spec + 2 * kCells;
        const float* ri = spec + 3 * kCells;
        for (std::size_t i = 0; i < kCells; ++i) {
            const float pl = lr[i] * lr[i] + li[i] * li[i];
            const float pr = rr[i] * rr[i] + ri[i] * ri[i];
            const float power = pl + pr;
            if (!std::isfinite(power)) {
                mag_[i] = 0.0f;
                pan_[i] = 1.0f;
                continue;
            }
            mag_[i] = std::sqrt(0.5f * power);
            const float a = std::sqrt(pl), b = std::sqrt(pr);
            pan_[i] = a + b > 1e-20f ? std::abs(b - a) / (a + b) : 0.0f;
        }
        medians();
        kicks();
        // The sustained part and its centred share, frame-major for the pitch tracking; the
        // struck share per cell, bin-major for the masks (the frame-major copy is free again).
        const float width = std::max(0.01f, settings_.centreWidth);
        const int kickBins = kickBins_;
        for (std::size_t i = 0; i < kCells; ++i) {
            const std::size_t k = i / kSpecFrames, t = i % kSpecFrames;
            const float pm = percussiveByFrame_[t * kSpecBins + k];
            const float h = harmonic_[i] * harmonic_[i] * hold_[k];
            const float p = pm * pm * noisy_[k] / settings_.harmonicBias;
            float percussive = h + p > 1e-30f ? p / (h + p) : 0.0f;
            if (static_cast<int>(k) < kickBins) {
                // Down low a kick ringing on looks held to the medians: what its template
                // predicts there is struck.
                const float pk = kick_[i] * kick_[i];
                const float power = mag_[i] * mag_[i];
                const float fromTemplate = power > 1e-30f ? std::min(1.0f, settings_.kickStrength * pk / power) : 0.0f;
                percussive = std::max(percussive, kickWeight_[k] * fromTemplate);
            }
            const float c = pan_[i] / width;
            centreWeight_[i] = std::exp(-c * c);
            const float sustained = (1.0f - percussive) * mag_[i];
            harmonicFrames_[t * kSpecBins + k] = sustained;
            centredFrames_[t * kSpecBins + k] = sustained * centreWeight_[i];
            byFrame_[i] = percussive;
        }
        trackBass();
        trackLead();
        for (int k = 0; k < kSpecBins; ++k) {
            const float hz = static_cast<float>(k) * kBinHz;
            // Nothing but the bass sustains down where only the bass plays.
            const float lowBass = 1.0f - rise(hz, settings_.bassFullHz, settings_.bassFullHz * 1.6f);
            for (int t = 0; t < kSpecFrames; ++t) {
                const std::size_t i = at(k, t);
                const float bf = bassF0_[static_cast<std::size_t>(t)];
                const float lf = leadF0_[static_cast<std::size_t>(t)];
                const float perc = byFrame_[i];
                const float harm = 1.0f - perc;
                float bassShare = 0.0f;
                if (bf > 0.0f && hz < bf * (static_cast<float>(settings_.bassHarmonics) + 0.5f))
                    bassShare = comb(hz, bf, settings_);
                bassShare = std::max(bassShare, lowBass);
                float leadShare = 0.0f;
                if (lf > 0.0f && hz > lf * 0.75f && hz < settings_.leadTopHz) {
                    const float onLead = comb(hz, lf, settings_);
                    leadShare = (settings_.offSeries + (1.0f - settings_.offSeries) * onLead) * centreWeight_[i];
                    // A cell on the melody's series is not the bass's.
                    bassShare *= 1.0f - onLead;
                }
                // The bass sits in the centre: what lies to one side is not the bass.
                if (bassShare > 0.0f && settings_.bassWidth < 2.0f) {
                    const float c = pan_[i] / settings_.bassWidth;
                    bassShare *= std::exp(-c * c);
                }
                const float bass = harm * bassShare;
                const float lead = harm * (1.0f - bassShare) * leadShare;
                float other = harm - bass - lead;
                const float toDrums = other * high_[static_cast<std::size_t>(k)];
                other -= toDrums;
                const float gains[kSources] = {perc + toDrums, bass, other, lead};
                for (int s = 0; s < kSources; ++s)
                    gains_[static_cast<std::size_t>(s) * kCells + i] = gains[s];
            }
        }
        if (settings_.spatial > 0.0f)
            spatialWiener(spec, outSpec);
        else
            applyGains(spec, outSpec);
    }

    void applyGains(const float* spec, float* outSpec) const
    {
        for (int s = 0; s < kSources; ++s)
            for (std::size_t plane = 0; plane < 4; ++plane)
                for (std::size_t i = 0; i < kCells; ++i) {
                    const float v = spec[plane * kCells + i];
                    outSpec[(static_cast<std::size_t>(s) * 4 + plane) * kCells + i]
                        = std::isfinite(v) ? gains_[static_cast<std::size_t>(s) * kCells + i] * v : 0.0f;
                }
    }

    // The shares refined by where each source sits in the stereo image: every source's
    // spatial covariance per bin (left and right power and their cross term, weighed by its
    // share over the segment, pooled over neighbouring bins), then per cell the two-channel
    // Wiener filter with source powers share × cell power. Sources with the same image keep
    // their shares exactly; a cell holding a centred and a side source is split by side.
    void spatialWiener(const float* spec, float* outSpec)
    {
        const float* lr = spec;
        const float* li = spec + kCells;
        const float* rr = spec + 2 * kCells;
        const float* ri = spec + 3 * kCells;
        const auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
        // Per source and bin: |L|², |R|², Re(L R*), Im(L R*).
        std::vector<double> raw(static_cast<std::size_t>(kSources) * kSpecBins * 4, 0.0);
        for (int s = 0; s < kSources; ++s)
            for (int k = 0; k < kSpecBins; ++k) {
                double a = 0.0, d = 0.0, br = 0.0, bi = 0.0;
                for (int t = 0; t < kSpecFrames; ++t) {
                    const std::size_t i = at(k, t);
                    const double g = gains_[static_cast<std::size_t>(s) * kCells + i];
                    const double xl = finite(lr[i]), yl = finite(li[i]), xr = finite(rr[i]), yr = finite(ri[i]);
                    a += g * (xl * xl + yl * yl);
                    d += g * (xr * xr + yr * yr);
                    br += g * (xl * xr + yl * yr);
                    bi += g * (yl * xr - xl * yr);
                }
                double* r = raw.data() + (static_cast<std::size_t>(s) * kSpecBins + static_cast<std::size_t>(k)) * 4;
                r[0] = a, r[1] = d, r[2] = br, r[3] = bi;
            }
        const int pool = std::max(0, settings_.spatialBins / 2);
        const float floor = settings_.spatialFloor;
        for (int s = 0; s < kSources; ++s)
            for (int k = 0; k < kSpecBins; ++k) {
                double c[4] = {0.0, 0.0, 0.0, 0.0};
                for (int j = std::max(0, k - pool); j <= std::min(kSpecBins - 1, k + pool); ++j)
                    for (int e = 0; e < 4; ++e)
                        c[e] += raw[(static_cast<std::size_t>(s) * kSpecBins + static_cast<std::size_t>(j)) * 4
                            + static_cast<std::size_t>(e)];
                const double tr = c[0] + c[1];
                float* out
                    = image_.data() + (static_cast<std::size_t>(s) * kSpecBins + static_cast<std::size_t>(k)) * 4;
                if (!(tr > 1e-30)) { // no sign of the source here: no preferred side
                    out[0] = out[1] = 1.0f;
                    out[2] = out[3] = 0.0f;
                    continue;
                }
                // Trace 2, then a floor on the diagonal so no image is singular.
                const double n = 2.0 / tr;
                out[0] = static_cast<float>((c[0] * n + floor) / (1.0 + floor));
                out[1] = static_cast<float>((c[1] * n + floor) / (1.0 + floor));
                out[2] = static_cast<float>(c[2] * n / (1.0 + floor));
                out[3] = static_cast<float>(c[3] * n / (1.0 + floor));
            }
        for (int k = 0; k < kSpecBins; ++k) {
            const float* img[kSources];
            for (int s = 0; s < kSources; ++s)
                img[s] = image_.data() + (static_cast<std::size_t>(s) * kSpecBins + static_cast<std::size_t>(k)) * 4;
            for (int t = 0; t < kSpecFrames; ++t) {
                const std::size_t i = at(k, t);
                const float xl = finite(lr[i]), yl = finite(li[i]), xr = finite(rr[i]), yr = finite(ri[i]);
                const float power = 0.5f * (xl * xl + yl * yl + xr * xr + yr * yr);
                // The mixture's covariance: Σ v_s R_s, v_s = share × power. The filter does not
                // change when every v_s is scaled alike, so the shares stand for v_s: a quiet
                // cell's determinant would underflow and its inverse overflow.
                float c11 = 0.0f, c22 = 0.0f, c12r = 0.0f, c12i = 0.0f;
                float v[kSources];
                for (int s = 0; s < kSources; ++s) {
                    v[s] = gains_[static_cast<std::size_t>(s) * kCells + i];
                    c11 += v[s] * img[s][0];
                    c22 += v[s] * img[s][1];
                    c12r += v[s] * img[s][2];
                    c12i += v[s] * img[s][3];
                }
                const float det = c11 * c22 - (c12r * c12r + c12i * c12i);
                if (!(det > 1e-12f * (c11 + c22) * (c11 + c22)) || !(power > 1e-30f)) {
                    for (int s = 0; s < kSources; ++s) {
                        const float g = gains_[static_cast<std::size_t>(s) * kCells + i];
                        float* o = outSpec + static_cast<std::size_t>(s) * 4 * kCells + i;
                        o[0] = g * xl, o[kCells] = g * yl, o[2 * kCells] = g * xr, o[3 * kCells] = g * yr;
                    }
                    continue;
                }
                // y = C⁻¹ x, C = [[c11, c12], [conj(c12), c22]].
                const float inv = 1.0f / det;
                const float y1r = (c22 * xl - (c12r * xr - c12i * yr)) * inv;
                const float y1i = (c22 * yl - (c12r * yr + c12i * xr)) * inv;
                const float y2r = (c11 * xr - (c12r * xl + c12i * yl)) * inv;
                const float y2i = (c11 * yr - (c12r * yl - c12i * xl)) * inv;
                for (int s = 0; s < kSources; ++s) {
                    const float* m = img[s];
                    // v_s R_s y, R_s = [[m0, m2 + i m3], [m2 - i m3, m1]].
                    const float ar = m[0] * y1r + (m[2] * y2r - m[3] * y2i);
                    const float ai = m[0] * y1i + (m[2] * y2i + m[3] * y2r);
                    const float br = (m[2] * y1r + m[3] * y1i) + m[1] * y2r;
                    const float bi = (m[2] * y1i - m[3] * y1r) + m[1] * y2i;
                    float* o = outSpec + static_cast<std::size_t>(s) * 4 * kCells + i;
                    o[0] = v[s] * ar, o[kCells] = v[s] * ai, o[2 * kCells] = v[s] * br, o[3 * kCells] = v[s] * bi;
                }
            }
        }
    }

    // The kick in the low band. Its onsets are where the level from kickFluxLowHz to
    // kickFluxHighHz rises most; what each adds to what sounded before it, as a median over
    // the onsets, is the template (a held note adds nothing, and a bass note under one onset
    // and another under the next falls out of the median); each onset's level is a low
    // quantile of what it adds over the template, since the kick cannot be louder than what
    // came with it anywhere. The prediction is the sum of the scaled templates in power.
    void kicks()
    {
        if (kickBins_ <= 0)
            return;
        std::fill(kick_.begin(), kick_.end(), 0.0f);
        const int lo = std::max(1, static_cast<int>(settings_.kickFluxLowHz / kBinHz));
        const int hi = std::min(kickBins_ - 1, static_cast<int>(std::ceil(settings_.kickFluxHighHz / kBinHz)));
        std::vector<float> flux(kSpecFrames, 0.0f);
        for (int t = 1; t < kSpecFrames; ++t) {
            float f = 0.0f;
            for (int k = lo; k <= hi; ++k)
                f += std::max(0.0f, mag_[at(k, t)] - mag_[at(k, t - 1)]);
            flux[static_cast<std::size_t>(t)] = f;
        }
        std::vector<float> sorted(flux);
        std::nth_element(sorted.begin(), sorted.begin() + kSpecFrames / 2, sorted.end());
        const float floor = 2.0f * sorted[kSpecFrames / 2];
        const float top = *std::max_element(flux.begin(), flux.end());
        std::vector<int> onsets;
        for (int t = 1; t < kSpecFrames; ++t) {
            const float f = flux[static_cast<std::size_t>(t)];
            if (!(f > floor) || !(f > 0.1f * top))
                continue;
            bool peak = true;
            for (int d = -3; d <= 3 && peak; ++d)
                if (d != 0 && t + d >= 0 && t + d < kSpecFrames)
                    peak = d < 0 ? f > flux[static_cast<std::size_t>(t + d)]
                                 : f >= flux[static_cast<std::size_t>(t + d)];
            if (peak)
                onsets.push_back(t);
        }
        if (onsets.size() < 3)
            return;
        constexpr int kBefore = 2;
        const int span = kBefore + std::max(1, settings_.kickFrames);
        // What each onset adds to each low bin: its level less what sounded just before it
        // (a held note under the kick adds nothing), the frames before the transform's
        // window reaches the onset.
        const std::size_t count = onsets.size();
        std::vector<float> adds(count * static_cast<std::size_t>(kickBins_) * span, 0.0f);
        for (std::size_t o = 0; o < count; ++o)
            for (int k = 0; k < kickBins_; ++k) {
                float before = std::numeric_limits<float>::max();
                for (int t = onsets[o] - 5; t <= onsets[o] - 3; ++t)
                    before = std::min(before, mag_[at(k, std::clamp(t, 0, kSpecFrames - 1))]);
                for (int d = 0; d < span; ++d)
                    if (const int t = onsets[o] - kBefore + d; t >= 0 && t < kSpecFrames)
                        adds[(o * static_cast<std::size_t>(kickBins_) + static_cast<std::size_t>(k)) * span
                            + static_cast<std::size_t>(d)]
                            = std::max(0.0f, mag_[at(k, t)] - before);
            }
        const auto added = [&](std::size_t o, int k, int d) {
            return adds[(o * static_cast<std::size_t>(kickBins_) + static_cast<std::size_t>(k)) * span
                + static_cast<std::size_t>(d)];
        };
        std::vector<float> shape(static_cast<std::size_t>(kickBins_) * span, 0.0f);
        std::vector<float> values;
        for (int k = 0; k < kickBins_; ++k)
            for (int d = 0; d < span; ++d) {
                values.clear();
                for (std::size_t o = 0; o < count; ++o)
                    if (const int t = onsets[o] - kBefore + d; t >= 0 && t < kSpecFrames)
                        values.push_back(added(o, k, d));
                if (values.empty())
                    continue;
                std::nth_element(
                    values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
                shape[static_cast<std::size_t>(k) * span + d] = values[values.size() / 2];
            }
        float peak = 0.0f;
        for (const float v : shape)
            peak = std::max(peak, v);
        if (!(peak > 0.0f))
            return;
        std::vector<float> ratios;
        for (std::size_t o = 0; o < count; ++o) {
            ratios.clear();
            for (int k = 0; k < kickBins_; ++k)
                for (int d = 0; d < span; ++d) {
                    const float v = shape[static_cast<std::size_t>(k) * span + d];
                    const int t = onsets[o] - kBefore + d;
                    if (t >= 0 && t < kSpecFrames && v > 0.25f * peak)
                        ratios.push_back(added(o, k, d) / v);
                }
            if (ratios.empty())
                continue;
            const auto q = static_cast<std::size_t>(
                std::clamp(settings_.kickQuantile, 0.0f, 1.0f) * static_cast<float>(ratios.size() - 1));
            std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(q), ratios.end());
            const float g = ratios[q];
            for (int k = 0; k < kickBins_; ++k)
                for (int d = 0; d < span; ++d) {
                    const int t = onsets[o] - kBefore + d;
                    if (t < 0 || t >= kSpecFrames)
                        continue;
                    float& c = kick_[static_cast<std::size_t>(k) * kSpecFrames + static_cast<std::size_t>(t)];
                    const float v = g * shape[static_cast<std::size_t>(k) * span + d];
                    c = std::sqrt(c * c + v * v);
                }
        }
    }

    // How close a frequency lies to a harmonic of f0: 1 on it, falling to 0 combBins bins and
    // combShare of the harmonic's frequency either side.
    static float comb(float hz, float f0, const MaskSettings& s)
    {
        const float h = std::max(1.0f, std::round(hz / f0));
        const float centre = h * f0;
        const float halfWidth = s.combBins * kBinHz + s.combShare * centre;
        const float d = std::abs(hz - centre) / halfWidth;
        return d >= 1.0f ? 0.0f : 1.0f - d * d;
    }

    // Magnitude of the harmonic part at a frequency, read between bins.
    float harmonicAt(float hz, int t) const { return between(harmonicFrames_, hz, t); }

    // The same of its centred share.
    float centredAt(float hz, int t) const { return between(centredFrames_, hz, t); }

    static float between(const std::vector<float>& frames, float hz, int t)
    {
        const float x = hz / kBinHz;
        if (!(x >= 1.0f) || !(x < static_cast<float>(kSpecBins - 1)))
            return 0.0f;
        const int k = static_cast<int>(x);
        const float f = x - static_cast<float>(k);
        const float* row = frames.data() + static_cast<std::size_t>(t) * kSpecBins;
        return row[k] * (1.0f - f) + row[k + 1] * f;
    }

    // The bass line's fundamental per frame (0 where none): the candidate whose harmonics
    // hold the most harmonic energy, smoothed over five frames.
    void trackBass()
    {
        std::vector<float> raw(kSpecFrames, 0.0f);
        std::vector<float> salience(bassGrid_.size());
        for (int t = 0; t < kSpecFrames; ++t) {
            float best = 0.0f;
            std::size_t bestI = bassGrid_.size();
            for (std::size_t c = 0; c < bassGrid_.size(); ++c) {
                const float f0 = bassGrid_[c];
                float sum = 0.0f, w = 1.0f, strongest = 0.0f;
                for (int h = 1; h <= 6; ++h, w *= 0.8f) {
                    const float a = harmonicAt(f0 * static_cast<float>(h), t);
                    sum += w * a;
                    if (h <= 4)
                        strongest = std::max(strongest, a);
                }
                // A bass note sounds its fundamental: a series without one belongs to a
                // higher note.
                if (harmonicAt(f0, t) < 0.25f * strongest)
                    sum *= 0.2f;
                salience[c] = sum;
                if (sum > best) {
                    best = sum;
                    bestI = c;
                }
            }
            // The bass is the lowest line: an octave below that explains the series about as
            // well is the note.
            if (bestI < bassGrid_.size() && bestI >= 48 && salience[bestI - 48] > settings_.octaveDown * best)
                bestI -= 48;
            const float bestF = bestI < bassGrid_.size() ? bassGrid_[bestI] : 0.0f;
            float floor = 0.0f;
            for (int k = 1; k < static_cast<int>(settings_.bassHighHz * 2.0f / kBinHz); ++k)
                floor += harmonicFrames_[static_cast<std::size_t>(t) * kSpecBins + static_cast<std::size_t>(k)];
            raw[static_cast<std::size_t>(t)] = best > 0.2f * floor / 6.0f ? bestF : 0.0f;
        }
        smoothTrack(raw, bassF0_);
    }

    // The melody's fundamental per frame (0 where there is none): the candidate whose
    // centred harmonics hold the most energy, with a step to a far pitch costing a little,
    // smoothed over five frames.
    void trackLead()
    {
        std::vector<float> raw(kSpecFrames, 0.0f);
        std::vector<float> salience(leadGrid_.size());
        for (int t = 0; t < kSpecFrames; ++t) {
            const float bf = bassF0_[static_cast<std::size_t>(t)];
            float best = 0.0f, total = 0.0f;
            std::size_t bestI = 0;
            for (std::size_t c = 0; c < leadGrid_.size(); ++c) {
                const float f0 = leadGrid_[c];
                float sum = 0.0f, w = 1.0f;
                for (int h = 1; h <= settings_.leadHarmonics && f0 * static_cast<float>(h) < settings_.leadTopHz;
                     ++h, w *= 0.85f) {
                    const float hz = f0 * static_cast<float>(h);
                    // What lies on the bass line's series is the bass's, not the melody's.
                    const float notBass = bf > 0.0f && hz < bf * (static_cast<float>(settings_.bassHarmonics) + 0.5f)
                        ? 1.0f - comb(hz, bf, settings_)
                        : 1.0f;
                    sum += w * centredAt(hz, t) * notBass;
                }
                salience[c] = sum;
                total += sum;
                if (sum > best) {
                    best = sum;
                    bestI = c;
                }
            }
            // Prefer the lower octave when it explains the series about as well.
            const std::size_t octave = 48;
            if (bestI >= octave && salience[bestI - octave] > settings_.octaveDown * best)
                bestI -= octave;
            // Voiced where the series holds a fair share of the centred harmonic energy
            // across the melody's range.
            float energy = 0.0f;
            const int kHi = std::min(kSpecBins - 1, static_cast<int>(settings_.leadTopHz / kBinHz));
            const float* row = centredFrames_.data() + static_cast<std::size_t>(t) * kSpecBins;
            for (int k = static_cast<int>(settings_.leadLowHz / kBinHz); k <= kHi; ++k)
                energy += row[k];
            (void)total;
            raw[static_cast<std::size_t>(t)] = best > settings_.leadVoicing * 0.01f * energy ? leadGrid_[bestI] : 0.0f;
        }
        smoothTrack(raw, leadF0_);
    }

    // Median of each frame's pitch with its two neighbours on either side, where at least
    // three of the five have one.
    static void smoothTrack(const std::vector<float>& raw, std::vector<float>& out)
    {
        const int n = static_cast<int>(raw.size());
        for (int t = 0; t < n; ++t) {
            float v[5];
            int m = 0;
            for (int d = -2; d <= 2; ++d) {
                const int u = std::clamp(t + d, 0, n - 1);
                if (raw[static_cast<std::size_t>(u)] > 0.0f)
                    v[m++] = raw[static_cast<std::size_t>(u)];
            }
            if (m < 3 || raw[static_cast<std::size_t>(t)] <= 0.0f) {
                out[static_cast<std::size_t>(t)] = m >= 3 ? v[m / 2] : 0.0f;
                if (m >= 3) {
                    std::sort(v, v + m);
                    out[static_cast<std::size_t>(t)] = v[m / 2];
                }
                continue;
            }
            std::sort(v, v + m);
            out[static_cast<std::size_t>(t)] = v[m / 2];
        }
    }
    // Medians of x[i - half ... i + half] (cut at 0 and n - 1) for i = from ... to - 1 into
    // out[i]: each window's element size / 2 in rising order, as nth_element gives it, with
    // the window kept sorted as it slides.
    static void slidingMedians(
        const float* x, int n, int half, int from, int to, float* out, std::vector<float>& sorted)
    {
        if (from >= to)
            return;
        sorted.assign(x + std::max(0, from - half), x + std::min(n - 1, from + half) + 1);
        std::sort(sorted.begin(), sorted.end());
        for (int i = from; i < to; ++i) {
            if (i > from) {
                if (const int drop = i - half - 1; drop >= 0)
                    sorted.erase(std::lower_bound(sorted.begin(), sorted.end(), x[drop]));
                if (const int add = i + half; add < n)
                    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), x[add]), x[add]);
            }
            out[i] = sorted[sorted.size() / 2];
        }
    }

    // Harmonic: median of each bin's magnitude across time; percussive: median of each
    // frame's magnitude across frequency. Windows are cut at the edges.
    void medians()
    {
        const int ht = std::max(0, settings_.medianFrames / 2);
        const int hk = std::max(0, settings_.medianBins / 2);
        for (int k = 0; k < kSpecBins; ++k)
            slidingMedians(mag_.data() + static_cast<std::size_t>(k) * kSpecFrames, kSpecFrames, ht, 0, kSpecFrames,
                harmonic_.data() + static_cast<std::size_t>(k) * kSpecFrames, window_);
        // Across frequency on a frame-major copy, so each window is contiguous; narrower down
        // low, where a kick spans a few bins and a bass note fewer.
        for (int k = 0; k < kSpecBins; ++k)
            for (int t = 0; t < kSpecFrames; ++t)
                byFrame_[static_cast<std::size_t>(t) * kSpecBins + static_cast<std::size_t>(k)]
                    = mag_[static_cast<std::size_t>(k) * kSpecFrames + static_cast<std::size_t>(t)];
        const int lowBins = std::clamp(static_cast<int>(std::ceil(settings_.lowMedianHz / kBinHz)), 0, kSpecBins);
        const int lowHalf = std::min(hk, settings_.lowMedianBins / 2);
        for (int t = 0; t < kSpecFrames; ++t) {
            const float* column = byFrame_.data() + static_cast<std::size_t>(t) * kSpecBins;
            float* out = percussiveByFrame_.data() + static_cast<std::size_t>(t) * kSpecBins;
            slidingMedians(column, kSpecBins, lowHalf, 0, lowBins, out, window_);
            slidingMedians(column, kSpecBins, hk, lowBins, kSpecBins, out, window_);
        }
    }

    std::string mixName_, specName_, specOutName_, timeOutName_;
    MaskSettings settings_;
    std::vector<float> mag_, harmonic_, pan_;
    std::vector<float> byFrame_, percussiveByFrame_; // frame-major: frame t, bin k at t·2048 + k
    std::vector<float> harmonicFrames_, centredFrames_; // frame-major: the sustained part and its centred share
    std::vector<float> centreWeight_; // how centred each cell is, 0 ... 1
    std::vector<float> gains_; // each source's share of each cell, source-major
    std::vector<float> image_; // each source's stereo image per bin: |L|², |R|², Re and Im of L R*
    std::vector<float> bassGrid_, leadGrid_, bassF0_, leadF0_;
    std::vector<float> noisy_, hold_, high_;
    std::vector<float> window_;
    std::vector<float> kick_; // the kick's predicted magnitude in the low cells, bin-major
    std::vector<float> kickWeight_; // per low bin, how far the template decides
    int kickBins_ = 0;
};

bool readText(const fs::path& file, std::string& text)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return static_cast<bool>(in) || in.eof();
}

// The first feature of a description list that is float32 with exactly the wanted shape.
std::string featureShaped(const nlohmann::json& list, const std::vector<std::int64_t>& shape)
{
    if (!list.is_array())
        return {};
    for (const auto& f : list) {
        if (!f.is_object())
            continue;
        const auto type = f.find("type");
        const auto dims = f.find("shape");
        const auto name = f.find("name");
        if (type == f.end() || !type->is_string() || type->get<std::string>() != "float32")
            continue;
        if (dims == f.end() || !dims->is_array() || dims->size() != shape.size())
            continue;
        bool same = true;
        for (std::size_t d = 0; d < shape.size() && same; ++d)
            same = (*dims)[d].is_number_integer() && (*dims)[d].get<std::int64_t>() == shape[d];
        if (same)
            return name != f.end() && name->is_string() ? name->get<std::string>() : std::string("?");
    }
    return {};
}

void readSetting(const nlohmann::json& masks, const char* key, float& value, float lo, float hi)
{
    const auto it = masks.find(key);
    if (it != masks.end() && it->is_number()) {
        const double v = it->get<double>();
        if (std::isfinite(v))
            value = static_cast<float>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
    }
}

void readSetting(const nlohmann::json& masks, const char* key, int& value, int lo, int hi)
{
    const auto it = masks.find(key);
    if (it != masks.end() && it->is_number()) {
        const double v = it->get<double>();
        if (std::isfinite(v))
            value = static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
    }
}

MaskSettings settingsOf(const nlohmann::json& doc)
{
    MaskSettings s;
    const auto it = doc.find("masks");
    if (it == doc.end() || !it->is_object())
        return s;
    const auto& m = *it;
    readSetting(m, "bassFullHz", s.bassFullHz, 0.0f, 500.0f);
    readSetting(m, "bassLowHz", s.bassLowHz, 20.0f, 200.0f);
    readSetting(m, "bassHighHz", s.bassHighHz, 40.0f, 500.0f);
    readSetting(m, "bassHarmonics", s.bassHarmonics, 1, 32);
    readSetting(m, "leadLowHz", s.leadLowHz, 50.0f, 1000.0f);
    readSetting(m, "leadHighHz", s.leadHighHz, 100.0f, 4000.0f);
    readSetting(m, "leadHarmonics", s.leadHarmonics, 1, 64);
    readSetting(m, "leadTopHz", s.leadTopHz, 1000.0f, 22050.0f);
    readSetting(m, "centreWidth", s.centreWidth, 0.01f, 2.0f);
    readSetting(m, "bassWidth", s.bassWidth, 0.01f, 2.0f);
    readSetting(m, "harmonicBias", s.harmonicBias, 0.01f, 100.0f);
    readSetting(m, "noisyFromHz", s.noisyFromHz, 0.0f, 22050.0f);
    readSetting(m, "noisyFullHz", s.noisyFullHz, 0.0f, 22050.0f);
    readSetting(m, "noisyGain", s.noisyGain, 0.0f, 100.0f);
    readSetting(m, "leadVoicing", s.leadVoicing, 0.0f, 100.0f);
    readSetting(m, "octaveDown", s.octaveDown, 0.0f, 2.0f);
    readSetting(m, "combBins", s.combBins, 0.1f, 10.0f);
    readSetting(m, "offSeries", s.offSeries, 0.0f, 1.0f);
    readSetting(m, "combShare", s.combShare, 0.0f, 0.2f);
    readSetting(m, "medianFrames", s.medianFrames, 1, 63);
    readSetting(m, "medianBins", s.medianBins, 1, 63);
    readSetting(m, "lowMedianHz", s.lowMedianHz, 0.0f, 22050.0f);
    readSetting(m, "lowMedianBins", s.lowMedianBins, 1, 63);
    readSetting(m, "holdFromHz", s.holdFromHz, 0.0f, 22050.0f);
    readSetting(m, "holdToHz", s.holdToHz, 0.0f, 22050.0f);
    readSetting(m, "holdGain", s.holdGain, 0.0f, 100.0f);
    readSetting(m, "highFromHz", s.highFromHz, 0.0f, 22050.0f);
    readSetting(m, "highFullHz", s.highFullHz, 0.0f, 22050.0f);
    readSetting(m, "highShare", s.highShare, 0.0f, 1.0f);
    readSetting(m, "spatial", s.spatial, 0.0f, 1.0f);
    readSetting(m, "spatialBins", s.spatialBins, 1, 255);
    readSetting(m, "spatialFloor", s.spatialFloor, 0.001f, 10.0f);
    readSetting(m, "kickTopHz", s.kickTopHz, 0.0f, 1000.0f);
    readSetting(m, "kickFluxLowHz", s.kickFluxLowHz, 0.0f, 1000.0f);
    readSetting(m, "kickFluxHighHz", s.kickFluxHighHz, 0.0f, 1000.0f);
    readSetting(m, "kickFrames", s.kickFrames, 1, 64);
    readSetting(m, "kickStrength", s.kickStrength, 0.0f, 10.0f);
    readSetting(m, "kickQuantile", s.kickQuantile, 0.0f, 1.0f);
    // Ranges out of order would search nothing or divide by nothing.
    s.bassHighHz = std::max(s.bassHighHz, s.bassLowHz * 1.5f);
    s.leadHighHz = std::max(s.leadHighHz, s.leadLowHz * 1.5f);
    s.noisyFullHz = std::max(s.noisyFullHz, s.noisyFromHz + 1.0f);
    s.highFullHz = std::max(s.highFullHz, s.highFromHz + 1.0f);
    return s;
}

std::unique_ptr<StemModel> load(const fs::path& folder)
{
    std::string text;
    if (!readText(folder / kDescription, text)) {
        detail::say("load failed", "the model folder has no readable model.json");
        return nullptr;
    }
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        detail::say("load failed", "model.json is not a JSON object");
        return nullptr;
    }
    const auto inputs = doc.find("inputs");
    const auto outputs = doc.find("outputs");
    const nlohmann::json none = nlohmann::json::array();
    const auto& in = inputs != doc.end() ? *inputs : none;
    const auto& out = outputs != doc.end() ? *outputs : none;
    const std::string mix = featureShaped(in, kMixShape);
    const std::string spec = featureShaped(in, kSpecShape);
    const std::string specOut = featureShaped(out, kSpecOut);
    const std::string timeOut = featureShaped(out, kTimeOut);
    if (mix.empty() || spec.empty() || specOut.empty() || timeOut.empty() || !in.is_array() || !out.is_array()
        || in.size() != 2 || out.size() != 2) {
        detail::say(kSeamMessage);
        return nullptr;
    }
    return std::make_unique<MaskStemModel>(mix, spec, specOut, timeOut, settingsOf(doc));
}

} // namespace

std::unique_ptr<StemModel> createCoreMLStemModel(const std::string& path)
{
    if (path.empty())
        return nullptr;
    std::error_code ec;
    const fs::path folder(path);
    if (!fs::is_directory(folder, ec))
        return nullptr;
    try {
        return load(folder);
    } catch (const std::exception& e) {
        detail::say(std::string("load threw ") + e.what());
        return nullptr;
    }
}

std::string stemModelPathIn(const std::string& resourcesFolder)
{
    if (resourcesFolder.empty())
        return {};
    std::error_code ec;
    const fs::path folder = fs::path(resourcesFolder) / kModelFolder;
    return fs::is_directory(folder, ec) ? folder.string() : std::string();
}

std::string bundledStemModelPath()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return {};
    return stemModelPathIn((exe.parent_path() / "resources").string());
}

} // namespace jorv::stems
