// Eight extra polyphonic sample voices of a one-shot, slice or loop player.
//
// Stand-in: a bank with no voices. It keeps the settings the engine hands it every block
// and the retired-sample list the engine drains, so the engine's side already runs as it
// will with the real bank.
#pragma once

#include "jorv/stems/StemMix.h"

#include <array>
#include <cstdint>
#include <memory>

namespace jorv {

struct PlayerState;
struct SampleData;
struct SliceSet;

namespace stems {
struct StemSet;
}

class PolyBank {
public:
    static constexpr int kVoices = 8;
    static constexpr int kRetired = 16;

    struct PolyVoice {
        std::shared_ptr<const SampleData> sample;
        bool retirePending = false;
    };

    void prepare() { }
    void silence() { }
    void setBaseRate(double rate);
    void retire(PolyVoice& voice);
    void releaseAll() { }
    bool anyActive() const { return false; }
    void noteOn(const std::shared_ptr<const SampleData>& sample, int note, int start, int end, bool loops,
        float velocity, bool isSlice, int startOffset)
    {
    }
    void noteOff(int note) { }
    void syncHeld(const PlayerState& state, const std::shared_ptr<const SampleData>& sample, int start, int end,
        bool loops, float velocity, int ownNote, bool skipOwnNote, const SliceSet* slices)
    {
    }
    void renderAdd(float* left, float* right, int frames) { }

    std::array<PolyVoice, kVoices> voices {};
    double baseRate = 1.0;
    bool gateOn = false;
    std::int32_t gateReleaseFrames = 1;
    std::int32_t sustainStart = -1;
    std::int32_t sustainEnd = -1;
    std::int32_t sustainXfade = 0;
    const stems::StemSet* stems = nullptr;
    std::int32_t stemSelection = 0;
    std::int32_t stemFadeFrames = 0;
    float fadeInMs = 0.0f;
    float fadeOutMs = 0.0f;
    std::array<std::shared_ptr<const SampleData>, kRetired> retired {};
    std::int32_t retiredCount = 0;
};

} // namespace jorv
