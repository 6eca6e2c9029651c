// The window's shortcuts without a window: Escape closes only the innermost thing open (a
// return's EQ, the MORE panel, the insert editor, the mixer, the browser's filters and then
// the browser, the tracks view) and is left alone when nothing is; Ctrl+M, Ctrl+L and Ctrl+T
// (any case, not with Alt) open and close their views; Shift+Tab the scene grid, Ctrl+Tab the
// edit window from roll to sample view to closed, Alt+Tab the focused strip's view; any other
// key is left to the keyboard.
#include "ui/hub/tests/KeyboardRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using jorv::ui::test::FakeShortcutHost;
using Lines = std::vector<std::string>;
using M = juce::ModifierKeys;

TEST(WindowShortcutsTest, EachKeyDoesWhatTheWindowShows)
{
    struct Case {
        const char* name;
        juce::KeyPress key;
        std::function<void(FakeShortcutHost&)> open; // what is open before the key
        bool used;
        Lines calls;
    };
    const auto escape = juce::KeyPress(juce::KeyPress::escapeKey);
    const auto tab = [](int mods) { return juce::KeyPress(juce::KeyPress::tabKey, mods, 0); };
    const auto ctrl = [](int code, int more = 0) { return juce::KeyPress(code, M::ctrlModifier | more, 0); };
    const auto none = [](FakeShortcutHost&) {};
    const Case cases[] = {
        {"Escape: the EQ before anything else", escape,
            [](FakeShortcutHost& h) {
                h.eq = 1;
                h.more = 0;
                h.mixer = true;
            },
            true, {"closeEq"}},
        {"Escape: the MORE panel", escape,
            [](FakeShortcutHost& h) {
                h.more = 0;
                h.fxEditor = true;
            },
            true, {"closeMore"}},
        {"Escape: the insert editor", escape,
            [](FakeShortcutHost& h) {
                h.fxEditor = true;
                h.mixer = true;
            },
            true, {"closeFxEditor"}},
        {"Escape: the mixer", escape,
            [](FakeShortcutHost& h) {
                h.mixer = true;
                h.samples = true;
            },
            true, {"closeMixer"}},
        {"Escape: the browser's filters first", escape,
            [](FakeShortcutHost& h) {
                h.samples = true;
                h.samplesList = true;
            },
            true, {"clearSampleFilters"}},
        {"Escape: then the browser", escape,
            [](FakeShortcutHost& h) {
                h.samples = true;
                h.tracks = true;
            },
            true, {"closeSamples"}},
        {"Escape: the tracks view", escape, [](FakeShortcutHost& h) { h.tracks = true; }, true, {"closeTracks"}},
        {"Escape with nothing open", escape, none, false, {}},
        {"Ctrl+M", ctrl('m'), none, true, {"toggleMixer"}},
        {"Ctrl+Shift+M", ctrl('M', M::shiftModifier), none, true, {"toggleMixer"}},
        {"Ctrl+Alt+M", ctrl('m', M::altModifier), none, false, {}},
        {"Ctrl+L opens", ctrl('l'), none, true, {"openSamples"}},
        {"Ctrl+L closes", ctrl('L'), [](FakeShortcutHost& h) { h.samples = true; }, true, {"closeSamples"}},
        {"Ctrl+T opens", ctrl('t'), none, true, {"openTracks"}},
        {"Ctrl+T closes", ctrl('t'), [](FakeShortcutHost& h) { h.tracks = true; }, true, {"closeTracks"}},
        {"Ctrl+X", ctrl('x'), none, false, {}},
        {"Shift+Tab", tab(M::shiftModifier), none, true, {"toggleScenes"}},
        {"Ctrl+Tab with the edit window closed", tab(M::ctrlModifier), [](FakeShortcutHost& h) { h.focus = 5; }, true,
            {"closeMixer", "showRoll 5"}},
        {"Ctrl+Tab on the roll", tab(M::ctrlModifier),
            [](FakeShortcutHost& h) {
                h.focus = 5;
                h.edited = 2;
                h.roll = true;
            },
            true, {"closeMixer", "showFace 2"}},
        {"Ctrl+Tab on the sample view", tab(M::ctrlModifier), [](FakeShortcutHost& h) { h.edited = 2; }, true,
            {"closeMixer", "closeEditWindow"}},
        {"Alt+Tab", tab(M::altModifier), [](FakeShortcutHost& h) { h.focus = 3; }, true, {"toggleRollView 3"}},
        {"Tab alone", tab(0), none, false, {}},
        {"a", juce::KeyPress('a'), none, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeShortcutHost host;
        c.open(host);
        jorv::ui::WindowShortcuts shortcuts(host);
        EXPECT_EQ(shortcuts.handle(c.key), c.used);
        EXPECT_EQ(host.calls, c.calls);
    }
}

} // namespace
