// Real-input FFT of one size, on FFTW's single-precision planner.
//
// Plans are made when the object is built (off the audio thread); running a transform
// allocates nothing and may happen on any thread that owns the object. The planner is
// shared process-wide state, so making and destroying plans is serialised here.
#pragma once

#include <complex>
#include <cstddef>
#include <utility>

namespace jorv::dsp {

using Complex = std::complex<float>;

// Memory aligned as the planner expects (every array handed to a RealFft must come from
// here, so the plans made on one array can run on another). Zeroed.
void* allocAligned(std::size_t bytes);
void freeAligned(void* p);

// An owned, aligned, zeroed array of T that never grows.
template <class T> class AlignedArray {
public:
    AlignedArray() = default;
    explicit AlignedArray(std::size_t n) { resize(n); }
    ~AlignedArray() { freeAligned(data_); }
    AlignedArray(const AlignedArray&) = delete;
    AlignedArray& operator=(const AlignedArray&) = delete;
    AlignedArray(AlignedArray&& other) noexcept { swap(other); }
    AlignedArray& operator=(AlignedArray&& other) noexcept
    {
        swap(other);
        return *this;
    }
    void swap(AlignedArray& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

    // Allocates afresh (zeroed); only for set-up.
    void resize(std::size_t n)
    {
        freeAligned(data_);
        data_ = nullptr;
        size_ = 0;
        if (n > 0) {
            data_ = static_cast<T*>(allocAligned(n * sizeof(T)));
            size_ = n;
        }
    }
    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

class RealFft {
public:
    // Plans transforms of `size` points (at least 2). Throws std::bad_alloc when memory or
    // a plan cannot be had.
    explicit RealFft(int size);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int size() const { return size_; }
    int bins() const { return size_ / 2 + 1; }

    // size() real samples in, bins() complex values out (unnormalised).
    void forward(const float* time, Complex* freq) const;
    // bins() complex values in (overwritten), size() real samples out, scaled by size().
    void inverse(Complex* freq, float* time) const;

private:
    int size_ = 0;
    void* forwardPlan_ = nullptr;
    void* inversePlan_ = nullptr;
};

} // namespace jorv::dsp
