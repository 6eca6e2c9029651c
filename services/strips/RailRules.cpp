/*
 * Maps fader and knob positions from 0 to 1 onto gains and frequencies, and back again. Each pair
 * of functions must use the same constants, or a control would jump when its position is read back
 * from the player's value.
 */
#include "services/strips/RailRules.h"

#include "services/strips/ControlRules.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui::rail {

namespace {

float clamp01(float v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

} // namespace

float bandGainDb(float position)
{
    const float v = clamp01(position);
    if (v == 0.5f)
        return 0.0f;
    // Each half has its own slope: 0.25 gives -20 dB, 0.75 gives +3 dB.
    if (v < 0.5f)
        return (1.0f - 2.0f * v) * -40.0f;
    return (2.0f * v - 1.0f) * 6.0f;
}

float bandPosition(float g)
{
    if (!std::isfinite(g) || g == 0.0f)
        return 0.5f;
    const float p = g < 0.0f ? std::max(0.0f, 0.5f - 0.5f * (-g / 40.0f)) : std::min(1.0f, 0.5f + 0.5f * (g / 6.0f));
    return clamp01(p);
}

Cutoffs filterCutoffs(float position)
{
    const float v = std::isfinite(position) ? position : 0.5f;
    const float p = std::clamp(2.0f * v - 1.0f, -1.0f, 1.0f);
    Cutoffs c;
    // 0.004 takes 20 kHz down to 80 Hz and 400 takes 20 Hz up to 8 kHz. At 0.25 the low-pass sits
    // near 1265 Hz.
    if (p < 0.0f)
        c.lpHz = 20000.0f * std::pow(0.004f, -p);
    else if (p > 0.0f)
        c.hpHz = 20.0f * std::pow(400.0f, p);
    return c;
}

float filterPosition(float hpHz, float lpHz)
{
    float p = 0.5f;
    // 250 is 1 / 0.004, which undoes filterCutoffs; max() keeps a cut-off of 0 from dividing by
    // zero.
    if (lpHz < 20000.0f)
        p = 0.5f - 0.5f * std::min(1.0f, std::log(20000.0f / std::max(lpHz, 1e-3f)) / std::log(250.0f));
    else if (hpHz > 20.0f)
        p = 0.5f + 0.5f * std::min(1.0f, std::log(hpHz / 20.0f) / std::log(400.0f));
    return clamp01(p);
}

float synthCutoff(float position)
{
    // The negated test sends NaN to the bottom as well.
    if (!(position >= 0.0f))
        return 20.0f;
    return 20.0f * std::pow(1000.0f, std::min(position, 1.0f));
}

float synthCutoffPosition(float hz)
{
    const float c = std::isfinite(hz) ? hz : 20000.0f;
    if (c < 20.0f)
        return 0.0f;
    return clamp01(std::log(std::min(c, 20000.0f) / 20.0f) / std::log(1000.0f));
}

float midFrequency(float position)
{
    if (!(position >= 0.0f))
        return 80.0f;
    return 80.0f * std::pow(100.0f, std::min(position, 1.0f));
}

float midPosition(float hz)
{
    if (!(hz > 0.0f))
        return 0.0f;
    return clamp01(std::log(hz / 80.0f) / std::log(100.0f));
}

juce::String midText(float hz)
{
    if (hz >= 1000.0f)
        return roundedText(hz / 1000.0, 1) + "k";
    return juce::String(static_cast<int>(hz));
}

juce::String resonanceText(float value)
{
    // Cuts the fraction, where percentText rounds: 0.999 is "99%" here and "100%" there.
    return juce::String(static_cast<int>(value * 100.0f)) + "%";
}

juce::String percentText(float value)
{
    return juce::String(static_cast<long long>(std::llround(value * 100.0))) + "%";
}

} // namespace jorv::ui::rail
