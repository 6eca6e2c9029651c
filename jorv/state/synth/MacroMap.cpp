/*
 * Handles the portable macro map: bounded names, the search for the route that drives a parameter,
 * the curve of a route, and equality by what the map means.
 */
#include "jorv/state/synth/MacroMap.h"

#include "jorv/state/synth/TextCut.h"

#include <cmath>
#include <cstring>

namespace jorv::synth {

std::string_view Macro::nameView() const
{
    // The search stops at the end of the array, so a name without a NUL is not read past it.
    const std::size_t length = strnlen(name.data(), name.size());
    return cutAtCharBoundary(std::string_view(name.data(), length), kMacroNameBytes);
}

void Macro::setName(std::string_view text)
{
    const std::string_view kept = fieldText(text, kMacroNameBytes);
    // Clearing first leaves no tail of a longer old name behind a shorter new one.
    name.fill('\0');
    std::memcpy(name.data(), kept.data(), kept.size());
}

Driver driverOf(const MacroMap& map, P p)
{
    Driver found;
    for (int k = 0; k < kMacroCount; ++k)
        for (int r = 0; r < kRoutesPerMacro; ++r) {
            const MacroRoute& route = map.macros[static_cast<std::size_t>(k)].routes[static_cast<std::size_t>(r)];
            // No early exit: a later match replaces an earlier one, which gives the last route
            // precedence.
            if (!route.empty() && route.target == static_cast<std::uint16_t>(p))
                found = {k, r};
        }
    return found;
}

bool routedByMacro(const MacroMap& map, P p)
{
    return driverOf(map, p).macro >= 0;
}

float evaluateRoute(P target, float from, float to, bool exp, float m)
{
    float y;
    // From 100 to 10000 at m = 0.5 this gives 1000, where the linear law gives 5050. A zero or
    // negative end would break the ratio or the power, hence the test above.
    if (exp && from > 0.0f && to > 0.0f)
        y = from * std::pow(to / from, m);
    else
        y = from + (to - from) * m;
    return normalise(target, y);
}

bool operator==(const MacroMap& a, const MacroMap& b)
{
    for (std::size_t k = 0; k < a.macros.size(); ++k) {
        const Macro& x = a.macros[k];
        const Macro& y = b.macros[k];
        if (x.nameView() != y.nameView())
            return false;
        for (std::size_t r = 0; r < x.routes.size(); ++r) {
            const MacroRoute& u = x.routes[r];
            const MacroRoute& v = y.routes[r];
            if (u.target != v.target)
                return false;
            // A NaN end on a real target makes a map unequal even to itself.
            if (!u.empty() && (!(u.from == v.from) || !(u.to == v.to) || u.exp != v.exp))
                return false;
        }
    }
    return true;
}

} // namespace jorv::synth
