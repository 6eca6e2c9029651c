// The computer keyboard without a window: a note key plays the focused player once until it
// comes up (in its octave, or as a pad in kit mode), a key with Ctrl plays nothing, Z and X
// hold the octave to its range; a number key let go alone selects its player, and with the
// space bar the held players start (stopped) or toggle (playing) and nobody is selected; the
// space bar alone starts and stops the transport, R records the focused strip once per press,
// Ctrl with 1-3, A, S and N shows a bank, selects the notes, saves and starts a new project;
// selecting a player brings the edit window along and gives the keyboard to the right
// component, a press in map mode only gives it to the overlay, and nothing stays held when the
// program goes to the background (a number key let go alone selects again once it is back).
#include "app/Diagnostics.h"
#include "tests/support/GuiHome.h"
#include "ui/hub/tests/KeyboardRig.h"

#include <gtest/gtest.h>

namespace {

using jorv::ui::test::KeyboardRig;
using Lines = std::vector<std::string>;
using M = juce::ModifierKeys;

class KeyboardPlayTest : public ::testing::Test, protected jorv::test::GuiHome, protected KeyboardRig {
protected:
    static juce::KeyPress ctrl(int code) { return juce::KeyPress(code, M::ctrlModifier, 0); }
};

TEST_F(KeyboardPlayTest, NoteKeysPlayTheFocusedPlayerOnceUntilTheyComeUp)
{
    host.down = {'A'};
    EXPECT_TRUE(press(juce::KeyPress('a')));
    EXPECT_EQ(host.take(), (Lines {"noteOn 0 8"}));
    EXPECT_TRUE(press(juce::KeyPress('a'))) << "a repeat";
    EXPECT_TRUE(host.take().empty());
    EXPECT_FALSE(keys.keyStateChanged(false)) << "still down";
    host.down.clear();
    EXPECT_TRUE(keys.keyStateChanged(false));
    EXPECT_EQ(host.take(), (Lines {"noteOff 0"}));
    EXPECT_FALSE(keys.keyStateChanged(true)) << "a key going down ends nothing";

    for (int i = 0; i < 4; ++i)
        press(juce::KeyPress('z'));
    EXPECT_EQ(keys.octave, -3);
    EXPECT_EQ(host.take(), (Lines {"showOctave -1", "showOctave -2", "showOctave -3", "showOctave -3"}));
    press(juce::KeyPress('k'));
    EXPECT_EQ(host.take(), (Lines {"noteOn -24 8"}));
    for (int i = 0; i < 6; ++i)
        press(juce::KeyPress('X'));
    EXPECT_EQ(keys.octave, 1);
    host.take();

    EXPECT_TRUE(press(ctrl('l'))) << "Ctrl+L is taken";
    EXPECT_TRUE(press(ctrl('o'))) << "swallowed";
    EXPECT_FALSE(press(ctrl('z'))) << "no octave with Ctrl";
    EXPECT_EQ(keys.octave, 1);
    EXPECT_FALSE(press(juce::KeyPress('q')));
    EXPECT_TRUE(host.take().empty()) << "nothing played";

    // Kit mode plays pads: the octave does not move them.
    player(0).mode.set(static_cast<int>(jorv::PlayMode::Kit));
    letGoOfAll();
    host.take();
    press(juce::KeyPress('s'));
    EXPECT_EQ(host.take(), (Lines {"noteOn 2 8"}));

    // The keys play the focused player of the shown bank, and end before another is focused.
    keys.endNotes();
    EXPECT_EQ(host.take(), (Lines {"noteOff 2"}));
    EXPECT_FALSE(keys.anyNoteKeyDown());
}

TEST_F(KeyboardPlayTest, ANumberKeyLetGoAloneSelectsItsPlayer)
{
    host.down = {'4'};
    press(juce::KeyPress('4'));
    EXPECT_TRUE(keys.anyPlayerKeyHeld());
    keys.keyStateChanged(false);
    EXPECT_EQ(host.focus, 0) << "still held";
    host.down.clear();
    keys.keyStateChanged(false);
    EXPECT_EQ(host.focus, 3);
    EXPECT_EQ(host.take(), (Lines {"setFocusSlot 3", "retargetMidi", "focusWindow"}));
    EXPECT_FALSE(keys.anyPlayerKeyHeld());
    EXPECT_EQ(keys.lastPlayerKey, -1);

    // Two keys: the one pressed last selects, once both are up.
    host.down = {'2', '6'};
    press(juce::KeyPress('2'));
    press(juce::KeyPress('6'));
    host.down = {'2'};
    keys.keyStateChanged(false);
    EXPECT_EQ(host.focus, 3);
    host.down.clear();
    keys.keyStateChanged(false);
    EXPECT_EQ(host.focus, 5);

    // With a modifier a number key is no player key.
    press(juce::KeyPress('5', M::shiftModifier, 0));
    EXPECT_FALSE(keys.anyPlayerKeyHeld());
}

TEST_F(KeyboardPlayTest, TheSpaceBarStartsAndStopsTheHeldPlayersAndSelectsNobody)
{
    auto& transport = engineHost.transport;
    host.focus = 3;
    // 1 and 3 held, then space while stopped: the transport and players 1 and 3 start.
    host.down = {'1', '3', juce::KeyPress::spaceKey};
    press(juce::KeyPress('1'));
    press(juce::KeyPress('3'));
    press(juce::KeyPress(juce::KeyPress::spaceKey));
    EXPECT_TRUE(transport.playing.load());
    EXPECT_EQ(player(0).launchCommand.load(), 1);
    EXPECT_EQ(player(2).launchCommand.load(), 1);
    EXPECT_EQ(player(1).launchCommand.load(), 0);
    EXPECT_TRUE(keys.playersToggled);
    host.down.clear();
    keys.keyStateChanged(false);
    EXPECT_EQ(host.focus, 3) << "the space bar used the keys: nobody is selected";
    EXPECT_FALSE(keys.playersToggled);
    EXPECT_FALSE(keys.spaceHeld);

    // While playing, on bank B: a sounding held player stops, a silent one starts, and the
    // transport plays on.
    host.shownBank = 1;
    player(8).launchCommand.store(0);
    player(8).playState.set(2);
    player(9).playState.set(0);
    host.down = {'1', '2', juce::KeyPress::spaceKey};
    press(juce::KeyPress('1'));
    press(juce::KeyPress('2'));
    press(juce::KeyPress(juce::KeyPress::spaceKey));
    EXPECT_EQ(player(8).launchCommand.load(), 2);
    EXPECT_EQ(player(9).launchCommand.load(), 1);
    EXPECT_TRUE(transport.playing.load());
}

TEST_F(KeyboardPlayTest, TheSpaceBarAloneAndROnceAPress)
{
    auto& transport = engineHost.transport;
    const auto stops = [] {
        const juce::String all = jorv::ui::diag::readAll();
        return all.length() - all.replace("transport: stopped by the space bar", "").length();
    };
    host.down = {juce::KeyPress::spaceKey};
    press(juce::KeyPress(juce::KeyPress::spaceKey));
    EXPECT_TRUE(transport.playing.load());
    press(juce::KeyPress(juce::KeyPress::spaceKey)); // held: the repeat does nothing
    EXPECT_TRUE(transport.playing.load());
    EXPECT_EQ(stops(), 0) << "starting says nothing";
    letGoOfAll();
    press(juce::KeyPress(juce::KeyPress::spaceKey));
    EXPECT_FALSE(transport.playing.load());
    EXPECT_GT(stops(), 0);

    host.shownBank = 1;
    host.focus = 2;
    host.down = {'R'};
    press(juce::KeyPress('r'));
    press(juce::KeyPress('R'));
    EXPECT_EQ(host.take(), (Lines {"toggleRecord 2"})) << "once until R comes up";
    EXPECT_TRUE(jorv::ui::diag::readAll().contains("record: R on player 11"));
    letGoOfAll();
    press(juce::KeyPress('r'));
    EXPECT_EQ(host.take(), (Lines {"toggleRecord 2"}));
    EXPECT_FALSE(press(juce::KeyPress('r', M::altModifier, 0))) << "R with a modifier records nothing";
}

TEST_F(KeyboardPlayTest, CtrlShowsABankSelectsTheNotesSavesAndStartsAProject)
{
    struct Case {
        int code;
        int bank; // the bank on screen before
        Lines calls;
    };
    const Case cases[] = {
        {'2', 0, {"closeMixer", "showBank 1"}},
        {'1', 0, {"closeMixer"}}, // the bank on screen: only the mixer closes
        {'3', 1, {"closeMixer", "showBank 2"}},
        {'4', 0, {}}, // no fourth bank: Ctrl+4 is left to others
        {'s', 0, {"saveProject"}},
        {'N', 0, {"newProject"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        host.shownBank = c.bank;
        host.take();
        press(ctrl(c.code));
        EXPECT_EQ(host.take(), c.calls);
    }

    // Ctrl+A: the edit window takes the keyboard when it shows the focused strip's roll.
    struct Edit {
        int edited;
        bool roll;
        bool shown;
        bool focuses;
    };
    for (const Edit e : {Edit {2, true, true, true}, Edit {1, true, true, false}, Edit {2, false, true, false},
             Edit {2, true, false, false}, Edit {-1, true, true, false}}) {
        host.focus = 2;
        host.edited = e.edited;
        host.roll = e.roll;
        host.editShown = e.shown;
        EXPECT_TRUE(press(ctrl('a')));
        EXPECT_EQ(host.take(), e.focuses ? Lines {"focusEditWindow"} : Lines {});
    }
}

TEST_F(KeyboardPlayTest, SelectingAPlayerBringsTheEditWindowAndTheKeyboardAlong)
{
    struct Case {
        const char* name;
        int edited;
        bool roll;
        Lines calls;
    };
    const Case cases[] = {
        {"edit window closed", -1, true, {"setFocusSlot 4", "retargetMidi", "focusWindow"}},
        {"showing another strip's roll", 1, true,
            {"setFocusSlot 4", "retargetMidi", "showInEditWindow 4", "focusEditWindow"}},
        {"showing another strip's sample", 1, false,
            {"setFocusSlot 4", "retargetMidi", "showInEditWindow 4", "focusWindow"}},
        {"already showing it", 4, true, {"setFocusSlot 4", "retargetMidi", "focusEditWindow"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.focus = 0;
        host.edited = c.edited;
        host.roll = c.roll;
        keys.selectPlayer(4);
        EXPECT_EQ(host.take(), c.calls);
    }
}

TEST_F(KeyboardPlayTest, APressSelectsThePlayerUnderItAndDecidesWhoKeepsTheKeyboard)
{
    juce::Component strip0, strip1, prompt, scenes, elsewhere;
    host.strips = {&strip0, &strip1};
    host.prompt = &prompt;
    host.scenes = &scenes;
    struct Case {
        const char* name;
        juce::Component* pressed;
        bool mapping;
        bool promptFocused;
        bool roll; // the edit window is open on strip 0's roll
        Lines calls;
    };
    const Case cases[] = {
        {"a strip", &strip1, false, false, false,
            {"pressOutsideCreate something", "setFocusSlot 1", "retargetMidi", "focusWindow", "focusWindow"}},
        {"map mode", &strip1, true, false, false, {"focusMapOverlay"}},
        {"the prompt line", &prompt, false, false, false, {"pressOutsideCreate something"}},
        {"a strip while the prompt has the keys", &strip0, false, true, false,
            {"pressOutsideCreate something", "setFocusSlot 0", "retargetMidi", "focusWindow"}},
        {"the scenes panel", &scenes, false, false, true, {"pressOutsideCreate something", "focusScenes"}},
        {"elsewhere with the roll open", &elsewhere, false, false, true,
            {"pressOutsideCreate something", "focusEditWindow"}},
        {"nothing", nullptr, false, false, false, {"pressOutsideCreate nothing", "focusWindow"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.focus = 0;
        host.mapping = c.mapping;
        host.promptFocused = c.promptFocused;
        host.edited = c.roll ? 0 : -1;
        host.roll = c.roll;
        keys.press(c.pressed);
        EXPECT_EQ(host.take(), c.calls);
    }
}

TEST_F(KeyboardPlayTest, NothingStaysHeldInTheBackground)
{
    host.down = {'A', 'J', '3', juce::KeyPress::spaceKey, 'R'};
    press(juce::KeyPress('a'));
    press(juce::KeyPress('j'));
    press(juce::KeyPress('3'));
    press(juce::KeyPress('r'));
    press(juce::KeyPress(juce::KeyPress::spaceKey));
    host.take();
    keys.releaseInBackground();
    EXPECT_EQ(host.take(), (Lines {"noteOff 0", "noteOff 11"})) << "and no player is selected";
    EXPECT_FALSE(keys.anyNoteKeyDown());
    EXPECT_FALSE(keys.anyPlayerKeyHeld());
    EXPECT_EQ(keys.lastPlayerKey, -1);
    EXPECT_FALSE(keys.spaceHeld);
    EXPECT_FALSE(keys.rHeld);
    for (const int note : keys.keyNote)
        EXPECT_EQ(note, jorv::ui::keys::kNoNote);

    // The space bar had used the held keys; back in the foreground a number key let go alone
    // selects its player again.
    host.down = {'6'};
    press(juce::KeyPress('6'));
    letGoOfAll();
    EXPECT_EQ(host.focus, 5);
}

} // namespace
