/*
 * Looks up rows of the shared parameter table and converts between values and knob travel. Both
 * travel conversions pass through normalise, so out-of-range or non-finite input still gives a
 * legal result. The functions keep no state, and the name lists they return are views of constant
 * arrays.
 */
#include "jorv/state/synth/SynthParams.h"

#include <algorithm>
#include <cmath>

namespace jorv::synth {

namespace {
// Starts at value 1, the parameter's minimum, so value 2 reads index 1, "-2 OCT".
constexpr std::array<std::string_view, 2> kSubOctaves {"-1 OCT", "-2 OCT"};
constexpr std::array<std::string_view, 2> kSubShapes {"SINE", "SQR"};
constexpr std::array<std::string_view, 3> kFilterTypes {"LP", "BP", "HP"};
constexpr std::array<std::string_view, 2> kFilterSlopes {"12 dB", "24 dB"};
} // namespace

P paramByKey(std::string_view key)
{
    for (const auto& row : kParams)
        if (row.key == key)
            return row.id;
    return kNoParam;
}

float normalise(P p, float v)
{
    // Must precede spec(), which indexes the table unchecked; kNoParam is one past its end.
    if (!isValidParam(p))
        return 0.0f;
    const ParamSpec& s = spec(p);
    if (!std::isfinite(v))
        v = s.def;
    v = v < s.min ? s.min : std::min(v, s.max);
    // Stepped rows have whole-number limits, so rounding after the clamp cannot leave the range.
    if (s.curve == Curve::Stepped)
        v = std::round(v);
    return v;
}

float valueAtTravel(P p, float x)
{
    if (!isValidParam(p))
        return 0.0f;
    const ParamSpec& s = spec(p);
    // Even positive infinity becomes 0 here, not full travel.
    x = std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f;
    float v = s.min;
    switch (s.curve) {
    case Curve::Linear:
    case Curve::Stepped:
        v = s.min + (s.max - s.min) * x;
        break;
    case Curve::Log:
        // Needs a minimum above zero: 20 to 20000 at half travel gives about 632.
        v = s.min * std::pow(s.max / s.min, x);
        break;
    case Curve::Square:
        v = s.min + (s.max - s.min) * x * x;
        break;
    }
    // Rounds stepped results: o1.shape at travel 0.4 gives 1.6, hence 2, which travelOf reports as
    // 0.5.
    return normalise(p, v);
}

float travelOf(P p, float v)
{
    if (!isValidParam(p))
        return 0.0f;
    const ParamSpec& s = spec(p);
    v = normalise(p, v);
    float x = 0.0f;
    switch (s.curve) {
    case Curve::Linear:
    case Curve::Stepped:
        x = (v - s.min) / (s.max - s.min);
        break;
    case Curve::Log:
        x = std::log(v / s.min) / std::log(s.max / s.min);
        break;
    case Curve::Square:
        x = std::sqrt((v - s.min) / (s.max - s.min));
        break;
    }
    return std::clamp(x, 0.0f, 1.0f);
}

std::span<const std::string_view> valueNames(P p)
{
    switch (p) {
    case O1Shape:
    case O2Shape:
        return kOscShapes;
    case O1Bank:
    case O2Bank:
        return kBankNames;
    case SubOct:
        return kSubOctaves;
    case SubShape:
        return kSubShapes;
    case FltType:
        return kFilterTypes;
    case FltSlope:
        return kFilterSlopes;
    case L1Shape:
    case L2Shape:
        return kLfoShapes;
    case L2Div:
        return kLfoDivNames;
    default:
        return {};
    }
}

} // namespace jorv::synth
