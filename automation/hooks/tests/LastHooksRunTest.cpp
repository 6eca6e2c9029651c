// The last start-up hooks acted on without a window: each set and not empty, in their fixed
// order, the press, the edit tab and the key script at once (the script's waits and
// JORV_SHORTCUT_DELAY deferring the rest), the bindings and then the pad window, the map
// click, the controller messages and map mode on the first turn; a key script's steps reach
// the shortcuts, the computer keyboard (its held marks cleared as the step says) and the
// scenes panel only while it shows; and the controller messages wait for the take only beside
// a JORV_BOUNCE take that can be recorded.
#include "automation/hooks/LastHooks.h"

#include "automation/hooks/tests/FakeLater.h"

#include <gtest/gtest.h>

#include <map>

namespace jorv::ui::hooks {
namespace {

using Lines = std::vector<std::string>;

std::string keyWords(const juce::KeyPress& key)
{
    return std::to_string(key.getKeyCode()) + "/" + std::to_string(key.getModifiers().getRawFlags());
}

// The window's side of the last hooks, recording every call as one line.
struct LastRecorder final : Target {
    void log(const std::string& line) override { logs.push_back(line); }
    bool canRecordMaster() const override { return recordable; }
    bool scenesVisible() const override { return scenesShown; }

    void pressStrip(int strip) override { add("pressStrip " + std::to_string(strip)); }
    void toggleEditWindow() override { add("toggleEditWindow"); }
    void shortcutKey(const juce::KeyPress& key) override { add("shortcutKey " + keyWords(key)); }
    void scenesKey(const juce::KeyPress& key) override { add("scenesKey " + keyWords(key)); }
    void scenesKeysUp() override { add("scenesKeysUp"); }
    void keyboardKey(const juce::KeyPress& key) override { add("keyboardKey " + keyWords(key)); }
    void clearRHeld() override { add("clearRHeld"); }
    void clearSpaceHeld() override { add("clearSpaceHeld"); }
    void releasePlayerKeys() override { add("releasePlayerKeys"); }
    void bindMap(const MapBindingItem& item) override
    {
        add("bindMap " + item.id + " " + std::to_string(item.control.type) + ":" + std::to_string(item.control.number));
    }
    void mapBindingsChanged() override { add("mapBindingsChanged"); }
    void setMapMode(bool on) override { add("setMapMode " + std::to_string(on)); }
    void pressMapOverlay(double x, double y) override
    {
        add("pressMapOverlay " + std::to_string(int(x * 100)) + " " + std::to_string(int(y * 100)));
    }
    void playMapMidi(const std::vector<MapMidiItem>& items, bool afterTake) override
    {
        std::string line = afterTake ? "playMapMidi after the take" : "playMapMidi";
        for (const auto& item : items)
            line += item.waitMs > 0 ? " wait" + std::to_string(item.waitMs)
                                    : " " + std::to_string(item.control.number) + "=" + std::to_string(item.value);
        add(line);
    }

    void add(std::string line) { calls.push_back(std::move(line)); }

    bool recordable = true;
    bool scenesShown = false;
    Lines calls;
    Lines logs;
};

struct LastRun {
    std::map<std::string, std::string> vars;
    LastRecorder target;
    test::FakeLater later;

