// The song-folder list, "track-folders.txt", on any bytes (a hand edit, another system's
// paths, a crashed write): the reader returns absolute folders of path text without blanks at
// either end, and the text written for them reads back to the same folders.
#include "jorv/library/TextLines.h"
#include "tests/fuzz/FuzzCheck.h"
#include "ui/tracks/TrackScan.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using jorv::fuzz::require;
    namespace tracks = jorv::ui::tracks;
    const auto folders = tracks::readFolderList(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const juce::File& folder : folders) {
        const juce::String path = folder.getFullPathName();
        require(juce::File::isAbsolutePath(path), "every folder is absolute");
        require(jorv::library::detail::isPathText(path.toStdString()), "every folder is path text");
        require(path == path.trim(), "no folder has blanks at either end");
    }
    const std::string written = tracks::folderListText(folders).toStdString();
    require(tracks::readFolderList(written) == folders, "the list written reads back the same");
    return 0;
}
