// The state behind a mixer channel id: the engine's players for ids 0-23, its extra
// live-input channels for ids 24-55 (at index id - 24); null for any other id.
#pragma once

#include "jorv/engine/Engine.h"

namespace jorv::ui::mixer {

inline jorv::PlayerState* channelState(jorv::Engine& engine, int id)
{
    if (id >= 0 && id < jorv::Engine::kPlayers)
        return engine.players[static_cast<std::size_t>(id)].get();
    if (id >= jorv::Engine::kPlayers && id < jorv::Engine::kPlayers + jorv::Engine::kExtras)
        return engine.extraStates[static_cast<std::size_t>(id - jorv::Engine::kPlayers)].get();
    return nullptr;
}

} // namespace jorv::ui::mixer
