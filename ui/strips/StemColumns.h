// A cache of one stem amplitude per drawing column of a deck or track view, read lazily from
// a stem peak source 256 columns at a time. Column indices are absolute in the song at the
// current column width, so a scrolling view reuses what it fetched; the cache is rebuilt
// when the source's key, the column width or the song length changes. Message thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace jorv::ui::deck {

// Fills `columns` entries for the frames [from, to): a low and a high peak per column and a
// ready byte (non-zero where the stems covering the column are separated). Its result is
// not read.
using StemFetch = std::function<int(int from, int to, int columns, float* lows, float* highs, unsigned char* ready)>;

struct StemColumns {
    static constexpr int kChunk = 256;
    // A column width so fine that the song would need more columns than this reads as not
    // ready instead of allocating the cache.
    static constexpr long kMaxColumns = 1L << 24;

    StemFetch fetch;
    std::uint64_t key = 0;
    double framesPerColumn = 0.0; // 0 while empty
    int totalFrames = 0;
    std::vector<float> values; // per column: the larger of |low| and |high|
    std::vector<unsigned char> ready;
    std::vector<unsigned char> chunkLoaded; // one per 256 columns

    // A source with a new key (or the first) empties the cache; an empty source empties it
    // and drops the source.
    void set(StemFetch source, unsigned long long sourceKey);
    bool hasSource() const { return static_cast<bool>(fetch); }
    // The amplitude of `column` at this width and song length into `out` (0 when there is
    // none); whether that column's stems are ready. A chunk is fetched once: columns that
    // were not ready stay so until the cache is rebuilt.
    bool at(long column, double columnFrames, int songFrames, float& out);

private:
    void empty();
};

} // namespace jorv::ui::deck
