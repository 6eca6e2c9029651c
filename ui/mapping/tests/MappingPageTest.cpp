// The mapping tab shows and edits what the bindings hold: its status and list (one row per
// registered target's first binding, with range details and the encoder hint), the editor of
// the selected binding and its effect on routing, the takeover and pad-size choices (saved at
// once, pad chips rebuilt, the page's height reported), and the chips that arm or clear a
// learn. The selection stays on its binding when a learn or removal moves the list and clears
// when the binding is gone; a learn armed from a chip ends when the page is hidden, unless the
// main window's map mode holds it. (Closing the settings window hides the page: its test is
// with the main window's settings window, in ui/hub/tests.)
#include "ui/mapping/MappingPage.h"

#include "app/Utf8Text.h"
#include "app/widgets/NumberField.h"
#include "app/widgets/Pill.h"
#include "app/widgets/SelectField.h"
#include "jorv/engine/Engine.h"
#include "tests/support/TestRig.h"

#include <gtest/gtest.h>

namespace {

using namespace jorv::ui;
using CtrlType = MidiMap::CtrlType;

struct PageFixture {
    jorv::test::GuiTest env;
    MapRegistry registry;
    MidiMap map;
    std::vector<float> values = std::vector<float>(4, 0.0f);

    PageFixture()
    {
        const char* ids[] = {"m.volume", "sel.vol", "t.play", "sel.pan"};
        const char* groups[] = {"MASTER", "SELECTED CHANNEL", "TRANSPORT", "SELECTED CHANNEL"};
        for (int i = 0; i < 4; ++i)
            registry.addValue(
                ids[i], std::string("L") + ids[i], groups[i], i == 2 ? TargetKind::Toggle : TargetKind::Value,
                [this, i](float v) { values[static_cast<std::size_t>(i)] = v; },
                [this, i] { return values[static_cast<std::size_t>(i)]; }, nullptr);
    }
    MidiMap loaded() const
    {
        MidiMap back;
        back.load();
        return back;
    }
};

TEST(MappingPageTest, StatusListAndDetailsFollowTheBindings)
{
    PageFixture f;
    MappingPage page(f.registry, f.map);
    page.setSize(760, 900);
    EXPECT_EQ(mapping::statusOf(f.map), jorv::ui::fromUtf8("NOTHING MAPPED YET  \xc2\xb7  NO CONTROLLER OPEN"));
    EXPECT_TRUE(page.rows.empty());
    EXPECT_EQ(page.listArea.getHeight(), 44);
    EXPECT_FALSE(page.minField->isVisible());
    page.clearAllPill->onClick(); // saves even with nothing to clear
    EXPECT_TRUE(MidiMap::file().existsAsFile());

    f.map.devices = {"Pads"};
    f.map.bind({"", 0, CtrlType::Cc, 7}, "m.volume");
    EXPECT_EQ(mapping::statusOf(f.map), "1 MAPPING");
    f.map.bind({"", 0, CtrlType::Cc, 8}, "not.registered");
    f.map.bindings.push_back(f.map.bindings[0]); // a second binding of m.volume
    f.map.bindings.back().ctrl.number = 9;
    f.map.bind({"", 2, CtrlType::Note, 61}, "sel.pan");
    EXPECT_EQ(mapping::statusOf(f.map), "4 MAPPINGS");
    page.refresh();
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0].label, "Lm.volume");
    EXPECT_EQ(page.rows[0].control, "CC 7");
    EXPECT_EQ(page.rows[0].binding, 0);
    EXPECT_EQ(page.rows[1].group, "SELECTED CHANNEL");
    EXPECT_EQ(page.rows[1].control, "C#3 ch2");
    EXPECT_EQ(page.listArea.getHeight(), 44);

    struct Case {
        float min, max;
        bool invert;
        const char* detail;
    };
    const Case cases[] = {
        {0.0f, 1.0f, false, ""}, {0.0f, 1.0f, true, "0-100% INV"}, {0.2f, 0.8f, false, "20-80%"},
        {0.005f, 1.0f, false, "0-100%"}, {0.125f, 0.995f, false, "12-100%"}, // 12.5 rounds to even
    };
    for (const auto& c : cases) {
        MidiMap::Binding b;
        b.min = c.min;
        b.max = c.max;
        b.invert = c.invert;
        EXPECT_EQ(mapping::detailOf(b), c.detail) << c.min << " " << c.max;
    }
    auto& b = f.map.bindings[0];
    b.edgeCount = 8;
    page.refresh();
    EXPECT_TRUE(page.rows[0].encoderHint);
    b.midCount = 1;
    page.refresh();
    EXPECT_FALSE(page.rows[0].encoderHint);
}

