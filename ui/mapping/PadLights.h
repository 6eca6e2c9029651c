// The controller's pad grid over the scene grid: which pad a "g.pad.ROW.COLUMN" target names
// and the velocity that lights a pad after the scene cell under it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace jorv::ui::pads {

// Row and column (0-7 each) of a pad target; none for other ids, a missing column or a number
// outside 0-7. Each number is read from its leading digits (none reads as 0).
inline std::optional<std::pair<int, int>> padOfTarget(std::string_view id)
{
    constexpr std::string_view prefix = "g.pad.";
    if (id.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const std::string_view rest = id.substr(prefix.size());
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    auto leading = [](std::string_view s) {
        int n = 0;
        for (std::size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 100; ++i)
            n = n * 10 + (s[i] - '0');
        return n;
    };
    const int row = leading(rest.substr(0, dot));
    const int col = leading(rest.substr(dot + 1));
    if (row > 7 || col > 7)
        return std::nullopt;
    return std::pair {row, col};
}

// What the cell under a pad is, for its light.
struct PadCell {
    bool inside = false; // the cell lies on the scene grid
    bool armed = false; // waiting for its bar
    bool live = false; // landed last
    bool occupied = false;
};

// Outside: dark; armed: 127 and 0 in turn, 12 polls of 40 ms each; live: 127; occupied: 40;
// empty: dark. The armed test comes first, so a live cell armed again blinks.
inline int padVelocity(const PadCell& cell, std::int64_t polls)
{
    if (!cell.inside)
        return 0;
    if (cell.armed)
        return (polls / 12) % 2 == 0 ? 127 : 0;
    if (cell.live)
        return 127;
    return cell.occupied ? 40 : 0;
}

} // namespace jorv::ui::pads
