// The two encodings of a hot loop's SSE2 code, and the one way a kernel picks between them.
//
// On machines with AVX the same SSE2 operations (Float4, Double2 and the intrinsics they
// wrap) can run in the three-operand (VEX) encoding, whose separate destination spares the
// register copies the two-operand form needs. Only the encoding changes: no fused
// multiply-add is enabled, so every operation rounds as before and the bits are those of the
// SSE2 build.
//
// A kernel keeps one body, a lambda (or function object) in its own source file, and runs
// it through runEncoded(): the body is compiled twice, once into runVex (the AVX encoding,
// everything it calls inlined so that no plain copy is called out to) and once into
// runPlain, and vexMachine() picks the copy per call. Nothing about the encoding appears in
// a kernel's header. The lambda holds the kernel's code itself rather than calling an inline
// function that does: with clang 14 the extra inline layer costs the AVX copy register copies
// (about 3% more instructions in the EQ stack).
#pragma once

#include <type_traits>
#include <utility>

namespace jorv::dsp::simd {

#if defined(__GNUC__) || defined(__clang__)
#define JORV_VEX_AVAILABLE 1
// Compiles a function in the AVX encoding. Only "avx", never "avx2" or "fma": the bits must
// stay those of the SSE2 build.
#define JORV_VEX __attribute__((target("avx")))
#define JORV_VEX_FLATTEN __attribute__((flatten))

// Whether the processor (and the system, which must save its registers) runs AVX; decided
// once while the program starts.
inline const bool kVexMachine = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();
#else
#define JORV_VEX
#define JORV_VEX_FLATTEN
inline constexpr bool kVexMachine = false;
#endif

// Tests switch this off to compare the two encodings; the audio thread only reads it.
inline bool vexAllowed = true;

inline bool vexMachine()
{
    return kVexMachine && vexAllowed;
}

namespace encodings_detail {

// How an argument reaches the out-of-line copies of runEncodedApart, which a loop calls many
// times a block: numbers and pointers as values, so that they come in registers, anything
// else by reference. runEncoded's arguments all go by reference: its bodies run a block at a
// call, and there the EQ stack's AVX copy comes out some 3% shorter in instructions than
// with its pointers in registers.
template <class A>
using Pass = std::conditional_t<std::is_scalar_v<std::remove_reference_t<A>>, std::remove_cvref_t<A>, A&&>;

} // namespace encodings_detail

// The body in the AVX encoding, with everything it calls compiled into it.
template <class Body, class... A> JORV_VEX JORV_VEX_FLATTEN inline decltype(auto) runVex(Body body, A... a)
{
    return body(std::forward<A>(a)...);
}

// The body in the plain SSE2 encoding.
template <class Body, class... A> inline decltype(auto) runPlain(Body body, A... a)
{
    return body(std::forward<A>(a)...);
}

// The body in the plain encoding, kept out of its caller.
template <class Body, class... A> [[gnu::noinline]] decltype(auto) runPlainApart(Body body, A... a)
{
    return body(std::forward<A>(a)...);
}

// Runs the body in the encoding this machine takes.
template <class Body, class... A> inline decltype(auto) runEncoded(Body&& body, A&&... a)
{
    using B = std::decay_t<Body>;
    if (vexMachine())
        return runVex<B, A&&...>(body, std::forward<A>(a)...);
    return runPlain<B, A&&...>(body, std::forward<A>(a)...);
}

// runEncoded for a body that must stay out of line in both encodings: one called from a
// loop whose other paths would otherwise save the registers the body takes on every pass.
template <class Body, class... A> inline decltype(auto) runEncodedApart(Body&& body, A&&... a)
{
    using B = std::decay_t<Body>;
    if (vexMachine())
        return runVex<B, encodings_detail::Pass<A>...>(body, std::forward<A>(a)...);
    return runPlainApart<B, encodings_detail::Pass<A>...>(body, std::forward<A>(a)...);
}

} // namespace jorv::dsp::simd
