#include "jorv/library/RecentRing.h"

#include "jorv/library/LibraryFiles.h"

#include <algorithm>

namespace jorv::library {

void RecentRing::record(std::string_view path)
{
    if (path.empty())
        return;
    const auto it = std::find(paths.begin(), paths.end(), path);
    if (it != paths.end())
        paths.erase(it);
    paths.emplace_back(path);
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
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        ring.record(piece);
    }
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
