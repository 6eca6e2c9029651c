// The user's words, "vocabulary.txt", on any bytes: the reader returns, keeps only entries
// the editor would take (no word refused, no word twice), and what it read is written as a
// text that reads back to the same vocabulary.
#include "jorv/library/UserVocab.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    using jorv::library::UserVocab;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const UserVocab vocab = UserVocab::fromText(text);
    std::unordered_set<std::string> names;
    for (const auto& entry : vocab.instruments) {
        require(!entry.name.empty() && jorv::library::canonicalWord(entry.name) == entry.name,
            "an instrument's name is a canonical word");
        require(names.insert(entry.name).second, "no name twice");
    }
    for (const auto& entry : vocab.concepts) {
        require(!entry.name.empty() && jorv::library::canonicalWord(entry.name) == entry.name,
            "a word's name is a canonical word");
        require(names.insert(entry.name).second, "no name twice");
    }

    const std::string written = vocab.toText();
    require(UserVocab::fromText(written) == vocab, "a written vocabulary reads back the same");
    return 0;
}
