// What the tests of MIDI mapping share, with or without a window: controller events as the
// router queues them, a target's place in the registry and the ids under a prefix, and the
// check that each target of strip 0 has its "sel." twin in the selected channel.
#pragma once

#include "app/MidiMap.h"
#include "app/widgets/MapTargets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jorv::ui::test {

// A control change from the first input.
inline MidiMap::Event ccEvent(int number, int value, int channel = 1)
{
    MidiMap::Event e;
    e.device = 0;
    e.channel = channel;
    e.type = MidiMap::CtrlType::Cc;
    e.number = number;
    e.value = value;
    return e;
}

// A note from the first input, on channel 1; velocity 0 is its release.
inline MidiMap::Event noteEvent(int number, int velocity)
{
    MidiMap::Event e = ccEvent(number, velocity);
    e.type = MidiMap::CtrlType::Note;
    e.off = velocity == 0;
    return e;
}

// Where a target stands in the registry's order; -1 when it is not registered.
inline int indexOfTarget(const MapRegistry& registry, const std::string& id)
{
    const auto& all = registry.all();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].id == id)
            return static_cast<int>(i);
    return -1;
}

// The registry's ids that start with `prefix`, in their order.
inline std::vector<std::string> idsWithPrefix(const MapRegistry& registry, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& t : registry.all())
        if (t.id.rfind(prefix, 0) == 0)
            out.push_back(t.id);
    return out;
}

// Every target of strip 0 has a twin under "sel." with its label and kind, in the selected
// channel's group and with no highlight of its own.
inline void expectSelectedTwinsOfStripZero(const MapRegistry& registry)
{
    for (const auto& id : idsWithPrefix(registry, "s0.")) {
        const auto* own = registry.find(id);
        const auto* twin = registry.find("sel." + id.substr(3));
        ASSERT_NE(twin, nullptr) << id;
        EXPECT_EQ(twin->label, own->label);
        EXPECT_EQ(twin->kind, own->kind);
        EXPECT_EQ(twin->group, "SELECTED CHANNEL");
        EXPECT_EQ(twin->highlight, nullptr);
    }
}

} // namespace jorv::ui::test
