/*
 * Copies the id and pitch classes of each set in sets() into a table kept from the first call.
 */
#include "jorv/harmony/ScaleSets.h"

#include "jorv/harmony/KeyAnswers.h"

namespace jorv::harmony::calc {

const std::vector<ScaleSet>& scaleSets()
{
    static const std::vector<ScaleSet> out = [] {
        std::vector<ScaleSet> table;
        for (const SetDef& s : sets())
            table.push_back({s.id, s.pcs});
        return table;
    }();
    return out;
}

} // namespace jorv::harmony::calc
