/*
 * Converts effect knobs between a 0 to 1 travel and their values, words those values for the
 * display, reads typed frequencies back, and works out where devices, knobs and meters sit in
 * whole pixels. Nothing is kept between calls, so the results depend on the arguments and constant
 * tables. A knob's text runs from its position through `knobValue` to the formatter its unit
 * selects. Layout goes from the outside in: `placeDevices` settles device places and a shared knob
 * width, which has the form `layDeviceBody` takes to divide one device.
 */
#include "ui/master/FxRules.h"

#include "app/Diagnostics.h"
#include "jorv/dsp/DelayLine.h"
#include "services/strips/ControlRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace jorv::master {

namespace {

// A clamp lets NaN through because comparisons with it are false, so values pass here first.
float finiteOr(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

} // namespace

// Inverse of `knobValue` within the row's range. A logarithmic row measures ratios: with min 20
// and max 20000, x = 200 gives log 10 / log 1000, about 0.33. An empty range gives 0 instead of
// dividing by zero. The clamp needs min <= max.
float knobPosition(const KnobSpec& row, float x)
{
    const float a = row.min;
    const float b = row.max;
    x = std::clamp(finiteOr(x, row.def), a, b);
    if (row.logarithmic && a > 0.0f && b > a)
        return std::clamp(std::log(x / a) / std::log(b / a), 0.0f, 1.0f);
    return b > a ? std::clamp((x - a) / (b - a), 0.0f, 1.0f) : 0.0f;
}

// A logarithmic row needs a positive min and a max above it, as in `knobPosition`; otherwise the
// travel is linear. A non-finite position reads as the minimum.
float knobValue(const KnobSpec& row, float position)
{
    const float a = row.min;
    const float b = row.max;
    const float p = std::clamp(finiteOr(position, 0.0f), 0.0f, 1.0f);
    const float x = row.logarithmic && a > 0.0f && b > a ? a * std::pow(b / a, p) : a + (b - a) * p;
    // The power can land a rounding error outside the range, so the result is clamped once more.
    return std::clamp(x, a, b);
}

juce::String knobText(const KnobSpec& row, float position)
{
    const float x = knobValue(row, position);
    const juce::String unit(row.unit);
    if (unit == "dB")
        return ui::fx::dbText(x);
    if (unit == "ms")
        return ui::fx::msText(x);
    // Percent rows hold fractions: 0.5 shows as 50%.
    if (unit == "%")
        return ui::fx::pctText(x);
    if (unit == ":1")
        return ui::roundedText(x, 1) + ":1";
    return ui::roundedText(x, 2);
}

} // namespace jorv::master

