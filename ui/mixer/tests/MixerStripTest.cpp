// A mixer strip and its parts without a window: the column keeps its wave height, budget and
// insert rows by the strip's height and hides the rows it drops; only the first empty slot
// shows its "+"; a filled slot toggles within its first 12 pixels and opens its editor right
// of them, while a press dragged 5 pixels starts a drag and its release does nothing; an
// extra channel's strip loses its instrument, stepper and launch pill, greys its PITCH and
// shows its input rows and remove box, and a double click on its header opens nothing; the
// remove box reports on a later turn of the message loop and not at all once the strip is
// gone; the rows word pan, input gain and their resets; the picture's columns, pads and
// caption and the lamp's level and CLIP box paint what they show.
#include "app/Theme.h"
#include "app/tests/UiTestSupport.h"
#include "ui/mixer/MixerStrip.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace jorv::ui {
namespace {

namespace ui = jorv::ui::test;

struct MixerStripTest : ::testing::Test {
    juce::ScopedJuceInitialiser_GUI gui;
    void SetUp() override { theme::setMode(theme::dark); }
};

TEST_F(MixerStripTest, ColumnFollowsTheStripHeight)
{
    MixerStrip strip(theme::channel[0]);
    strip.slotRows = 6;
    strip.setSize(97, 599);
    EXPECT_EQ(strip.waveHeight, 36);
    EXPECT_EQ(strip.visibleSlots, 6);
    // The strip keeps its widgets between the column's lines (app/widgets/NeonRow).
    EXPECT_EQ(strip.wave.getHeight(), 36);
    strip.setSize(97, 600);
    EXPECT_EQ(strip.waveHeight, 52);
    EXPECT_EQ(strip.wave.getHeight(), 52);
    EXPECT_EQ(strip.volumeFader.getHeight(), strip.spare); // 600 - 296 - 6 x 18: the rest

    strip.setInputsShown(true);
    strip.setSize(97, 480); // four rows would leave 92 pixels: two with the input rows
    EXPECT_EQ(strip.visibleSlots, 2);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(strip.slots[static_cast<std::size_t>(k)]->isVisible(), k < 2) << k;
    EXPECT_TRUE(strip.sourceField.isVisible());
    EXPECT_TRUE(strip.lamp.isVisible());
    EXPECT_EQ(strip.inputRow, 1); // the two input rows come right after the header
    EXPECT_TRUE(strip.removeBox.isEmpty()); // not removable: no remove box
    strip.setSize(97, 440);
    EXPECT_EQ(strip.visibleSlots, 0);
    for (const auto& slot : strip.slots)
        EXPECT_FALSE(slot->isVisible());

    strip.setInputsShown(false);
    EXPECT_FALSE(strip.sourceField.isVisible());
    EXPECT_FALSE(strip.livePill.isVisible());
    EXPECT_EQ(strip.inputRow, -1);
}

TEST_F(MixerStripTest, OnlyTheFirstEmptySlotShowsItsPlus)
{
    MixerStrip strip(theme::channel[1]);
    strip.slotRows = 6;
    const int states[] = {1, 0, 2, 0, 0, 1};
    for (int k = 0; k < 6; ++k)
        strip.slots[static_cast<std::size_t>(k)]->state = states[k];
    strip.setSize(97, 700);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(strip.slots[static_cast<std::size_t>(k)]->firstEmpty, k == 1) << k;

    // Not hovered: the first empty slot draws its "+", another empty slot only its ground.
    auto& first = *strip.slots[1];
    auto& other = *strip.slots[3];
    ASSERT_EQ(first.getWidth(), 97);
    const auto firstImage = ui::render(first);
    const auto otherImage = ui::render(other);
    const int px = 6, cy = (first.getHeight() - 2 - 7) / 2 + 1;
    EXPECT_TRUE(ui::sameColour(firstImage.getPixelAt(px + 3, cy + 3), theme::dim2));
    EXPECT_TRUE(ui::sameColour(otherImage.getPixelAt(px + 3, cy + 3), theme::sunken));
    EXPECT_TRUE(ui::sameColour(otherImage.getPixelAt(0, 0), juce::Colours::transparentBlack)); // no outline
}

TEST_F(MixerStripTest, SlotClicksToggleEditChooseAndDrag)
{
    InsertSlot slot;
    slot.setSize(97, 17);
    int toggles = 0, edits = 0, chooses = 0, drags = 0;
    slot.onToggle = [&] { ++toggles; };
    slot.onEdit = [&] { ++edits; };
    slot.onChoose = [&] { ++chooses; };
    slot.onDragOut = [&](const juce::MouseEvent&) { ++drags; };

    ui::click(slot, {30, 8}); // empty: the menu
    EXPECT_EQ(chooses, 1);
    slot.state = 1;
    ui::click(slot, {12, 8}); // the toggle zone ends at 12
    ui::click(slot, {13, 8});
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(edits, 1);

    // A press dragged 4 pixels is still a click; at 5 the drag starts and the release is spent.
    slot.mouseDown(ui::mouse(slot, {30, 8}, {30, 8}));
    slot.mouseDrag(ui::mouse(slot, {34, 8}, {30, 8}, {}, 1, true));
    slot.mouseUp(ui::mouse(slot, {34, 8}, {30, 8}, {}, 1, true));
    EXPECT_EQ(drags, 0);
    EXPECT_EQ(edits, 2);
    slot.mouseDown(ui::mouse(slot, {30, 8}, {30, 8}));
    slot.mouseDrag(ui::mouse(slot, {33, 12}, {30, 8}, {}, 1, true));
    slot.mouseDrag(ui::mouse(slot, {40, 12}, {30, 8}, {}, 1, true)); // once per gesture
    slot.mouseUp(ui::mouse(slot, {40, 12}, {30, 8}, {}, 1, true));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(edits, 2);
    // An empty slot does not drag.
    slot.state = 0;
    slot.mouseDown(ui::mouse(slot, {30, 8}, {30, 8}));
    slot.mouseDrag(ui::mouse(slot, {60, 8}, {30, 8}, {}, 1, true));
    EXPECT_EQ(drags, 1);
    // Released outside: nothing.
    slot.mouseUp(ui::mouse(slot, {130, 8}, {30, 8}, {}, 1, true));
    EXPECT_EQ(chooses, 1);

    // The border pixels are not part of the slot.
    EXPECT_FALSE(slot.hitTest(0, 8));
    EXPECT_TRUE(slot.hitTest(1, 1));
    EXPECT_TRUE(slot.hitTest(95, 15));
    EXPECT_FALSE(slot.hitTest(96, 8));
    EXPECT_FALSE(slot.hitTest(30, 16));
}

TEST_F(MixerStripTest, SlotPaintsItsStateMarks)
{
    InsertSlot slot;
    slot.setSize(97, 17);
    slot.setEffectName("COMP");
    slot.setState(1);
    auto image = ui::render(slot);
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(6, 7), theme::green)); // the ON mark
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(60, 2), theme::panel2));
    slot.setState(2);
    image = ui::render(slot);
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(4, 6), theme::dim2)); // the bypassed outline
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(6, 7), theme::sunken));
    slot.setSelected(true);
    slot.setDropMarker(1);
    image = ui::render(slot);
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(0, 5), theme::blue)); // the editor's outline
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(40, 15), theme::blue)); // the marker after it
    slot.setDragging(true);
    image = ui::render(slot, juce::Colours::black);
    EXPECT_FALSE(ui::sameColour(image.getPixelAt(60, 2), theme::sunken, 0)); // veiled, not the ground
}

