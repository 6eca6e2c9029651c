#pragma once

// Runs a test body in both SIMD encodings of the hot loops (jorv/dsp/Encodings.h).

#include "jorv/dsp/Encodings.h"

#include <gtest/gtest.h>

namespace jorv::test {

// Calls body() with the three-operand encoding allowed, then without it (both are the
// same on a machine without AVX), and puts back the setting found.
template <class Body>
void inEitherEncoding(Body body)
{
    struct Restore {
        bool was = jorv::dsp::simd::vexAllowed;
        ~Restore() { jorv::dsp::simd::vexAllowed = was; }
    } restore;
    for (const bool vex : {true, false}) {
        SCOPED_TRACE(vex ? "three-operand encoding" : "two-operand encoding");
        jorv::dsp::simd::vexAllowed = vex;
        body();
    }
}

} // namespace jorv::test
