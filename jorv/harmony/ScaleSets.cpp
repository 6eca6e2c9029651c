#include "jorv/harmony/ScaleSets.h"

#include "jorv/harmony/CalcVocabulary.h"

#include <algorithm>

namespace jorv::harmony::calc {

const std::vector<ScaleSet>& scaleSets()
{
    static const std::vector<ScaleSet> sets = [] {
        // How far each mode's tonic lies above the tonic of the major scale whose notes it shares.
        static constexpr int kParent[kModeCount] = {0, 9, 2, 4, 7, 0};
        std::vector<ScaleSet> out;
        for (int tonic = 0; tonic < 12; ++tonic) {
            for (int mode = 0; mode < kModeCount; ++mode) {
                const std::string id
                    = mode == 5 ? "H" + std::to_string(tonic) : "D" + std::to_string((tonic - kParent[mode] + 12) % 12);
                if (std::any_of(out.begin(), out.end(), [&](const ScaleSet& s) { return s.id == id; }))
                    continue;
                ScaleSet set;
                set.id = id;
                const std::array<int, 7>& steps = modeSteps(mode);
                for (std::size_t k = 0; k < 7; ++k)
                    set.pcs[k] = (tonic + steps[k]) % 12;
                std::sort(set.pcs.begin(), set.pcs.end());
                out.push_back(std::move(set));
            }
        }
        return out;
    }();
    return sets;
}

} // namespace jorv::harmony::calc
