// The harmonic context in which library rows are fitted: how to find a row's sample map, the
// project key, and the maps a row's FIT is measured against.
#pragma once

#include "jorv/harmony/CalcKey.h"
#include "jorv/harmony/SampleMap.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jorv::library {

struct FitAgainst {
    std::shared_ptr<const harmony::SampleMap> map; // may be empty
    double weight = 1.0; // its weight in the mean of FIT scores
    std::string name; // the map's name, shown in the FIT line
};

struct FitContext {
    // The sample map of a row's path, or null; the function itself may be empty.
    std::function<std::shared_ptr<const harmony::SampleMap>(const std::string&)> mapOf;
    harmony::calculator::Key key; // the project key
    std::vector<FitAgainst> against;
    double weight = 0.0; // how much FIT counts against score when ranking, 0-1
};

} // namespace jorv::library
