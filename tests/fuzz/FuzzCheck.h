// What every fuzz target shares, JUCE-free: a property of a reader that must hold for every
// input; a failed check stops the run loudly (abort() makes libFuzzer keep the input as a
// crash).
#pragma once

#include <cstdio>
#include <cstdlib>

namespace jorv::fuzz {

inline void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

} // namespace jorv::fuzz
