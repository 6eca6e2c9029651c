// Float comparison and clamped store used by every widget before it takes a new value.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::ui {

// Equal when the difference is at most the smallest normal float, or at most float epsilon
// times the larger magnitude; NaN and infinities only equal themselves. (JUCE 7's own helper
// uses a strict absolute bound and no magnitude for negative pairs, so small steps near zero
// and negative values would compare differently.)
inline bool approximatelyEqual(float a, float b) noexcept
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return a == b;
    const float diff = std::abs(a - b);
    return diff <= std::numeric_limits<float>::min()
        || diff <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
}

// Clamps `v` to lo..hi and stores it in `value` unless it equals the stored value within
// rounding; true when it was stored, so that the widget reports and repaints.
inline bool storeClamped(float& value, float lo, float hi, float v) noexcept
{
    const float clamped = v < lo ? lo : (hi < v ? hi : v);
    if (approximatelyEqual(clamped, value))
        return false;
    value = clamped;
    return true;
}

} // namespace jorv::ui
