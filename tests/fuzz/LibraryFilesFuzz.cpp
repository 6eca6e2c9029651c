// The library's four files in the support folder ("tags.csv", "vocabulary.txt",
// "samples-served.txt", "library-folders.txt") on any bytes, read the way the main window
// reads them at start-up (TagLibrary::load, with its refresh of the rows and the folders it
// adopts). The input holds the four files in that order, separated by NUL bytes; a file
// without its part is missing. The load returns; the recent ring keeps at most its capacity,
// without empty or repeated paths; every folder is absolute; and loading again what the
// first load left behind gives the same library (as the files hold it: the rows' text, the
// folders, words and recent samples), so that nothing grows or goes from one start to the
// next.
#include "tests/fuzz/FuzzHome.h"
#include "tests/fuzz/FuzzText.h"
#include "ui/library/TagLibrary.h"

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

    jorv::ui::TagLibrary again(folder);
    again.load();
    require(again.store.toCsv() == library.store.toCsv(), "a second load reads the same rows");
    require(again.folderPaths() == library.folderPaths(), "a second load reads the same folders");
    require(again.vocab == library.vocab, "a second load reads the same words");
    require(again.recent == library.recent, "a second load reads the same recent samples");
    return 0;
}
