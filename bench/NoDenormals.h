// Flush-to-zero and denormals-are-zero for the life of the object, as the audio host's
// device callback sets them around every block: benchmarks of the block loop time it under
// the same processor modes the program runs it in.
#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define JORV_BENCH_MXCSR 1
#endif

namespace jorv::bench {

class NoDenormals {
public:
    NoDenormals()
    {
#ifdef JORV_BENCH_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040u); // FTZ (bit 15) and DAZ (bit 6)
#endif
    }
    ~NoDenormals()
    {
#ifdef JORV_BENCH_MXCSR
        _mm_setcsr(saved_);
#endif
    }
    NoDenormals(const NoDenormals&) = delete;
    NoDenormals& operator=(const NoDenormals&) = delete;

private:
    unsigned saved_ = 0;
};

} // namespace jorv::bench
