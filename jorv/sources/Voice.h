// The sample voice of a loop, one-shot or slice player.
//
// Stand-in: plays its sample as it stands, one source frame per output frame, without a
// stretcher, stems or bounces. A start event plays the loop from the phase its start beat
// implies and wraps at the span's end; a trigger plays from its position; a stop fades out
// over 240 frames; starts fade in over 24 frames. What the engine reads of a voice (playing,
// fade-out, tail, pending and parked samples, the slice table, the dropped-block counter)
// is already as the real voice keeps it.
//
// Dropped blocks: a block counts when the voice was playing and had to output silence for
// at least one frame because its source could not supply it (here: the sample has no frame
// at the read position, e.g. a zero-length sample or channels shorter than its frame count).
#pragma once

#include "jorv/engine/SampleData.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace jorv {

class IStretcher;
struct PlayerState;
struct SliceSet;
struct Transport;
struct VoiceEvent;

namespace stems {
struct StemSet;
}

class Voice {
public:
    using SamplePtr = std::shared_ptr<const SampleData>;

    static constexpr int kFadeInFrames = 24;
    static constexpr int kStopFadeFrames = 240;

    Voice() = default;
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // While no block runs: rate (0 or less: 48000) and block limit (at least 1).
    void prepare(double rate, int maxBlock);
    // Replaces the contents of left/right with one block. With takeEvents the voice drains
    // the player's event ring, applying each event at its frame.
    void processBlock(
        PlayerState& state, const Transport& transport, float* left, float* right, int frames, bool takeEvents);
    // A sample staged by a scene landing: it waits in pendingSample until the voice is idle.
    void stageSample(PlayerState& state, SamplePtr&& incoming);
    // Fade-out over max(1, frames) frames.
    void startFadeOut(int frames);
    // Brings the stretcher in line with the transport before a launch (no stretcher here).
    void syncStretcher(PlayerState& state, const Transport& transport) { }

    // Playing, or output still to come from the ring or the tail.
    bool busy() const { return playing || ringCount > 0 || tailPos < tailSize; }
    std::int64_t droppedBlocks() const { return dropped.load(std::memory_order_relaxed); }

    SamplePtr sample;
    SamplePtr pendingSample;
    SamplePtr parkedSample; // a finished sample waiting for room in the retire ring
    std::shared_ptr<const stems::StemSet> stems;
    IStretcher* active = nullptr;
    double outputRate = 48000.0;
    std::int32_t maxBlock = 512;

    bool playing = false;
    bool isLoop = false;
    bool synced = false; // started by a start event, following the transport
    bool held = false;
    bool triggeredNote = false;
    bool finishLoop = false;
    bool gateOn = false;
    std::int32_t readPos = 0;
    double anchorBeat = 0.0;
    std::int32_t spanStart = 0;
    std::int32_t spanEnd = 1;
    float pitchOffset = 0.0f;
    float gain = 1.0f;
    std::int32_t sliceIndex = -1;
    std::int32_t sliceStart = -1;
    std::int32_t sliceEnd = -1;
    const SliceSet* slices = nullptr; // set by the engine in slice mode, null otherwise
    std::int32_t waitBlocks = 0;
    bool forcedOut = false;
    std::int32_t fadeOutLeft = 0;
    std::int32_t fadeOutLength = 0;
    std::int32_t fadeInLeft = 0;
    std::int32_t fadeInLength = 0;
    std::int32_t ringCount = 0;
    std::int32_t tailSize = 0;
    std::int32_t tailPos = 0;
    std::atomic<std::int64_t> dropped {0};

private:
    void syncSample(PlayerState& state);
    bool retireSample(PlayerState& state, SamplePtr& s);
    void applySpan(const PlayerState& state);
    void applyEvent(
        const PlayerState& state, const Transport& transport, const VoiceEvent& event, std::int64_t blockStart);
    void renderSegment(float* left, float* right, int from, int to);
    void startFadeIn();
    std::int32_t usableFrames() const;

    bool starved = false; // this block could not supply a frame
};

} // namespace jorv
