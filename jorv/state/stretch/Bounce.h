// Pre-rendered loop passes ("bounces"): what one is rendered for, the request for one, the
// rendered pass, and the small helpers the voice and the renderers share.
#pragma once

#include "jorv/state/stretch/StretchParams.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace jorv {

struct SampleData;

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

} // namespace jorv
