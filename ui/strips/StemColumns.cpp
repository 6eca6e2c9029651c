/*
 * Serves one amplitude per column from chunks fetched on first request, so a redraw costs only
 * array reads. A call to `at` first checks that the cache matches the requested width and length,
 * rebuilding it if not, then loads the chunk holding the column and reads its value and flag.
 * `set` must supply a source before `at` can answer.
 */
#include "ui/strips/StemColumns.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui::deck {

void StemColumns::empty()
{
    values.clear();
    ready.clear();
    chunkLoaded.clear();
    framesPerColumn = 0.0;
    totalFrames = 0;
}

void StemColumns::set(StemFetch source, unsigned long long sourceKey)
{
    if (!source) {
        empty();
        fetch = nullptr;
        key = 0;
        return;
    }
    // The same key keeps the cached columns even though the callable itself is replaced.
    if (!fetch || sourceKey != key)
        empty();
    fetch = std::move(source);
    key = sourceKey;
}

bool StemColumns::at(long column, double columnFrames, int songFrames, float& out)
{
    out = 0.0f;
    if (column < 0 || songFrames < 1 || !(columnFrames > 0.0) || !fetch)
        return false;
    // After `empty`, `totalFrames` is 0 and cannot equal a valid song length, so the arrays are
    // always rebuilt before being indexed.
    if (std::abs(columnFrames - framesPerColumn) > 1e-9 || songFrames != totalFrames) {
        const double wanted = std::ceil(songFrames / columnFrames);
        // Written as a negated test so that a NaN count is refused too; the cache is still
        // untouched here.
        if (!(wanted <= static_cast<double>(kMaxColumns)))
            return false;
        const auto columns = static_cast<std::size_t>(wanted);
        framesPerColumn = columnFrames;
        totalFrames = songFrames;
        values.assign(columns, 0.0f);
        ready.assign(columns, 0);
        chunkLoaded.assign((columns + kChunk - 1) / kChunk, 0);
    }
    const long columns = static_cast<long>(values.size());
    if (column >= columns)
        return false;
    const long chunk = column / kChunk;
    if (chunkLoaded[static_cast<std::size_t>(chunk)] == 0) {
        const long first = chunk * kChunk;
        const long span = std::min<long>(kChunk, columns - first);
        // Neighbouring chunks floor the same boundary, so they neither overlap nor leave a gap: at
        // 100.5 frames per column, chunk 1 covers frames 25728 to 51456, where chunk 2 begins.
        const auto from = static_cast<int>(std::floor(first * framesPerColumn));
        const auto to = static_cast<int>(std::min<double>(totalFrames, std::floor((first + span) * framesPerColumn)));
        if (to > from) {
            float lows[kChunk] = {};
            float highs[kChunk] = {};
            unsigned char flags[kChunk] = {};
            fetch(from, to, static_cast<int>(span), lows, highs, flags);
            for (long i = 0; i < span; ++i) {
                const auto c = static_cast<std::size_t>(first + i);
                values[c] = std::max(std::abs(highs[i]), std::abs(lows[i]));
                ready[c] = flags[i];
            }
        }
        chunkLoaded[static_cast<std::size_t>(chunk)] = 1;
    }
    out = values[static_cast<std::size_t>(column)];
    return ready[static_cast<std::size_t>(column)] != 0;
}

} // namespace jorv::ui::deck
