// Times every audio block of a benchmark on its own, so the worst blocks show beside the
// mean; reported as bench/BlockStats.h's counters (mean, 99th and 99.9th percentile and the
// worst block, as shares of the block's real-time duration and in microseconds).
#pragma once

#include "BlockStats.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace jorv::bench {

class BlockTimes {
public:
    BlockTimes() { times_.reserve(1 << 20); }

    // Runs one block and keeps its duration.
    template <class F> void time(F&& block)
    {
        const auto t0 = std::chrono::steady_clock::now();
        block();
        const auto t1 = std::chrono::steady_clock::now();
        if (times_.size() < times_.capacity())
            times_.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }

    void report(benchmark::State& state, int blockFrames, double sampleRate, const std::string& prefix = "")
    {
        reportBlockTimes(state, times_, blockFrames, sampleRate, prefix);
    }

private:
    std::vector<double> times_;
};

} // namespace jorv::bench
