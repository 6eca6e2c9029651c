#include "app/MidiMap.h"

namespace jorv::ui {

void MidiMap::republish()
{
    std::array<std::array<std::uint64_t, 2>, kDevices> sets {};
    for (const auto& b : bindings) {
        if (b.type != Event::kNote || b.device < 0 || b.device >= kDevices || b.number < 0 || b.number > 127)
            continue;
        sets[static_cast<std::size_t>(b.device)][static_cast<std::size_t>(b.number >> 6)] |= std::uint64_t {1}
            << (b.number & 63);
    }
    for (int d = 0; d < kDevices; ++d)
        for (int w = 0; w < 2; ++w)
            boundNotes[d][w].set(sets[d][w]);
}

bool MidiMap::noteBound(int device, int note) const
{
    if (device < 0 || device >= kDevices || note < 0 || note > 127)
        return false;
    return ((boundNotes[device][note >> 6].get() >> (note & 63)) & 1u) != 0;
}

} // namespace jorv::ui
