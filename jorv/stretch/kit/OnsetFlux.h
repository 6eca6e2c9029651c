// Onsets of a mono stream found by spectral flux on short frames, so the stretch engine
// knows where a hit lies to within a few milliseconds before its long analysis window
// reaches it.
#pragma once

#include "jorv/stretch/kit/RealFft.h"

#include <cstdint>
#include <memory>

namespace jorv::stretch::kit {

class OnsetFlux {
public:
    static constexpr int kWindow = 256;
    static constexpr int kHop = 128;
    static constexpr int kBins = kWindow / 2 + 1;
    static constexpr int kMaxOnsets = 64;

    OnsetFlux(); // allocates
    ~OnsetFlux();
    OnsetFlux(const OnsetFlux&) = delete;
    OnsetFlux& operator=(const OnsetFlux&) = delete;

    // Forgets everything; the next sample pushed stands at stream position `start`.
    void reset(std::int64_t start = 0);
    // Appends n samples (already finite).
    void push(const float* mono, int n);
    std::int64_t position() const { return pos_; }

    // Oldest onset not yet taken, as a stream position; false when none.
    bool peek(std::int64_t& position) const;
    void pop();

    // Detection function of the last frame (for tests).
    float lastFlux() const { return odf_[0]; }

private:
    void analyse();

    std::unique_ptr<RealFft> fft_;
    AlignedArray<float> window_;
    AlignedArray<float> frame_;
    AlignedArray<Complex> spectrum_;
    float buffer_[kWindow] = {};
    float prevLog_[kBins] = {};
    // Each bin's held level (the compressed magnitude it last peaked at, decaying since),
    // with a slot either side of the bins that stays 0.
    float held_[kBins + 2] = {};
    float novelty_[3] = {}; // newest first, frame for frame with odf_
    int fill_ = 0;
    std::int64_t pos_ = 0; // stream position of the next sample
    float odf_[3] = {}; // newest first
    float history_[8] = {};
    int historyCount_ = 0;
    int historyHead_ = 0;
    int frames_ = 0;
    std::int64_t lastOnset_ = INT64_MIN / 2;
    std::int64_t onsets_[kMaxOnsets] = {};
    int onsetHead_ = 0;
    int onsetCount_ = 0;
};

} // namespace jorv::stretch::kit
