// The user's sample folders as the AI producer is shown them: each library root and each
// folder directly inside it, with the number of samples under it, ranked by how well its name
// matches the words of the brief.
#pragma once

#include "jorv/library/TagStore.h"
#include "jorv/library/Target.h"

#include <string>
#include <string_view>
#include <vector>

namespace jorv::library {

// Most bytes of a folder's display name; longer names are cut at a character boundary.
inline constexpr std::size_t kFolderNameBytes = 48;

// At most `limit` folders, best first: a word shared with few folders weighs more than one
// many share; then larger folders; then names in byte order. Roots without rows are left out.
std::vector<Folder> libraryFolders(const TagStore& store, const std::vector<std::string>& roots, int limit,
    const std::vector<std::string>& words);

// One line a folder, "  name: count", joined by line feeds.
std::string foldersDigest(const std::vector<Folder>& folders);

// Whether the path lies inside the folder (byte for byte, not the folder itself).
bool isUnderFolder(std::string_view path, const Folder& folder);

} // namespace jorv::library
