/*
 * Lists a store folder as path and clean-name pairs, picks the files that answer to one name, and
 * reads or replaces them whole. A listing from `list` feeds `named`, whose first result is the
 * preferred file. File system errors come back as empty, false or zero results.
 */
#include "ui/strips/StoreFiles.h"

#include "jorv/library/LibraryFiles.h"
#include "services/project/FileKinds.h"
#include "ui/strips/PresetName.h"

#include <algorithm>

#include <sys/stat.h>

namespace jorv::ui::storefiles {

namespace fs = std::filesystem;

fs::path pathOf(const juce::File& file)
{
    return fs::path(file.getFullPathName().toStdString());
}

std::vector<Entry> list(const fs::path& folder, std::string_view extension, int limit)
{
    std::vector<Entry> entries;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return entries;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // A failed open or step sets `ec` and ends the loop; entries already found are kept.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string fileName = it->path().filename().string();
        // The length test comes first because the unsigned subtraction would wrap for a name
        // shorter than the extension. The match is case-sensitive.
        if (fileName.size() < extension.size()
            || std::string_view(fileName).substr(fileName.size() - extension.size()) != extension)
            continue;
        // A separate error code lets one unreadable entry be skipped without ending the walk
        // through `ec`.
        std::error_code kindError;
        if (!fs::is_regular_file(it->path(), kindError))
            continue;
        const std::string_view stem = std::string_view(fileName).substr(0, fileName.size() - extension.size());
        entries.push_back({it->path(), cleanPresetName(stem, limit)});
    }
    // Directory iteration has no guaranteed order, so sorting is what makes the listing
    // repeatable.
    std::sort(entries.begin(), entries.end(),
        [](const Entry& a, const Entry& b) { return a.path.filename().string() < b.path.filename().string(); });
    return entries;
}

std::vector<fs::path> named(
    const std::vector<Entry>& entries, const fs::path& folder, std::string_view name, std::string_view extension)
{
    std::vector<fs::path> files;
    if (name.empty())
        return files;
    // Paths are compared by spelling, not by file identity, so `folder` must be written as it was
    // when passed to `list`.
    const fs::path canonical = folder / (std::string(name) + std::string(extension));
    for (const Entry& e : entries)
        if (e.name == name && e.path == canonical)
            files.push_back(e.path);
    for (const Entry& e : entries)
        if (e.name == name && e.path != canonical)
            files.push_back(e.path);
    return files;
}

std::optional<std::string> read(const fs::path& file, std::uintmax_t maxBytes)
{
    return library::readFileUpTo(file, maxBytes);
}

bool replace(const fs::path& target, std::string_view bytes)
{
    std::string error;
    if (library::replaceFile(target, bytes, ".tmp", error))
        return true;
    std::error_code ec;
    fs::path temp = target;
    // `+=` extends the file name itself, where `/=` would add a path component.
    temp += ".tmp";
    fs::remove(temp, ec);
    return false;
}

bool makeFolder(const fs::path& folder)
{
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return true;
    fs::create_directories(folder, ec);
    // Checking the folder again, not the creation result, also accepts one that something else
    // created meanwhile.
    return fs::is_directory(folder, ec);
}

std::int64_t modifiedMs(const fs::path& file)
{
    struct stat info { };
    if (::stat(file.c_str(), &info) != 0)
        return 0;
    // Nanoseconds are cut to whole milliseconds: 12 s and 345678901 ns give 12345.
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

juce::File fileOf(const fs::path& path)
{
    return jorv::ui::outsideFile(path.native()).value_or(juce::File());
}

} // namespace jorv::ui::storefiles
