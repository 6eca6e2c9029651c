#include "services/library/TagLibrary.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "jorv/library/FolderInference.h"
#include "jorv/library/LibraryFiles.h"
#include "jorv/library/RowGuess.h"
#include "jorv/library/TextLines.h"
#include "jorv/library/VocabApply.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace jorv::ui {

namespace lib = jorv::library;
namespace fs = std::filesystem;

namespace {

fs::path pathOf(const juce::File& file)
{
    return fs::path(file.getFullPathName().toStdString());
}

// A file counts only when it exists and is not a folder.
bool present(const juce::File& file)
{
    return file.existsAsFile();
}

std::optional<std::string> textOf(const juce::File& file)
{
    return present(file) ? lib::readTextFile(pathOf(file)) : std::nullopt;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The number of folder names in an absolute path: 2 for /home/me.
std::size_t depthOf(const std::string& path)
{
    std::string_view rest(path);
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    if (rest.empty())
        return 0;
    return static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '/')) + 1;
}

// Brings copies of the rows up to date with `change` (true when it changed the row) and
// merges back the ones that changed, so that fields the user set on the stored rows survive.
template <typename Change> int refreshRows(lib::TagStore& store, Change&& change)
{
    std::vector<lib::SampleTags> changed;
    for (const auto& row : store.rows) {
        lib::SampleTags copy = row;
        if (change(copy))
            changed.push_back(std::move(copy));
    }
    const int count = static_cast<int>(changed.size());
    if (count > 0)
        store.merge(std::move(changed));
    return count;
}

// The folder one line of "library-folders.txt" names: its blanks are cut on the bytes, before
// any text is made, and a line that is not UTF-8 (a name from another system, a damaged file)
// names none, since the framework reads such a byte as some other character, a line break or
// a blank among them, and reads past the end of a character cut short. Only an absolute path
// names a folder; a relative line has nothing to be relative to.
std::optional<juce::File> folderOfLine(std::string_view line)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    while (!line.empty() && isBlank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back()))
        line.remove_suffix(1);
    const auto text = pathFromUtf8(line);
    if (!text)
        return std::nullopt;
    const juce::String& path = *text;
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
        return std::nullopt;
    return juce::File(path);
}

} // namespace

TagLibrary::TagLibrary()
    : TagLibrary(productSupportFolder(kProductName))
{
}

TagLibrary::TagLibrary(juce::File folder)
    : folder_(std::move(folder))
{
}

void TagLibrary::load()
{
    // Each file is read on its own: the words, the recent samples and the folders the user
    // has do not depend on there being rows yet.
    loadRecent();
    loadVocab();
    loadFolders();

    tagsUnread_ = false;
    const juce::File tags = fileNamed(lib::kTagsFileName);
    if (present(tags)) {
        if (const auto text = lib::readTextFile(pathOf(tags))) {
            store = lib::TagStore::fromCsv(*text);
            const int refreshed = refreshRows(store, [this](lib::SampleTags& row) {
                const bool named = lib::refreshFromName(row);
                const bool worded = lib::applyUserVocab(row, vocab);
                const bool pruned = lib::pruneUserInstrument(row, vocab);
                return named || worded || pruned;
            });
            if (refreshed > 0)
                save();
        } else {
            tagsUnread_ = true;
            diag::log("library: could not read " + tags.getFullPathName() + "; it is kept as it is");
        }
    }
    adoptOrphanFolders();
}

bool TagLibrary::save() const
{
    if (tagsUnread_)
        return false;
    folder_.createDirectory();
    std::string error;
    return lib::replaceTextFile(pathOf(fileNamed(lib::kTagsFileName)), store.toCsv(), lib::kWritingSuffix, error);
}

void TagLibrary::loadRecent()
{
    recent = {};
    if (const auto text = textOf(fileNamed(lib::kRecentFileName)))
        recent = lib::RecentRing::fromText(*text);
}

void TagLibrary::loadVocab()
{
    vocab = {};
    if (const auto text = textOf(fileNamed(lib::kVocabFileName)))
        vocab = lib::UserVocab::fromText(*text);
}

void TagLibrary::loadFolders()
{
    folders.clear();
    const auto text = textOf(fileNamed(lib::kFoldersFileName));
    if (!text)
        return;
    for (const std::string_view line : lib::detail::linesOfAnyEnd(*text))
        if (auto folder = folderOfLine(line))
            folders.push_back(std::move(*folder));
}

bool TagLibrary::saveRecent() const
{
    folder_.createDirectory();
    std::string error;
    return lib::writeOrRemoveTextFile(pathOf(fileNamed(lib::kRecentFileName)), recent.toText(), error);
}

bool TagLibrary::saveVocab() const
{
    folder_.createDirectory();
    std::string error;
    return lib::writeOrRemoveTextFile(
        pathOf(fileNamed(lib::kVocabFileName)), vocab.empty() ? std::string() : vocab.toText(), error);
}

