// What every fuzz target shares: the fuzzer's bytes become text the way the program makes
// text of a file or a network reply (juce::String::createStringFromData: a byte-order mark
// chosen, UTF-8 when valid, else Windows-1252), and a failed check stops the run loudly.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace jorv::fuzz {

inline juce::String textOf(const std::uint8_t* data, std::size_t size)
{
    return juce::String::createStringFromData(data, static_cast<int>(size));
}

// A property of the reader that must hold for every input; abort() makes libFuzzer keep the
// input as a crash.
inline void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

} // namespace jorv::fuzz