TEST(MappingPageTest, TheEditorChangesTheSelectedBindingAndSavesAtOnce)
{
    PageFixture f;
    f.map.bind({"", 1, CtrlType::Cc, 7}, "m.volume");
    f.map.bind({"", 1, CtrlType::Note, 40}, "t.play");
    MappingPage page(f.registry, f.map);
    page.setSize(760, 900);

    page.select(1); // the note
    EXPECT_TRUE(page.minField->isVisible());
    EXPECT_TRUE(page.pressField->isEnabled());
    EXPECT_FALSE(page.encodingField->isEnabled());
    page.pressField->onChange(1);
    EXPECT_EQ(f.loaded().bindings.at(1).press, MidiMap::PressMode::Momentary);

    page.select(0); // the controller
    EXPECT_FALSE(page.pressField->isEnabled());
    EXPECT_TRUE(page.encodingField->isEnabled());
    page.minField->onChange(20.0f);
    page.maxField->onChange(80.0f);
    EXPECT_EQ(page.rows[0].detail, "20-80%");
    EXPECT_FLOAT_EQ(f.loaded().bindings.at(0).max, 0.8f);

    // Inverting under pickup makes the control catch the value again before it moves it.
    std::vector<MidiMap::Applied> out;
    f.values[0] = 0.8f;
    page.invertPill->onClick();
    EXPECT_FALSE(f.map.bindings[0].engaged);
    EXPECT_TRUE(f.loaded().bindings.at(0).invert);
    f.map.route(
        {0, 1, CtrlType::Cc, 7, 127, false}, [&](const std::string&) { return 0.8f; }, out);
    EXPECT_TRUE(out.empty()); // inverted top is 0.2: far from 0.8
    // A relative encoding acts at once.
    page.encodingField->onChange(2);
    EXPECT_TRUE(f.map.bindings[0].engaged);
    f.map.route(
        {0, 1, CtrlType::Cc, 7, 65, false}, [&](const std::string&) { return 0.5f; }, out);
    ASSERT_EQ(out.size(), 1u);

    page.unmapPill->onClick();
    EXPECT_EQ(page.selected, -1);
    EXPECT_FALSE(page.minField->isVisible());
    EXPECT_EQ(f.loaded().bindings.size(), 1u);

    page.select(0);
    page.clearAllPill->onClick();
    EXPECT_EQ(page.selected, -1);
    EXPECT_FALSE(page.unmapPill->isVisible());
    EXPECT_TRUE(f.loaded().bindings.empty());

    page.jumpPill->onClick();
    EXPECT_TRUE(page.jumpPill->on);
    EXPECT_FALSE(page.pickupPill->on);
    EXPECT_EQ(f.loaded().takeover, MidiMap::Takeover::Jump);
}

TEST(MappingPageTest, TheSelectionStaysOnItsBindingAndClearsWhenItIsGone)
{
    PageFixture f;
    f.map.bind({"", 1, CtrlType::Cc, 1}, "m.volume");
    f.map.bind({"", 1, CtrlType::Cc, 2}, "sel.vol");
    f.map.bind({"", 1, CtrlType::Cc, 3}, "sel.pan");
    MappingPage page(f.registry, f.map);
    page.setSize(760, 900);
    page.select(2); // sel.pan on CC 3

    // A learn elsewhere re-binds m.volume: its old binding goes, the list moves up.
    f.map.arm("m.volume");
    std::vector<MidiMap::Applied> out;
    f.map.route({0, 1, CtrlType::Cc, 9, 10, false}, {}, out);
    EXPECT_EQ(f.map.bindings[1].target, "sel.pan");
    page.minField->onChange(50.0f); // before the page's timer saw it: lands on sel.pan all the same
    EXPECT_FLOAT_EQ(f.map.bindings[1].min, 0.5f);
    EXPECT_FLOAT_EQ(f.map.bindings[2].min, 0.0f);
    page.refresh();
    EXPECT_EQ(page.selected, 1);
    EXPECT_EQ(page.rows[2].binding, 1); // rows in registration order: m.volume, sel.vol, sel.pan

    // Re-learning the selected target replaces its binding: the selection ends.
    f.map.arm("sel.pan");
    f.map.route({0, 1, CtrlType::Cc, 11, 10, false}, {}, out);
    page.refresh();
    EXPECT_EQ(page.selected, -1);
    EXPECT_FALSE(page.minField->isVisible());
}

