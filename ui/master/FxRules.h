// The rules of the master effects bar that need no widget: the table of the knobs that work
// on a normalised scale, their positions and value texts, the value texts of the other
// knobs, the recording caption, the glide's easing, the colour EQ's frequency and gain
// words, and the bar's layout arithmetic (device widths, one device's body, the pop-up
// panels' places). MasterFxBar and MasterEqPanel apply them; the tests drive them directly.
//
// Rounding: integers shown for a time or a percentage round halves to even; every decibel
// value shown rounds halves away from zero (+3.25 dB reads "+3.3dB").
#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace jorv::master {

// Rows of kKnobs.
enum Knob : int {
    scThreshold = 0,
    scRelease,
    scRatio,
    scAttack,
    clipAmount,
    clipDrive,
    clipCeiling,
    clipSoft,
    compThreshold,
    compMix,
    compRatio,
    compAttack,
    compRelease,
    compMakeup,
    limitGain,
    limitRelease,
    limitCeiling,
};

// The devices the table's knobs belong to.
enum KnobDevice : int { sidechain = 0, clipper = 1, compressor = 2, limiter = 3 };

struct KnobSpec {
    int knob; // the row's own index
    int device; // a KnobDevice
    bool more; // an extra knob, shown in the device's MORE panel
    const char* id;
    const char* label;
    float min, max, def; // in the unit shown
    bool logarithmic;
    const char* unit; // "dB", "ms", "%", ":1"
};

inline constexpr KnobSpec kKnobs[17] = {
    {scThreshold, sidechain, false, "thr", "THR", -48.0f, 0.0f, -17.0f, false, "dB"},
    {scRelease, sidechain, false, "rel", "REL", 20.0f, 800.0f, 180.0f, true, "ms"},
    {scRatio, sidechain, true, "ratio", "RATIO", 1.0f, 20.0f, 20.0f, false, ":1"},
    {scAttack, sidechain, true, "atk", "ATK", 0.1f, 100.0f, 3.0f, true, "ms"},
    {clipAmount, clipper, false, "clip", "CLIP", 0.0f, 1.0f, 0.0f, false, "%"},
    {clipDrive, clipper, true, "drive", "DRIVE", 0.0f, 18.0f, 0.0f, false, "dB"},
    {clipCeiling, clipper, true, "ceil", "CEIL", -12.0f, 0.0f, 0.0f, false, "dB"},
    {clipSoft, clipper, true, "soft", "SOFT", 0.0f, 1.0f, 0.35f, false, "%"},
    {compThreshold, compressor, false, "thresh", "THR", -30.0f, 0.0f, 0.0f, false, "dB"},
    {compMix, compressor, false, "mix", "MIX", 0.0f, 1.0f, 1.0f, false, "%"},
    {compRatio, compressor, true, "ratio", "RATIO", 1.0f, 20.0f, 3.0f, false, ":1"},
    {compAttack, compressor, true, "attack", "ATK", 0.1f, 100.0f, 30.0f, true, "ms"},
    {compRelease, compressor, true, "release", "REL", 5.0f, 2000.0f, 80.0f, true, "ms"},
    {compMakeup, compressor, true, "makeup", "MAKEUP", 0.0f, 24.0f, 0.0f, false, "dB"},
    {limitGain, limiter, false, "gain", "GAIN", 0.0f, 12.0f, 0.0f, false, "dB"},
    {limitRelease, limiter, false, "rel", "RELEASE", 20.0f, 500.0f, 120.0f, true, "ms"},
    {limitCeiling, limiter, true, "ceil", "CEIL", -12.0f, 0.0f, -0.3f, false, "dB"},
};

// The normalised position 0-1 of a value in the row's unit (clamped to the row's range).
float knobPosition(const KnobSpec& row, float x);
// The value in the row's unit at a position (clamped to 0-1, the result to the range).
float knobValue(const KnobSpec& row, float position);
// The value at a position, in the row's unit's words: "-17.0dB", "12dB", "126ms", "35%",
// "3.0:1".
juce::String knobText(const KnobSpec& row, float position);

} // namespace jorv::master

