// Kits for the tests of kits on players (their own rig and the main window's tests): a short
// sound file in a test's folder, a kit record of pads, and a player's kit ring emptied.
#pragma once

#include "jorv/engine/SessionData.h"
#include "jorv/state/engine/PlayerState.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace jorv::ui::test {

// A short sine file of that name in `dir`; its full path.
inline std::string kitWav(const jorv::test::TempDir& dir, const std::string& name, double seconds = 0.05)
{
    const auto path = dir / name;
    EXPECT_TRUE(jorv::test::writeWav(path, jorv::test::sine(220.0, seconds)));
    return path.string();
}

// A kit of that name with these (pad, path) pairs.
inline SessionData::Player::Kit kitOf(
    std::initializer_list<std::pair<int, std::string>> pads, const std::string& name = "MY KIT")
{
    SessionData::Player::Kit kit;
    kit.name = name;
    for (const auto& [pad, path] : pads)
        kit.paths[static_cast<std::size_t>(pad)] = path;
    return kit;
}

// The newest set the player's kit ring holds (the ring emptied).
inline std::shared_ptr<const KitSet> drainKitRing(PlayerState& player)
{
    std::shared_ptr<const KitSet> set, newest;
    while (player.kit.kitInbox.pop(set))
        newest = set;
    return newest;
}

} // namespace jorv::ui::test
