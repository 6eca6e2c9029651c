// Times every audio block of a benchmark on its own, so the worst blocks show beside the
// mean: "us_mean" and "us_p99" are microseconds per block (mean and 99th percentile),
// "rt_mean" and "rt_p99" the same as a share of the block's real-time duration (0.01 is 1 %).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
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

    void report(benchmark::State& state, int blockFrames, double sampleRate)
    {
        if (times_.empty())
            return;
        double sum = 0.0;
        for (double t : times_)
            sum += t;
        const double mean = sum / static_cast<double>(times_.size());
        const auto rank = static_cast<std::size_t>(0.99 * static_cast<double>(times_.size() - 1));
        std::nth_element(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(rank), times_.end());
        const double p99 = times_[rank];
        const double blockUs = 1e6 * blockFrames / sampleRate;
        state.counters["us_mean"] = mean;
        state.counters["us_p99"] = p99;
        state.counters["rt_mean"] = mean / blockUs;
        state.counters["rt_p99"] = p99 / blockUs;
    }

private:
    std::vector<double> times_;
};

} // namespace jorv::bench