namespace jorv::ui::fx {

// Decibels with one decimal below 9.95 in size, else whole: "6.0dB", "12dB".
juce::String dbText(float x);
// "35%".
juce::String pctText(float v);
// "120ms".
juce::String msText(float v);
// "off" near the middle, else "LP0.50" or "HP0.25".
juce::String cutoffText(float v);
// The delay's TIME: a note division ("1/8", "1/8T", "1/4.", "1bar", "2bar") when synced,
// else 4000^v ms ("63ms").
juce::String delayTimeText(float v, bool synced, int feel);
// The delay's DRIVE, v x 24 in decibels.
juce::String driveText(float v);
// A return level with two decimals, "1.00".
juce::String returnText(float v);
// The reverb's DECAY in seconds, "0.87s".
juce::String decayText(float v);
// The reverb's DAMP: "OFF" at 20 kHz, else the frequency in the colour EQ's words.
juce::String dampText(float v);

// The recording caption: "REC" when idle, else the time from `shownSeconds` (negative
// reads 0): "0:07", "12:34", "1:02:03".
juce::String recCaption(bool recording, int shownSeconds);

// The colour EQ's frequency words: "400Hz", "3.0kHz", "12kHz".
juce::String hzText(float hz);
// A typed frequency: "off..." gives `offValue`; no digit gives NaN; otherwise the leading
// number, times 1000 when the text holds a "k" ("2.5k", "2.5 kHz", "2500").
float parseHz(const juce::String& text, float offValue);
// A bell's gain: tenths rounded half away from zero, "+3.3dB", "-2.0dB", "0.0dB".
juce::String gainText(float db);

// The glide's easing at time fraction t (clamped to 0-1): 1 - (1 - t)^3.
float glideEase(double t);
// A glide channel's value at easing e: geometric for frequencies, else linear.
float glideValue(float from, float to, float e, bool logarithmic);

// ---- Layout arithmetic ----

// What the bar's layout needs to know of one device.
struct DeviceShape {
    int headerNeed = 0; // the header's width
    int fixed = 0; // switch column and meters
    int main = 0; // knobs on the bar (not in the MORE panel)
};

struct DevicePlace {
    int x = 0;
    int width = 0;
    float knobWidth = 0.0f; // of this device's knobs
    bool headerBound = false; // as wide as its header needs
};

struct BarPlaces {
    float knobWidth = 0.0f; // the bar's common knob width
    std::vector<DevicePlace> devices;
};

// The devices placed side by side from x 0 to `end` (exclusive), one pixel apart; a device
// whose header would not fit over its body gets the header's width.
BarPlaces placeDevices(const std::vector<DeviceShape>& shapes, int end);

// One device's body below its header.
struct DeviceBody {
    std::vector<juce::Rectangle<int>> knobs; // the bar's knobs in order
    juce::Rectangle<int> switchColumn; // empty without switches
    std::vector<juce::Rectangle<int>> meters;
};

// x and w of the device, its knob width, how many knobs, after which knob the switch column
// stands (-1 none), whether it has switches, the column's width, the meter count and the
// bar's height.
DeviceBody layDeviceBody(int x, int w, float knobWidth, int knobCount, int switchAfter, bool hasSwitches,
    int columnWidth, int meterCount, int height);

// The x of a panel of width `panelWidth` hung over a device whose left edge is at `deviceX`
// in a window `windowWidth` wide.
int panelX(int deviceX, int panelWidth, int windowWidth);

// The knob rectangles of a MORE panel w x h with `slots` knobs in cells `cellWidth` wide.
std::vector<juce::Rectangle<int>> moreKnobPlaces(int w, int h, int slots, float cellWidth);

} // namespace jorv::ui::fx
