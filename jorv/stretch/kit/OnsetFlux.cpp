#include "jorv/stretch/kit/OnsetFlux.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace jorv::stretch::kit {

namespace {

// Log compression makes the flux depend on level ratios, not on loudness: a hat under a
// loud pad still counts. The constants were tuned on drum loops over held chords.
constexpr float kCompression = 1000.0f;
constexpr float kAbsoluteThreshold = 4.0f;
constexpr float kRelativeThreshold = 2.0f;
constexpr std::int64_t kMinGap = 3 * OnsetFlux::kHop;

// |z| as the C library's hypotf forms it (the exact square root of the sum of squares in
// double, rounded once to float), without its call and checks for infinities, which a
// spectrum of finite input never holds.
inline float magnitude(Complex z)
{
    const double re = z.real();
    const double im = z.imag();
    return static_cast<float>(std::sqrt(re * re + im * im));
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
    float flux = 0.0f;
    for (int k = 1; k < kBins; ++k) {
        const float l = std::log1p(kCompression * magnitude(spectrum_[static_cast<std::size_t>(k)]));
        flux += std::max(0.0f, l - prevLog_[k]);
        prevLog_[k] = l;
    }
    odf_[2] = odf_[1];
    odf_[1] = odf_[0];
    odf_[0] = flux;
    ++frames_;

    // The middle value is an onset when it is a local peak well above the recent average;
    // one frame of look-ahead confirms the peak.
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
            && candidate > kRelativeThreshold * mean && where - lastOnset_ >= kMinGap) {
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
