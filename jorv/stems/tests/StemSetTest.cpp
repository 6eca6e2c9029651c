/*
 * Tests the shape of a stem set, its tracking of separated chunks and the peaks it gives for
 * drawing. The samples come from known parts, so each expected value can be computed again frame
 * by frame. A set starts with no chunk ready; separateChunk fills one and makes it count as ready,
 * while the cached base covers the whole sample. Most tests use a rate of 441 Hz, where chunks are
 * short and their edges fall inside peak blocks. One test runs a writer and two readers on
 * separate threads, tied together only by the set's own flags.
 */
#include "jorv/stems/StemSet.h"

#include "StemFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

using namespace jorv::stems;
using jorv::stems::test::part;
using jorv::stems::test::separateChunk;
using jorv::stems::test::StemSample;

// The expected lengths are 5.85 s of sound rounded up to whole frames: 48,000 * 5.85 is 280,800
// exactly, and 441 * 5.85 = 2579.85 gives 2580. An excess as tiny as that of 44100.0000005 must
// not add a frame.
TEST(StemSet, ChunkLengthFollowsTheSampleRate)
{
    EXPECT_EQ(chunkFramesFor(44100.0), 257985);
    EXPECT_EQ(chunkFramesFor(44100.0000005), 257985);
    EXPECT_EQ(chunkFramesFor(48000.0), 280800) << "48 kHz gives whole chunks and must not round up";
    EXPECT_EQ(chunkFramesFor(96000.0), 561600);
    EXPECT_EQ(chunkFramesFor(22050.0), 128993); // ceil(128992.5)
    EXPECT_EQ(chunkFramesFor(441.0), 2580); // ceil(2579.85)
    // A damaged rate must not give empty chunks (a division by zero for every reader).
    for (double bad :
        {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(chunkFramesFor(bad), 257985) << bad;
    // A huge but finite rate is not treated as damaged. Its length is held at the largest int,
    // where a plain conversion would overflow.
    EXPECT_EQ(chunkFramesFor(1e300), std::numeric_limits<int>::max());
}

TEST(StemSet, ShapeOfANewSet)
{
    const StemSample sample(600000, 44100.0);
    const auto set = sample.makeSet();
    EXPECT_EQ(set->frames, 600000);
    EXPECT_EQ(set->chunkFrames, 257985);
    EXPECT_EQ(set->chunks, 3) << "the last chunk holds 84,030 frames";
    // Peak blocks hold 256 frames: 600,000 / 256 is 2343.75, so the last, partly filled block
    // makes it 2344.
    EXPECT_EQ(set->blocks, 2344);
    // Only the first want slot starts with a position, frame 0. The others hold -1.
    EXPECT_EQ(set->want[0].load(), 0);
    for (std::size_t i = 1; i < set->want.size(); ++i)
        EXPECT_EQ(set->want[i].load(), -1);
    EXPECT_EQ(set->readyCount.load(), 0);
    EXPECT_FALSE(set->complete());
    EXPECT_FALSE(set->failed.load());
    EXPECT_FALSE(set->baseCached.load());
    for (int c = 0; c < 3; ++c)
        EXPECT_FALSE(set->chunkIsReady(c));
}

TEST(StemSet, EmptyAndMissingSamples)
{
    const StemSample empty(0, 48000.0);
    const auto set = empty.makeSet();
    EXPECT_EQ(set->frames, 0);
    EXPECT_EQ(set->chunks, 0);
    EXPECT_EQ(set->chunkFrames, 280800);
    EXPECT_TRUE(set->complete()) << "nothing to separate";
    // Ranges are cut to the frames of the set, so here each one becomes empty, and an empty range
    // is ready.
    EXPECT_TRUE(set->ready(0, 1000000));
    EXPECT_TRUE(set->ready(-5, 5));
    // The buffers start at 9 so that the zeros below prove that peaks wrote every column, even
    // with no frames to read and no flag buffer.
    float mins[4] = {9, 9, 9, 9}, maxs[4] = {9, 9, 9, 9};
    for (int mask : {0, 1, 8, 15}) {
        set->peaks(mask, 0, 1000, 4, mins, maxs, nullptr);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(mins[i], 0.0f) << mask;
            EXPECT_EQ(maxs[i], 0.0f) << mask;
        }
    }

    const StemSet none(SampleAudio {}, nullptr, true);
    EXPECT_EQ(none.frames, 0);
    // A set without a sample still gets a chunk length of 1 and not 0, so dividing by it stays
    // defined.
    EXPECT_EQ(none.chunkFrames, 1) << "no sample set yet";
    EXPECT_TRUE(none.loop);
    EXPECT_TRUE(none.ready(0, 10));
    ASSERT_NE(none.drumsL, nullptr) << "arrays exist even when empty";
}

TEST(StemSet, FramesAreCutToTheLeftChannel)
{
    StemSample sample(1000, 44100.0);
    auto audio = sample.audio();
    audio.frames = 5000; // a frame count that overstates the channel
    // The smaller of the stated count and the channel's length wins, and a negative count becomes
    // 0. Readers can thus index the left channel up to the set's frame count.
    EXPECT_EQ(StemSet(audio, nullptr, false).frames, 1000);
    audio.frames = -3;
    EXPECT_EQ(StemSet(audio, nullptr, false).frames, 0);
}

TEST(StemSet, ReadyLooksAtEveryChunkOfTheRange)
{
    const StemSample sample(600000, 44100.0); // chunks [0, 257985) [257985, 515970) [515970, 600000)
    auto set = sample.makeSet();
    // Only the middle chunk is marked, so a range can fail at either end. Ranges are half open:
    // the end frame itself is not part of them.
    set->markReady(1);
    EXPECT_EQ(set->readyCount.load(), 1);

    const int c = 257985;
    const struct {
        std::int64_t from, to;
        bool ready;
    } cases[] = {
        {c, 2 * c, true}, // exactly chunk 1
        {c - 1, c + 10, false}, // touches the last frame of chunk 0
        {c, 2 * c + 1, false}, // runs one frame into chunk 2
        {2 * c - 1, 2 * c, true}, // the last frame of chunk 1
        {10, 10, true}, // empty range
        {500, 100, true}, // reversed range
        {-1000, 0, true}, // entirely before the sample
        {-1000, 1, false}, // a negative start counts from 0
        {600000, 700000, true}, // entirely past the separated frames
        {2 * c, 700000, false}, // chunk 2 is not ready yet
    };
    for (const auto& k : cases)
        EXPECT_EQ(set->ready(k.from, k.to), k.ready) << k.from << " … " << k.to;

    set->markReady(2);
    EXPECT_TRUE(set->ready(c, std::numeric_limits<std::int64_t>::max())) << "a range beyond the end is cut there";
    EXPECT_FALSE(set->complete());
    set->markReady(0);
    EXPECT_TRUE(set->complete());
    // The distance between these two limits does not fit in 64 bits, so the answer must not depend
    // on subtracting one from the other.
    EXPECT_TRUE(set->ready(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()));
}

TEST(StemSet, MarkingReadyCountsEachChunkOnce)
{
    const StemSample sample(600000, 44100.0);
    auto set = sample.makeSet();
    set->markReady(0);
    set->markReady(0);
    // Chunks run from 0 to 2, so -1 and 3 lie just outside and must change nothing. Had all four
    // calls counted, the count would be 4 for 3 chunks.
    set->markReady(-1);
    set->markReady(3);
    EXPECT_EQ(set->readyCount.load(), 1);
    EXPECT_FALSE(set->complete()) << "a repeated mark must not pass for a finished set";
}

namespace {

// The drawing value of a mask at frame k, from the known parts: 0.5 × (left + right).
float expectedValue(int mask, std::int64_t k)
{
    // Bits above the low four are ignored. Bit p selects part p, in the order drums, bass, vocals,
    // music: mask 9 is 8 + 1, so drums and music. Masks 0 and 15 both keep all four parts.
    const int m = mask & 15;
    bool on[4] = {true, true, true, true}; // whole sample
    if (m != 0 && m != 15)
        for (int p = 0; p < 4; ++p)
            on[p] = (m >> p) & 1;
    float v = 0.0f;
    for (int p = 0; p < 4; ++p)
        if (on[p])
            v += part(p, 0, k) + part(p, 1, k);
    return 0.5f * v;
}

// Compares each column with a plain scan of the same frames. It expects every column to be ready,
// so the chunks under the range must be separated first.
void expectPeaksMatch(const StemSet& set, int mask, std::int64_t from, std::int64_t to, int columns)
{
    std::vector<float> mins(static_cast<std::size_t>(columns)), maxs(static_cast<std::size_t>(columns));
    bool flagBuffer[64];
    // The flag buffer has a fixed 64 entries, so the column count is checked before peaks writes
    // to it.
    ASSERT_LE(columns, 64);
    const int readyColumns = set.peaks(mask, from, to, columns, mins.data(), maxs.data(), flagBuffer);
    EXPECT_EQ(readyColumns, columns) << "mask " << mask;
    const double step = static_cast<double>(to - from) / columns;
    for (int i = 0; i < columns; ++i) {
        // Edges are rounded down from the exact step, so neighbouring columns share an edge with
        // no gap or overlap. For 0 to 6000 in 6 columns, column 1 covers frames 1000 to 1999.
        const auto a = from + static_cast<std::int64_t>(std::floor(i * step));
        const auto b = from + static_cast<std::int64_t>(std::floor((i + 1) * step));
        float lo = expectedValue(mask, a), hi = lo;
        for (auto k = a + 1; k < b; ++k) {
            lo = std::min(lo, expectedValue(mask, k));
            hi = std::max(hi, expectedValue(mask, k));
        }
        EXPECT_NEAR(mins[static_cast<std::size_t>(i)], lo, 2e-6f) << "mask " << mask << " column " << i;
        EXPECT_NEAR(maxs[static_cast<std::size_t>(i)], hi, 2e-6f) << "mask " << mask << " column " << i;
        EXPECT_TRUE(flagBuffer[i]);
    }
}

} // namespace

TEST(StemSet, CachedPeaksMatchTheSoundOfEveryMask)
{
    // 441 Hz gives chunks of 2,580 frames: blocks 10 and 20 each straddle two chunks.
    const StemSample sample(6000, 441.0);
    auto set = sample.makeSet();
    ASSERT_EQ(set->chunkFrames, 2580);
    ASSERT_EQ(set->chunks, 3);
    set->cacheBase();
    EXPECT_TRUE(set->baseCached.load());
    // Out of order, as the job serves what players want first.
    separateChunk(*set, 1);
    // Block 20 (frames 5120 to 5375) has 40 frames in chunk 1 and 216 in chunk 2, so it is whole
    // only now. Block 10 (2560 to 2815) waits for its first 20 frames until chunk 0 comes last.
    separateChunk(*set, 2);
    separateChunk(*set, 0);
    for (int mask = 0; mask < 16; ++mask) {
        // Column edges do not fall on block edges: frames 1000 to 1999 hold the whole blocks 4 to
        // 6, plus 24 loose frames before them and 208 after.
        expectPeaksMatch(*set, mask, 0, 6000, 6); // columns of 1,000 frames: mostly cached blocks
        expectPeaksMatch(*set, mask, 2560, 2816, 1); // exactly the straddling block 10
        expectPeaksMatch(*set, mask, 5120, 5376, 1); // exactly block 20
        expectPeaksMatch(*set, mask, 100, 137, 37); // one frame per column, computed frame by frame
    }
    // The last, short block.
    expectPeaksMatch(*set, 9, 5888, 6000, 1);
}

TEST(StemSet, StemColumnsWaitForTheirChunks)
{
    const StemSample sample(6000, 441.0);
    auto set = sample.makeSet();
    set->cacheBase();

    float mins[3], maxs[3];
    // The flags start true, so the checks below show that peaks clears them for columns that are
    // not ready.
    bool flags[3] = {true, true, true};
    EXPECT_EQ(set->peaks(1, 0, 6000, 3, mins, maxs, flags), 0) << "nothing separated yet";
    float wholeMins[3], wholeMaxs[3];
    EXPECT_EQ(set->peaks(0, 0, 6000, 3, wholeMins, wholeMaxs, nullptr), 3) << "the whole sample is always ready";
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(flags[i]);
        EXPECT_EQ(mins[i], wholeMins[i]) << "an unready stem column shows the whole sample";
        EXPECT_EQ(maxs[i], wholeMaxs[i]);
    }

    separateChunk(*set, 0); // columns: [0, 2000) ready, [2000, 4000) straddles chunk 1, [4000, 6000) not
    EXPECT_EQ(set->peaks(1, 0, 6000, 3, mins, maxs, flags), 1);
    EXPECT_TRUE(flags[0]);
    EXPECT_FALSE(flags[1]);
    EXPECT_FALSE(flags[2]);

    // Mask 15 draws exactly like mask 0.
    float fifteenMins[3], fifteenMaxs[3];
    EXPECT_EQ(set->peaks(15, 0, 6000, 3, fifteenMins, fifteenMaxs, nullptr), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fifteenMins[i], wholeMins[i]);
        EXPECT_EQ(fifteenMaxs[i], wholeMaxs[i]);
    }

    // An empty range: a stem column draws silence and is not ready; no columns or buffers: nothing.
    EXPECT_EQ(set->peaks(1, 300, 300, 3, mins, maxs, flags), 0);
    EXPECT_EQ(mins[0], 0.0f);
    EXPECT_EQ(maxs[2], 0.0f);
    EXPECT_EQ(set->peaks(1, 0, 100, 0, mins, maxs, flags), 0);
    // Even the whole sample, which is otherwise always ready, reports 0 columns when one of the
    // output buffers is null.
    EXPECT_EQ(set->peaks(0, 0, 100, 3, nullptr, maxs, flags), 0);
}

