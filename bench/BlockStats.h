// Per-block timing for the engine benchmarks: every block is timed on its own, and the
// times are reported as shares of the block's real-time budget (0.01 is 1 %).
//   rt_mean, rt_p99, rt_p999, rt_max   mean, 99th and 99.9th percentile and worst block
//   us_mean, us_p99                    the same in microseconds per block
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace jorv::bench {

// The value at rank q (0-1) of `v`, by the nearest rank below; reorders `v`. 0 when empty.
inline double percentile(std::vector<double>& v, double q)
{
    if (v.empty())
        return 0.0;
    const auto rank = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(rank), v.end());
    return v[rank];
}

struct BlockStats {
    double mean = 0.0;
    double p99 = 0.0;
    double p999 = 0.0;
    double max = 0.0;
};

// Statistics of a series of per-block values (any unit); reorders `v`.
inline BlockStats blockStats(std::vector<double>& v)
{
    BlockStats s;
    if (v.empty())
        return s;
    double sum = 0.0;
    for (double x : v)
        sum += x;
    s.mean = sum / static_cast<double>(v.size());
    s.max = *std::max_element(v.begin(), v.end());
    s.p999 = percentile(v, 0.999);
    s.p99 = percentile(v, 0.99);
    return s;
}

// Reports block times in microseconds as the counters above; `prefix` goes before each
// counter's name. Reorders `micros`.
inline void reportBlockTimes(benchmark::State& state, std::vector<double>& micros, int blockFrames, double sampleRate,
    const std::string& prefix = "")
{
    if (micros.empty())
        return;
    const BlockStats s = blockStats(micros);
    const double budget = 1e6 * blockFrames / sampleRate;
    state.counters[prefix + "us_mean"] = s.mean;
    state.counters[prefix + "us_p99"] = s.p99;
    state.counters[prefix + "rt_mean"] = s.mean / budget;
    state.counters[prefix + "rt_p99"] = s.p99 / budget;
    state.counters[prefix + "rt_p999"] = s.p999 / budget;
    state.counters[prefix + "rt_max"] = s.max / budget;
}

} // namespace jorv::bench
