// The insert editor on a real engine's racks: its height for every kind and its fixed width;
// one control per parameter, knobs worded by unit and select fields by their step words,
// each writing its value into the slot; the 41 ms poll follows values, kinds and meters
// changed elsewhere and closes the editor once its slot is emptied; the header's chip area
// (wider than the chip) toggles the slot and the cross closes, a drag does neither; Escape
// closes only without a modifier; REMOVE empties the slot and then asks to close; the
// tuner's keys light the scale, switch single notes off and on, ignore notes outside it,
// and the caption and meter read the latency, the heard note and its cents.
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "app/widgets/Knob.h"
#include "app/widgets/SelectField.h"
#include "jorv/engine/Engine.h"
#include "ui/mixer/FxEditor.h"

#include <gtest/gtest.h>

#include <memory>

namespace jorv::ui {
namespace {

namespace ui = jorv::ui::test;
using jorv::fx::Effect;

class FxEditorTest : public ::testing::Test {
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    jorv::Engine engine;
    int closes = 0;

    void SetUp() override { theme::setMode(theme::dark); }
    jorv::fx::Rack& rack(int channel)
    {
        return channel < 24 ? engine.players[static_cast<std::size_t>(channel)]->rack
                            : engine.extraStates[static_cast<std::size_t>(channel - 24)]->rack;
    }
    std::unique_ptr<FxEditor> open(int channel, int position, Effect kind)
    {
        if (kind != Effect::empty)
            rack(channel).setKind(position, kind);
        auto editor = std::make_unique<FxEditor>(engine, channel, position, theme::channel[1], "BASS");
        editor->onClose = [this] { ++closes; };
        return editor;
    }
    static Knob* knob(FxEditor& e, int i) { return dynamic_cast<Knob*>(e.face.controls[static_cast<std::size_t>(i)].get()); }
    static SelectField* select(FxEditor& e, int i)
    {
        return dynamic_cast<SelectField*>(e.face.controls[static_cast<std::size_t>(i)].get());
    }
};

TEST_F(FxEditorTest, HeightFollowsTheKindAndTheWidthNever)
{
    const std::pair<Effect, int> heights[] = {{Effect::comp, 225}, {Effect::eq8, 202}, {Effect::flanger, 202},
        {Effect::phaser, 132}, {Effect::crusher, 132}, {Effect::doubler, 132}, {Effect::tune, 311}, {Effect::empty, 62}};
    for (const auto& [kind, height] : heights) {
        EXPECT_EQ(FxEditor::heightFor(kind), height) << jorv::fx::nameOf(kind);
        auto editor = open(3, 2, kind);
        EXPECT_EQ(editor->getWidth(), 322);
        EXPECT_EQ(editor->getHeight(), height);
        EXPECT_EQ(editor->notesRow->isVisible(), kind == Effect::tune);
        const int rows = kind == Effect::tune ? 7 : static_cast<int>(jorv::fx::paramsFor(kind).size());
        EXPECT_EQ(static_cast<int>(editor->face.controls.size()), rows);
        rack(3).setKind(2, Effect::empty);
    }
    EXPECT_EQ(FxEditor::channelLabel(2), "3");
    EXPECT_EQ(FxEditor::channelLabel(30), "E7");
    EXPECT_EQ(FxEditor::channelLabel(55), "E32");
}

TEST_F(FxEditorTest, AnEmptySlotClosesOnTheFirstTick)
{
    auto editor = open(0, 0, Effect::empty);
    EXPECT_TRUE(editor->face.controls.empty());
    editor->timerCallback();
    EXPECT_EQ(closes, 1);
}

TEST_F(FxEditorTest, KnobWordsByUnit)
{
    const struct {
        float v;
        const char* unit;
        const char* text;
    } cases[] = {{0.7f, "%", "70%"}, {-0.95f, "%", "-95%"}, {-18.0f, "dB", "-18dB"}, {4.0f, ":1", "4.0:1"},
        {150.0f, "ms", "150ms"}, {0.4f, "Hz", "0.4Hz"}, {8.0f, "ct", "8.0ct"}, {1.0f, "x", "1.0x"},
        {-3.5f, "dB", "-3.5dB"}, {1234.5f, "ms", "1234.5ms"}, {2000.0f, "ms", "2000ms"}};
    for (const auto& c : cases)
        EXPECT_EQ(FxFace::knobText(c.v, c.unit), c.text) << c.v << c.unit;
    EXPECT_EQ(FxFace::controlFor({"A", 0.0f, 1.0f, 0.0f, "", 0.0f}), FxFace::Control::knob);
    EXPECT_EQ(FxFace::controlFor({"B", 0.0f, 1.0f, 0.0f, "", 1.0f}), FxFace::Control::pill);
    EXPECT_EQ(FxFace::controlFor({"C", 0.0f, 2.0f, 0.0f, "", 1.0f}), FxFace::Control::select);
    EXPECT_EQ(FxFace::controlFor({"D", 0.0f, 0.2f, 0.0f, "", 1.0f}), FxFace::Control::knob); // n rounds to 0
}

TEST_F(FxEditorTest, ControlsWriteTheSlotAndFollowItsValues)
{
    auto editor = open(5, 1, Effect::crusher);
    auto* slot = rack(5).at(1);
    auto* bits = select(*editor, 0);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits->items.size(), 16);
    EXPECT_EQ(bits->index, 7); // 8 bits
    bits->onChange(2);
    EXPECT_FLOAT_EQ(slot->params[0].get(), 3.0f);
    auto* down = knob(*editor, 1);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->format(down->value), "1.0x");
    down->onChange(12.0f);
    EXPECT_FLOAT_EQ(slot->params[1].get(), 12.0f);