namespace jorv::ui::fx {

namespace {

// Halves to even, as the times and percentages are shown.
juce::String evenInteger(double v)
{
    if (!std::isfinite(v))
        return "0";
    return juce::String(static_cast<juce::int64>(std::nearbyint(v)));
}

juce::String twoDigits(int n)
{
    return (n < 10 ? "0" : "") + juce::String(n);
}

constexpr float kDampScale = 7639.437f;

} // namespace

juce::String dbText(float x)
{
    if (!std::isfinite(x))
        x = 0.0f;
    // The switch sits at 9.95 so that a value which would round to 10.0 is already shown whole, as
    // 10dB.
    if (std::abs(x) < 9.95f)
        return roundedText(x, 1) + "dB";
    return juce::String(static_cast<juce::int64>(std::llround(x))) + "dB";
}

juce::String pctText(float v)
{
    return evenInteger(static_cast<double>(v) * 100.0) + "%";
}

juce::String msText(float v)
{
    return evenInteger(v) + "ms";
}

juce::String cutoffText(float v)
{
    // Values within 0.02 of the centre count as off; beyond that the sign picks the side and the
    // magnitude is the number shown.
    if (!std::isfinite(v) || std::abs(v) < 0.02f)
        return "off";
    return (v < 0.0f ? "LP" : "HP") + diag::fixed(std::abs(v), 2);
}

juce::String delayTimeText(float v, bool synced, int feel)
{
    if (!std::isfinite(v))
        v = 0.0f;
    if (synced) {
        // Seven divisions share the travel, so 0.5 * 6 selects index 3. Limiting v before rounding
        // keeps large input inside the table.
        const int index = v < 0.0f ? 0 : static_cast<int>(std::lround(std::min(v, 1.0f) * 6.0f));
        juce::String name(dsp::kDelayDivisions[std::clamp(index, 0, 6)].label);
        name = name.removeCharacters(" ").replace("bars", "bar");
        return name + dsp::kDelayFeels[std::clamp(feel, 0, 2)].labelSuffix;
    }
    // Free time is exponential: 0 gives 1 ms, 0.5 about 63 ms and 1 gives 4000 ms.
    const double ms = v < 0.0f ? 1.0 : std::pow(4000.0, static_cast<double>(std::min(v, 1.0f)));
    return evenInteger(ms) + "ms";
}

juce::String driveText(float v)
{
    return dbText((std::isfinite(v) ? v : 0.0f) * 24.0f);
}

juce::String returnText(float v)
{
    return diag::fixed(std::isfinite(v) ? v : 0.0f, 2);
}

juce::String decayText(float v)
{
    // Exponential from 0.2 s at 0 to 8 s at 1; the middle is about 1.26 s.
    const double seconds
        = !std::isfinite(v) || v < 0.0f ? 0.2 : 200.0 * std::pow(40.0, static_cast<double>(std::min(v, 1.0f))) / 1000.0;
    return diag::fixed(seconds, 2) + "s";
}

juce::String dampText(float v)
{
    // Higher settings mean a lower frequency: 0.5 gives about 5295 Hz, and 1 gives 0, which the
    // clamp lifts to 1000. The fixed number is the formula's result at 1e-6, standing in where the
    // logarithm has no finite value; it clamps to the top and so reads OFF.
    const float hz = !std::isfinite(v) || v < 1e-6f ? 105542.73f : -kDampScale * std::log(std::min(v, 1.0f));
    const float f = std::clamp(hz, 1000.0f, 20000.0f);
    return f >= 19999.5f ? juce::String("OFF") : hzText(f);
}

juce::String recCaption(bool recording, int shownSeconds)
{
    if (!recording)
        return "REC";
    const int s = std::max(0, shownSeconds);
    // Hours appear from 3600 seconds on: 125 reads 2:05 and 3725 reads 1:02:05.
    if (s < 3600)
        return juce::String(s / 60) + ":" + twoDigits(s % 60);
    return juce::String(s / 3600) + ":" + twoDigits(s / 60 % 60) + ":" + twoDigits(s % 60);
}

juce::String hzText(float hz)
{
    if (!std::isfinite(hz))
        hz = 0.0f;
    // The limits sit where rounding would change the form: 999.5 moves to kHz instead of reading
    // 1000Hz, and 9950 moves to whole kHz.
    if (hz < 999.5f)
        return evenInteger(hz) + "Hz";
    if (hz < 9950.0f)
        return roundedText(hz / 1000.0, 1) + "kHz";
    return juce::String(static_cast<juce::int64>(std::llround(hz / 1000.0))) + "kHz";
}

// NaN means no digit was typed, so callers must test for it before use. The result is not limited
// to a range. "1.5k" and "1.5 kHz" both give 1500.
float parseHz(const juce::String& typed, float offValue)
{
    const juce::String text = typed.trim().toLowerCase();
    if (text.startsWith("off"))
        return offValue;
    if (!text.containsAnyOf("0123456789"))
        return std::numeric_limits<float>::quiet_NaN();
    // The leading number, read without the locale; text that does not start with one reads 0.
    const std::string s = text.toStdString();
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // `from_chars` rejects a leading plus sign.
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec != std::errc())
        value = 0.0;
    if (text.containsChar('k'))
        value *= 1000.0;
    return static_cast<float>(value);
}

juce::String gainText(float db)
{
    // Rounding to tenths comes before the sign is chosen, so -0.04 reads 0.0dB without a minus.
    const double tenths = std::isfinite(db) ? std::round(static_cast<double>(db) * 10.0) : 0.0;
    if (tenths == 0.0)
        return "0.0dB";
    return (tenths > 0.0 ? "+" : "") + diag::fixed(tenths / 10.0, 1) + "dB";
}

// Cubic ease-out, fast first and slow at the end: half the time covers 0.875 of the way.
float glideEase(double t)
{
    const double c = 1.0 - std::clamp(t, 0.0, 1.0);
    return static_cast<float>(1.0 - c * c * c);
}

// A logarithmic glide moves by equal ratios: halfway from 100 to 1600 is 400, where the linear one
// gives 850. Ends at or below zero fall back to linear.
float glideValue(float from, float to, float e, bool logarithmic)
{
    if (logarithmic && from > 0.0f && to > 0.0f)
        return from * std::pow(to / from, e);
    return from + (to - from) * e;
}

// ---- Layout arithmetic ----