void TagLibrary::saveFolders() const
{
    folder_.createDirectory();
    std::string text;
    for (const auto& f : folders)
        text += f.getFullPathName().toStdString() + '\n';
    std::string error;
    lib::writeOrRemoveTextFile(pathOf(fileNamed(lib::kFoldersFileName)), text, error);
}

void TagLibrary::adoptOrphanFolders()
{
    const std::string home
        = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toStdString();
    const std::string homePrefix = home + "/";
    std::vector<std::string> listed;
    listed.reserve(folders.size());
    for (const auto& f : folders)
        listed.push_back(f.getFullPathName().toStdString() + "/");

    std::vector<std::string> inside;
    std::vector<std::string> elsewhere;
    for (const auto& row : store.rows) {
        // A relative path (a damaged or hand-edited file) lies in no folder: a folder made of its
        // names would never hold it. A path with a line break cannot stand in the folder list,
        // one path a line, nor one that is not UTF-8 in the framework's text. Each would be
        // adopted again at every start.
        if (row.path.empty() || row.path.front() != '/' || row.path.find_first_of("\r\n") != std::string::npos
            || !library::detail::isPathText(row.path))
            continue;
        if (std::any_of(listed.begin(), listed.end(), [&row](const std::string& p) { return startsWith(row.path, p); }))
            continue;
        (startsWith(row.path, homePrefix) ? inside : elsewhere).push_back(row.path);
    }
    if (inside.empty() && elsewhere.empty())
        return;

    const auto adopt = [this](std::vector<std::string>& orphans, std::size_t depth) {
        std::sort(orphans.begin(), orphans.end());
        for (const auto& path : lib::inferFolders(orphans, depth)) {
            const juce::String name = fromUtf8(path);
            // A folder of another system's paths (a drive name) has no place here.
            if (!juce::File::isAbsolutePath(name) || !name.startsWithChar('/'))
                continue;
            // Only a folder that holds an orphan by the test that found it one, and that the folder
            // list gives back as it is (its blanks at either end would be trimmed): any other
            // would be adopted again at every start.
            const juce::File folder(name);
            const std::string full = folder.getFullPathName().toStdString();
            const std::string prefix = full + "/";
            const auto at = std::lower_bound(orphans.begin(), orphans.end(), prefix);
            const auto listed = folderOfLine(full);
            if (at != orphans.end() && startsWith(*at, prefix) && listed && *listed == folder)
                folders.push_back(folder);
        }
    };
    adopt(inside, depthOf(home) + 2);
    adopt(elsewhere, 3);
    saveFolders();
}

int TagLibrary::applyVocabToRows()
{
    const int changed = refreshRows(store, [this](lib::SampleTags& row) {
        const bool worded = lib::applyUserVocab(row, vocab);
        const bool pruned = lib::pruneUserInstrument(row, vocab);
        return worded || pruned;
    });
    if (changed > 0)
        save();
    return changed;
}

int TagLibrary::import(const juce::File& file, bool* written)
{
    if (written != nullptr)
        *written = false;
    if (file.getFullPathName().isEmpty() || !file.exists() || file.isDirectory())
        return -1;
    // Only a plain file of a sane size is read: a pipe or a device could feed the reader
    // without end, and a file of gigabytes is no library file.
    std::error_code ec;
    const fs::path path = pathOf(file);
    if (!fs::is_regular_file(path, ec) || ec)
        return -1;
    const auto size = fs::file_size(path, ec);
    if (ec || size > static_cast<std::uintmax_t>(kImportLimitBytes))
        return -1;

    const auto text = lib::readTextFile(path);
    const int added = store.merge(lib::TagStore::fromCsv(text ? *text : std::string()).rows);
    const bool saved = save();
    if (written != nullptr)
        *written = saved;
    adoptOrphanFolders();
    return added;
}

void TagLibrary::forgetFolder(const juce::File& folder)
{
    const juce::String path = folder.getFullPathName();
    const auto before = folders.size();
    // Paths name folders exactly: "/x/Drums" and "/x/drums" are two folders here.
    std::erase_if(folders, [&path](const juce::File& f) { return f.getFullPathName() == path; });
    if (folders.size() != before)
        saveFolders();
}

std::vector<std::string> TagLibrary::folderPaths() const
{
    std::vector<std::string> out;
    out.reserve(folders.size());
    for (const auto& f : folders)
        out.push_back(f.getFullPathName().toStdString());
    return out;
}

int TagLibrary::rowsUnder(const juce::File& folder) const
{
    const std::string prefix = folder.getFullPathName().toStdString() + "/";
    int count = 0;
    for (const auto& row : store.rows)
        if (startsWith(row.path, prefix))
            ++count;
    return count;
}

lib::LibrarySnapshot TagLibrary::snapshot() const
{
    return lib::takeSnapshot(store, recent, vocab);
}

} // namespace jorv::ui
