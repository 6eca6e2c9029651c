// The library file "tags.csv" on any bytes, through the reader the library loads it with: it
// returns, every row it keeps has a path and no path twice, and what it read, written again,
// loses no row and reads back to the same text.
#include "jorv/library/TagStore.h"
#include "tests/fuzz/FuzzCheck.h"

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
    for (std::size_t i = 0; i < store.rows.size(); ++i)
        require(again.rows[i].path == store.rows[i].path, "a written row keeps its path");
    const std::string twice = again.toCsv();
    require(TagStore::fromCsv(twice).toCsv() == twice, "a written library reads back to the same text");
    return 0;
}
