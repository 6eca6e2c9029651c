// The colour EQ control and the return EQ panel: a new control is wholly off (its six fields
// read OFF, 400Hz, 0.0dB, 3.0kHz, 0.0dB, OFF, faded, and its handles hollow); values from the
// program are clamped and snapped and notify only when asked and changed; dragging a handle of
// the reverb's panel writes only the reverb return's targets, once per changed value, holds a
// cut at its end, snaps a bell within 0.25 dB to exactly 0 and moves a quarter as far with
// shift; a click on overlapping handles takes the one drawn on top; the wheel steps a bell by
// 0.5 dB and passes on elsewhere; a double click switches a handle off; typed fields reach the
// engine; the panel shows the engine's targets without echoing them, draws the colour EQ's
// real response, and its FLAT and close buttons report.
#include "ui/master/MasterEqPanel.h"

#include "app/tests/TestHome.h"
#include "app/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace jorv::ui {
namespace {

using test::mouse;

struct ColourEqEdits : ::testing::Test {
    jorv::test::ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    dsp::ColourEqControls delay;
    dsp::ColourEqControls reverb;
    MasterEqPanel panel {"REVERB", juce::Colours::cyan, reverb};
    ColourEq& eq = panel.eq;
    std::vector<std::pair<ColourEq::Value, float>> changes;
    int panelChanges = 0;

