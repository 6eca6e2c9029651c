/*
 * Sizes, publishes and draws the audio arrays of one sample split into stems. Construction fixes
 * the frame, chunk and block counts that every later index relies on. A producer fills a chunk's
 * arrays, calls cacheSpan and then markReady, in that order, because the ready flag is what lets
 * other threads read both samples and cached peaks. peaks splits a range into columns, asks ready
 * whether each one may show stems, and lets walk combine cached blocks with frames computed by
 * valueAt.
 */
#include "jorv/stems/StemSet.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace jorv::stems {

namespace {

std::unique_ptr<float[]> uninitialisedFloats(std::size_t n)
{
    // Stems are only read once their chunk is written, so the arrays start untouched.
    return std::unique_ptr<float[]>(new (std::nothrow) float[n]);
}

} // namespace

int chunkFramesFor(double sampleRate)
{
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0)
        return kChunkFrames44k;
    // The exact base rate returns early, and other rates round up, so no chunk is shorter than the
    // rate calls for: 22,050 Hz gives 128,992.5, which becomes 128,993.
    if (std::abs(sampleRate - 44100.0) <= 1e-6)
        return kChunkFrames44k;
    // Multiply before dividing so rates that give whole chunks (48 kHz: 280,800) stay exact.
    const double c = std::ceil(sampleRate * static_cast<double>(kChunkFrames44k) / 44100.0);
    return static_cast<int>(std::clamp(c, 1.0, static_cast<double>(INT_MAX)));
}

StemSet::StemSet(const SampleAudio& audio, std::shared_ptr<const SampleData> source, bool isLoop)
    : sample(std::move(source))
    , loop(isLoop)
{
    // Slot 0 starts at the beginning of the sample, while the other slots start unused.
    for (std::size_t i = 0; i < want.size(); ++i)
        want[i].store(i == 0 ? 0 : -1, std::memory_order_relaxed);

    std::int64_t n = 0;
    if (audio.present) {
        const std::int64_t leftFrames = audio.left != nullptr ? std::max<std::int64_t>(0, audio.leftFrames) : 0;
        // The sample's own frame count is never trusted beyond the left channel's length, since
        // valueAt indexes that channel without a check.
        n = std::clamp<std::int64_t>(audio.frames, 0, leftFrames);
        // Leaving one block below INT_MAX keeps the frame count, even rounded up to a whole block,
        // within an int.
        n = std::min<std::int64_t>(n, INT_MAX - kPeakBlock);
        chunkFrames = chunkFramesFor(audio.sampleRate);
        source_ = audio;
        srcLeft_ = audio.left;
        srcRight_ = audio.right;
        // A missing right channel gets length 0, so valueAt never dereferences the null pointer.
        srcRightFrames_ = audio.right != nullptr ? std::max<std::int64_t>(0, audio.rightFrames) : 0;
    }

    const auto allocate = [this](std::int64_t count) {
        frames = static_cast<int>(count);
        // Both counts round up so a partial tail gets its own entry: 600,000 frames at 44.1 kHz
        // make 3 chunks and 2,344 blocks.
        chunks = static_cast<int>((count + chunkFrames - 1) / chunkFrames);
        blocks = static_cast<int>((count + kPeakBlock - 1) / kPeakBlock);
        const auto length = static_cast<std::size_t>(std::max<std::int64_t>(1, count));
        drumsL = uninitialisedFloats(length);
        drumsR = uninitialisedFloats(length);
        bassL = uninitialisedFloats(length);
        bassR = uninitialisedFloats(length);
        vocalsL = uninitialisedFloats(length);
        vocalsR = uninitialisedFloats(length);
        chunkReady.reset(new (std::nothrow) std::atomic<std::uint8_t>[static_cast<std::size_t>(std::max(1, chunks))]());
        // Each block takes two floats for each of the 16 masks. The trailing parentheses zero the
        // cache, as they do the ready flags above, unlike the sample arrays.
        peakCache.reset(new (std::nothrow) float[static_cast<std::size_t>(std::max(1, blocks)) * 2 * kMaskCount]());
        // One null among the eight allocations fails the whole set, because readers do not test
        // the arrays individually.
        return drumsL && drumsR && bassL && bassR && vocalsL && vocalsR && chunkReady && peakCache;
    };

    if (!allocate(n)) {
        // Too big for memory: an empty set that says it failed, so players keep the whole sample.
        allocate(0);
        failed.store(true, std::memory_order_release);
    }
}