TEST_F(MixerStripTest, ExtraChannelStripDropsThePlayerParts)
{
    MixerStrip strip(theme::channel[2]);
    strip.slotRows = 6;
    strip.setSize(97, 700);
    EXPECT_TRUE(strip.instrument.isVisible());
    strip.setExtra(7);
    EXPECT_TRUE(strip.extra);
    EXPECT_EQ(strip.number, 7);
    EXPECT_FALSE(strip.instrument.isVisible());
    EXPECT_FALSE(strip.stepper.isVisible());
    EXPECT_FALSE(strip.playPill.isVisible());
    EXPECT_TRUE(strip.pitchField.inert);
    EXPECT_EQ(strip.wave.kind, 1);
    EXPECT_EQ(strip.accent, theme::extra);
    EXPECT_EQ(strip.rows[MixerStrip::high]->colour, theme::extra);
    EXPECT_EQ(strip.rows[MixerStrip::delay]->colour, theme::fxDelay); // the sends keep their own
    EXPECT_TRUE(strip.removable);
    EXPECT_TRUE(strip.inputsShown);
    EXPECT_TRUE(strip.gainFader.isVisible());
    EXPECT_FALSE(strip.removeBox.isEmpty());
    // S and M share the button row.
    EXPECT_EQ(strip.soloPill.getWidth(), strip.mutePill.getWidth());

    // The badge type shrinks to fit "E" and the number.
    EXPECT_EQ(MixerStrip::extraBadgeSize("E1", 26), 13.0f);
    EXPECT_LE(MixerStrip::extraBadgeSize("E32", 26), 13.0f);
    EXPECT_EQ(MixerStrip::extraBadgeSize("E32", 8), 9.0f);
}

