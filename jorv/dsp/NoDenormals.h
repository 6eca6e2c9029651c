// Flush-to-zero and denormals-are-zero for the life of the object, as the audio device
// thread runs with them: offline renders and the benchmarks of the block loop run under the
// same processor modes the program's callback sets, and tails decaying into denormals cannot
// slow them down many times.
#pragma once

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define JORV_DSP_MXCSR 1
#endif

namespace jorv::dsp {

class NoDenormals {
public:
    NoDenormals()
    {
#ifdef JORV_DSP_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040u); // FTZ (bit 15) and DAZ (bit 6)
#endif
    }
    ~NoDenormals()
    {
#ifdef JORV_DSP_MXCSR
        _mm_setcsr(saved_);
#endif
    }
    NoDenormals(const NoDenormals&) = delete;
    NoDenormals& operator=(const NoDenormals&) = delete;

private:
    unsigned saved_ = 0;
};

} // namespace jorv::dsp
