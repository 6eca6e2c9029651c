// The library's four files in the support folder ("tags.csv", "vocabulary.txt",
// "samples-served.txt", "library-folders.txt") on any bytes, read the way the main window
// reads them at start-up (TagLibrary::load, with its refresh of the rows and the folders it
// adopts). The input holds the four files in that order, separated by NUL bytes; a file
// without its part is missing. The load returns; the recent ring keeps at most its capacity,
// without empty or repeated paths; every folder is absolute; the next start reads every row
// the first kept; and from then on each start reads the same library (the rows' text, the
// folders, words and recent samples), so that nothing grows or goes from one start to the
// next.
#include "services/library/TagLibrary.h"
#include "tests/fuzz/FuzzHome.h"
#include "tests/fuzz/FuzzText.h"

#include "jorv/library/LibraryFiles.h"

#include <cstring>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    namespace lib = jorv::library;
    const juce::File folder = jorv::fuzz::privateHome().getChildFile("library");
    folder.deleteRecursively();
    folder.createDirectory();

    const char* const names[] = {lib::kTagsFileName, lib::kVocabFileName, lib::kRecentFileName, lib::kFoldersFileName};
    std::size_t at = 0;
    for (const char* name : names) {
        if (at > size)
            break;
        const void* nul = std::memchr(data + at, 0, size - at);
        const std::size_t end
            = nul == nullptr ? size : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data);
        jorv::fuzz::putFile(folder.getChildFile(name), data + at, end - at);
        at = end + 1;
    }

    jorv::ui::TagLibrary library(folder);
    library.load();
    require(library.recent.paths.size() <= lib::kRecentCapacity, "the recent ring keeps its capacity");
    std::set<std::string> recent;
    for (const auto& path : library.recent.paths)
        require(!path.empty() && recent.insert(path).second, "no empty or repeated recent path");
    for (const auto& f : library.folders)
        require(juce::File::isAbsolutePath(f.getFullPathName()), "every library folder is absolute");

    // The next start reads every row the first kept; from then on, nothing changes.
    jorv::ui::TagLibrary second(folder);
    second.load();
    require(second.store.rows.size() == library.store.rows.size(), "the next start reads every row");
    jorv::ui::TagLibrary third(folder);
    third.load();
    require(third.store.toCsv() == second.store.toCsv(), "a later start reads the same rows");
    require(third.folderPaths() == second.folderPaths(), "a later start reads the same folders");
    require(third.vocab == second.vocab, "a later start reads the same words");
    require(third.recent == second.recent, "a later start reads the same recent samples");
    require(second.recent == library.recent && second.vocab == library.vocab, "the words and recent samples stay");
    return 0;
}
