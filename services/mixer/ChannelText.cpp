/*
 * Turns row positions and gain values into the short texts the strips show. Band and filter
 * positions pass through the rail's laws before they are worded; pan, sends, volume and input gain
 * are computed here. Decimals go through roundedText, and whole numbers through nearestEven.
 */
#include "services/mixer/ChannelText.h"

#include "services/strips/ControlRules.h"
#include "services/strips/RailRules.h"
#include "services/strips/SynthSpell.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui::channel {

namespace {

// The nearest whole number, a tie going to the even one.
long long nearestEven(double v)
{
    // nearbyint follows the current rounding mode, whose default sends ties to even: 2.5 gives 2,
    // 3.5 gives 4.
    return static_cast<long long>(std::nearbyint(v));
}

juce::String cutoffWords(double hz)
{
    if (hz >= 1000.0)
        return roundedText(hz / 1000.0, 1) + "k";
    return juce::String(nearestEven(hz));
}

} // namespace

juce::String bandFormat(float v)
{
    const float p = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    if (p == 0.5f)
        return "0.0";
    const float d = rail::bandGainDb(p);
    if (d <= -39.95f)
        return "KILL";
    const juce::String text = roundedText(d, 1);
    return d > 0.0f ? "+" + text : text;
}

juce::String filterFormat(float v, bool isSynth)
{
    if (isSynth)
        return spell(jorv::synth::FltCutoff, rail::synthCutoff(v));
    // b runs from -1 to 1, so "OFF" covers positions of about 0.495 to 0.505; a non-finite
    // position counts as the middle.
    const float b = 2.0f * (std::isfinite(v) ? v : 0.5f) - 1.0f;
    if (std::abs(b) < 0.01f)
        return "OFF";
    const auto cut = rail::filterCutoffs(v);
    return b < 0.0f ? "LP " + cutoffWords(cut.lpHz) : "HP " + cutoffWords(cut.hpHz);
}

juce::String panText(float v)
{
    // Position 0.325 gives -35, shown as "L 35": the letter carries the sign.
    const long long n = nearestEven((static_cast<double>(v) - 0.5) * 200.0);
    if (n == 0)
        return "C";
    return n < 0 ? "L " + juce::String(-n) : "R " + juce::String(n);
}

juce::String sendText(float v)
{
    return juce::String(nearestEven(static_cast<double>(v) * 100.0)) + "%";
}

juce::String volumeText(float volume)
{
    // The negated test also catches NaN, which fails every comparison, and keeps zero out of the
    // logarithm.
    if (!(volume > 0.0001f))
        return "-inf";
    const double db = 20.0 * std::log10(static_cast<double>(volume));
    const juce::String text = roundedText(db, 1);
    return (db > 0.05 ? "+" + text : text) + "dB";
}

float inputGainDb(float v)
{
    if (v < 0.0f || std::isnan(v))
        return -24.0f;
    return (std::min(v, 1.0f) - 0.5f) * 48.0f;
}

juce::String inputGainText(float v)
{
    const float d = inputGainDb(v);
    if (d >= 0.05f)
        return "+" + roundedText(d, 1) + "dB";
    if (d <= -0.05f)
        return roundedText(d, 1) + "dB";
    return "0.0dB";
}

} // namespace jorv::ui::channel