    void SetUp() override
    {
        panel.setSize(320, 147); // the colour EQ is 320 x 128 under the header
        panel.onChange = [this] { ++panelChanges; };
        const auto write = eq.onChange; // the panel's own: writes the engine, then reports
        eq.onChange = [this, write](ColourEq::Value v, float x) {
            changes.emplace_back(v, x);
            write(v, x);
        };
    }
    void press(juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        down = at;
        eq.mouseDown(mouse(eq, at, at, mods));
    }
    void drag(juce::Point<float> to, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        eq.mouseDrag(mouse(eq, to, down, mods, 1, true));
    }
    void release(juce::Point<float> at) { eq.mouseUp(mouse(eq, at, down, {}, 1, true)); }
    juce::String shown(ColourEq::Value v) { return eq.field(v).format(eq.field(v).value); }
    juce::Point<float> down;
};

TEST_F(ColourEqEdits, ANewControlIsWhollyOff)
{
    ColourEq fresh(juce::Colours::orange, ColourEq::standardRanges());
    const char* texts[] = {"OFF", "400Hz", "0.0dB", "3.0kHz", "0.0dB", "OFF"};
    for (int v = 0; v < 6; ++v) {
        auto& f = fresh.field(static_cast<ColourEq::Value>(v));
        EXPECT_EQ(f.format(f.value), texts[v]) << v;
        EXPECT_TRUE(f.dimmed) << "field " << v << " has the off look";
        EXPECT_TRUE(f.hasDefault);
    }
    for (const auto b : {ColourEq::hp, ColourEq::lo, ColourEq::hi, ColourEq::lp})
        EXPECT_FALSE(fresh.active(b));
    EXPECT_EQ(fresh.paintOrder(), (std::array<ColourEq::Band, 4> {ColourEq::hp, ColourEq::lp, ColourEq::lo, ColourEq::hi}));
}

TEST_F(ColourEqEdits, ProgramValuesAreClampedSnappedAndNotifyOnlyWhenAskedAndChanged)
{
    struct Case {
        ColourEq::Value value;
        float x;
        bool notify;
        float stored;
        bool notified;
    };
    const Case cases[] = {
        {ColourEq::loDb, 0.04f, true, 0.0f, false}, // already 0: nothing
        {ColourEq::loDb, 3.25f, true, 3.25f, true},
        {ColourEq::loDb, -0.049f, true, 0.0f, true},
        {ColourEq::hiHz, 50000.0f, false, 12000.0f, false},
        {ColourEq::hiHz, 12000.0f, true, 12000.0f, false}, // unchanged
        {ColourEq::hpHz, 5.0f, true, 20.0f, false},
        {ColourEq::lpHz, 9000.0f, true, 9000.0f, true},
    };
    for (const auto& c : cases) {
        changes.clear();
        eq.setValue(c.value, c.x, c.notify);
        EXPECT_FLOAT_EQ(eq.valueOf(c.value), c.stored) << c.value << " " << c.x;
        EXPECT_EQ(!changes.empty(), c.notified) << c.value << " " << c.x;
    }
    EXPECT_TRUE(eq.active(ColourEq::lp));
    EXPECT_FALSE(eq.field(ColourEq::lpHz).dimmed);
    EXPECT_EQ(shown(ColourEq::lpHz), "9.0kHz");
    eq.setValue(ColourEq::hiDb, 3.25f, false);
    EXPECT_EQ(shown(ColourEq::hiDb), "+3.3dB");
    eq.setValue(ColourEq::hiDb, -3.25f, false);
    EXPECT_EQ(shown(ColourEq::hiDb), "-3.3dB");
}

TEST_F(ColourEqEdits, DraggingAHandleWritesOnlyItsReturnOncePerValue)
{
    const auto lo = eq.handleCentre(ColourEq::lo);
    EXPECT_EQ(eq.bandAt(lo), ColourEq::lo);
    press(lo);
    EXPECT_EQ(eq.pressedBand, ColourEq::lo);
    EXPECT_TRUE(eq.field(ColourEq::loHz).lit && eq.field(ColourEq::loDb).lit) << "the band's fields light";
    drag(lo + juce::Point<float>(0.0f, -27.0f)); // 27 pixels up: +10 dB
    ASSERT_EQ(changes.size(), 1u) << "only the gain moved";
    EXPECT_EQ(changes[0].first, ColourEq::loDb);
    EXPECT_NEAR(reverb.bell1Db.get(), 10.0f, 0.01f);
    EXPECT_FLOAT_EQ(reverb.bell1Hz.get(), 400.0f);
    drag(lo + juce::Point<float>(30.0f, -27.0f));
    ASSERT_EQ(changes.size(), 2u) << "then only the frequency";
    EXPECT_GT(reverb.bell1Hz.get(), 600.0f);
    EXPECT_EQ(panelChanges, 2);
    // Back near the line: within 0.25 dB the gain is exactly 0 and the handle hollow.
    drag(lo + juce::Point<float>(30.0f, -0.5f));
    EXPECT_EQ(reverb.bell1Db.get(), 0.0f);
    EXPECT_FALSE(eq.active(ColourEq::lo));
    release(lo);
    EXPECT_EQ(eq.pressedBand, ColourEq::none);
    // The delay return was never touched.
    EXPECT_EQ(delay.bell1Db.get(), 0.0f);
    EXPECT_EQ(delay.bell1Hz.get(), 400.0f);

    // The HP handle dragged left past 20 Hz stays at 20 Hz: off.
    eq.setValue(ColourEq::hpHz, 200.0f, false);
    const auto hp = eq.handleCentre(ColourEq::hp);
    press(hp);
    drag(hp + juce::Point<float>(-200.0f, 40.0f));
    EXPECT_FLOAT_EQ(eq.valueOf(ColourEq::hpHz), 20.0f);
    EXPECT_EQ(shown(ColourEq::hpHz), "OFF");
    EXPECT_FLOAT_EQ(reverb.hpHz.get(), 20.0f);
    EXPECT_EQ(eq.handleCentre(ColourEq::hp).y, eq.zeroY()) << "a cut stays on the 0 dB line";
    release(hp);
}

TEST_F(ColourEqEdits, ShiftMovesAQuarterAndTheTopHandleTakesAClick)
{
    const auto hi = eq.handleCentre(ColourEq::hi);
    press(hi);
    drag(hi + juce::Point<float>(0.0f, -40.0f), juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR(eq.handleCentre(ColourEq::hi).y, hi.y - 10.0f, 0.5f);
    release(hi);

    // LO moved onto HI: the click takes the one drawn on top, the lit one when it is there.
    eq.setHover(ColourEq::none);
    eq.setValue(ColourEq::hiDb, 0.0f, false);
    eq.setValue(ColourEq::loHz, 2000.0f, false);
    eq.setValue(ColourEq::hiHz, 2000.0f, false);
    const auto both = eq.handleCentre(ColourEq::hi);
    EXPECT_EQ(eq.bandAt(both), ColourEq::hi) << "the later of two inactive bands";
    eq.setValue(ColourEq::loDb, 0.5f, false);
    eq.setValue(ColourEq::hiDb, 0.5f, false);
    eq.setHover(ColourEq::lo);
    EXPECT_EQ(eq.paintOrder()[3], ColourEq::lo);
    EXPECT_EQ(eq.bandAt(eq.handleCentre(ColourEq::lo)), ColourEq::lo);
    // Nothing within 12 pixels of empty plot.
    EXPECT_EQ(eq.bandAt({2.0f, 2.0f}), ColourEq::none);
}

// Counts the wheel events that reach it.
struct WheelCatcher : juce::Component {
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    int wheels = 0;
};

TEST_F(ColourEqEdits, TheWheelStepsABellAndScrollsTheParentElsewhere)
{
    WheelCatcher parent;
    parent.addAndMakeVisible(panel);
    juce::MouseWheelDetails notch {};
    notch.deltaY = 0.3f;
    const auto lo = eq.handleCentre(ColourEq::lo);
    eq.mouseWheelMove(mouse(eq, lo, lo), notch);
    EXPECT_FLOAT_EQ(eq.valueOf(ColourEq::loDb), 0.5f);
    notch.isReversed = true;
    eq.mouseWheelMove(mouse(eq, eq.handleCentre(ColourEq::lo), lo), notch);
    EXPECT_FLOAT_EQ(eq.valueOf(ColourEq::loDb), 0.0f);

    juce::MouseWheelDetails smooth {};
    smooth.isSmooth = true;
    smooth.deltaY = 0.12f; // two steps and a remainder
    eq.mouseWheelMove(mouse(eq, eq.handleCentre(ColourEq::lo), lo), smooth);
    EXPECT_FLOAT_EQ(eq.valueOf(ColourEq::loDb), 1.0f);
    smooth.isInertial = true;
    eq.mouseWheelMove(mouse(eq, eq.handleCentre(ColourEq::lo), lo), smooth);
    EXPECT_FLOAT_EQ(eq.valueOf(ColourEq::loDb), 1.0f) << "inertia is ignored";

    eq.mouseWheelMove(mouse(eq, eq.handleCentre(ColourEq::hp), lo), notch);
    eq.mouseWheelMove(mouse(eq, {160.0f, 10.0f}, lo), notch);
    EXPECT_EQ(parent.wheels, 2) << "over HP or the empty plot the parent scrolls";
    parent.removeChildComponent(&panel);
}

TEST_F(ColourEqEdits, DoubleClickSwitchesAHandleOff)
{
    eq.setValue(ColourEq::loHz, 800.0f, false);
    eq.setValue(ColourEq::loDb, 4.0f, false);
    eq.setValue(ColourEq::lpHz, 6000.0f, false);
    const auto lo = eq.handleCentre(ColourEq::lo);
    eq.mouseDoubleClick(mouse(eq, lo, lo, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ(eq.valueOf(ColourEq::loDb), 0.0f);
    EXPECT_FLOAT_EQ(eq.valueOf(ColourEq::loHz), 800.0f) << "the frequency stays";
    const auto lp = eq.handleCentre(ColourEq::lp);
    eq.mouseDoubleClick(mouse(eq, lp, lp, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FLOAT_EQ(reverb.lpHz.get(), 20000.0f);
    changes.clear();
    eq.mouseDoubleClick(mouse(eq, {2.0f, 2.0f}, {2.0f, 2.0f}, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_TRUE(changes.empty());
}

TEST_F(ColourEqEdits, TypedFieldsReachTheEngine)
{
    auto& loGain = eq.field(ColourEq::loDb);
    loGain.value = 0.03f; // a drag that lands inside the snap
    loGain.onChange(0.03f);
    EXPECT_EQ(loGain.value, 0.0f) << "the field shows the snapped number";
    loGain.onChange(-6.5f);
    EXPECT_FLOAT_EQ(reverb.bell1Db.get(), -6.5f);
    auto& hp = eq.field(ColourEq::hpHz);
    EXPECT_FLOAT_EQ(hp.parse(" Off "), 20.0f);
    EXPECT_FLOAT_EQ(eq.field(ColourEq::lpHz).parse("off"), 20000.0f);
    EXPECT_FLOAT_EQ(eq.field(ColourEq::loHz).parse("off"), 80.0f);
    hp.onChange(hp.parse("1.5K"));
    EXPECT_FLOAT_EQ(reverb.hpHz.get(), 1500.0f);
    EXPECT_TRUE(hp.logarithmic);
    EXPECT_FALSE(loGain.logarithmic);
    EXPECT_EQ(panelChanges, 3);
}

TEST_F(ColourEqEdits, ThePanelShowsTheEngineSilentlyAndDrawsTheResponse)
{
    reverb.hpHz.set(250.0f);
    reverb.bell2Db.set(2.0f);
    reverb.lpHz.set(10000.0f);
    panel.syncFromEngine();
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(panelChanges, 0);
    EXPECT_FLOAT_EQ(eq.valueOf(ColourEq::hpHz), 250.0f);
    EXPECT_FLOAT_EQ(eq.valueOf(ColourEq::hiDb), 2.0f);

    // The curve is the colour EQ's response: flat in the middle, the bell's gain at its
    // frequency, the cuts falling away.
    ASSERT_TRUE(static_cast<bool>(eq.curveDb));
    ColourEq::Values v {20.0f, 400.0f, 0.0f, 3000.0f, 6.0f, 20000.0f};
    EXPECT_NEAR(eq.curveDb(v, 3000.0f), 6.0f, 0.2f);
    EXPECT_NEAR(eq.curveDb(v, 300.0f), 0.0f, 0.3f);
    v[ColourEq::hpHz] = 1000.0f;
    EXPECT_LT(eq.curveDb(v, 100.0f), -20.0f);
    EXPECT_FALSE(panel.setSampleRate(0.0f));
    EXPECT_FALSE(panel.setSampleRate(48000.0f));
    EXPECT_TRUE(panel.setSampleRate(44100.0f));
    EXPECT_FLOAT_EQ(panel.sampleRate, 44100.0f);

    int flats = 0;
    int closes = 0;
    panel.onFlat = [&] { ++flats; };
    panel.onClose = [&] { ++closes; };
    panel.flatPill.onClick();
    panel.closeButton.onClick();
    EXPECT_EQ(flats, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(panel.closeButton.getTooltip(), "Close the EQ (Esc)");

    // Header: title, FLAT and the 17-pixel close cell over the EQ.
    panel.resized();
    EXPECT_EQ(eq.getBounds(), juce::Rectangle<int>(0, 19, 320, 128));
    EXPECT_EQ(panel.header.size(), 3);
    EXPECT_GE(panel.closeButton.getWidth(), 17);
    EXPECT_GE(panel.closeButton.getRight(), 319);
    const juce::Image image = test::render(panel);
    EXPECT_EQ(image.getWidth(), 320);
}

} // namespace
} // namespace jorv::ui
