// Proposing library folders for rows whose files lie in none of the listed folders.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace jorv::library {

// For each group of paths, the deepest folder they all share, split further while that folder
// is shallower than `depth` components. Sorted byte-wise, without duplicates.
std::vector<std::string> inferFolders(const std::vector<std::string>& paths, std::size_t depth);

} // namespace jorv::library
