// What the deck and track views share: a song's 64-frame peak summary (both
// channels, the short last block, normalised with its factor kept, a silent or empty song,
// the 48 kHz fallback rate), built once per sample and shared until the sample goes; the
// block lookup under a pixel column; and the stem column cache, which fetches each chunk of
// 256 columns once, keeps columns that were not ready as such until the source's key, the
// column width or the song length changes, and drops its source when given an empty one.
#include "ui/strips/DeckPeaks.h"
#include "ui/strips/StemColumns.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace jorv::ui::deck {
namespace deck_peaks_test {

std::shared_ptr<const SampleData> song(std::vector<float> left, std::vector<float> right, float rate = 48000.0f)
{
    auto s = std::make_shared<SampleData>();
    s->frames = static_cast<int>(left.size());
    s->left = std::move(left);
    s->right = std::move(right);
    s->sampleRate = rate;
    return s;
}

TEST(DeckPeaks, OneNormalisedValuePerBlockOfBothChannels)
{
    std::vector<float> left(64 * 2 + 10, 0.0f), right(left.size(), 0.0f);
    left[3] = -0.25f; // block 0
    right[70] = 0.5f; // block 1, right only
    left[130] = 0.125f; // the short last block
    const auto p = peaksFor(song(left, right));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->frames, 138);
    EXPECT_DOUBLE_EQ(p->sampleRate, 48000.0);
    EXPECT_EQ(p->values, (std::vector<float> {0.5f, 1.0f, 0.25f}));
    EXPECT_FLOAT_EQ(p->norm, 2.0f);
    EXPECT_DOUBLE_EQ(p->lengthSeconds(), 138.0 / 48000.0);

    const auto mono = peaksFor(song(left, {0.9f})); // a right channel of another length is not read
    EXPECT_EQ(mono->values, (std::vector<float> {1.0f, 0.0f, 0.5f}));
    EXPECT_FLOAT_EQ(mono->norm, 4.0f);
}

