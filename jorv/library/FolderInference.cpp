/*
 * Reduces a list of file paths to a few folders that together hold all of those files that have a
 * folder. Each path is cut into components and loses its file name; the remaining lists are then
 * compared from the root down and divided recursively wherever they part ways too early.
 */
#include "jorv/library/FolderInference.h"

#include <algorithm>
#include <map>

namespace jorv::library {

namespace {

using Group = std::vector<std::string>;

// Unlike path tokens, "." and ".." stay components here: nothing is resolved.
Group folderComponentsOf(const std::string& path)
{
    // The loop runs one step past the last character so that the end of the path closes the final
    // component. Empty components are dropped: "/a//b.wav" gives "a" and "b.wav".
    Group parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (i > start)
                parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Joins the first components with forward slashes, whatever the path used. A drive letter gets no
// leading slash, so "C:" and "Kits" give "C:/Kits", while "a" and "b" give "/a/b". The length must
// not exceed the number of components.
std::string folderText(const Group& first, std::size_t length)
{
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        const std::string& c = first[i];
        const bool drive
            = i == 0 && c.size() == 2 && c[1] == ':' && ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z'));
        if (!drive)
            out += '/';
        out += c;
    }
    return out.empty() ? "/" : out;
}

// With depth 2, files in /m/a and /m/b share only /m, so they are split and yield both folders;
// with depth 1 the result is /m alone.
void adopt(const std::vector<const Group*>& groups, std::size_t depth, std::vector<std::string>& out)
{
    if (groups.empty())
        return;
    const Group& first = *groups.front();
    std::size_t shared = first.size();
    for (const Group* g : groups) {
        std::size_t n = 0;
        while (n < shared && n < g->size() && (*g)[n] == first[n])
            ++n;
        shared = n;
    }
    std::map<std::string, std::vector<const Group*>> parts;
    bool fileInShared = false;
    for (const Group* g : groups) {
        if (g->size() <= shared) {
            fileInShared = true;
            parts[std::string()].push_back(g);
        } else {
            parts[(*g)[shared]].push_back(g);
        }
    }
    // A file lying directly in the shared folder ends the splitting at any depth, as no subfolder
    // would cover it. Past this test there are at least two parts, so each recursive call gets
    // fewer groups and the recursion ends.
    if (fileInShared || shared >= depth || parts.size() == 1) {
        out.push_back(folderText(first, shared));
        return;
    }
    for (const auto& [component, members] : parts)
        adopt(members, depth, out);
}

} // namespace

std::vector<std::string> inferFolders(const std::vector<std::string>& paths, std::size_t depth)
{
    std::vector<Group> groups;
    for (const auto& p : paths) {
        Group parts = folderComponentsOf(p);
        // A bare file name has no folder to propose.
        if (parts.size() < 2)
            continue;
        parts.pop_back();
        groups.push_back(std::move(parts));
    }
    // The pointers are taken only once the list is complete, because growing it could move its
    // elements.
    std::vector<const Group*> all;
    all.reserve(groups.size());
    for (const auto& g : groups)
        all.push_back(&g);
    std::vector<std::string> out;
    adopt(all, depth, out);
    // Component order is not text order: "a" sorts before "a-b", yet "/a-b" sorts before "/a/b".
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace jorv::library
