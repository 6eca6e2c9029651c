/*
 * Decides which key presses the window uses up and turns them into calls on the host. A helper
 * that claims a key returns true, and false leaves the key to the caller. No open or closed state
 * is kept here; the host is asked afresh on each press.
 */
#include "ui/hub/WindowShortcuts.h"

#include "ui/hub/ComputerKeys.h"

namespace jorv::ui {

WindowShortcuts::WindowShortcuts(ShortcutHost& h)
    : host(h)
{
}

bool WindowShortcuts::handle(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const juce::ModifierKeys mods = key.getModifiers();
    if (code == juce::KeyPress::escapeKey)
        return escape();
    // Ctrl (the design's Control and Command keys are both Ctrl here) without Alt.
    if (mods.isCtrlDown() && !mods.isAltDown() && ctrlLetter(keys::upperCase(code)))
        return true;
    // Ctrl+Tab gets this far because ctrlLetter claims only M, L and T.
    if (code == juce::KeyPress::tabKey)
        return tab(mods);
    return false;
}

bool WindowShortcuts::escape()
{
    // The order of these tests is the priority, and one press closes one layer: with the EQ and
    // the mixer both open, the first Escape closes the EQ, the second the mixer. Index 0 counts as
    // open.
    if (host.eqOpen() >= 0) {
        host.closeEq();
        return true;
    }
    if (host.moreOpen() >= 0) {
        host.closeMore();
        return true;
    }
    if (host.fxEditorOpen()) {
        host.closeFxEditor();
        return true;
    }
    if (host.mixerShown()) {
        host.closeMixer();
        return true;
    }
    if (host.samplesShown()) {
        // The list's filters clear first, then the view closes.
        if (host.samplesListMode())
            host.clearSampleFilters();
        else
            host.closeSamples();
        return true;
    }
    if (host.tracksShown()) {
        host.closeTracks();
        return true;
    }
    return false;
}

bool WindowShortcuts::ctrlLetter(int letter)
{
    switch (letter) {
    case 'M':
        host.toggleMixer();
        return true;
    case 'L':
        if (host.samplesShown())
            host.closeSamples();
        else
            host.openSamples();
        return true;
    case 'T':
        if (host.tracksShown())
            host.closeTracks();
        else
            host.openTracks();
        return true;
    default:
        return false;
    }
}

bool WindowShortcuts::tab(const juce::ModifierKeys& mods)
{
    // Shift is tested first, so Ctrl+Shift+Tab also toggles the scenes.
    if (mods.isShiftDown()) {
        host.toggleScenes();
        return true;
    }
    if (mods.isCtrlDown()) {
        host.closeMixer();
        // With slot 3 focused and the window closed, three presses show strip 3's roll, then its
        // face, then close it. The later steps follow the strip on show, not the focus.
        if (host.editStrip() < 0)
            host.showRoll(host.focusSlot());
        else if (host.editShowsRoll())
            host.showFace(host.editStrip());
        else
            host.closeEditWindow();
        return true;
    }
    if (mods.isAltDown()) {
        // A slot outside 0 to 7 switches nothing, yet the key is still used up.
        if (const int slot = host.focusSlot(); slot >= 0 && slot < kStrips)
            host.toggleRollView(slot);
        return true;
    }
    return false;
}

} // namespace jorv::ui