TEST(DeckPeaks, NeverFails)
{
    EXPECT_EQ(peaksFor(nullptr), nullptr);
    EXPECT_EQ(peaksFor(song({}, {})), nullptr);
    const auto silent = peaksFor(song(std::vector<float>(100, 0.0f), {}, 0.0f));
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->values, (std::vector<float> {0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(silent->norm, 1.0f);
    EXPECT_DOUBLE_EQ(silent->sampleRate, 48000.0) << "a rate that is not positive reads as 48 kHz";
}

TEST(DeckPeaks, BuiltOncePerSampleAndDroppedWithIt)
{
    auto a = song(std::vector<float>(640, 0.5f), {});
    auto same = song(std::vector<float>(640, 0.5f), {});
    const int before = detail::peaksCacheEntries();
    const auto p1 = peaksFor(a);
    EXPECT_EQ(peaksFor(a), p1) << "a second view of the sample shares its peaks";
    auto p2 = peaksFor(same);
    EXPECT_NE(p2, p1) << "samples are told apart by identity, not content";
    EXPECT_EQ(detail::peaksCacheEntries(), before + 2);

    std::weak_ptr<const Peaks> gone = p1;
    a.reset();
    EXPECT_FALSE(gone.expired()) << "the views still hold the peaks";
    peaksFor(nullptr);
    EXPECT_EQ(detail::peaksCacheEntries(), before + 1) << "a released sample's entry goes on the next call";

    p2.reset(); // no view holds the peaks any more, the sample stays
    const auto rebuilt = peaksFor(same);
    ASSERT_NE(rebuilt, nullptr) << "peaks nobody holds are built again";
    EXPECT_EQ(rebuilt->values.size(), 10u);
    EXPECT_EQ(peaksFor(same), rebuilt);
}

TEST(DeckPeaks, PeakOfTheBlocksUnderAColumn)
{
    Peaks p;
    p.sampleRate = 6400.0; // blocks of 10 ms
    p.frames = 64 * 4;
    p.values = {0.1f, 0.9f, 0.3f, 0.2f};
    struct Case {
        double t0, t1;
        float peak;
    };
    for (const Case& c : {Case {0.0, 0.005, 0.1f}, Case {0.0, 0.0101, 0.9f}, Case {0.02, 0.025, 0.3f},
             Case {0.021, 0.021, 0.3f}, // an empty column still reads one block
             Case {-1.0, -0.5, 0.1f}, Case {5.0, 6.0, 0.2f}, Case {0.015, 0.035, 0.9f}})
        EXPECT_FLOAT_EQ(p.peakBetween(c.t0, c.t1), c.peak) << c.t0 << " " << c.t1;
    EXPECT_FLOAT_EQ(Peaks {}.peakBetween(0.0, 1.0), 0.0f);
}

// A stem source over a song of `frames` frames whose amplitude at frame f is f / frames,
// ready before `readyUpTo`; it records every call.
struct Source {
    int frames = 0;
    int readyUpTo = 0;
    std::vector<std::pair<int, int>> calls;
    StemFetch fetch()
    {
        return [this](int from, int to, int columns, float* lows, float* highs, unsigned char* ready) {
            calls.push_back({from, to});
            const double per = static_cast<double>(to - from) / columns;
            for (int i = 0; i < columns; ++i) {
                const int f = from + static_cast<int>(i * per);
                lows[i] = -static_cast<float>(f) / frames;
                highs[i] = 0.5f * static_cast<float>(f) / frames;
                ready[i] = f < readyUpTo ? 1 : 0;
            }
            return 0;
        };
    }
};

TEST(DeckStemColumns, FetchesEachChunkOnce)
{
    Source src {10000, 10000, {}};
    StemColumns c;
    c.set(src.fetch(), 7);
    float v = -1.0f;
    EXPECT_TRUE(c.at(300, 10.0, 10000, v));
    EXPECT_FLOAT_EQ(v, 0.3f) << "the larger of the low and the high peak";
    EXPECT_EQ(c.values.size(), 1000u);
    EXPECT_EQ(c.chunkLoaded.size(), 4u);
    ASSERT_EQ(src.calls.size(), 1u);
    EXPECT_EQ(src.calls[0], std::make_pair(2560, 5120));
    c.at(511, 10.0, 10000, v);
    c.at(256, 10.0, 10000, v);
    EXPECT_EQ(src.calls.size(), 1u) << "the chunk is cached";
    c.at(999, 10.0, 10000, v);
    ASSERT_EQ(src.calls.size(), 2u);
    EXPECT_EQ(src.calls[1], std::make_pair(7680, 10000)) << "the last chunk ends at the song's end";

    EXPECT_FALSE(c.at(1000, 10.0, 10000, v)) << "past the last column";
    EXPECT_FALSE(c.at(-1, 10.0, 10000, v));
    EXPECT_FLOAT_EQ(v, 0.0f);
    EXPECT_FALSE(c.at(0, 0.0, 10000, v));
    EXPECT_FALSE(c.at(0, 10.0, 0, v));
    EXPECT_FALSE(c.at(0, 1e-9, 10000, v)) << "a width too fine for the cache";
}

TEST(DeckStemColumns, NotReadyStaysUntilRebuilt)
{
    Source src {10000, 0, {}};
    StemColumns c;
    c.set(src.fetch(), 1);
    float v = 0.0f;
    EXPECT_FALSE(c.at(10, 10.0, 10000, v));
    src.readyUpTo = 10000; // separation went on
    EXPECT_FALSE(c.at(10, 10.0, 10000, v)) << "the chunk was fetched not ready";
    c.set(src.fetch(), 1);
    EXPECT_FALSE(c.at(10, 10.0, 10000, v)) << "the same key keeps the cache";

    struct Change {
        const char* what;
        unsigned long long key;
        double width;
        int frames;
    };
    for (const Change& ch :
        {Change {"key", 2, 10.0, 10000}, Change {"width", 2, 20.0, 10000}, Change {"length", 2, 20.0, 10001}}) {
        src.readyUpTo = 0;
        c.set(src.fetch(), 1);
        c.at(10, 10.0, 10000, v);
        src.readyUpTo = 20000;
        c.set(src.fetch(), ch.key);
        EXPECT_TRUE(c.at(10, ch.width, ch.frames, v)) << "a new " << ch.what << " rebuilds the cache";
    }

    c.set(nullptr, 2);
    EXPECT_FALSE(c.hasSource());
    EXPECT_TRUE(c.values.empty());
    EXPECT_FALSE(c.at(10, 10.0, 10000, v));
}

} // namespace deck_peaks_test
} // namespace jorv::ui::deck