TEST(StemSet, ReadersSeeChunksOnlyOnceTheyAreWritten)
{
    // The job fills chunks on its thread while a player and a view read; run under
    // ThreadSanitizer this proves the ready flags order the stem data.
    const StemSample sample(12000, 441.0); // 5 chunks of 2,580 frames
    auto set = sample.makeSet();
    ASSERT_EQ(set->chunks, 5);
    std::atomic<bool> stop {false};

    std::thread job([&] {
        set->cacheBase();
        // Chunks are filled from the last to the first, so the readers meet a set whose start is
        // still missing while its end is ready.
        for (int c = set->chunks - 1; c >= 0; --c) {
            (void)set->want[0].load(std::memory_order_relaxed); // where the player reads
            separateChunk(*set, c);
            std::this_thread::yield();
        }
    });

    std::thread view([&] {
        float mins[8], maxs[8];
        bool flags[8];
        // The view draws at any stage of the separation. Ready or not, each column must hold a
        // valid pair, with the minimum no higher than the maximum.
        while (!stop.load()) {
            const int readyColumns = set->peaks(4, 0, set->frames, 8, mins, maxs, flags);
            EXPECT_LE(readyColumns, 8);
            for (int i = 0; i < 8; ++i)
                EXPECT_LE(mins[i], maxs[i]);
        }
    });

    while (!set->complete()) {
        for (int c = 0; c < set->chunks; ++c) {
            const std::int64_t a = static_cast<std::int64_t>(c) * set->chunkFrames;
            const std::int64_t b = std::min<std::int64_t>(set->frames, a + set->chunkFrames);
            // The position is only a hint about what to separate first. No other data depends on
            // its order, so a relaxed store is enough.
            set->want[0].store(static_cast<int>(a), std::memory_order_relaxed);
            // Stem arrays may be read only after ready has said yes for the range. Without this
            // test the reads below would race with the job's writes.
            if (!set->ready(a, b))
                continue;
            for (std::int64_t k = a; k < b; k += 97) {
                ASSERT_EQ(set->drumsL[static_cast<std::size_t>(k)], part(0, 0, k));
                ASSERT_EQ(set->vocalsR[static_cast<std::size_t>(k)], part(2, 1, k));
            }
        }
    }
    // The view loops until this flag is raised, so it has to be set before the join, which would
    // otherwise wait forever.
    stop.store(true);
    job.join();
    view.join();
    EXPECT_EQ(set->readyCount.load(), 5);
    EXPECT_TRUE(set->ready(0, set->frames));
}

#if __has_include("jorv/state/engine/SampleData.h")
#include "jorv/state/engine/SampleData.h"

TEST(StemSet, BuildsFromADecodedSample)
{
    auto data = std::make_shared<jorv::SampleData>();
    data->left.assign(600000, 0.0f);
    data->right.assign(600000, 0.0f);
    data->sampleRate = 48000.0f;
    data->frames = 600000;
    std::shared_ptr<const jorv::SampleData> held = data;
    const StemSet set(held, true);
    // Comparing the pointers shows that the set shares the decoded sample and has not made a copy.
    EXPECT_EQ(set.sample.get(), data.get()) << "the set keeps its sample by identity";
    EXPECT_EQ(set.frames, 600000);
    EXPECT_EQ(set.chunkFrames, 280800);
    EXPECT_EQ(set.chunks, 3);

    // A null sample pointer gives the same empty set as missing audio does: no frames, and a chunk
    // length of 1.
    const StemSet none(std::shared_ptr<const jorv::SampleData> {}, false);
    EXPECT_EQ(none.frames, 0);
    EXPECT_EQ(none.chunkFrames, 1);
}
#endif
