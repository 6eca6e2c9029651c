// The library file "tags.csv" on any bytes, through the reader the library loads it with: it
// returns, every row it keeps has a path and no path twice, and what it read, written again,
// loses no row and no value (but those of a confidence two decimals write as 0.00, which read
// back unknown by design) and reads back to the same text.
#include "jorv/library/TagStore.h"
#include "tests/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    using jorv::library::TagStore;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const TagStore store = TagStore::fromCsv(text);
    require(store.byPath.size() == store.rows.size(), "one index entry per row");
    for (std::size_t i = 0; i < store.rows.size(); ++i) {
        require(!store.rows[i].path.empty(), "every row has a path");
        require(store.find(store.rows[i].path) == &store.rows[i], "every row is found by its path");
    }

    const std::string written = store.toCsv();
    const TagStore again = TagStore::fromCsv(written);
    require(again.rows.size() == store.rows.size(), "writing the library loses no row");
    constexpr float kWritten = 0.006f; // above any confidence two decimals write as 0.00
    for (std::size_t i = 0; i < store.rows.size(); ++i) {
        const jorv::library::SampleTags& a = store.rows[i];
        const jorv::library::SampleTags& b = again.rows[i];
        require(b.path == a.path, "a written row keeps its path");
        const auto kept = [](const auto& before, const auto& after, float confidence) {
            return !before.known() || confidence < kWritten || after.value == before.value;
        };
        require(kept(a.kind, b.kind, a.kind.confidence) && kept(a.bpm, b.bpm, a.bpm.confidence)
                && kept(a.instrument, b.instrument, a.instrument.confidence)
                && kept(a.style, b.style, a.style.confidence),
            "a written row keeps its kind, tempo, instrument and style");
        const float key = std::max(a.root.confidence, a.scale.confidence);
        require(kept(a.root, b.root, key) && kept(a.scale, b.scale, key), "a written row keeps its key");
        const float genres = a.genre.known() ? a.genre.confidence : a.genre2.confidence;
        require(kept(a.genre, b.genre, a.genre.confidence) && kept(a.genre2, b.genre2, genres),
            "a written row keeps its genres");
        require(kept(a.notes, b.notes, 1.0f), "a written row keeps its notes");
    }
    const std::string twice = again.toCsv();
    require(TagStore::fromCsv(twice).toCsv() == twice, "a written library reads back to the same text");
    return 0;
}
