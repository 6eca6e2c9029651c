/*
 * Works out how long a loop pass gets in output frames and whether that length suits a bounce,
 * compares signatures, and computes the gain curves for a crossfade.
 */
#include "jorv/state/stretch/Bounce.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jorv {

bool operator==(const RenderSig& a, const RenderSig& b)
{
    // A NaN fade length makes a signature unequal even to itself, so no bounce ever matches it.
    return a.sample == b.sample && a.start == b.start && a.end == b.end && a.rate == b.rate && a.params == b.params
        && a.fadeInMs == b.fadeInMs && a.fadeOutMs == b.fadeOutMs && a.loopXfadeMs == b.loopXfadeMs
        && a.cutFrame == b.cutFrame && a.cutFadeFrames == b.cutFadeFrames;
}

double bouncePassFrames(const RenderSig& sig)
{
    // In 64 bits: a span from a very negative start to a large end must not wrap.
    const auto span = static_cast<std::int64_t>(sig.end) - static_cast<std::int64_t>(sig.start);
    const double r = sourcePerOutputFrame(sig.params);
    if (span < 2 || !(r > 1e-9))
        return 0.0;
    // Source frames 0 to 96000 at tempo ratio 2 use 0.5 source frames per output frame, giving a
    // pass of 192000 frames.
    return static_cast<double>(span) / r;
}

bool bounceFits(const RenderSig& sig)
{
    const double pass = bouncePassFrames(sig);
    // The 0 of an unusable span fails the lower limit. At 48 kHz the upper limit is 2160000
    // frames.
    return pass >= 960.0 && pass <= 45.0 * static_cast<double>(sig.rate);
}

int bounceXfadeFrames(unsigned rate)
{
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(rate) * 0.01)));
}

void crossfadeLaw(float law, int frames, float* fadeIn, float* fadeOut)
{
    if (frames < 0 || fadeIn == nullptr || fadeOut == nullptr)
        return;
    if (std::isnan(law))
        law = 0.0f;
    // Weights the cross term below: at 2 the root is h + o = 1, at 0 it is sqrt(h * h + o * o),
    // and at -1 it falls to 0.5 halfway, where both gains reach 1.
    const double k = law < -0.5f ? -1.0 : 2.0 * std::min(static_cast<double>(law), 1.0);
    for (int i = 0; i <= frames; ++i) {
        // A zero-length fade is already over: all in, nothing out.
        const double x = frames > 0 ? static_cast<double>(i) / frames : 1.0;
        const double h = 0.5 - 0.5 * std::cos(std::numbers::pi * x);
        const double o = 1.0 - h;
        const double g = std::max(0.5, std::sqrt(std::max(0.0, k * h * o + h * h + o * o)));
        fadeIn[i] = static_cast<float>(h / g);
        fadeOut[i] = static_cast<float>(o / g);
    }
}

} // namespace jorv
