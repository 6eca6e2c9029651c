// One model segment through the stem model: the segment's spectrogram, normalisation of
// waveform and spectrogram, the model, and the spectral estimates brought back to the time
// domain and added to the waveform estimates.
//
// Transform: 4096-point periodic Hann window, hop 1024, 336 frames, edges reflected,
// orthonormal scaling. The FFT's own scaling and sign convention are measured once at
// construction, so any real FFT gives the same numbers.
#pragma once

#include "jorv/stems/StemModel.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace jorv::stems::detail {

inline constexpr int kFftSize = 4096;
inline constexpr int kFftHop = 1024;
inline constexpr std::size_t kSegmentFloats = 2 * static_cast<std::size_t>(kSegmentFrames); // planar stereo
inline constexpr std::size_t kSpecFloats = 4 * static_cast<std::size_t>(kSpecBins) * kSpecFrames;
inline constexpr std::size_t kOutputFloats = kSources * kSegmentFloats; // four planar stereo sources

// Floats in zero-filled pages straight from the operating system, handed back at once when
// destroyed. Throws std::bad_alloc when the pages are refused.
class PageArray {
public:
    explicit PageArray(std::size_t count);
    ~PageArray();
    PageArray(const PageArray&) = delete;
    PageArray& operator=(const PageArray&) = delete;

    float* data() { return data_; }
    const float* data() const { return data_; }
    std::size_t size() const { return count_; }

private:
    float* data_ = nullptr;
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
};

class SegmentDsp {
public:
    // Costly (about 80 MiB of pages and a pass over a segment); throws std::bad_alloc when
    // memory cannot be had.
    SegmentDsp();
    ~SegmentDsp();
    SegmentDsp(const SegmentDsp&) = delete;
    SegmentDsp& operator=(const SegmentDsp&) = delete;

    // One segment (kSegmentFloats, planar stereo) through the model into `output`
    // (kOutputFloats: source s, channel c, sample i at (2s + c)·343,980 + i). False when the
    // model fails or `cancel` is raised; `output` is then untouched.
    bool run(StemModel& model, const float* segment, float* output, const std::atomic<bool>* cancel);

    // The forward transform of a planar stereo segment into a spectrogram (kSpecFloats).
    void stft(const float* segment, float* spec);
    // One source's spectrogram, de-normalised as v·scale + offset, back to planar stereo.
    void istft(const float* spec, float scale, float offset, float* output);

    // The measured conventions of the FFT (see the source).
    float forwardScale() const;
    float inverseScale() const;
    float imagSign() const;
    // Σ of squared windows at each output sample.
    const float* windowEnvelope() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace jorv::stems::detail
