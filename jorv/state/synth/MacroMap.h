// The portable form of the eight macros and their routes, as a patch carries it.
#pragma once

#include "jorv/state/synth/SynthParams.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace jorv::synth {

inline constexpr std::uint16_t kEmptyRoute = 0xFFFF;
inline constexpr std::size_t kMacroNameBytes = 8;

struct MacroRoute {
    std::uint16_t target = kEmptyRoute; // 70 or more: the route is empty
    float from = 0.0f; // the target's value at macro 0
    float to = 1.0f; // ... and at macro 1 (from may exceed to)
    bool exp = false; // exponential law instead of linear

    bool empty() const { return target >= kFirstMacro; }
};

struct Macro {
    std::array<char, 12> name {}; // NUL-terminated; at most 8 bytes are used
    std::array<MacroRoute, kRoutesPerMacro> routes {};

    // The name as used: up to its NUL, at most 8 bytes, never half a character.
    std::string_view nameView() const;
    // Trims white space at both ends and keeps what fits in 8 bytes.
    void setName(std::string_view text);
};

struct MacroMap {
    std::array<Macro, kMacroCount> macros {};
};

// Which macro and route drive a parameter; -1 and -1 when none does.
struct Driver {
    std::int32_t macro = -1;
    std::int32_t route = -1;
};

// The last route (in macro order, then route order) whose target is p; macro 8's fourth
// route has the highest precedence, as in the block's resolution.
Driver driverOf(const MacroMap& map, P p);
bool routedByMacro(const MacroMap& map, P p);

// A route's value at macro position m: exponential when asked and both ends are above
// 0, otherwise linear; the result normalised for the target.
float evaluateRoute(P target, float from, float to, bool exp, float m);

// Names equal, and route by route equal targets; ends and law compared only where the
// target is a real parameter (empty routes compare by target alone).
bool operator==(const MacroMap& a, const MacroMap& b);

} // namespace jorv::synth
