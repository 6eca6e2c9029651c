// Reports a benchmark's cost as a share of the real time its audio lasts.
#pragma once

#include <benchmark/benchmark.h>

namespace jorv::bench {

// Call after the timing loop: each iteration rendered `framesPerIteration` frames at
// `sampleRate`. Adds "audio_s" (seconds of audio per iteration) and "rt_ratio"
// (CPU time / audio time; 0.01 means 1 % of one core's real-time budget).
inline void reportRealtimeRatio(benchmark::State& state, double framesPerIteration, double sampleRate)
{
    const double audioSeconds = framesPerIteration / sampleRate;
    state.counters["audio_s"] = audioSeconds;
    // An iteration-invariant rate of audio seconds is audio time per CPU second;
    // inverted it is CPU time per second of audio.
    state.counters["rt_ratio"] = benchmark::Counter(audioSeconds,
                                                     benchmark::Counter::kIsIterationInvariantRate
                                                         | benchmark::Counter::kInvert);
}

} // namespace jorv::bench
