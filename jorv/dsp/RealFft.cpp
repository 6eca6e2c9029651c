/*
 * Wraps a pair of FFTW plans, one for each direction, for a single transform size. The constructor
 * plans on temporary arrays, and forward and inverse later run those plans on the caller's arrays
 * without taking the lock. Making and destroying plans goes through one process-wide mutex.
 */
#include "jorv/dsp/RealFft.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>

namespace jorv::dsp {

namespace {

// FFTW's planner keeps global tables; only execution is safe to run concurrently.
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

void* allocAligned(std::size_t bytes)
{
    void* p = fftwf_malloc(bytes);
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset(p, 0, bytes);
    return p;
}

void freeAligned(void* p)
{
    if (p != nullptr)
        fftwf_free(p);
}

RealFft::RealFft(int size)
    : size_(size < 2 ? 2 : size)
{
    AlignedArray<float> time(static_cast<std::size_t>(size_));
    AlignedArray<Complex> freq(static_cast<std::size_t>(bins()));
    auto* t = time.data();
    auto* f = reinterpret_cast<fftwf_complex*>(freq.data());
    std::lock_guard<std::mutex> lock(plannerMutex());
    forwardPlan_ = fftwf_plan_dft_r2c_1d(size_, t, f, FFTW_ESTIMATE);
    inversePlan_ = fftwf_plan_dft_c2r_1d(size_, f, t, FFTW_ESTIMATE);
    // The destructor does not run when a constructor throws, so a plan that was made must be
    // destroyed here, still under the lock.
    if (forwardPlan_ == nullptr || inversePlan_ == nullptr) {
        if (forwardPlan_ != nullptr)
            fftwf_destroy_plan(static_cast<fftwf_plan>(forwardPlan_));
        if (inversePlan_ != nullptr)
            fftwf_destroy_plan(static_cast<fftwf_plan>(inversePlan_));
        throw std::bad_alloc();
    }
}

RealFft::~RealFft()
{
    std::lock_guard<std::mutex> lock(plannerMutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(forwardPlan_));
    fftwf_destroy_plan(static_cast<fftwf_plan>(inversePlan_));
}

// The plan is out of place, so time and freq must be separate arrays; FFTW then leaves the input
// unchanged despite the const_cast.
void RealFft::forward(const float* time, Complex* freq) const
{
    // New-array execution: the arrays share the planner's alignment (allocAligned).
    fftwf_execute_dft_r2c(
        static_cast<fftwf_plan>(forwardPlan_), const_cast<float*>(time), reinterpret_cast<fftwf_complex*>(freq));
}

// Running forward and then this multiplies the samples by size(), so a caller wanting the original
// level divides by it.
void RealFft::inverse(Complex* freq, float* time) const
{
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(inversePlan_), reinterpret_cast<fftwf_complex*>(freq), time);
}

} // namespace jorv::dsp
