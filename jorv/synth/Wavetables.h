// Every single-cycle table the synth's oscillators read: a saw, a triangle, a sine and
// six wavetable banks of eight frames, each band-limited into ten mip levels. Built once
// from spectra by inverse FFTs and shared read-only by the whole process.
#pragma once

#include <cstddef>
#include <vector>

namespace jorv::synth {

class Wavetables {
public:
    static constexpr int kTableLength = 2048; // one cycle
    static constexpr int kStride = kTableLength + 1; // plus a copy of sample 0 for interpolation
    static constexpr int kLevels = 10; // level L holds harmonics 1..max(1, 512 >> L)
    static constexpr int kBanks = 6;
    static constexpr int kFramesPerBank = 8;
    static constexpr int kSets = 3 + kBanks * kFramesPerBank; // 51
    static constexpr int kSawSet = 0;
    static constexpr int kTriangleSet = 1;
    static constexpr int kSineSet = 2;
    static constexpr std::size_t kSampleCount = static_cast<std::size_t>(kSets) * kLevels * kStride;

    // The highest harmonic level L contains.
    static constexpr int harmonicsAt(int level) { return (512 >> level) > 1 ? (512 >> level) : 1; }
    // The set of a bank's frame (bank 0-5 as "o1.bank" counts, frame 0-7).
    static constexpr int bankSet(int bank, int frame) { return 3 + kFramesPerBank * bank + frame; }
    // Where the table of set s at level L starts in `samples`.
    static constexpr std::size_t offset(int set, int level)
    {
        return (static_cast<std::size_t>(set) * kLevels + static_cast<std::size_t>(level)) * kStride;
    }

    // The process-wide instance, built on the first call (thread-safe) and freed at exit.
    // Call it before audio starts: the build takes tens of milliseconds.
    static const Wavetables* shared();

    // Builds every table. Prefer shared(); a private instance is for measuring the build.
    Wavetables();

    const float* table(int set, int level) const { return samples.data() + offset(set, level); }

    std::vector<float> samples; // kSets x kLevels x kStride
};

} // namespace jorv::synth
