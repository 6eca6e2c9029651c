// What every fuzz target shares, JUCE-free: a property of a reader that must hold for every
// input (a failed check stops the run loudly: abort() makes libFuzzer keep the input as a
// crash), and the property every writer and reader pair of ours shares.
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

// A value a reader accepted, written by its writer: the text reads back, and that reading,
// written once more, gives a text that reads back to the same text. (The first writing may
// round what was read: numbers kept to a writer's decimals, a number too large to be finite
// written as null.) Returns the first reading back, for checks of its own.
template <class Value, class Decode, class Encode>
auto requireWritesBack(const Value& value, Decode decode, Encode encode, const char* what)
{
    const auto again = decode(encode(value));
    require(again.has_value(), what);
    const auto written = encode(*again);
    const auto third = decode(written);
    require(third.has_value() && encode(*third) == written, what);
    return *again;
}

} // namespace jorv::fuzz