    // Changed elsewhere: the next tick shows it; out of range shows the end, storing nothing.
    slot->params[0].set(16.0f);
    slot->params[1].set(99.0f);
    editor->timerCallback();
    EXPECT_EQ(bits->index, 15);
    EXPECT_EQ(down->value, 32.0f);
    EXPECT_FLOAT_EQ(slot->params[1].get(), 99.0f);

    // A new kind chosen elsewhere rebuilds the face and resizes the editor, top-left kept.
    editor->setTopLeftPosition(40, 60);
    rack(5).setKind(1, Effect::comp);
    editor->timerCallback();
    EXPECT_EQ(editor->shownKind, Effect::comp);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(40, 60, 322, 225));
    EXPECT_EQ(editor->face.meter, FxFace::gainReduction);
    ASSERT_NE(knob(*editor, 0), nullptr);
    EXPECT_FLOAT_EQ(knob(*editor, 0)->value, -18.0f);
    EXPECT_EQ(closes, 0);

    // The gain reduction: a positive report reads as none, 30 dB fills the bar.
    rack(5).meter[1].set(3.0f);
    editor->timerCallback();
    EXPECT_EQ(editor->face.reductionDb, 0.0f);
    rack(5).meter[1].set(-30.0f);
    editor->timerCallback();
    EXPECT_EQ(editor->face.reductionDb, -30.0f);
    EXPECT_FALSE(ui::render(*editor).isNull());

    // Emptied elsewhere: closes.
    rack(5).setKind(1, Effect::empty);
    editor->timerCallback();
    EXPECT_EQ(closes, 1);
}

TEST_F(FxEditorTest, HeaderChipCrossAndKeys)
{
    auto editor = open(30, 4, Effect::phaser);
    auto* slot = rack(30).at(4);
    const int w = editor->getWidth();
    ui::click(*editor, {static_cast<float>(w - 60), 10}); // left of the drawn chip, still its area
    EXPECT_TRUE(slot->bypass.get());
    ui::click(*editor, {static_cast<float>(w - 23), 10});
    EXPECT_FALSE(slot->bypass.get());
    ui::click(*editor, {static_cast<float>(w - 63), 10}); // outside it
    ui::click(*editor, {static_cast<float>(w - 60), 30}); // below the header
    EXPECT_FALSE(slot->bypass.get());
    editor->mouseDown(ui::mouse(*editor, {static_cast<float>(w - 60), 10}, {static_cast<float>(w - 60), 10}));
    editor->mouseUp(ui::mouse(*editor, {static_cast<float>(w - 50), 10}, {static_cast<float>(w - 60), 10}, {}, 1, true));
    EXPECT_FALSE(slot->bypass.get()); // after a drag: nothing
    EXPECT_EQ(closes, 0);
    ui::click(*editor, {static_cast<float>(w - 22), 10});
    EXPECT_EQ(closes, 1);

    EXPECT_FALSE(editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress('a')));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(closes, 2);
}

