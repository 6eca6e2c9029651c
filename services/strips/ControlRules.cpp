/*
 * Turns a player's settings into the words, flags and shown values of its control row. The
 * functions hold no state: each works from its arguments, and the tempo rules share one
 * TempoFacts, with bpmInert feeding rateDrive. Number texts go through roundedText or diag::fixed,
 * except those that are cut to whole numbers.
 */
#include "services/strips/ControlRules.h"

#include "app/Diagnostics.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

juce::String roundedText(double value, int decimals)
{
    if (!std::isfinite(value))
        return diag::fixed(0.0, decimals);
    const double scale = std::pow(10.0, std::clamp(decimals, 0, 9));
    // Rounding here first settles halves away from zero before the text is made: 0.125 at two
    // decimals is 12.5, then 13, then 0.13.
    return diag::fixed(std::round(value * scale) / scale + 0.0, decimals); // + 0.0: no "-0"
}

juce::String loopLengthLabel(int n)
{
    if (n == 0)
        return "Free";
    if (n < 0)
        return "All";
    if (n % 100 == 0)
        return juce::String(n / 100) + (n == 100 ? " bar" : " bars");
    return diag::fixed(n / 100.0, 2) + " bar";
}

juce::String loopLengthShort(int n)
{
    if (n == 0)
        return "FREE";
    if (n < 0)
        return "ALL";
    if (n % 100 == 0)
        return juce::String(n / 100);
    if (n == 75)
        return "3/4";
    if (n == 50)
        return "1/2";
    if (n == 25)
        return "1/4";
    return diag::fixed(n / 100.0, 1);
}

int loopLengthIndex(int n)
{
    for (std::size_t i = 0; i < kLoopLengths.size(); ++i)
        if (kLoopLengths[i] == n)
            return static_cast<int>(i);
    return -1;
}

juce::String sliceGridLabel(int g)
{
    // The division is exact for powers of two such as 4, giving "1/8"; max() keeps a grid of 0
    // from dividing by zero.
    if (g < 32)
        return "1/" + juce::String(32 / std::max(1, g));
    // Converts 32nds to the hundredths loopLengthLabel expects: 64 * 100 / 32 = 200, "2 bars".
    if (g % 32 == 0)
        return loopLengthLabel(g * 100 / 32);
    return diag::fixed(g / 32.0, 2) + " bar";
}

int sliceGridIndex(int g)
{
    for (std::size_t i = 0; i < kSliceGrids.size(); ++i)
        if (kSliceGrids[i] == g)
            return static_cast<int>(i);
    return -1;
}

namespace controls {

bool followsProjectTempo(const TempoFacts& p)
{
    if (p.mode != kLoop && (p.mode == kKit || p.pitchMode || p.poly))
        return true;
    // A one-shot without a manual tempo shows the project's but is not inert, so an edit can still
    // be written, unlike in the cases above.
    return p.mode == kOneShot && !p.bpmManual;
}

bool bpmInert(const TempoFacts& p)
{
    return p.mode != kLoop && (p.mode == kKit || p.pitchMode || p.poly);
}

bool bpmEditWrites(const TempoFacts& p)
{
    if (p.mode == kLoop)
        return true;
    return (p.mode == kOneShot || p.mode == kSlice || p.mode == kSynth) && !p.pitchMode && !p.poly;
}

float bpmShown(double tempo)
{
    // NaN and infinity become 20, which the clamp below then lifts to 40.
    const double t = std::isfinite(tempo) ? std::max(tempo, 20.0) : 20.0;
    return static_cast<float>(std::clamp(t, 40.0, 300.0));
}

bool turntableDefault(int mode, int instrument, bool pitchModeNow)
{
    if (mode == kLoop && instrument < 0)
        return pitchModeNow;
    return !(mode == kLoop && instrument >= 11 && instrument <= 17);
}

RateDrive rateDrive(const TempoFacts& p, float pitchSemitones, float detuneCents)
{
    RateDrive r;
    const bool turntable = p.pitchMode || p.poly;
    const bool shifted = pitchSemitones != 0.0f || detuneCents != 0.0f;
    r.inert = bpmInert(p);
    r.tempoDrives = p.mode == kLoop && !shifted && turntable;
    // Never true together with tempoDrives, which needs an unshifted loop. A player that is
    // neither in pitch mode nor poly sets neither flag and keeps both captions at 0.65.
    r.pitchDrives = turntable && (p.mode != kLoop || shifted);
    if (r.tempoDrives) {
        r.bpmCaptionAlpha = 1.0f;
        r.pitchCaptionAlpha = 0.38f;
    } else if (r.pitchDrives) {
        r.bpmCaptionAlpha = 0.38f;
        r.pitchCaptionAlpha = 1.0f;
    }
    return r;
}

juce::String bpmText(bool isTrack, double trackBpm, float value)
{
    if (!isTrack)
        return roundedText(value, 1);
    // Written as a negation so that NaN also gets the dash.
    if (!(trackBpm > 0.0))
        return juce::String(juce::CharPointer_UTF8("\xe2\x80\x93"));
    const double whole = std::round(trackBpm);
    // 127.996 shows as "128", 127.99 as "127.99".
    if (std::abs(trackBpm - whole) <= 0.005)
        return juce::String(static_cast<juce::int64>(whole));
    return roundedText(trackBpm, 2);
}

float trackBpmShown(double trackBpm)
{
    const double t = trackBpm > 0.0 ? trackBpm : 120.0;
    return static_cast<float>(std::clamp(t, 40.0, 300.0));
}

juce::String msText(float ms)
{
    // The cast drops the fraction, so 999.9 stays "999ms" and does not reach 1000.
    return juce::String(static_cast<int>(ms)) + "ms";
}

juce::String releaseText(float ms)
{
    if (ms < 1000.0f)
        return msText(ms);
    return roundedText(ms / 1000.0, 1) + "s";
}

juce::String cutsText(float cuts)
{
    return juce::String(static_cast<int>(cuts));
}

juce::String pitchText(float semitones, bool signedForm)
{
    juce::String t = roundedText(semitones, 2);
    // The sign is judged on the rounded text: -0.001 has become "0.00" and gets a plus.
    if (signedForm && !t.startsWith("-"))
        t = "+" + t;
    return t + "st";
}

RecLoopDress recLoopDress(bool bound, int mode, bool loopTake, bool overdub)
{
    // A loop player that is not bound falls through to the overdub words.
    if (bound && mode == kLoop)
        return {"LOOP", 0, loopTake};
    return overdub ? RecLoopDress {"OVR", 1, true} : RecLoopDress {"REP", 2, false};
}

juce::String modeListText(int mode, bool isTrack)
{
    // Keeps the index inside kModeWords for a mode out of range.
    const int m = std::clamp(mode, 0, 4);
    const juce::String word = m == kLoop && isTrack ? juce::String("TRACK") : juce::String(kModeWords[static_cast<std::size_t>(m)]);
    return word + juce::String(juce::CharPointer_UTF8(" \xe2\x96\xbe"));
}

} // namespace controls

} // namespace jorv::ui
