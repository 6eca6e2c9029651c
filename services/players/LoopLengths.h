// The loop lengths a player offers, in hundredths of a bar: a quarter bar up to eight bars,
// then -1 for the whole sample ("All") and 0 for a free length ("Free").
#pragma once

#include <array>
#include <cstdint>

namespace jorv::ui {

inline constexpr std::array<std::int32_t, 8> kLoopLengths {25, 50, 100, 200, 400, 800, -1, 0};

} // namespace jorv::ui