    // Runs the last hooks; the calls made at once.
    Lines go()
    {
        runLast(
            [this](const char* name) -> std::optional<std::string> {
                const auto it = vars.find(name);
                return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
            },
            target, later);
        return std::exchange(target.calls, {});
    }
    // Runs what is due next; the calls it made.
    Lines next()
    {
        later.runAll(target);
        return std::exchange(target.calls, {});
    }
};

const std::string kShiftTab
    = std::to_string(juce::KeyPress::tabKey) + "/" + std::to_string(juce::ModifierKeys::shiftModifier);
const std::string kEscape = std::to_string(juce::KeyPress::escapeKey) + "/0";

TEST(LastHooksRunTest, EachHookInItsOrderAtOnceOrOnTheFirstTurn)
{
    LastRun r;
    r.vars = {{"JORV_CLICK_PLAYER", "9"}, {"JORV_EDITTAB", "2"}, {"JORV_SHORTCUT", "stab,1"},
        {"JORV_MAP", "a:cc20,b:note36@2,:cc1"}, {"JORV_MAP_CLICK", "0.25,0.5"}, {"JORV_MAP_MIDI", "cc7=64"},
        {"JORV_MAP_MODE", "1"}};
    EXPECT_EQ(r.go(),
        (Lines {"pressStrip 7", "toggleEditWindow", "toggleEditWindow", "shortcutKey " + kShiftTab, "keyboardKey 49/0",
            "releasePlayerKeys", "bindMap a 0:20", "bindMap b 1:36", "mapBindingsChanged"}));
    EXPECT_EQ(r.later.schedule(), (Lines {"async", "async", "async"}));
    EXPECT_EQ(r.next(), (Lines {"setMapMode 1", "pressMapOverlay 25 50", "playMapMidi 7=64", "setMapMode 1"}));
    EXPECT_TRUE(r.later.entries.empty());
}

TEST(LastHooksRunTest, EmptyAndOtherValuesDoNothing)
{
    LastRun r;
    r.vars = {{"JORV_CLICK_PLAYER", ""}, {"JORV_EDITTAB", "0"}, {"JORV_SHORTCUT", ""}, {"JORV_MAP_CLICK", ""},
        {"JORV_MAP_MIDI", ""}, {"JORV_MAP_MODE", "0"}};
    EXPECT_EQ(r.go(), Lines {});
    EXPECT_TRUE(r.later.entries.empty());
    // A map list without a usable item still shows the pad window again.
    LastRun map;
    map.vars = {{"JORV_MAP", "nothing here"}};
    EXPECT_EQ(map.go(), (Lines {"mapBindingsChanged"}));
}

TEST(LastHooksRunTest, AKeyScriptWaitsWhereItSaysAndAfterItsDelay)
{
    LastRun r;
    r.vars = {{"JORV_SHORTCUT", "stab,wait=300,esc,wait=50,r"}};
    EXPECT_EQ(r.go(), (Lines {"shortcutKey " + kShiftTab}));
    EXPECT_EQ(r.later.schedule(), (Lines {"after 300"}));
    EXPECT_EQ(r.next(), (Lines {"shortcutKey " + kEscape}));
    EXPECT_EQ(r.later.schedule(), (Lines {"after 50"}));
    EXPECT_EQ(r.next(), (Lines {"keyboardKey 82/0", "clearRHeld"}));
    EXPECT_TRUE(r.later.entries.empty());

    LastRun delayed;
    delayed.vars = {{"JORV_SHORTCUT", "esc"}, {"JORV_SHORTCUT_DELAY", "700"}};
    EXPECT_EQ(delayed.go(), Lines {});
    EXPECT_EQ(delayed.later.schedule(), (Lines {"after 700"}));
    EXPECT_EQ(delayed.next(), (Lines {"shortcutKey " + kEscape}));
    for (const char* none : {"0", "", "-5"}) {
        LastRun now;
        now.vars = {{"JORV_SHORTCUT", "esc"}, {"JORV_SHORTCUT_DELAY", none}};
        EXPECT_EQ(now.go(), (Lines {"shortcutKey " + kEscape})) << none;
    }
}

TEST(LastHooksRunTest, KeysReachTheScenesPanelOnlyWhileItShows)
{
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        LastRun r;
        r.target.scenesShown = shown;
        r.vars = {{"JORV_SHORTCUT", "up,1+enter,a+space"}};
        const std::string up = std::to_string(juce::KeyPress::upKey) + "/0";
        const std::string enter = std::to_string(juce::KeyPress::returnKey) + "/0";
        Lines scenes = shown ? Lines {"scenesKey " + up} : Lines {};
        Lines chord = {"keyboardKey 49/0"};
        if (shown) {
            chord.push_back("scenesKey " + enter);
            chord.push_back("scenesKeysUp");
        }
        Lines expected = scenes;
        expected.insert(expected.end(), chord.begin(), chord.end());
        for (const char* line :
            {"releasePlayerKeys", "keyboardKey 97/0", "keyboardKey 32/0", "clearSpaceHeld", "releasePlayerKeys"})
            expected.push_back(line);
        EXPECT_EQ(r.go(), expected);
    }
}

TEST(LastHooksRunTest, ControllerMessagesWaitForATakeThatCanBeRecorded)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> vars;
        bool recordable;
        const char* played;
    };
    const Case cases[] = {
        {"beside a take", {{"JORV_MAP_MIDI", "cc7=1,wait=120,note36=0"}, {"JORV_BOUNCE", "1:x.wav"}}, true,
            "playMapMidi after the take 7=1 wait120 36=0"},
        {"no bounce", {{"JORV_MAP_MIDI", "cc7=1"}}, true, "playMapMidi 7=1"},
        {"an empty bounce", {{"JORV_MAP_MIDI", "cc7=1"}, {"JORV_BOUNCE", ""}}, true, "playMapMidi 7=1"},
        {"a rig that cannot record", {{"JORV_MAP_MIDI", "cc7=1"}, {"JORV_BOUNCE", "1"}}, false, "playMapMidi 7=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LastRun r;
        r.vars = c.vars;
        r.target.recordable = c.recordable;
        EXPECT_EQ(r.go(), Lines {});
        EXPECT_EQ(r.later.schedule(), (Lines {"async"}));
        EXPECT_EQ(r.next(), (Lines {c.played}));
    }
}

} // namespace
} // namespace jorv::ui::hooks
