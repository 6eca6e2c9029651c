// Scene payloads that land on bars.
#include "jorv/engine/Engine.h"

namespace jorv {

void Engine::runScene(const Transport&, std::int64_t, int)
{
    // Stand-in: no scene payloads are taken yet.
}

} // namespace jorv