TEST(MappingPageTest, PadSizeRebuildsThePadChipsAndReportsTheNewHeight)
{
    PageFixture f;
    MappingPage page(f.registry, f.map);
    int reported = 0, padCalls = 0;
    page.onContentHeight = [&](int h) { reported = h; };
    page.onPadGrid = [&] { ++padCalls; };
    page.setSize(760, 900);
    ASSERT_EQ(page.padChips.size(), 16u);
    EXPECT_EQ(page.selChips.size(), 2u);
    EXPECT_EQ(page.navChips.size(), 5u);
    EXPECT_EQ(page.navChips[0]->text, jorv::ui::fromUtf8("\xe2\x86\x91 UP"));
    const int before = page.contentHeight; // reported unless the first layout found it already

    page.padRowsField->onChange(7); // "8"
    EXPECT_EQ(f.map.padRows, 8);
    EXPECT_EQ(page.padChips.size(), 32u);
    EXPECT_EQ(reported, before + 4 * 33);
    EXPECT_EQ(padCalls, 1);
    EXPECT_EQ(f.loaded().padRows, 8);

    page.padRowsField->onChange(1);
    page.padColsField->onChange(2);
    std::vector<std::string> targets;
    std::vector<juce::String> texts;
    for (const auto& chip : page.padChips) {
        targets.push_back(chip->target);
        texts.push_back(chip->text);
    }
    EXPECT_EQ(targets,
        (std::vector<std::string> {"g.pad.0.0", "g.pad.0.1", "g.pad.0.2", "g.pad.1.0", "g.pad.1.1", "g.pad.1.2"}));
    EXPECT_EQ(texts, (std::vector<juce::String> {"1-1", "1-2", "1-3", "2-1", "2-2", "2-3"}));
    EXPECT_EQ(page.padChips[1]->getX() - page.padChips[0]->getRight(), 3);

    page.setSize(20, 900); // narrower than the margins: zero widths, same rows
    EXPECT_EQ(page.listArea.getWidth(), 0);
    EXPECT_EQ(page.focusChips[3]->getWidth(), 0);
}

TEST(MappingPageTest, ChipsArmAndClearLearnsAndAPageLearnEndsWhenThePageHides)
{
    PageFixture f;
    f.map.bind({"", 0, CtrlType::Note, 36}, "g.pad.0.0");
    MappingPage page(f.registry, f.map);
    page.setSize(760, 900);
    MapChip& pad = *page.padChips[0];
    EXPECT_EQ(pad.bindingLabel, "C1");

    page.focusChips[2]->onClick("focus.3");
    EXPECT_TRUE(f.map.learnArmed.get());
    EXPECT_TRUE(page.focusChips[2]->armed);
    pad.onClick(pad.target); // moves the learn
    EXPECT_FALSE(page.focusChips[2]->armed);
    EXPECT_TRUE(pad.armed);
    pad.onAltClick(pad.target); // clears the bindings, keeps the learn
    EXPECT_TRUE(pad.armed);
    EXPECT_TRUE(pad.bindingLabel.isEmpty());
    EXPECT_TRUE(f.loaded().bindings.empty());

    bool mapMode = true;
    page.inMapMode = [&] { return mapMode; };
    page.hidden(); // the main window's map mode holds the learn
    EXPECT_TRUE(f.map.learning);
    mapMode = false;
    page.hidden();
    EXPECT_FALSE(f.map.learning);
    EXPECT_FALSE(f.map.learnArmed.get());
    EXPECT_FALSE(pad.armed);

    f.map.arm("t.play"); // a learn armed elsewhere is not the page's to end
    page.hidden();
    EXPECT_TRUE(f.map.learning);
}

TEST(MappingPageTest, ChipClicksCountOnlyWhenReleasedInside)
{
    PageFixture f;
    MapChip chip("g.up", "UP", juce::Colours::blue);
    chip.setSize(96, 30);
    std::vector<std::string> clicks, alts;
    chip.onClick = [&](const std::string& id) { clicks.push_back(id); };
    chip.onAltClick = [&](const std::string& id) { alts.push_back(id); };
    const auto release = [&chip](float x, float y, juce::ModifierKeys mods) {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at(x, y);
        chip.mouseUp(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f,
            0.0f, 0.0f, &chip, &chip, now, at, now, 1, false));
    };
    release(10, 10, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    release(120, 10, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)); // dragged off
    release(10, 10, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    release(10, 10, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ(clicks, std::vector<std::string> {"g.up"});
    EXPECT_EQ(alts.size(), 2u);
}

TEST(MappingPageTest, TheScrollerStretchesShortPagesAndScrollsTallOnes)
{
    PageFixture f;
    MappingScroller scroller(std::make_unique<MappingPage>(f.registry, f.map));
    scroller.setSize(700, 2000);
    EXPECT_EQ(scroller.page->getHeight(), 2000);
    EXPECT_LT(scroller.contentHeight, 2000);
    scroller.setSize(700, 300);
    EXPECT_EQ(scroller.page->getHeight(), scroller.contentHeight);
    EXPECT_GT(scroller.contentHeight, 300);
}

} // namespace
