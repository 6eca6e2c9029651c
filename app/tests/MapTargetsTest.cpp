// The mapping registry drives each kind of widget as a user would: a value lands in the
// widget's range (linear or logarithmic, reversed ranges included) and reports through the
// widget's own change callback only when it changes; toggles are level-driven and click only
// when the wanted side differs; presses fire from 0.5 up; choices spread their items over
// 0-1. A repeated id replaces its target in place, and unknown ids are ignored.
#include "app/widgets/MapTargets.h"

#include "app/widgets/Faders.h"
#include "app/widgets/Icons.h"
#include "app/widgets/Knob.h"
#include "app/widgets/NumberField.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "tests/support/GuiHome.h"

#include <gtest/gtest.h>

namespace {

using namespace jorv::ui;

TEST(MapRegistryTest, ValuesAreClampedTogglesLevelDrivenPressesFireFromTheMiddle)
{
    // Declared first, so it is destroyed last and outlives the registry and the widgets.
    jorv::test::GuiHome env;
    MapRegistry r;
    std::vector<float> values;
    int presses = 0;
    r.addValue(
        "v", "V", "G", TargetKind::Value, [&](float v) { values.push_back(v); }, {}, nullptr);
    r.addAction("p", "P", "G", [&] { ++presses; });
    Pill pill("ON", juce::Colours::red);
    int clicks = 0;
    // The registry only clicks; flipping the state is left to the callback, as in a real owner.
    // Without the flip the pill would still read as off and the next apply of 1.0 would click
    // again.
    pill.onClick = [&] {
        ++clicks;
        pill.on = !pill.on;
    };
    r.addToggle("t", "T", "G", pill);

    r.apply("v", 1.7f);
    r.apply("v", -0.2f);
    r.apply("v", 0.25f);
    // Values outside 0 to 1 are clamped before the setter sees them: 1.7 arrives as 1 and -0.2 as
    // 0.
    EXPECT_EQ(values, (std::vector<float> {1.0f, 0.0f, 0.25f}));

    r.apply("p", 0.3f);
    EXPECT_EQ(presses, 0);
    r.apply("p", 0.5f);
    r.apply("p", 1.0f);
    EXPECT_EQ(presses, 2);

    r.apply("t", 0.5f);
    EXPECT_TRUE(pill.on);
    r.apply("t", 1.0f); // already on: no click
    EXPECT_EQ(clicks, 1);
    r.apply("t", 0.49f);
    EXPECT_FALSE(pill.on);
    EXPECT_EQ(clicks, 2);

    r.apply("unknown", 1.0f); // ignored
    // A target with a getter but no setter: applying a value to it must do nothing, not call an
    // empty function.
    r.addValue(
        "noset", "N", "G", TargetKind::Value, {}, [] { return 0.5f; }, nullptr);
    r.apply("noset", 1.0f);
    EXPECT_EQ(r.find("unknown"), nullptr);
    ASSERT_NE(r.find("p"), nullptr);
    EXPECT_EQ(r.find("p")->targetKind(), TargetKind::Press);
    // A plain action has no state to report, so its getter stays empty and callers must test it
    // before calling.
    EXPECT_FALSE(r.find("p")->get);
}

TEST(MapRegistryTest, ARepeatedIdIsReplacedInPlace)
{
    jorv::test::GuiHome env;
    MapRegistry r;
    Fader a(juce::Colours::red), b(juce::Colours::blue);
    r.addFader("m.volume", "OLD", "MASTER", a);
    // A second entry behind the first shows that the replacement keeps its place and is not moved
    // to the end.
    r.addFader("x", "X", "MASTER", a);
    r.addFader("m.volume", "MASTER VOLUME", "MIXER", b);
    // ASSERT, because the lines below index the list.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r.all()[0].id, "m.volume");
    EXPECT_EQ(r.all()[0].label, "MASTER VOLUME");
    EXPECT_EQ(r.all()[0].group, "MIXER");
    EXPECT_EQ(r.all()[0].highlight, &b);
    r.apply("m.volume", 0.4f);
    EXPECT_FLOAT_EQ(b.value, 0.4f);
    // The old fader must no longer follow the id it was registered under.
    EXPECT_NE(a.value, 0.4f);
}

TEST(MapRegistryTest, KnobsAndNumberFieldsLandInTheirRangeAndReportOnlyChanges)
{
    jorv::test::GuiHome env;
    MapRegistry r;
    Knob knob("GAIN", -24.0f, 24.0f, 10.0f, juce::Colours::red);
    knob.value = 10.0f;
    std::vector<float> reported;
    knob.onChange = [&](float v) { reported.push_back(v); };
    r.addKnob("k", "K", "G", knob);
    // The middle of -24 to 24 is 0. The second apply lands on the same value, so only one report
    // is expected.
    r.apply("k", 0.5f);
    r.apply("k", 0.5f);
    EXPECT_EQ(reported, std::vector<float> {0.0f});
    EXPECT_FLOAT_EQ(r.find("k")->get(), 0.5f);

    Knob flat("F", 3.0f, 3.0f, 3.0f, juce::Colours::red);
    r.addKnob("flat", "F", "G", flat);
    // Equal ends leave no range to divide by; the getter gives 0.
    EXPECT_EQ(r.find("flat")->get(), 0.0f);

    struct Case {
        float minimum, maximum;
        bool log;
        float v;
        float expected;
    };
    // Logarithmic travel multiplies: 20 * 1000^0.5 is about 632.46, where the linear middle is 20
    // + 0.5 * 19980 = 10010. A minimum of 0 has no logarithm, hence the linear fallback.
    const Case cases[] = {
        {20.0f, 20000.0f, true, 0.5f, 632.45553f},
        {20.0f, 20000.0f, false, 0.5f, 10010.0f},
        {0.0f, 100.0f, true, 0.5f, 50.0f}, // a minimum of 0 is linear even when logarithmic
        {20.0f, 20000.0f, true, 1.0f, 20000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << " " << c.log << " " << c.v);
        NumField field(c.minimum, c.maximum, 1.0f, juce::Colours::red);
        field.logarithmic = c.log;
        // A marker below every expected value, so a callback that never ran shows up as a failure.
        float got = -1.0f;
        field.onChange = [&](float v) { got = v; };
        // Reusing the id replaces the target of the previous pass, so apply and find reach this
        // pass's field.
        r.addNum("n", "N", "G", field);
        r.apply("n", c.v);
        EXPECT_NEAR(got, c.expected, c.expected * 1e-5f);
        // The getter has to invert the setter's mapping, logarithmic or not, and return the
        // position that was applied.
        EXPECT_NEAR(r.find("n")->get(), c.v, 1e-5f);
    }
}

// Five items make four steps, so a position is multiplied by 4 and rounded to an index, and the
// getter divides the index by 4.
TEST(MapRegistryTest, ChoicesSpreadTheirItemsOverTheTravel)
{
    jorv::test::GuiHome env;
    MapRegistry r;
    SelectField field(juce::Colours::red);
    field.items = {"a", "b", "c", "d", "e"};
    std::vector<int> picked;
    field.onChange = [&](int i) { picked.push_back(i); };
    r.addChoice("c", "C", "G", field);
    r.apply("c", 0.3f); // 1.2 -> 1
    r.apply("c", 0.375f); // 1.5 -> 2, halves away from zero
    r.apply("c", 0.375f); // unchanged
    EXPECT_EQ(picked, (std::vector<int> {1, 2}));
    // Set directly on the widget: the getter reads the live index, here 3 / 4, and not the last
    // applied value.
    field.index = 3;
    EXPECT_FLOAT_EQ(r.find("c")->get(), 0.75f);
    // A single item leaves no steps to divide by, so the position is 0. With no items at all,
    // apply must pick nothing.
    field.items = {"only"};
    EXPECT_EQ(r.find("c")->get(), 0.0f);
    field.items.clear();
    r.apply("c", 1.0f);
    EXPECT_EQ(picked.size(), 2u);
}

TEST(MapRegistryTest, IconButtonsAsTogglesAndPresses)
{
    jorv::test::GuiHome env;
    MapRegistry r;
    IconButton button("+", 10.0f, juce::Colours::red);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    r.addPress("press", "P", "G", button);
    // The same button under two ids, to set the two behaviours side by side: a toggle compares the
    // wanted side with the button's state, a press clicks whatever the state is.
    r.addToggle("toggle", "T", "G", button);
    button.on = true;
    // Unlike a plain action, a press bound to a button has a getter, which reports whether the
    // button is lit.
    EXPECT_EQ(r.find("press")->get(), 1.0f);
    r.apply("toggle", 1.0f); // already on
    r.apply("press", 0.9f);
    EXPECT_EQ(clicks, 1);
    button.onClick = nullptr; // an empty callback is never called
    // Calling an empty std::function would throw, so getting past this line is the check.
    r.apply("press", 1.0f);
}

} // namespace
