// The values of the last start-up hooks: key scripts send the keys of their table to the
// right handler, chords press their one-character keys and then their action and release
// the player keys, "wait=" leaves the rest of the script for later, and unknown words (the
// arrows in capitals, "space" alone) send nothing; JORV_MAP binds items whose id and control
// are both there, JORV_MAP_MIDI sends every item, empty ones too; the click fractions, the
// strip and the edit-tab count are read and clamped as the hooks say.
#include "automation/hooks/LastHooks.h"

#include <gtest/gtest.h>

namespace {

namespace hooks = jorv::ui::hooks;
using hooks::KeyStep;
using To = hooks::KeyStep::To;
using M = juce::ModifierKeys;

KeyStep step(To to, int code = 0, int mods = 0, juce::juce_wchar c = 0)
{
    KeyStep s;
    s.to = to;
    s.code = code;
    s.modifiers = mods;
    s.character = c;
    return s;
}

KeyStep withFlags(KeyStep s, bool r, bool space)
{
    s.clearsRHeld = r;
    s.clearsSpaceHeld = space;
    return s;
}

TEST(LastHooksTest, KeyScriptWords)
{
    struct Case {
        const char* script;
        std::vector<KeyStep> steps;
    };
    const Case cases[] = {
        {"stab", {step(To::window, juce::KeyPress::tabKey, M::shiftModifier)}},
        {"CTab", {step(To::window, juce::KeyPress::tabKey, M::ctrlModifier)}},
        {"otab", {step(To::window, juce::KeyPress::tabKey, M::altModifier)}},
        {"ctrlm, CTRLL ,ctrlt",
            {step(To::window, 'm', M::ctrlModifier), step(To::window, 'l', M::ctrlModifier),
                step(To::window, 't', M::ctrlModifier)}},
        {"ESC", {step(To::window, juce::KeyPress::escapeKey)}},
        {"Up", {}}, // the arrow words are exact
        {"up,down,left,right",
            {step(To::scenes, juce::KeyPress::upKey), step(To::scenes, juce::KeyPress::downKey),
                step(To::scenes, juce::KeyPress::leftKey), step(To::scenes, juce::KeyPress::rightKey)}},
        {"enter", {step(To::scenes, juce::KeyPress::returnKey)}},
        {"R", {withFlags(step(To::main, 82, 0, 'r'), true, false)}},
        {"cmdR", {step(To::main, 82, M::commandModifier, 'r')}},
        {"3", {step(To::main, '3', 0, '3'), step(To::releasePlayerKeys)}},
        {"0,10", {}},
        {"space", {}},
        {"a+s+space",
            {step(To::main, 'a', 0, 'a'), step(To::main, 's', 0, 's'),
                withFlags(step(To::main, ' ', 0, ' '), false, true), step(To::releasePlayerKeys)}},
        {"a+b", {step(To::main, 'a', 0, 'a'), step(To::releasePlayerKeys)}},
        {"1 + xy + enter",
            {step(To::main, '1', 0, '1'), step(To::scenes, juce::KeyPress::returnKey), step(To::scenesKeysUp),
                step(To::releasePlayerKeys)}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto script = hooks::parseKeyScript(c.script);
        EXPECT_EQ(script.steps, c.steps);
        EXPECT_FALSE(script.waitMs.has_value());
    }
}

TEST(LastHooksTest, WaitLeavesTheRestForLater)
{
    auto script = hooks::parseKeyScript("stab,wait=500,down, enter");
    EXPECT_EQ(script.steps, (std::vector<KeyStep> {step(To::window, juce::KeyPress::tabKey, M::shiftModifier)}));
    EXPECT_EQ(script.waitMs, std::optional<int>(500));
    EXPECT_EQ(script.rest, "down, enter");
    const auto later = hooks::parseKeyScript(script.rest);
    EXPECT_EQ(later.steps.size(), 2u);

    script = hooks::parseKeyScript("esc, WAIT=20x");
    EXPECT_EQ(script.waitMs, std::optional<int>(20));
    EXPECT_EQ(script.rest, ""); // a wait at the end schedules an empty run
    script = hooks::parseKeyScript("wait=-9,a,,b");
    EXPECT_EQ(script.waitMs, std::optional<int>(0));
    EXPECT_EQ(script.rest, "a,,b");
}

TEST(LastHooksTest, MapControlsAndLists)
{
    using hooks::MapControl;
    EXPECT_EQ(hooks::parseMapControl("note36@10", 0), (MapControl {10, 1, 36}));
    EXPECT_EQ(hooks::parseMapControl("NOTE 60", 0), (MapControl {0, 1, 60}));
    EXPECT_EQ(hooks::parseMapControl("bend", 1), (MapControl {1, 2, 0}));
    EXPECT_EQ(hooks::parseMapControl("Cc20", 0), (MapControl {0, 0, 20}));
    EXPECT_EQ(hooks::parseMapControl("7", 0), (MapControl {0, 0, 7}));
    EXPECT_EQ(hooks::parseMapControl("x", 0), (MapControl {0, 0, 0}));

    const auto items = hooks::parseMapList("mod.shift:note36@10,win.edit:cc20, :cc7,a:bend,b:NOTE 60,c:,noColon");
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (hooks::MapBindingItem {"mod.shift", {10, 1, 36}}));
    EXPECT_EQ(items[1], (hooks::MapBindingItem {"win.edit", {0, 0, 20}}));
    EXPECT_EQ(items[2], (hooks::MapBindingItem {"a", {0, 2, 0}}));
    EXPECT_EQ(items[3], (hooks::MapBindingItem {"b", {0, 1, 60}}));

    const auto midi = hooks::parseMapMidi("cc20=127,note36=0,,note40@3=90,cc1");
    ASSERT_EQ(midi.size(), 5u);
    EXPECT_EQ(midi[0], (hooks::MapMidiItem {{1, 0, 20}, 127, false}));
    EXPECT_EQ(midi[1], (hooks::MapMidiItem {{1, 1, 36}, 0, true}));
    EXPECT_EQ(midi[2], (hooks::MapMidiItem {{1, 0, 0}, 0, false})); // an empty item is sent too
    EXPECT_EQ(midi[3], (hooks::MapMidiItem {{3, 1, 40}, 90, false}));
    EXPECT_EQ(midi[4], (hooks::MapMidiItem {{1, 0, 1}, 0, false}));

    // Pauses: only "wait=" with a positive time; anything else is a controller as before.
    const auto paced = hooks::parseMapMidi("wait=250,cc7=3,wait=0,wait=x");
    ASSERT_EQ(paced.size(), 4u);
    EXPECT_EQ(paced[0].waitMs, 250);
    EXPECT_EQ(paced[1], (hooks::MapMidiItem {{1, 0, 7}, 3, false}));
    EXPECT_EQ(paced[2].waitMs, 0);
    EXPECT_EQ(paced[3].waitMs, 0);
}

TEST(LastHooksTest, MapMidiItemsBecomeTheMessagesAControllerSends)
{
    struct Case {
        hooks::MapMidiItem item;
        std::vector<juce::uint8> bytes;
    };
    const Case cases[] = {
        {{{1, 0, 7}, 64, false}, {0xB0, 7, 64}},
        {{{16, 0, 7}, 300, false}, {0xBF, 7, 127}}, // values clamped
        {{{0, 0, 7}, -5, false}, {0xB0, 7, 0}}, // channel 0 sends on 1
        {{{3, 1, 36}, 90, false}, {0x92, 36, 90}},
        {{{3, 1, 36}, 0, true}, {0x82, 36, 0}},
        {{{1, 2, 0}, 16383, false}, {0xE0, 0x7F, 0x7F}},
    };
    for (const auto& c : cases) {
        const juce::MidiMessage m = hooks::mapMidiMessage(c.item);
        const std::vector<juce::uint8> got(m.getRawData(), m.getRawData() + m.getRawDataSize());
        EXPECT_EQ(got, c.bytes) << c.item.control.number << "=" << c.item.value;
    }
}

TEST(LastHooksTest, ClicksStripsAndCounts)
{
    EXPECT_EQ(hooks::parseMapClick("0.5,0.5"), juce::Point<double>(0.5, 0.5));
    EXPECT_EQ(hooks::parseMapClick("0.5"), juce::Point<double>(0.5, 0.0));
    EXPECT_EQ(hooks::parseMapClick("1.5,-2"), juce::Point<double>(1.5, -2.0)); // not clamped
    EXPECT_EQ(hooks::clickPlayerStrip("9"), 7);
    EXPECT_EQ(hooks::clickPlayerStrip("-2"), 0);
    EXPECT_EQ(hooks::clickPlayerStrip("3b"), 3);
    EXPECT_EQ(hooks::editTabToggles("3"), 3);
    EXPECT_EQ(hooks::editTabToggles("20"), 8);
    EXPECT_EQ(hooks::editTabToggles("0"), 0);
    EXPECT_EQ(hooks::editTabToggles("-4"), 0);
    EXPECT_EQ(hooks::shortcutDelay(std::string("250")), std::optional<int>(250));
    EXPECT_EQ(hooks::shortcutDelay(std::string("-100")), std::nullopt);
    EXPECT_EQ(hooks::shortcutDelay(std::string("")), std::nullopt);
    EXPECT_EQ(hooks::shortcutDelay(std::nullopt), std::nullopt);
}

} // namespace
