// The engine benchmark's load: players sounding one-second sine loops (empty racks),
// launched and panned alternately left and right. Shared by the engine and host benchmarks.
#pragma once

#include "jorv/engine/Engine.h"

#include <cmath>
#include <memory>

namespace jorv::bench {

inline std::shared_ptr<const SampleData> loopSample(int index, double rate = 48000.0)
{
    auto s = std::make_shared<SampleData>();
    const auto frames = static_cast<int>(rate);
    s->frames = frames;
    s->sampleRate = static_cast<float>(rate);
    s->left.resize(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        s->left[static_cast<std::size_t>(k)]
            = 0.2f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * (110.0 + 20.0 * index) * k / rate));
    s->right = s->left;
    return s;
}

// Gives players 0 .. count - 1 their loops and asks each to start on the next bar.
inline void loadPlayers(Engine& engine, int count, double rate = 48000.0)
{
    for (int i = 0; i < count; ++i) {
        PlayerState& p = *engine.players[static_cast<std::size_t>(i)];
        p.samples.push(loopSample(i, rate));
        p.launchCommand.store(1);
        p.pan.set(i % 2 == 0 ? -0.3f : 0.3f);
    }
}

} // namespace jorv::bench
