// Pre-rendered loop passes ("bounces"): what one is rendered for, the request for one, the
// rendered pass, and the small helpers the voice and the renderers share.
#pragma once

#include "jorv/stretch/state/StretchParams.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace jorv {

struct SampleData;
class IStretcher;

// Exactly what a bounce was rendered for; the voice plays a bounce only while its own
// current signature equals the bounce's.
struct RenderSig {
    const SampleData* sample = nullptr; // identity only, never followed
    std::int32_t start = 0; // loop start, source frame
    std::int32_t end = 0; // loop end, exclusive; may lie past the sample's end
    std::uint32_t rate = 0; // output rate
    StretchParams params;
    float fadeInMs = 0.0f;
    float fadeOutMs = 0.0f;
    float loopXfadeMs = 0.0f;
    std::int32_t cutFrame = -1; // source frame where the sound is cut short; -1 none
    std::int32_t cutFadeFrames = 0;
};

// Every field equal; the stretch settings by their own equality (which ignores `player`).
bool operator==(const RenderSig& a, const RenderSig& b);

// Travels by value through a player's render-request ring; holding the sample keeps it alive
// while it renders.
struct RenderRequest {
    RenderSig sig;
    std::shared_ptr<const SampleData> sample;
    std::uint32_t generation = 0; // the player's signature counter when the request was sent
};

// One seamless loop pass rendered off the audio thread; immutable once handed over.
struct Bounce {
    RenderSig sig;
    std::shared_ptr<const SampleData> sampleRef;
    double passFrames = 0.0; // exact pass length in output frames
    std::vector<float> left; // ceil(passFrames) frames each
    std::vector<float> right;
    float loopCorrelation = 0.0f;
    std::int32_t seamOffset = 0;
    float seamCorrelation = 1.0f;
    double cpuSeconds = 0.0;
};

// (end - start) / sourcePerOutputFrame(params), or 0 for a span under 2 frames or a
// source-per-output ratio of 1e-9 or less (NaN included).
double bouncePassFrames(const RenderSig& sig);

// A pass between 960 output frames and 45 seconds at the signature's rate, both inclusive.
bool bounceFits(const RenderSig& sig);

// The live/bounce crossfade length: max(1, lround(rate * 0.01)).
int bounceXfadeFrames(unsigned rate);

// Fills frames + 1 gains into each array: law 1 gives an equal-gain pair, 0 an equal-power
// pair, values down to -0.5 raise the middle further. A NaN law counts as 0; nothing is
// written for frames < 0 or a null array.
void crossfadeLaw(float law, int frames, float* fadeIn, float* fadeOut);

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