TEST_F(MixerStripTest, HeaderClicksSelectAndOpenPlayersOnly)
{
    MixerStrip strip(theme::channel[0]);
    strip.setSize(97, 600);
    int selects = 0, opens = 0;
    strip.onSelect = [&] { ++selects; };
    strip.onOpen = [&] { ++opens; };
    ui::click(strip, {50, 10});
    ui::click(strip, {50, 10}, 2);
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(opens, 1);
    ui::click(strip, {50, 200}); // below the header: nothing
    EXPECT_EQ(selects, 1);
    strip.setExtra(1);
    ui::click(strip, {50, 10});
    ui::click(strip, {50, 10}, 2); // an extra's double click opens nothing
    EXPECT_EQ(selects, 2);
    EXPECT_EQ(opens, 1);
}

TEST_F(MixerStripTest, RemoveBoxReportsOnALaterTurnAndNotOnceGone)
{
    auto strip = std::make_unique<MixerStrip>(theme::extra);
    strip->setExtra(3);
    strip->setSize(97, 700);
    int removes = 0;
    strip->onRemove = [&] { ++removes; };
    const auto box = strip->removeBox.getCentre().toFloat();
    ui::click(*strip, box);
    EXPECT_EQ(removes, 0);
    EXPECT_TRUE(ui::pumpUntil([&] { return removes == 1; }));
    ui::click(*strip, box);
    strip.reset(); // gone before the message loop runs the request
    ui::pump(30);
    EXPECT_EQ(removes, 1);
}

TEST_F(MixerStripTest, RowsWordTheirValuesAndResetGain)
{
    MixerStrip strip(theme::channel[3]);
    auto& pan = *strip.rows[MixerStrip::pan];
    const std::pair<float, const char*> pans[] = {{0.4975f, "C"}, {0.5025f, "C"}, {0.0f, "L 100"}, {0.675f, "R 35"}};
    for (const auto& [v, text] : pans) {
        pan.value = v;
        EXPECT_EQ(pan.valueText(), text) << v;
    }
    EXPECT_TRUE(pan.centred);
    EXPECT_FALSE(strip.rows[MixerStrip::delay]->centred);
    EXPECT_EQ(strip.rows[MixerStrip::filter]->value, 0.5f);
    EXPECT_EQ(strip.rows[MixerStrip::drv]->value, 0.0f);

    for (const auto& [v, text] : {std::pair<float, const char*> {-0.3f, "-24.0dB"}, {0.4995f, "0.0dB"}, {0.625f, "+6.0dB"}}) {
        strip.gainFader.value = v;
        EXPECT_EQ(strip.gainFader.valueText(), text) << v;
    }
    strip.pitchField.value = -12.5f;
    EXPECT_EQ(strip.pitchField.format(strip.pitchField.value), "-12.50st");
    EXPECT_EQ(strip.pitchField.format(0.0f), "+0.00st");

    std::vector<float> gains;
    strip.onGain = [&](float db) { gains.push_back(db); };
    strip.gainFader.onChange(0.75f);
    strip.gainFader.value = 0.9f;
    strip.gainFader.onDoubleClick(); // the reset: back to 0 dB, reported as 0
    EXPECT_EQ(strip.gainFader.value, 0.5f);
    EXPECT_EQ(gains, (std::vector<float> {12.0f, 0.0f}));

    bool live = false;
    strip.onLive = [&](bool on) { live = on; };
    strip.liveOn = false;
    strip.livePill.onClick();
    EXPECT_TRUE(live); // the opposite of what the strip shows
}