bool StemSet::ready(std::int64_t from, std::int64_t to) const
{
    const std::int64_t a = std::max<std::int64_t>(0, from);
    const std::int64_t b = std::min<std::int64_t>(frames, to);
    if (a >= b)
        return true;
    const auto first = static_cast<int>(a / chunkFrames);
    // The end is exclusive, so b - 1 is the last frame read: at 44.1 kHz the range 0 to 257,985
    // needs chunk 0 alone.
    const auto last = static_cast<int>((b - 1) / chunkFrames);
    for (int c = first; c <= last; ++c)
        if (chunkReady[static_cast<std::size_t>(c)].load(std::memory_order_acquire) == 0)
            return false;
    return true;
}

void StemSet::markReady(int chunk)
{
    if (chunk < 0 || chunk >= chunks)
        return;
    // Only the call that turns the flag from 0 to 1 raises the count. The release half of the
    // exchange makes the chunk's earlier writes visible to a reader that sees the flag set.
    if (chunkReady[static_cast<std::size_t>(chunk)].exchange(1, std::memory_order_acq_rel) == 0)
        readyCount.fetch_add(1, std::memory_order_acq_rel);
}

const float* StemSet::stemLeft(int stem) const
{
    switch (stem) {
    case 0:
        return drumsL.get();
    case 1:
        return bassL.get();
    case 2:
        return vocalsL.get();
    default:
        return nullptr;
    }
}

const float* StemSet::stemRight(int stem) const
{
    switch (stem) {
    case 0:
        return drumsR.get();
    case 1:
        return bassR.get();
    case 2:
        return vocalsR.get();
    default:
        return nullptr;
    }
}

// Mixes one frame to mono as half the gained sum of left and right. The caller must pass a frame
// within the set, and for any stem with a non-zero gain its chunk must be ready.
float StemSet::valueAt(const StemGains& g, std::int64_t k) const
{
    const auto i = static_cast<std::size_t>(k);
    float sum = 0.0f;
    if (g[0] != 0.0f) {
        const float l = srcLeft_[i];
        const float r = k < srcRightFrames_ ? srcRight_[i] : l;
        sum += g[0] * (l + r);
    }
    for (int s = 0; s < 3; ++s) {
        const float gain = g[static_cast<std::size_t>(s) + 1];
        // Skipping a zero gain is more than a saving: the stem's arrays may still hold undefined
        // values at this frame.
        if (gain != 0.0f)
            sum += gain * (stemLeft(s)[i] + stemRight(s)[i]);
    }
    return 0.5f * sum;
}

