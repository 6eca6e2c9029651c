/*
 * Builds a ranked list of folders from the tag store's row paths, so a folder without rows under
 * it does not appear. Roots and their direct subfolders are gathered together with a parallel list
 * of word flags; scores come from those flags, and the sort and the cut to the limit follow. The
 * folder paths made here end in a slash, which the prefix test in isUnderFolder relies on.
 */
#include "jorv/library/LibraryFolders.h"

#include "jorv/library/PathTokens.h"

#include <algorithm>
#include <map>

namespace jorv::library {

namespace {

// The byte at the cut is the first one dropped; if it continues a UTF-8 character, the cut moves
// back to that character's lead byte. A two-byte character at bytes 47 and 48 is dropped whole,
// leaving 47 bytes. Only names that were cut lose trailing blanks.
std::string cutName(std::string name)
{
    if (name.size() <= kFolderNameBytes)
        return name;
    std::size_t length = kFolderNameBytes;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    name.resize(length);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    return name;
}

std::vector<bool> wordsShared(const std::string& name, const std::vector<std::string>& words)
{
    const std::vector<Token> tokens = tokenize(name);
    std::vector<bool> flags(words.size(), false);
    for (std::size_t w = 0; w < words.size(); ++w)
        flags[w] = std::any_of(tokens.begin(), tokens.end(), [&](const Token& t) { return t.lower == words[w]; });
    return flags;
}

} // namespace

std::vector<Folder> libraryFolders(const TagStore& store, const std::vector<std::string>& roots, int limit,
    const std::vector<std::string>& words)
{
    // A negative limit would turn into a huge size in the casts further down.
    if (limit < 1)
        return {};
    std::vector<Folder> entries;
    std::vector<std::vector<bool>> flags;

    for (const std::string& root : roots) {
        std::string trimmed = root;
        while (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.pop_back();
        std::string bare = trimmed;
        // A root of "/" keeps its slash in `trimmed` but ends up empty here, so it is skipped for
        // want of a name.
        while (!bare.empty() && bare.back() == '/')
            bare.pop_back();
        const std::size_t slash = bare.rfind('/');
        const std::string ownName = slash == std::string::npos ? bare : bare.substr(slash + 1);
        if (ownName.empty())
            continue;
        const std::string path = trimmed + "/";

        int count = 0;
        std::map<std::string, int> subfolders; // byte order
        // The prefix includes the closing slash, so "/a/Drums2/x.wav" does not count under
        // "/a/Drums/".
        for (const SampleTags& row : store.rows) {
            if (row.path.size() < path.size() || row.path.compare(0, path.size(), path) != 0)
                continue;
            ++count;
            const std::string_view rest = std::string_view(row.path).substr(path.size());
            // Searching from 1 keeps a subfolder's name from being empty when the path has a
            // doubled slash. A file directly in the root finds no slash and counts for the root
            // only.
            const std::size_t cut = rest.find('/', 1);
            if (cut != std::string_view::npos)
                ++subfolders[std::string(rest.substr(0, cut))];
        }
        if (count == 0)
            continue;

        entries.push_back(Folder {cutName(ownName), path, count, 0, 0.0f});
        flags.push_back(wordsShared(ownName, words));
        for (const auto& [sub, subCount] : subfolders) {
            // The shown name carries the root's name, but the flags come from the subfolder's own
            // words, so a match on the root is not repeated by its subfolders.
            entries.push_back(Folder {cutName(ownName + "/" + sub), path + sub + "/", subCount, 0, 0.0f});
            flags.push_back(wordsShared(sub, words));
        }
    }

    // Counted over all the folders before the limit applies: a word held by four folders adds 0.25
    // to each, a word held by one adds 1. Scoring must precede the sort, since `flags` and
    // `entries` match by index.
    std::vector<int> holders(words.size(), 0);
    for (const auto& f : flags)
        for (std::size_t w = 0; w < words.size(); ++w)
            holders[w] += f[w] ? 1 : 0;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        for (std::size_t w = 0; w < words.size(); ++w) {
            if (!flags[e][w])
                continue;
            entries[e].shared += 1;
            entries[e].score += 1.0f / static_cast<float>(std::max(1, holders[w]));
        }
    }

    std::stable_sort(entries.begin(), entries.end(), [](const Folder& a, const Folder& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.count != b.count)
            return a.count > b.count;
        return a.name < b.name;
    });
    if (entries.size() > static_cast<std::size_t>(limit))
        entries.resize(static_cast<std::size_t>(limit));
    return entries;
}

std::string foldersDigest(const std::vector<Folder>& folders)
{
    std::string out;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += "  ";
        out += folders[i].name;
        out += ": ";
        out += std::to_string(folders[i].count);
    }
    return out;
}

bool isUnderFolder(std::string_view path, const Folder& folder)
{
    return !folder.path.empty() && path.size() > folder.path.size()
        && path.compare(0, folder.path.size(), folder.path) == 0;
}

} // namespace jorv::library
