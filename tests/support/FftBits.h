#pragma once

// Whether FFTW computes here the bits it computed where a test's values were recorded.
//
// FFTW picks its code by the processor it runs on (and by how it was built), so the same
// transform of the same input may differ in its last bits from one machine to another. A
// test that pins output made through FFTW to recorded bits asks `fftAsRecorded()` first and
// skips where the transforms themselves differ: there its recorded values say nothing about
// our loops. The fingerprint is every power-of-two size the kernels use, forward and back,
// on an input made with plain arithmetic.

#include "jorv/dsp/RealFft.h"
#include "tests/support/BitsHash.h"

#include <cstdint>

namespace jorv::test {

// fftBitsHere() on the machine where the FFTW-made values of the bits tests were recorded.
inline constexpr std::uint64_t kFftBitsRecorded = 0xabd223eef2918091ull;

inline std::uint64_t fftBitsHere()
{
    std::uint64_t h = kBitsHashStart;
    for (int size = 32; size <= 32768; size *= 2) {
        const dsp::RealFft fft(size);
        dsp::AlignedArray<float> time(static_cast<std::size_t>(size));
        dsp::AlignedArray<float> back(static_cast<std::size_t>(size));
        dsp::AlignedArray<dsp::Complex> freq(static_cast<std::size_t>(fft.bins()));
        for (int i = 0; i < size; ++i)
            time[static_cast<std::size_t>(i)] = static_cast<float>((i * 7919) % 1001 - 500) / 500.0f;
        fft.forward(time.data(), freq.data());
        h = hashBits(h, reinterpret_cast<const float*>(freq.data()), 2 * freq.size());
        fft.inverse(freq.data(), back.data());
        h = hashBits(h, back.data(), back.size());
    }
    return h;
}

inline bool fftAsRecorded()
{
    static const bool same = fftBitsHere() == kFftBitsRecorded;
    return same;
}

} // namespace jorv::test

// At the top of a test whose recorded values pass through FFTW.
#define JORV_SKIP_UNLESS_FFT_AS_RECORDED()                                                      \
    do {                                                                                       \
        if (!::jorv::test::fftAsRecorded())                                                    \
            GTEST_SKIP() << "FFTW computes other bits on this machine ("                       \
                         << ::jorv::test::hashText(::jorv::test::fftBitsHere())                \
                         << ") than where the values were recorded: record them again here"; \
    } while (false)
