/*
 * Keeps a bounded list of paths, turns it into lines of text and back, and scores a row by whether
 * its path is on the list. Reading text replays each line through record, so duplicates and the
 * size limit are handled as they are in live use.
 */
#include "jorv/library/RecentRing.h"

#include "jorv/library/LibraryFiles.h"
#include "jorv/library/TextLines.h"

#include <algorithm>

namespace jorv::library {

void RecentRing::record(std::string_view path)
{
    if (path.empty())
        return;
    const auto it = std::find(paths.begin(), paths.end(), path);
    // A repeated path moves to the newest end instead of taking a second slot.
    if (it != paths.end())
        paths.erase(it);
    paths.emplace_back(path);
    // At the limit, each new path pushes out the oldest one.
    while (paths.size() > kRecentCapacity)
        paths.pop_front();
}

std::string RecentRing::toText() const
{
    std::string out;
    for (const auto& p : paths) {
        out += p;
        out += '\n';
    }
    return out;
}

RecentRing RecentRing::fromText(std::string_view text)
{
    RecentRing ring;
    for (const std::string_view line : detail::linesOf(text))
        ring.record(line);
    return ring;
}

float recencyPenalty(const SampleTags& row, const RecentRing* ring)
{
    if (ring == nullptr)
        return 0.0f;
    return std::find(ring->paths.begin(), ring->paths.end(), row.path) != ring->paths.end() ? 1.0f : 0.0f;
}

bool saveRecentRing(const RecentRing& ring, const std::filesystem::path& file, std::string& error)
{
    return writeOrRemoveTextFile(file, ring.toText(), error);
}

RecentRing loadRecentRing(const std::filesystem::path& file)
{
    const auto text = readTextFile(file);
    return text ? RecentRing::fromText(*text) : RecentRing {};
}

} // namespace jorv::library
