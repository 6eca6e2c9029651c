/*
 * Scales the sample's frames and adds stored stems to them in place, by gains that may be fading.
 * A StemMix carries the fade's two ends and its position, set by setTarget or snap; mixStems takes
 * the gains of one frame after another from it and passes them to applyStemGains.
 */
#include "jorv/stems/StemMix.h"

#include "jorv/stems/StemSet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jorv::stems {

namespace {

// The weight rises from 0 at pos 0 to 1 at len, flat at both ends: pos 1 of 4 gives about 0.146,
// pos 2 gives 0.5. A len of 0 would divide by zero; gains() calls this only while pos < len.
StemGains crossfadeAt(const StemGains& from, const StemGains& to, std::int32_t pos, std::int32_t len)
{
    const float w
        = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * static_cast<float>(pos) / static_cast<float>(len));
    StemGains g;
    for (std::size_t i = 0; i < g.size(); ++i)
        g[i] = from[i] + (to[i] - from[i]) * w;
    return g;
}

} // namespace

StemGains StemMix::gains() const
{
    return pos < len ? crossfadeAt(from, to, pos, len) : to;
}

void StemMix::setTarget(int newMask, int fadeFrames)
{
    const int m = newMask & 15;
    if (m == mask)
        return;
    // Must come before to, pos and len change, since gains() reads them.
    from = gains();
    to = stemGains(m);
    mask = m;
    len = std::max(0, fadeFrames);
    pos = 0;
}

void StemMix::snap(int newMask)
{
    mask = newMask & 15;
    from = to = stemGains(mask);
    pos = len = 0;
}

void StemMix::advance(int frames)
{
    if (frames <= 0 || pos >= len)
        return;
    // Added in 64 bits, so a huge frame count cannot overflow before the clamp to len.
    pos = static_cast<std::int32_t>(std::min<std::int64_t>(len, static_cast<std::int64_t>(pos) + frames));
}

void applyStemGains(const StemGains& g, const StemSet& set, std::int64_t frame, float& left, float& right)
{
    float l = 0.0f;
    float r = 0.0f;
    if (g[0] != 0.0f) {
        l = g[0] * left;
        r = g[0] * right;
    }
    if (frame >= 0 && frame < set.frames) {
        const auto k = static_cast<std::size_t>(frame);
        for (int s = 0; s < 3; ++s) {
            const float gain = g[static_cast<std::size_t>(s) + 1];
            if (gain != 0.0f) {
                l += gain * set.stemLeft(s)[k];
                r += gain * set.stemRight(s)[k];
            }
        }
    }
    left = l;
    right = r;
}

void mixStems(StemMix& mix, const StemSet& set, std::int64_t first, float* left, float* right, int frames)
{
    for (int i = 0; i < frames; ++i)
        applyStemGains(mix.next(), set, first + i, left[i], right[i]);
}

} // namespace jorv::stems
