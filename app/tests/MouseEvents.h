// Mouse events made up for a component without a window, for driving gestures in tests.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui::testmouse {

// Builds the JUCE mouse and wheel values that tests hand to a component. The full overload gives
// the event and its press one shared time and marks it as dragged whenever `where` differs from
// `down`. The short overload passes one point for both, so its events count as unmoved.
inline juce::MouseEvent at(
    juce::Component& c, juce::Point<float> where, juce::Point<float> down, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), where, mods, 1.0f,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, clicks,
        where != down);
}

inline juce::MouseEvent at(juce::Component& c, float x, float y, juce::ModifierKeys mods = {}, int clicks = 1)
{
    return at(c, {x, y}, {x, y}, mods, clicks);
}

inline juce::MouseWheelDetails wheel(float dx, float dy)
{
    // Each field is set because the JUCE struct gives them no initial values.
    juce::MouseWheelDetails w;
    w.deltaX = dx;
    w.deltaY = dy;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}

} // namespace jorv::ui::testmouse