namespace {

int evenRound(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

} // namespace

// Example: end 201, two devices with fixed 10, main 2 and 3. One gap leaves 200, so knobs get (200
// - 20) / 5 = 36. If the first header needs 90, more than 10 + 72, that device takes 90 and the
// other's knobs get (200 - 100) / 3 = 33.
BarPlaces placeDevices(const std::vector<DeviceShape>& shapes, int end)
{
    BarPlaces out;
    const int n = static_cast<int>(shapes.size());
    const int avail = end - std::max(0, n - 1);
    if (n == 0) {
        out.knobWidth = static_cast<float>(std::max(0, avail));
        return out;
    }
    out.devices.resize(shapes.size());

    int sumFixed = 0;
    int sumMain = 0;
    for (const auto& s : shapes) {
        sumFixed += s.fixed;
        sumMain += s.main;
    }
    int knobWidth = std::max(0, (avail - sumFixed) / std::max(1, sumMain));
    // Marks devices whose header is wider than their knobs would make them, and reports whether
    // any mark is new. Marks are not cleared.
    const auto boundBy = [&](int width) {
        bool any = false;
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const auto& s = shapes[i];
            if (!out.devices[i].headerBound && s.headerNeed > s.fixed + s.main * width) {
                out.devices[i].headerBound = true;
                any = true;
            }
        }
        return any;
    };
    if (boundBy(knobWidth)) {
        int taken = 0;
        int main = 0;
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            if (out.devices[i].headerBound) {
                taken += shapes[i].headerNeed;
            } else {
                taken += shapes[i].fixed;
                main += shapes[i].main;
            }
        }
        knobWidth = std::max(0, (avail - taken) / std::max(1, main));
        // The new width can leave further headers short of room, so they are marked before
        // placing.
        boundBy(knobWidth);
    }
    out.knobWidth = static_cast<float>(knobWidth);

    double d = 0.0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const auto& s = shapes[i];
        auto& place = out.devices[i];
        const double f
            = place.headerBound ? static_cast<double>(s.headerNeed) : static_cast<double>(s.fixed + s.main * knobWidth);
        const int x = evenRound(d);
        // The last device runs to `end` and takes up the pixels the division left over; above, it
        // gets 110 rather than 109.
        const int e = i + 1 == shapes.size() ? end : evenRound(d + f);
        place.x = x;
        place.width = e - x;
        place.knobWidth = place.headerBound && s.main > 0 ? static_cast<float>((place.width - s.fixed) / s.main)
                                                          : static_cast<float>(knobWidth);
        d += f + 1.0;
    }
    return out;
}

DeviceBody layDeviceBody(int x, int w, float knobWidth, int knobCount, int switchAfter, bool hasSwitches,
    int columnWidth, int meterCount, int height)
{
    DeviceBody body;
    const int kh = std::max(0, height - 24);
    // The running edge stays fractional and is rounded per edge, so neighbours share edges and
    // errors do not add up: width 33.5 from 0 gives edges 0, 34, 67, 100.
    double p = x;
    for (int j = 0; j < knobCount; ++j) {
        const int left = evenRound(p);
        // The last knob stretches to the device's edge unless meters or the switch position follow
        // it.
        const bool reachesEdge = j == knobCount - 1 && meterCount == 0 && j != switchAfter;
        const int right = reachesEdge ? x + w : evenRound(p + knobWidth);
        body.knobs.emplace_back(left + 1, 22, std::max(0, right - left - 2), kh);
        p += knobWidth;
        if (j == switchAfter && hasSwitches) {
            body.switchColumn = {evenRound(p), 18, columnWidth, std::max(0, height - 18)};
            p += columnWidth;
        }
    }
    for (int m = 0; m < meterCount; ++m) {
        const int left = evenRound(p);
        const int right = m == meterCount - 1 ? x + w : evenRound(p + 22.0);
        body.meters.emplace_back(left, 22, right - left, std::max(0, height - 24));
        p += 22.0;
    }
    return body;
}

int panelX(int deviceX, int panelWidth, int windowWidth)
{
    // The panel starts one pixel left of its device, or further left to fit: window 800, panel
    // 300, device at 600 gives 500.
    if (deviceX < 1)
        return 0;
    return std::min(std::max(0, windowWidth - panelWidth), deviceX - 1);
}

std::vector<juce::Rectangle<int>> moreKnobPlaces(int w, int h, int slots, float cellWidth)
{
    std::vector<juce::Rectangle<int>> out;
    if (slots <= 0)
        return out;
    const double avail = std::max(0, w - 2);
    const double c = cellWidth;
    // Centres the row inside one-pixel margins: w 302 with four cells of 60 starts at 31. A row
    // too wide starts at 1 and runs past the right.
    const double s = std::max(0.0, (avail - c * slots) / 2.0) + 1.0;
    for (int i = 0; i < slots; ++i) {
        const int left = static_cast<int>(std::lround(s + c * i));
        const int right = static_cast<int>(std::lround(s + c * (i + 1)));
        out.emplace_back(left + 1, 22, std::max(0, right - left - 2), std::max(0, h - 25));
    }
    return out;
}

} // namespace jorv::ui::fx
