// The main window's shortcuts, heard wherever the keyboard is in the window: Escape closes the
// innermost thing open (a master return's EQ, the MORE panel, the insert editor, the mixer,
// the sample browser's filters and then the browser, the tracks view), Ctrl+M, Ctrl+L and
// Ctrl+T open and close the mixer, the sample browser and the tracks view, Shift+Tab shows and
// hides the scene grid, Ctrl+Tab walks the edit window from the roll to the sample view to
// closed, and Alt+Tab switches the focused strip between its waveform and its roll.
//
// The window's key listener and the key scripts of the start-up hooks call `handle`; the keys
// it leaves go on to the computer keyboard (KeyboardPlay). Everything it opens and closes is
// the window's, through ShortcutHost (MainComponent::ShortcutLink; tests replace it).
//
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

// What the shortcuts open, close and ask about.
class ShortcutHost {
public:
    virtual ~ShortcutHost() = default;

    // ---- What is open ----
    // The master return whose EQ panel is open, and the one whose MORE panel is (-1: none).
    virtual int eqOpen() const = 0;
    virtual int moreOpen() const = 0;
    virtual bool fxEditorOpen() const = 0;
    virtual bool mixerShown() const = 0;
    virtual bool samplesShown() const = 0;
    // The sample browser shows its list (rather than its other views).
    virtual bool samplesListMode() const = 0;
    virtual bool tracksShown() const = 0;
    // The strip the edit window shows (-1: closed), and whether it shows the roll.
    virtual int editStrip() const = 0;
    virtual bool editShowsRoll() const = 0;
    // The focused screen position (0-7).
    virtual int focusSlot() const = 0;

    // ---- Opening and closing ----
    virtual void closeEq() = 0;
    virtual void closeMore() = 0;
    virtual void closeFxEditor() = 0;
    virtual void closeMixer() = 0;
    virtual void toggleMixer() = 0;
    virtual void clearSampleFilters() = 0;
    virtual void openSamples() = 0;
    virtual void closeSamples() = 0;
    virtual void openTracks() = 0;
    virtual void closeTracks() = 0;
    virtual void toggleScenes() = 0;
    // The edit window: a strip in the roll or the sample view, or closed.
    virtual void showRoll(int strip) = 0;
    virtual void showFace(int strip) = 0;
    virtual void closeEditWindow() = 0;
    // A strip switches between its waveform and its roll.
    virtual void toggleRollView(int strip) = 0;
};

class WindowShortcuts {
public:
    static constexpr int kStrips = 8;

    explicit WindowShortcuts(ShortcutHost& host);

    // True when the key was a shortcut and is used up.
    bool handle(const juce::KeyPress& key);

private:
    bool escape();
    bool ctrlLetter(int letter);
    bool tab(const juce::ModifierKeys& mods);

    ShortcutHost& host;
};

} // namespace jorv::ui