TEST_F(FxEditorTest, RemoveEmptiesTheSlotThenAsksToClose)
{
    auto editor = open(7, 3, Effect::doubler);
    Effect seen = Effect::doubler;
    editor->onClose = [&] {
        ++closes;
        seen = rack(7).at(3)->kind.get();
    };
    editor->removePill.onClick();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(seen, Effect::empty); // emptied before the close request
    EXPECT_EQ(rack(7).at(3)->kind.get(), Effect::empty);
}

TEST_F(FxEditorTest, TunerKeysMeterAndCaption)
{
    auto editor = open(1, 0, Effect::tune);
    auto* slot = rack(1).at(0);
    auto& keys = *editor->notesRow;
    EXPECT_EQ(keys.scaleMask, 0); // until the first tick
    EXPECT_EQ(keys.offMask, -1);
    slot->params[0].set(2.0f); // D
    slot->params[1].set(1.0f); // major
    editor->timerCallback();
    EXPECT_EQ(keys.scaleMask, jorv::tune::scaleMask(2, jorv::tune::Scale(1)));
    EXPECT_EQ(keys.offMask, 0);

    const auto keyX = [&](int i) { return static_cast<float>(6 + (keys.getWidth() - 12) * i / 12 + 3); };
    ui::click(keys, {keyX(2), 15}); // D, in the scale: off
    EXPECT_FLOAT_EQ(slot->params[7].get(), 4.0f);
    EXPECT_EQ(keys.offMask, 4);
    ui::click(keys, {keyX(2), 15}); // and on again
    EXPECT_FLOAT_EQ(slot->params[7].get(), 0.0f);
    ui::click(keys, {keyX(3), 15}); // D#, outside D major: ignored
    EXPECT_FLOAT_EQ(slot->params[7].get(), 0.0f);
    keys.mouseDown(ui::mouse(keys, {keyX(4), 15}, {keyX(4), 15}));
    keys.mouseUp(ui::mouse(keys, {keyX(4), 15}, {keyX(4) - 4, 15}, {}, 1, true)); // after a drag: nothing
    EXPECT_FLOAT_EQ(slot->params[7].get(), 0.0f);

    // Chromatic lights all twelve keys that are not off.
    select(*editor, 1)->onChange(0);
    slot->params[7].set(1.0f); // C off
    editor->timerCallback();
    EXPECT_EQ(keys.scaleMask, 0xFFF);
    EXPECT_EQ(keys.offMask, 1);

    // Latency caption.
    EXPECT_EQ(editor->latencyCaption(), juce::String(juce::CharPointer_UTF8("NOTES \xc2\xb7 TUNES TO THE LIT KEYS")));
    rack(1).tuneLatency.set(240);
    editor->timerCallback();
    EXPECT_EQ(editor->latencyCaption(), "+5.0 ms LATENCY");
    rack(1).tuneLatency.set(256);
    editor->timerCallback();
    EXPECT_EQ(editor->latencyCaption(), "+5.3 ms LATENCY");

    // The meter: the heard note and its deviation; none makes it idle.
    auto& meter = editor->face.tuneMeter;
    EXPECT_TRUE(meter.idle);
    rack(1).note[0].set(60);
    rack(1).meter[0].set(12.2f);
    editor->timerCallback();
    EXPECT_FALSE(meter.idle);
    EXPECT_EQ(meter.note, "C4");
    EXPECT_EQ(meter.target, "C4");
    EXPECT_FLOAT_EQ(meter.cents, 12.2f);
    rack(1).note[0].set(11);
    rack(1).meter[0].set(-70.0f);
    editor->timerCallback();
    EXPECT_EQ(meter.note, "B-1");
    EXPECT_FALSE(ui::render(*editor).isNull());
    rack(1).note[0].set(-1);
    editor->timerCallback();
    EXPECT_TRUE(meter.idle);
}

} // namespace
} // namespace jorv::ui
