// Stem choice as gains, and the crossfade between two choices.
//
// A player picks stems with a 4-bit mask: bit 0 drums, bit 1 bass, bit 2 vocals, bit 3
// music. Music is never stored; it is the sample minus the three stored stems, so a mask
// becomes four gains over (mix, drums, bass, vocals) where "mix" is the sample itself.
// Masks 0 and 15 both play the whole sample.
#pragma once

#include <array>
#include <cstdint>

namespace jorv::stems {

struct StemSet;

// Gains over (mix, drums, bass, vocals).
using StemGains = std::array<float, 4>;

inline constexpr StemGains kPlainGains {1.0f, 0.0f, 0.0f, 0.0f};

// The gains of a mask (only its low four bits count).
constexpr StemGains stemGains(int mask)
{
    const int m = mask & 15;
    if (m == 0)
        return kPlainGains;
    if ((m & 8) == 0)
        return {0.0f, (m & 1) ? 1.0f : 0.0f, (m & 2) ? 1.0f : 0.0f, (m & 4) ? 1.0f : 0.0f};
    // Music is the mix minus the stems that are not wanted; wanted stems stay inside the mix.
    return {1.0f, (m & 1) ? 0.0f : -1.0f, (m & 2) ? 0.0f : -1.0f, (m & 4) ? 0.0f : -1.0f};
}

// The gains one voice or deck lane applies, with a raised-cosine crossfade between masks.
// Belongs to one consumer on one thread.
struct StemMix {
    StemGains from = kPlainGains; // gains at the start of the current crossfade
    StemGains to = kPlainGains; // target gains
    std::int32_t mask = 0; // the mask `to` was made from
    std::int32_t pos = 0; // frames of the crossfade done
    std::int32_t len = 0; // crossfade length in frames

    // Starts a crossfade to a new mask over `fadeFrames` (0 switches at the next frame).
    // The current mask again leaves a running crossfade alone; a new mask mid-way starts
    // from the gains reached so far, so there is never a jump.
    void setTarget(int newMask, int fadeFrames);

    // Jumps to the gains of a mask with no crossfade.
    void snap(int newMask);

    // Back to the whole sample at once.
    void reset() { snap(0); }

    bool crossfading() const { return pos < len; }

    // The gains at the current frame.
    StemGains gains() const;

    // The gains at the current frame, then one frame on.
    StemGains next()
    {
        const StemGains g = gains();
        if (pos < len)
            ++pos;
        return g;
    }

    // Moves the crossfade on by some frames, never beyond its end.
    void advance(int frames);

    // True when the gains are exactly the whole sample's, now and from here on.
    bool plain() const { return !crossfading() && to == kPlainGains; }
};

// Replaces one source frame by its stem mix: left = g0 · left + g1 · drums + g2 · bass +
// g3 · vocals (right alike). `left`/`right` hold the sample's own frame on entry. A source
// whose gain is exactly 0 is not read at all; frames outside the separated range have
// silent stems. The caller makes sure the frame's chunk is ready. Real-time safe.
void applyStemGains(const StemGains& g, const StemSet& set, std::int64_t frame, float& left, float& right);

// Mixes `frames` consecutive source frames starting at source frame `first` in place,
// stepping the mix's crossfade by one frame per frame. Real-time safe.
void mixStems(StemMix& mix, const StemSet& set, std::int64_t first, float* left, float* right, int frames);

} // namespace jorv::stems