TEST_F(MixerStripTest, SourceWordShortensToTheDeviceName)
{
    MixerStrip strip(theme::channel[4]);
    strip.setInputsShown(true);
    strip.setSize(97, 700);
    const juce::String dot(juce::CharPointer_UTF8(" \xc2\xb7 "));
    strip.sourceNames = {"\xe2\x80\x94 default \xe2\x80\x94", "IN 2" + dot + "A Very Long Channel Name", "IN 1"};
    strip.sourceField.items = strip.sourceNames;
    strip.sourceField.index = 1;
    strip.fitSourceWord();
    EXPECT_EQ(strip.sourceField.overrideText, "IN 2");
    strip.sourceField.index = 2; // no " · ": the item as it is
    strip.fitSourceWord();
    EXPECT_EQ(strip.sourceField.overrideText, "");
    strip.sourceField.index = 7; // out of range
    strip.fitSourceWord();
    EXPECT_EQ(strip.sourceField.overrideText, "");
    strip.setSize(400, 700); // wide enough for the whole item
    strip.sourceField.index = 1;
    strip.fitSourceWord();
    EXPECT_EQ(strip.sourceField.overrideText, "");
}

TEST_F(MixerStripTest, PictureDrawsColumnsPadsAndCaption)
{
    MiniWave wave;
    wave.colour = theme::channel[0];
    wave.state = 0;
    wave.setSize(64, 36);
    wave.peaks.assign(256, 0.0f);
    wave.peaks[0] = 1.0f; // the first pixel column only
    wave.peaks[130] = 0.002f; // at the threshold: left out
    auto image = ui::render(wave);
    const auto c = theme::reshade(wave.colour);
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(0, 18), c));
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(0, 3), c)); // half of 32 either side of the middle
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(0, 1), theme::sunken));
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(32, 18), theme::sunken));
    wave.state = 1; // idle: the same columns, fainter
    image = ui::render(wave);
    EXPECT_FALSE(ui::sameColour(image.getPixelAt(0, 18), c, 1));

    // Pads: the top row holds pads 5-8, each bar standing on its cell's bottom.
    wave.kind = 2;
    wave.state = 0;
    wave.pads = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f};
    image = ui::render(wave);
    const int ch = (32 - 1) / 2, cw = (60 - 3) / 4;
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(3, 2 + ch + 1 + ch - 1), c)); // pad 1, bottom row
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(2 + 3 * (cw + 1) + 1, 2 + ch - 1), c)); // pad 8, top row
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(2 + 3 * (cw + 1) + 1, 3), theme::panel2)); // only half full
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(3, 3), theme::panel2)); // pad 5 is silent

    // Bottom-anchored trace columns.
    wave.kind = 1;
    wave.trace.fill(0.0f);
    wave.trace.back() = 0.5f;
    image = ui::render(wave);
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(63, 33), c));
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(63, 10), theme::sunken));
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(0, 33), theme::sunken));
}

TEST_F(MixerStripTest, LampShowsLevelThenClipUntilCleared)
{
    InputLamp lamp;
    lamp.setSize(30, 17);
    int clicks = 0;
    lamp.onClick = [&] { ++clicks; };
    lamp.level = 0.8f;
    auto image = ui::render(lamp);
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(7, 8), theme::yellow));
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(22, 8), theme::sunken)); // 0.8 of the 18-pixel bar from x = 6
    lamp.level = 0.97f;
    EXPECT_TRUE(ui::sameColour(ui::render(lamp).getPixelAt(7, 8), theme::red));
    ui::click(lamp, {10, 8});
    EXPECT_EQ(clicks, 0); // nothing held: a click does nothing

    lamp.clipHeld = true;
    image = ui::render(lamp);
    EXPECT_TRUE(ui::sameColour(image.getPixelAt(0, 8), theme::red)); // the CLIP box's outline
    ui::click(lamp, {10, 8});
    EXPECT_EQ(clicks, 1);
    lamp.mouseDown(ui::mouse(lamp, {10, 8}, {10, 8}));
    lamp.mouseUp(ui::mouse(lamp, {12, 8}, {10, 8}, {}, 1, true)); // moved: not a click
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace jorv::ui
