// The master effects bar's plain rules: the knobs of the table keep their unit's scale (a
// logarithmic release is 126 ms at its middle) and their words; every other knob's value
// text, with decibels rounded half away from zero and times and percentages half to even;
// the recording caption across the hour; the colour EQ's frequency and gain words and typed
// frequencies; the glide's easing and its geometric frequencies; and the layout arithmetic
// (a device whose header needs more room gets it, the last device ends where it is told, the
// DELAY body reads TIME, switches, FDBK ... RTN, the panels' places and a MORE panel's knobs).
#include "ui/master/FxRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace jorv::ui::fx {
namespace {

using jorv::master::kKnobs;

TEST(FxRules, TableKnobsKeepTheirScaleAndWords)
{
    struct Case {
        int row;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {jorv::master::scThreshold, -17.0f, "-17dB"},
        {jorv::master::scThreshold, -5.25f, "-5.3dB"}, // a half rounds away from zero
        {jorv::master::scRelease, 180.0f, "180ms"},
        {jorv::master::scRatio, 20.0f, "20.0:1"},
        {jorv::master::compRatio, 3.0f, "3.0:1"},
        {jorv::master::clipAmount, 0.0f, "0%"},
        {jorv::master::clipAmount, 0.5f, "50%"},
        {jorv::master::clipSoft, 0.35f, "35%"},
        {jorv::master::limitGain, 6.0f, "6.0dB"},
        {jorv::master::limitGain, 12.0f, "12dB"},
        {jorv::master::limitGain, 9.96f, "10dB"},
        {jorv::master::limitCeiling, -0.3f, "-0.3dB"},
        {jorv::master::compAttack, 0.1f, "0ms"},
    };
    for (const auto& c : cases) {
        const auto& row = kKnobs[c.row];
        const float p = jorv::master::knobPosition(row, c.value);
        EXPECT_EQ(jorv::master::knobText(row, p), c.text) << row.id << " " << c.value;
        EXPECT_NEAR(jorv::master::knobValue(row, p), c.value, 1e-3f * std::max(1.0f, std::abs(c.value))) << row.id;
    }
    // A logarithmic release is 126 ms at its middle; positions and values are held to range.
    EXPECT_EQ(jorv::master::knobText(kKnobs[jorv::master::scRelease], 0.5f), "126ms");
    EXPECT_FLOAT_EQ(jorv::master::knobPosition(kKnobs[jorv::master::scRelease], 5000.0f), 1.0f);
    EXPECT_FLOAT_EQ(jorv::master::knobValue(kKnobs[jorv::master::scRelease], -1.0f), 20.0f);
    EXPECT_FLOAT_EQ(jorv::master::knobValue(kKnobs[jorv::master::compMakeup], std::nanf("")), 0.0f);
    for (const auto& row : kKnobs)
        EXPECT_NEAR(jorv::master::knobValue(row, jorv::master::knobPosition(row, row.def)), row.def, 1e-4f) << row.id;
}

TEST(FxRules, ValueTextsOfTheOtherKnobs)
{
    struct Case {
        juce::String shown;
        const char* text;
    };
    const Case cases[] = {
        {pctText(0.35f), "35%"},
        {pctText(0.125f), "12%"}, // 12.5 rounds to even
        {pctText(0.95f), "95%"},
        {msText(20.5f), "20ms"},
        {cutoffText(0.01f), "off"},
        {cutoffText(-0.5f), "LP0.50"},
        {cutoffText(0.25f), "HP0.25"},
        {delayTimeText(0.5f, false, 0), "63ms"},
        {delayTimeText(-0.1f, false, 0), "1ms"},
        {delayTimeText(1.0f, false, 0), "4000ms"},
        {delayTimeText(0.5f, true, 0), "1/4"},
        {delayTimeText(0.5f, true, 2), "1/4."},
        {delayTimeText(1.0f, true, 1), "2barT"},
        {delayTimeText(5.0f / 6.0f, true, 0), "1bar"},
        {delayTimeText(2.0f / 6.0f, true, 1), "1/8T"},
        {delayTimeText(-1.0f, true, 9), "1/32."},
        {driveText(0.25f), "6.0dB"},
        {driveText(1.0f), "24dB"},
        {returnText(1.0f), "1.00"},
        {decayText(0.4f), "0.87s"},
        {decayText(-1.0f), "0.20s"},
        {decayText(1.0f), "8.00s"},
        {dampText(0.0f), "OFF"},
        {dampText(0.3f), "9.2kHz"},
        {dampText(0.877f), "1.0kHz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, c.text);
}

TEST(FxRules, RecordingCaption)
{
    struct Case {
        int seconds;
        const char* text;
    };
    const Case cases[] = {{-1, "0:00"}, {0, "0:00"}, {7, "0:07"}, {59, "0:59"}, {60, "1:00"}, {754, "12:34"},
        {3599, "59:59"}, {3600, "1:00:00"}, {3661, "1:01:01"}, {3723, "1:02:03"}};
    for (const auto& c : cases)
        EXPECT_EQ(recCaption(true, c.seconds), c.text) << c.seconds;
    EXPECT_EQ(recCaption(false, 3661), "REC");
}

TEST(FxRules, ColourEqWords)
{
    struct Hz {
        float hz;
        const char* text;
    };
    const Hz hz[] = {{400.0f, "400Hz"}, {999.4f, "999Hz"}, {999.5f, "1.0kHz"}, {1234.0f, "1.2kHz"},
        {3000.0f, "3.0kHz"}, {9949.0f, "9.9kHz"}, {9950.0f, "10kHz"}, {20000.0f, "20kHz"}, {20.5f, "20Hz"}};
    for (const auto& c : hz)
        EXPECT_EQ(hzText(c.hz), c.text) << c.hz;

    struct Gain {
        float db;
        const char* text;
    };
    const Gain gains[] = {{3.25f, "+3.3dB"}, {-3.25f, "-3.3dB"}, {3.5f, "+3.5dB"}, {-2.0f, "-2.0dB"}, {0.0f, "0.0dB"},
        {0.04f, "0.0dB"}, {-0.04f, "0.0dB"}, {0.05f, "+0.1dB"}, {12.0f, "+12.0dB"}};
    for (const auto& c : gains)
        EXPECT_EQ(gainText(c.db), c.text) << c.db;

    struct Typed {
        const char* text;
        float off;
        float value;
    };
    const Typed typed[] = {{"  Off ", 20.0f, 20.0f}, {"off", 20000.0f, 20000.0f}, {"1.5K", 20.0f, 1500.0f},
        {"2.5 kHz", 20.0f, 2500.0f}, {"2500", 20.0f, 2500.0f}, {"2.5k", 20.0f, 2500.0f}, {"+800", 20.0f, 800.0f},
        {"k2", 20.0f, 0.0f}};
    for (const auto& c : typed)
        EXPECT_FLOAT_EQ(parseHz(c.text, c.off), c.value) << c.text;
    EXPECT_TRUE(std::isnan(parseHz("abc", 20.0f)));
    EXPECT_TRUE(std::isnan(parseHz("", 20.0f)));
}

TEST(FxRules, GlideEasesAndFrequenciesMoveGeometrically)
{
    EXPECT_FLOAT_EQ(glideEase(0.0), 0.0f);
    EXPECT_FLOAT_EQ(glideEase(0.5), 0.875f); // 175 of 350 ms
    EXPECT_FLOAT_EQ(glideEase(1.0), 1.0f);
    EXPECT_FLOAT_EQ(glideEase(3.0), 1.0f);
    EXPECT_FLOAT_EQ(glideEase(-1.0), 0.0f);
    EXPECT_NEAR(glideValue(200.0f, 8000.0f, 0.5f, true), 1264.9f, 0.5f);
    EXPECT_FLOAT_EQ(glideValue(0.0f, 2.0f, 0.5f, false), 1.0f);
    EXPECT_FLOAT_EQ(glideValue(0.0f, 2.0f, 0.5f, true), 1.0f) << "nothing geometric through zero";
}

TEST(FxRules, DevicesShareTheBarAndAHeaderThatNeedsRoomGetsIt)
{
    // Three devices of 2, 2 and 4 knobs over 300 pixels (298 after the two gaps).
    std::vector<DeviceShape> shapes {{40, 0, 2}, {30, 22, 2}, {50, 0, 4}};
    BarPlaces p = placeDevices(shapes, 300);
    EXPECT_FLOAT_EQ(p.knobWidth, 34.0f); // (298 - 22) / 8
    ASSERT_EQ(p.devices.size(), 3u);
    EXPECT_EQ(p.devices[0].x, 0);
    EXPECT_EQ(p.devices[0].width, 68);
    EXPECT_EQ(p.devices[1].x, 69);
    EXPECT_EQ(p.devices[1].width, 90);
    EXPECT_EQ(p.devices[2].x, 160);
    EXPECT_EQ(p.devices[2].x + p.devices[2].width, 300) << "the last device ends where it is told";

    // A header of 200 does not fit over 2 knobs: that device is exactly its header wide, and
    // the other devices' knobs share the rest.
    shapes[0].headerNeed = 200;
    shapes[2].headerNeed = 40;
    p = placeDevices(shapes, 300);
    EXPECT_TRUE(p.devices[0].headerBound);
    EXPECT_FALSE(p.devices[1].headerBound);
    EXPECT_FALSE(p.devices[2].headerBound);
    EXPECT_EQ(p.devices[0].width, 200);
    EXPECT_FLOAT_EQ(p.devices[0].knobWidth, 100.0f) << "its knobs share its own width";
    EXPECT_FLOAT_EQ(p.knobWidth, 12.0f); // (298 - 200 - 22) / 6
    EXPECT_EQ(p.devices[1].x, 201);
    EXPECT_EQ(p.devices[2].x + p.devices[2].width, 300);

    // The second pass marks a device the narrower knobs no longer carry (60 > 4 x 12), and
    // the knob width is not computed a third time.
    shapes[2].headerNeed = 60;
    p = placeDevices(shapes, 300);
    EXPECT_TRUE(p.devices[2].headerBound);
    EXPECT_FLOAT_EQ(p.knobWidth, 12.0f);
    EXPECT_EQ(p.devices[2].width, 300 - p.devices[2].x);
    EXPECT_EQ(p.devices[2].x + p.devices[2].width, 300);

    EXPECT_FLOAT_EQ(placeDevices({}, 120).knobWidth, 120.0f);
    const BarPlaces tiny = placeDevices({{10, 0, 1}}, 0);
    EXPECT_GE(tiny.knobWidth, 0.0f);
}

TEST(FxRules, DelayBodyReadsTimeSwitchesThenTheRestToTheEdge)
{
    // DELAY: 5 knobs of 40 after x 100, the switch column after TIME, no meters.
    const DeviceBody body = layDeviceBody(100, 260, 40.0f, 5, 0, true, 60, 0, 81);
    ASSERT_EQ(body.knobs.size(), 5u);
    EXPECT_EQ(body.knobs[0], juce::Rectangle<int>(101, 22, 38, 57)); // TIME
    EXPECT_EQ(body.switchColumn, juce::Rectangle<int>(140, 18, 60, 63));
    EXPECT_EQ(body.knobs[1], juce::Rectangle<int>(201, 22, 38, 57)); // FDBK
    EXPECT_EQ(body.knobs[4].getRight(), 360 - 1) << "RTN reaches the device's edge";

    // With meters the last knob keeps its width and the last meter takes the rest.
    const DeviceBody sc = layDeviceBody(0, 120, 30.0f, 2, -1, false, 0, 2, 81);
    EXPECT_EQ(sc.knobs[1], juce::Rectangle<int>(31, 22, 28, 57));
    EXPECT_EQ(sc.meters[0], juce::Rectangle<int>(60, 22, 22, 57));
    EXPECT_EQ(sc.meters[1], juce::Rectangle<int>(82, 22, 38, 57));
    EXPECT_TRUE(sc.switchColumn.isEmpty());

    const DeviceBody squashed = layDeviceBody(0, 50, 25.0f, 2, -1, false, 0, 1, 10);
    EXPECT_EQ(squashed.knobs[0].getHeight(), 0);
    EXPECT_EQ(squashed.meters[0].getHeight(), 0);
}

TEST(FxRules, PanelsHangOverTheirDevice)
{
    EXPECT_EQ(panelX(600, 320, 1420), 599);
    EXPECT_EQ(panelX(1300, 320, 1420), 1100);
    EXPECT_EQ(panelX(0, 320, 1420), 0);
    EXPECT_EQ(panelX(50, 320, 200), 0) << "a window narrower than the panel";

    const auto knobs = moreKnobPlaces(134, 81, 3, 44.0f);
    ASSERT_EQ(knobs.size(), 3u);
    EXPECT_EQ(knobs[0], juce::Rectangle<int>(2, 22, 42, 56));
    EXPECT_EQ(knobs[1], juce::Rectangle<int>(46, 22, 42, 56));
    EXPECT_EQ(knobs[2], juce::Rectangle<int>(90, 22, 42, 56));
    EXPECT_EQ(moreKnobPlaces(200, 81, 1, 44.0f)[0].getX(), 79) << "centred";
    EXPECT_TRUE(moreKnobPlaces(200, 81, 0, 44.0f).empty());
}

} // namespace
} // namespace jorv::ui::fx
