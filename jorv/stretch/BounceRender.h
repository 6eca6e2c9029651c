// Rendering bounces: one seamless loop pass through a fresh stretcher, off the audio thread.
#pragma once

#include "jorv/state/stretch/Bounce.h"
#include "jorv/state/stretch/StretchParams.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace jorv {

struct SampleData;
class IStretcher;

// Renders one pass of the signature's loop through a fresh stretcher, seamless at its loop
// point: the pass after a first, discarded one (so it starts with a full history), whose head
// is crossfaded from what the stretcher plays after the pass's end at the offset where the two
// agree best. Runs on a render thread or the audition worker, never on the audio thread.
//
// Empty when refused: no sample, a sample other than the one the signature names, the
// resampling engine, rate 0, or a pass that does not fit (bounceFits). Empty when abandoned:
// every 16 iterations it gives up once `generation` (may be null) no longer holds `expected`
// or `cancel` (may be null) is set. Empty when memory runs out.
std::unique_ptr<Bounce> renderBounce(const RenderSig& sig, const std::shared_ptr<const SampleData>& sample,
    const std::atomic<std::uint32_t>* generation, std::uint32_t expected, const std::atomic<bool>* cancel);

namespace detail {

using StretcherFactory = std::function<std::unique_ptr<IStretcher>(unsigned, const StretchParams&)>;

// renderBounce with the stretcher made by `make` instead of makeStretcher (tests use it to
// render through a stretcher whose output they know exactly). A null result refuses.
std::unique_ptr<Bounce> renderBounceWith(const StretcherFactory& make, const RenderSig& sig,
    const std::shared_ptr<const SampleData>& sample, const std::atomic<std::uint32_t>* generation,
    std::uint32_t expected, const std::atomic<bool>* cancel);

// Normalised cross-correlation of two stereo stretches of n frames, summed in double;
// 1 when n < 1 or either stretch is silent.
float correlation(const float* aL, const float* aR, const float* bL, const float* bR, std::int64_t n);

// CPU time the calling thread has used, in seconds.
double threadSeconds();

} // namespace detail

} // namespace jorv
