#include "jorv/stretch/kit/OnsetFlux.h"

#include "jorv/dsp/Double2.h"
#include "jorv/dsp/Float4.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>

namespace jorv::stretch::kit {

namespace {

// Log compression makes the flux depend on level ratios, not on loudness: a hat under a
// loud pad still counts. The constants were tuned on drum loops over held chords.
constexpr float kCompression = 1000.0f;
constexpr float kAbsoluteThreshold = 4.0f;
constexpr float kRelativeThreshold = 2.0f;
constexpr std::int64_t kMinGap = 3 * OnsetFlux::kHop;
// A peak of the flux is a hit only when its frame also brings this much that is new: rises
// above the loudest the bin and its neighbours held lately (each bin's last peak, less
// kHoldDecay a frame since, about 0.4 dB). The partials of a held chord beat against each
// other, and a bin climbing out of a beat's trough only regains a level it held a moment
// before, which sums to well under 2 even on a rich chord with vibrato; a drum hit over the
// chord, or the chord's own entry, brings 10 or more.
constexpr float kNoveltyThreshold = 4.0f;
constexpr float kHoldDecay = 0.05f;

// |z| as the C library's hypotf forms it (the exact square root of the sum of squares in
// double, rounded once to float), without its call and checks for infinities, which a
// spectrum of finite input never holds.
inline float magnitude(Complex z)
{
    const double re = z.real();
    const double im = z.imag();
    return static_cast<float>(std::sqrt(re * re + im * im));
}

// log(1 + x) for a finite x >= 0, in double: u = 1 + x splits into 2^e × m with m within
// sqrt(1/2) … sqrt(2), log m = 2 atanh(s) with s = (m - 1) / (m + 1) by its series (|s| <=
// 0.172, so ten terms reach past a double's precision), and what the rounding of 1 + x
// added is taken off again, so the result lies within about a unit in the last place of a
// double. Rounded to float it is the correctly rounded logarithm but for values within that
// distance of a float's rounding point (the C library's log1pf is a unit off in a few
// percent of cases; a flux moves by about as little).
inline double logOnePlus(double x)
{
    constexpr double kLn2 = 0x1.62e42fefa39efp-1;
    const double u = 1.0 + x;
    const double lost = (u - 1.0) - x;
    const auto bits = std::bit_cast<std::uint64_t>(u);
    int e = static_cast<int>(bits >> 52) - 1023;
    double m = std::bit_cast<double>((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    if (m > std::numbers::sqrt2) {
        m *= 0.5;
        ++e;
    }
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    double r = 1.0 / 21.0;
    r = r * z + 1.0 / 19.0;
    r = r * z + 1.0 / 17.0;
    r = r * z + 1.0 / 15.0;
    r = r * z + 1.0 / 13.0;
    r = r * z + 1.0 / 11.0;
    r = r * z + 1.0 / 9.0;
    r = r * z + 1.0 / 7.0;
    r = r * z + 1.0 / 5.0;
    r = r * z + 1.0 / 3.0;
    const double logM = 2.0 * s + 2.0 * s * (z * r);
    return static_cast<double>(e) * kLn2 + (logM - lost / u);
}

// logOnePlus lane by lane, with the same steps.
inline dsp::simd::Double2 logOnePlus(dsp::simd::Double2 x)
{
    using namespace dsp::simd;
    constexpr double kLn2 = 0x1.62e42fefa39efp-1;
    const Double2 one = Double2::fill(1.0);
    const Double2 two = Double2::fill(2.0);
    const Double2 u = one + x;
    const Double2 lost = (u - one) - x;
    const Int4 bits = bitsOf(u);
    // The exponent from each lane's upper half (u >= 1, so no sign bit).
    const Int4 upper = shuffled<1, 3, 1, 3>(bits);
    Double2 e = toDoubles(shiftedRight<20>(upper) - Int4::fill(1023));
    Double2 m = asDoubles((bits & Int4::fillPairs(0x000fffffffffffffll)) | Int4::fillPairs(0x3ff0000000000000ll));
    const Double2 big = greaterThan(m, Double2::fill(std::numbers::sqrt2));
    m = select(big, m * Double2::fill(0.5), m);
    e = e + keepWhere(big, one);
    const Double2 f = m - one;
    const Double2 s = f / (two + f);
    const Double2 z = s * s;
    Double2 r = Double2::fill(1.0 / 21.0);
    for (const double c :
        {1.0 / 19.0, 1.0 / 17.0, 1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0, 1.0 / 7.0, 1.0 / 5.0, 1.0 / 3.0})
        r = r * z + Double2::fill(c);
    const Double2 twiceS = two * s;
    const Double2 logM = twiceS + twiceS * (z * r);
    return e * Double2::fill(kLn2) + (logM - lost / u);
}

// out[k] = log1p(kCompression × |z[k]|) rounded to float, for k in [0, n): four at a time,
// with the same steps.
void compressedMagnitudes(const Complex* z, float* out, int n)
{
    using dsp::simd::Double2;
    using dsp::simd::Float4;
    int k = 0;
    const auto* v = reinterpret_cast<const float*>(z);
    const Float4 scale = Float4::fill(kCompression);
    // |z| of two bins: the square root of the sum of squares in double, rounded to float.
    const auto magnitudes = [](Float4 bins) { // re0 im0 re1 im1
        const Double2 re = widenLow(dsp::simd::shuffled<0, 2, 0, 2>(bins));
        const Double2 im = widenLow(dsp::simd::shuffled<1, 3, 1, 3>(bins));
        return narrow(squareRoot(re * re + im * im));
    };
    for (; k + 4 <= n; k += 4) {
        const Float4 x
            = lowHalves(magnitudes(Float4::load(v + 2 * k)), magnitudes(Float4::load(v + 2 * k + 4))) * scale;
        const Float4 low = narrow(logOnePlus(widenLow(x)));
        const Float4 high = narrow(logOnePlus(widenLow(highHalf(x))));
        lowHalves(low, high).store(out + k);
    }
    for (; k < n; ++k)
        out[k] = static_cast<float>(logOnePlus(static_cast<double>(kCompression * magnitude(z[k]))));
}

} // namespace

OnsetFlux::OnsetFlux()
    : fft_(std::make_unique<RealFft>(kWindow))
    , window_(kWindow)
    , frame_(kWindow)
    , spectrum_(kBins)
{
    // Amplitude of a full-scale sine lands near 1 after this scaling.
    const float norm = 2.0f / (0.5f * static_cast<float>(kWindow));
    for (int i = 0; i < kWindow; ++i)
        window_[static_cast<std::size_t>(i)]
            = norm * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kWindow));
    reset(0);
}

OnsetFlux::~OnsetFlux() = default;

void OnsetFlux::reset(std::int64_t start)
{
    std::fill(std::begin(buffer_), std::end(buffer_), 0.0f);
    std::fill(std::begin(prevLog_), std::end(prevLog_), 0.0f);
    std::fill(std::begin(held_), std::end(held_), 0.0f);
    std::fill(std::begin(novelty_), std::end(novelty_), 0.0f);
    std::fill(std::begin(odf_), std::end(odf_), 0.0f);
    std::fill(std::begin(history_), std::end(history_), 0.0f);
    historyCount_ = historyHead_ = 0;
    frames_ = 0;
    fill_ = kWindow - kHop; // the stream starts after silence
    pos_ = start;
    lastOnset_ = INT64_MIN / 2;
    onsetHead_ = onsetCount_ = 0;
}

void OnsetFlux::push(const float* mono, int n)
{
    int i = 0;
    while (i < n) {
        const int take = std::min(n - i, kWindow - fill_);
        std::memcpy(buffer_ + fill_, mono + i, sizeof(float) * static_cast<std::size_t>(take));
        fill_ += take;
        i += take;
        pos_ += take;
        if (fill_ == kWindow) {
            analyse();
            std::memmove(buffer_, buffer_ + kHop, sizeof(float) * (kWindow - kHop));
            fill_ = kWindow - kHop;
        }
    }
}

void OnsetFlux::analyse()
{
    for (int i = 0; i < kWindow; ++i)
        frame_[static_cast<std::size_t>(i)] = buffer_[i] * window_[static_cast<std::size_t>(i)];
    fft_->forward(frame_.data(), spectrum_.data());
    float logs[kBins];
    compressedMagnitudes(spectrum_.data() + 1, logs + 1, kBins - 1);
    // The rises four at a time, std::max(0, x) lane by lane, then summed in order.
    float rises[kBins];
    int k = 1;
    for (; k + 4 <= kBins; k += 4) {
        using dsp::simd::Float4;
        const Float4 now = Float4::load(logs + k);
        maxOf(Float4::fill(0.0f), now - Float4::load(prevLog_ + k)).store(rises + k);
        now.store(prevLog_ + k);
    }
    for (; k < kBins; ++k) {
        rises[k] = std::max(0.0f, logs[k] - prevLog_[k]);
        prevLog_[k] = logs[k];
    }
    float flux = 0.0f;
    for (k = 1; k < kBins; ++k)
        flux += rises[k];
    // What is new in the frame, then the held levels once every bin has read them.
    float* held = held_ + 1;
    float novelty = 0.0f;
    for (k = 1; k < kBins; ++k)
        novelty += std::max(0.0f, logs[k] - std::max({held[k - 1], held[k], held[k + 1]}));
    for (k = 1; k < kBins; ++k)
        held[k] = std::max(logs[k], held[k] - kHoldDecay);
    odf_[2] = odf_[1];
    odf_[1] = odf_[0];
    odf_[0] = flux;
    novelty_[2] = novelty_[1];
    novelty_[1] = novelty_[0];
    novelty_[0] = novelty;
    ++frames_;

    // The middle value is an onset when it is a local peak well above the recent average
    // and its frame brings something new; one frame of look-ahead confirms the peak.
    if (frames_ >= 2) {
        float mean = 0.0f;
        for (int h = 0; h < historyCount_; ++h)
            mean += history_[h];
        mean = historyCount_ > 0 ? mean / static_cast<float>(historyCount_) : 0.0f;
        const float candidate = odf_[1];
        // The window of the middle frame started 256 + 128 samples before the stream end;
        // its centre is where the new energy sits.
        const std::int64_t where = pos_ - kWindow - kHop + kWindow / 2;
        if (candidate >= odf_[2] && candidate >= odf_[0] && candidate > kAbsoluteThreshold
            && candidate > kRelativeThreshold * mean && novelty_[1] > kNoveltyThreshold
            && where - lastOnset_ >= kMinGap) {
            lastOnset_ = where;
            if (onsetCount_ == kMaxOnsets) { // drop the oldest
                onsetHead_ = (onsetHead_ + 1) % kMaxOnsets;
                --onsetCount_;
            }
            onsets_[(onsetHead_ + onsetCount_) % kMaxOnsets] = where;
            ++onsetCount_;
        }
        history_[historyHead_] = odf_[2];
        historyHead_ = (historyHead_ + 1) % 8;
        historyCount_ = std::min(historyCount_ + 1, 8);
    }
}

bool OnsetFlux::peek(std::int64_t& position) const
{
    if (onsetCount_ == 0)
        return false;
    position = onsets_[onsetHead_];
    return true;
}

void OnsetFlux::pop()
{
    if (onsetCount_ == 0)
        return;
    onsetHead_ = (onsetHead_ + 1) % kMaxOnsets;
    --onsetCount_;
}

} // namespace jorv::stretch::kit
