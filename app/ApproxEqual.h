// Float comparison used by every widget before it stores a new value.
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

} // namespace jorv::ui
