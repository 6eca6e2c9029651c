#pragma once

// A 64-bit FNV-1a hash of float bit patterns, for tests that pin a kernel's output to the
// bits it has always given: a changed value means a changed sound.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace jorv::test {

inline constexpr std::uint64_t kBitsHashStart = 0xcbf29ce484222325ull;

// h with the bytes of x[0, n) added, each value's lowest byte first.
inline std::uint64_t hashBits(std::uint64_t h, const float* x, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(x[i]);
        for (int b = 0; b < 4; ++b, bits >>= 8) {
            h ^= bits & 0xffu;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

// h with the bytes of v added, lowest first.
inline std::uint64_t hashBits(std::uint64_t h, std::uint64_t v)
{
    for (int b = 0; b < 8; ++b, v >>= 8) {
        h ^= v & 0xffu;
        h *= 0x100000001b3ull;
    }
    return h;
}

inline std::uint64_t hashBits(std::uint64_t h, double v)
{
    return hashBits(h, std::bit_cast<std::uint64_t>(v));
}

// A hash as a C++ literal, to copy into a table of recorded values.
inline std::string hashText(std::uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(v));
    return text;
}

} // namespace jorv::test
