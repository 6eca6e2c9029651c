/*
 * Turns control positions from 0 to 1 into short readouts, a signed band level or a filter cutoff,
 * with both filter modes sharing one frequency formatter.
 */
#include "ui/mixer/ChannelText.h"

#include "app/Diagnostics.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui::channel {

namespace {

juce::String frequencyText(double f)
{
    if (f >= 1000.0)
        return diag::fixed(std::round(f / 100.0) / 10.0, 1) + "k";
    return juce::String(static_cast<long long>(std::nearbyint(f))); // ties to even
}

} // namespace

juce::String bandFormat(float position)
{
    const double v = std::isfinite(position) ? std::clamp(static_cast<double>(position), 0.0, 1.0) : 0.0;
    if (v == 0.5)
        return "0.0";
    // Two straight slopes meet at the centre: 0.25 gives -20.0 and 0.75 gives +3.0.
    const double d = v < 0.5 ? (1.0 - 2.0 * v) * -40.0 : (2.0 * v - 1.0) * 6.0;
    if (d <= -39.95)
        return "KILL";
    // Adding 0.0 turns a rounded negative zero into plain zero, so "-0.0" never shows.
    const juce::String text = diag::fixed(std::round(d * 10.0) / 10.0 + 0.0, 1);
    return d > 0.0 ? "+" + text : text;
}

juce::String filterFormat(float position, bool isSynth)
{
    if (isSynth) {
        const double cutoff = position < 0.0f ? 20.0 : 20.0 * std::pow(1000.0, std::min(1.0, static_cast<double>(position)));
        return frequencyText(cutoff);
    }
    double b = 2.0 * position - 1.0;
    if (!std::isfinite(b) || std::abs(b) < 0.01)
        return "OFF";
    b = std::clamp(b, -1.0, 1.0);
    // The left half sweeps exponentially from 20 kHz down to 80 Hz: 0.25 gives b = -0.5, about
    // 1265 Hz, shown as "LP 1.3k".
    if (b < 0.0)
        return "LP " + frequencyText(20000.0 * std::pow(0.004, -b));
    return "HP " + frequencyText(20.0 * std::pow(400.0, b));
}

} // namespace jorv::ui::channel