void StemSet::cacheBlock(int block, int firstMask, int endMask)
{
    if (block < 0 || block >= std::max(1, blocks))
        return;
    firstMask = std::max(0, firstMask);
    endMask = std::min(kMaskCount, endMask);
    const std::int64_t start = static_cast<std::int64_t>(block) * kPeakBlock;
    const std::int64_t end = std::min<std::int64_t>(frames, start + kPeakBlock);
    for (int m = firstMask; m < endMask; ++m) {
        float lo = 0.0f;
        float hi = 0.0f;
        if (start < frames) {
            const StemGains g = stemGains(m);
            // The extremes start from the first frame rather than from zero, so a block lying
            // wholly above or below zero keeps its true range.
            lo = hi = valueAt(g, start);
            for (std::int64_t k = start + 1; k < end; ++k) {
                const float v = valueAt(g, k);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        const std::size_t at
            = 2 * static_cast<std::size_t>(blocks) * static_cast<std::size_t>(m) + 2 * static_cast<std::size_t>(block);
        peakCache[at] = lo;
        peakCache[at + 1] = hi;
    }
}

void StemSet::cacheBase()
{
    if (baseCached.load(std::memory_order_acquire))
        return;
    // Mask 0 alone is filled here, and the flag is stored after the last block so that peaks never
    // reads a half-filled column.
    for (int b = 0; b < blocks; ++b)
        cacheBlock(b, 0, 1);
    baseCached.store(true, std::memory_order_release);
}

void StemSet::cacheSpan(int chunk)
{
    if (chunk < 0 || chunk >= chunks)
        return;
    const std::int64_t chunkStart = static_cast<std::int64_t>(chunk) * chunkFrames;
    const std::int64_t spanEnd = std::min<std::int64_t>(frames, chunkStart + chunkFrames);
    // Rounding down starts at the block that holds the chunk's first frame. Chunk 1 at 44.1 kHz
    // starts at frame 257,985, so the loop begins at 257,792, in a block shared with chunk 0.
    for (std::int64_t start = chunkStart / kPeakBlock * kPeakBlock; start < spanEnd; start += kPeakBlock) {
        const std::int64_t last = std::min<std::int64_t>(frames, start + kPeakBlock) - 1;
        bool others = true;
        for (std::int64_t c = start / chunkFrames; c <= last / chunkFrames && others; ++c)
            others = c == chunk || chunkIsReady(static_cast<int>(c));
        if (others)
            cacheBlock(static_cast<int>(start / kPeakBlock), 1, kMaskCount);
    }
}

void StemSet::walk(
    const StemGains& g, int drawnMask, bool useCache, std::int64_t a, std::int64_t b, float& lo, float& hi) const
{
    bool any = false;
    // The first value replaces lo and hi outright, so what the caller passed in cannot widen the
    // result.
    const auto take = [&](float l, float h) {
        lo = any ? std::min(lo, l) : l;
        hi = any ? std::max(hi, h) : h;
        any = true;
    };
    for (std::int64_t k = a; k < b;) {
        if (useCache && k % kPeakBlock == 0) {
            const std::int64_t blockEnd = std::min<std::int64_t>(frames, k + kPeakBlock);
            // A cached pair is used only when its whole block lies inside the range, as it would
            // otherwise bring in peaks from outside. For 100 to 600, frames 100 to 255 and 512 to
            // 599 are computed singly and block 1 comes from the cache.
            if (blockEnd <= b) {
                const std::size_t at = 2 * static_cast<std::size_t>(blocks) * static_cast<std::size_t>(drawnMask)
                    + 2 * static_cast<std::size_t>(k / kPeakBlock);
                take(peakCache[at], peakCache[at + 1]);
                k = blockEnd;
                continue;
            }
        }
        const float v = valueAt(g, k);
        take(v, v);
        ++k;
    }
    if (!any)
        lo = hi = 0.0f;
}

int StemSet::peaks(
    int mask, std::int64_t from, std::int64_t to, int columns, float* mins, float* maxs, bool* flags) const
{
    // All four bits set shares column 0 with the empty mask, and bits above the lowest four are
    // ignored.
    const int m = (mask & 15) == 15 ? 0 : (mask & 15);
    const std::int64_t a0 = std::max<std::int64_t>(0, from);
    const std::int64_t b0 = std::min<std::int64_t>(frames, to);
    if (columns <= 0 || mins == nullptr || maxs == nullptr)
        return 0;

    const bool baseReady = baseCached.load(std::memory_order_acquire);
    const double step = static_cast<double>(std::max<std::int64_t>(0, b0 - a0)) / columns;
    int readyColumns = 0;
    for (int i = 0; i < columns; ++i) {
        std::int64_t a = a0 + static_cast<std::int64_t>(std::floor(i * step));
        std::int64_t b = std::min<std::int64_t>(b0, a0 + static_cast<std::int64_t>(std::floor((i + 1) * step)));
        if (b0 > a0) {
            // With more columns than frames, each column is widened to at least one frame, so
            // neighbours can repeat it: 2 frames over 4 columns draw frames 0, 0, 1, 1.
            a = std::min(a, b0 - 1);
            b = std::max(b, a + 1);
        }
        const auto column = static_cast<std::size_t>(i);
        bool columnReady = true;
        int drawn = 0;
        if (m != 0) {
            if (b <= a) {
                columnReady = false;
            } else if (ready(a, b)) {
                drawn = m;
            } else {
                columnReady = false;
            }
        }
        float lo = 0.0f;
        float hi = 0.0f;
        if (b > a)
            walk(stemGains(drawn), drawn, drawn != 0 || baseReady, a, b, lo, hi);
        mins[column] = lo;
        maxs[column] = hi;
        if (flags != nullptr)
            flags[column] = columnReady;
        if (columnReady)
            ++readyColumns;
    }
    return readyColumns;
}

} // namespace jorv::stems
