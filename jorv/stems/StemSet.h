// The separated stems of one sample (drums, bass, vocals, stereo, at the sample's rate),
// filled chunk by chunk by the separation job while players already read ready chunks.
//
// Threads: the separation job writes the stem arrays, the peak cache and the ready flags;
// the audio thread, render threads and message thread read at the same time. A chunk's
// samples and peak blocks are written before its ready flag is set (release), and readers
// look at the flag (acquire) before reading any of the chunk. Players hold the set through
// a pointer to const and still tell the job where they read, through the `want` slots.
#pragma once

#include "jorv/stems/StemMix.h"

#include <array>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <memory>

namespace jorv {
struct SampleData;
} // namespace jorv

namespace jorv::stems {

// Source frames per chunk for a 44.1 kHz sample; other rates scale it.
inline constexpr int kChunkFrames44k = 257'985;
// Frames per block of the peak cache.
inline constexpr int kPeakBlock = 256;
inline constexpr int kMaskCount = 16;
inline constexpr int kWantSlots = 10;

// Source frames per chunk at a sample rate: 257,985 at 44.1 kHz (within 1e-6), else
// ceil(rate / 44,100 × 257,985). A rate that is not a positive finite number is treated
// as 44.1 kHz so a damaged sample cannot produce empty chunks.
int chunkFramesFor(double sampleRate);

// The audio of the sample a set is made from, as the set reads it for drawing.
struct SampleAudio {
    bool present = false; // false: no sample at all
    const float* left = nullptr;
    const float* right = nullptr;
    std::int64_t leftFrames = 0; // length of the left channel
    std::int64_t rightFrames = 0; // length of the right channel (shorter: the left stands in)
    std::int64_t frames = 0; // the sample's own frame count
    double sampleRate = 0.0;
};

struct StemSet {
    // Stems of a decoded sample (null: an empty set). Instantiated where SampleData is known.
    template <class Sample>
    requires std::same_as<Sample, SampleData> StemSet(std::shared_ptr<const Sample> source, bool isLoop)
        : StemSet(audioOf(source.get()), std::shared_ptr<const SampleData>(std::move(source)), isLoop)
    {
    }

    // Stems of a sample whose audio is given directly. `audio` must stay valid while the set
    // lives; a set keeps `source` (which normally owns that audio) for exactly that reason.
    StemSet(const SampleAudio& audio, std::shared_ptr<const SampleData> source, bool isLoop);

    StemSet(const StemSet&) = delete;
    StemSet& operator=(const StemSet&) = delete;

    std::shared_ptr<const SampleData> sample; // what the stems come from; compared by identity
    bool loop = false; // separated as a loop (segments wrap past the end)
    int frames = 0; // frames separated (0 … left channel length)
    int chunkFrames = 1; // source frames per chunk; 1 before a sample is set
    int chunks = 0; // ceil(frames / chunkFrames)
    // The three stored stems over `frames`; contents undefined until their chunk is ready.
    std::unique_ptr<float[]> drumsL, drumsR, bassL, bassR, vocalsL, vocalsR;
    // One per chunk (at least one); 1 once the chunk's six arrays hold final values.
    std::unique_ptr<std::atomic<std::uint8_t>[]> chunkReady;
    int blocks = 0; // peak blocks of 256 frames
    // Per mask m and block b, the (min, max) pair at 2·blocks·m + 2·b.
    std::unique_ptr<float[]> peakCache;
    std::atomic<bool> baseCached {false}; // the mask-0 column is filled for every block
    // Source positions players need soon (-1 unused): slot 0 their read start, slot 1 their
    // next jump. Written by players through a const set, read by the job; a stale value only
    // changes which segment is separated next.
    mutable std::array<std::atomic<int>, kWantSlots> want;
    bool speculative = false; // made by a preload, not yet asked for (worker's lock)
    std::atomic<bool> cancelled {false}; // separation is to stop; the set is being dropped
    std::atomic<bool> failed {false}; // separation failed; the set never completes
    std::atomic<int> readyCount {0}; // chunks marked ready
    std::atomic<bool> queued {false}; // in the stem worker's queue
    std::atomic<bool> running {false}; // the stem worker holds a running job for it
    std::uint64_t lastUse = 0; // worker's use counter at the last request (worker's lock)

    // Every chunk covering max(0, from) … min(frames, to) − 1 is ready; an empty or reversed
    // range counts as ready. Real-time safe.
    bool ready(std::int64_t from, std::int64_t to) const;

    bool chunkIsReady(int chunk) const
    {
        return chunk >= 0 && chunk < chunks
            && chunkReady[static_cast<std::size_t>(chunk)].load(std::memory_order_acquire) != 0;
    }

    // Publishes a chunk whose six arrays and peak blocks are written. Out-of-range chunks and
    // chunks already ready are ignored, so the count never runs past `chunks`.
    void markReady(int chunk);

    bool complete() const { return readyCount.load(std::memory_order_acquire) >= chunks; }

    // The audio the set is made from (its pointers stay valid while `sample` lives).
    const SampleAudio& sourceAudio() const { return source_; }

    // Left and right of stored stem 0 (drums), 1 (bass) or 2 (vocals).
    const float* stemLeft(int stem) const;
    const float* stemRight(int stem) const;

    // Fills the peak cache of one block for masks firstMask … endMask − 1.
    void cacheBlock(int block, int firstMask, int endMask);
    // Fills the whole-sample column once, so the whole sample can be drawn at once.
    void cacheBase();
    // Fills the stem columns of every block of a chunk whose other chunks are ready; the job
    // calls it just before markReady. A block across two chunks fills with the later one.
    void cacheSpan(int chunk);

    // Min/max columns of a mask over from … to for drawing. A stem column whose chunks are not
    // all ready is drawn as the whole sample. `flags` (may be null) gets each column's ready
    // state. Returns the number of ready columns.
    int peaks(int mask, std::int64_t from, std::int64_t to, int columns, float* mins, float* maxs, bool* flags) const;

private:
    template <class Sample> static SampleAudio audioOf(const Sample* s)
    {
        SampleAudio a;
        if (s == nullptr)
            return a;
        a.present = true;
        a.left = s->left.data();
        a.right = s->right.data();
        a.leftFrames = static_cast<std::int64_t>(s->left.size());
        a.rightFrames = static_cast<std::int64_t>(s->right.size());
        a.frames = static_cast<std::int64_t>(s->frames);
        a.sampleRate = static_cast<double>(s->sampleRate);
        return a;
    }

    float valueAt(const StemGains& g, std::int64_t frame) const;
    void walk(
        const StemGains& g, int drawnMask, bool useCache, std::int64_t a, std::int64_t b, float& lo, float& hi) const;

    SampleAudio source_;
    const float* srcLeft_ = nullptr;
    const float* srcRight_ = nullptr;
    std::int64_t srcRightFrames_ = 0;
};

} // namespace jorv::stems
