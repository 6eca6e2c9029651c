// Making and priming the program's stretchers.
#pragma once

#include "jorv/state/stretch/IStretcher.h"
#include "jorv/state/stretch/StretchParams.h"

#include <memory>

namespace jorv {

// Builds the stretcher for `params` at `outputRate`, already tuned to them: the resampler for
// engine 1, the spectral stretcher (from a copy whose engine is 0) for every other value.
// Throws only when memory runs out.
//
// It allocates, so it must never be called on the audio thread. A voice or deck that needs a
// stretcher and has no primed one at hand plays through the resampler it already holds, or
// silence, counts the miss, and waits for the stretch pool to deliver one.
std::unique_ptr<IStretcher> makeStretcher(unsigned outputRate, const StretchParams& params);

// Feeds a fresh or reset stretcher silence until it holds its whole latency, so real input
// fed next comes out after exactly latencyOutputFrames(). `left`/`right` are scratch of at
// least `frames` frames; nothing happens for a null buffer or a non-positive count.
void primeForPool(IStretcher& stretcher, float* left, float* right, int frames);

} // namespace jorv
