// The three-operand (VEX) encoding of SSE2 code, for hot loops on machines with AVX.
//
// A function marked JORV_VEX compiles the same SSE2 operations (Float4, Double2 and the
// intrinsics they wrap, inlined into it) in the AVX encoding, whose separate destination
// spares the register copies the two-operand form needs. Only the encoding changes: no
// fused multiply-add is enabled, so every operation rounds as before and the bits are those
// of the SSE2 build. Callers pick the marked copy only where vexMachine() says so.
#pragma once

#include "jorv/dsp/Float4.h"

namespace jorv::dsp::simd {

#if defined(__GNUC__) || defined(__clang__)
#define JORV_VEX_AVAILABLE 1
#define JORV_VEX __attribute__((target("avx")))

// Whether the processor (and the system, which must save its registers) runs AVX; decided
// once while the program starts.
inline const bool kVexMachine = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();
#else
#define JORV_VEX
inline constexpr bool kVexMachine = false;
#endif

// Tests switch this off to compare the two encodings; the audio thread only reads it.
inline bool vexAllowed = true;

inline bool vexMachine()
{
    return kVexMachine && vexAllowed;
}

} // namespace jorv::dsp::simd
