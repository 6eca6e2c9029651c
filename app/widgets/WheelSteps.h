// Whole steps of one mouse-wheel event, as the widgets that step by the wheel count them: a
// trackpad's smooth deltas add up in the caller's remainder and give a step per 0.05, any
// other wheel a step per notch; a reversed wheel counts the other way. Inertial events are
// the caller's to ignore.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

inline int wheelSteps(const juce::MouseWheelDetails& wheel, float& remainder)
{
    const float delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    if (!wheel.isSmooth)
        return delta > 0.0f ? 1 : delta < 0.0f ? -1 : 0;
    remainder += delta;
    const int steps = static_cast<int>(remainder / 0.05f);
    remainder -= static_cast<float>(steps) * 0.05f;
    return steps;
}

} // namespace jorv::ui
