// The keyboard's side of the main window: the adapters through which the computer keyboard
// (ui/hub/KeyboardPlay) and the window's shortcuts (ui/hub/WindowShortcuts) reach the panels,
// the strips, the edit window and the MIDI router, and the window's key and press callbacks
// that hand them what it hears.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "ui/create/CreatePanel.h"
#include "ui/edit/EditWindow.h"
#include "ui/hub/ComputerKeys.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/library/SamplesPanel.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/master/MasterBar.h"
#include "ui/master/MasterFxBar.h"
#include "ui/mixer/FxEditor.h"
#include "ui/mixer/MixerPanel.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"
#include "ui/tracks/TracksPanel.h"

namespace jorv::ui {
namespace {

// The component is `outer` or inside it.
bool withinComponent(const juce::Component* outer, juce::Component* c)
{
    // Null on either side gives false, so callers may pass a panel that hasn't been built or a
    // press that hit no component. JUCE's isParentOf finds a child at any depth but doesn't count
    // the component itself, which is why equality is tested too.
    return outer != nullptr && c != nullptr && (c == outer || outer->isParentOf(c));
}

} // namespace
} // namespace jorv::ui

// Passes the computer keyboard's questions and commands on to the window. It holds only a
// reference to the window and keeps no state, so each answer is read at the moment of the call; a
// bank or focus change made between two calls is seen by the second. The window must outlive it.
struct MainComponent::KeyboardLink final : jorv::ui::KeyboardPlayHost {
    explicit KeyboardLink(MainComponent& m)
        : main(m)
    {
    }

    MainComponent& main;

    bool keyIsDown(int keyCode) const override
    {
        // A function set in the window's isKeyDown takes the place of the real keyboard entirely.
        // With none set, JUCE is asked for the live state of the key.
        return main.isKeyDown ? main.isKeyDown(keyCode) : juce::KeyPress::isKeyCurrentlyDown(keyCode);
    }
    int bank() const override { return main.bank; }
    int focusSlot() const override { return main.focusSlot; }
    int editStrip() const override { return main.focusStrip; }
    bool editShowsRoll() const override { return main.editWindow->mode == jorv::ui::EditWindow::roll; }
    bool editVisible() const override { return main.editWindow->isVisible(); }

    void noteOn(int note, float velocity) override
    {
        // With no router, the note is dropped silently; noteOff does the same.
        if (main.midiRouter != nullptr)
            main.midiRouter->noteOn(note, velocity);
    }
    void noteOff(int note) override
    {
        if (main.midiRouter != nullptr)
            main.midiRouter->noteOff(note);
    }
    void showOctave(int octave) override { main.masterBar->setOctave(octave); }
    void toggleRecord(int strip) override { main.takeFlow->toggleRecord(strip); }
    void closeMixer() override { main.mixer->close(); }
    void showBank(int bank) override { main.bindBank(bank); }
    void saveProject() override { main.project->saveProject({}); }
    void newProject() override { main.project->newProject(); }

    void setFocusSlot(int position) override { main.setFocusSlot(position); }
    void retargetMidi() override { main.retargetMidi(); }
    void showInEditWindow(int strip) override
    {
        // focusStrip changes first, so editStrip() already names the new strip while the edit
        // window is being bound and the strip's controls are synced. The strip is used as an
        // unchecked array index, so the -1 that stripUnder returns for a miss must not be passed
        // in here.
        main.focusStrip = strip;
        main.bindEditWindow(strip);
        main.strips[static_cast<std::size_t>(strip)]->syncControls();
    }
    void focusEditWindow() override { main.editWindow->grabKeyboardFocus(); }
    void focusScenes() override { main.scenesPanel->grabKeyboardFocus(); }
    void focusWindow() override { main.grabKeyboardFocus(); }

    // False until the overlay exists, so a true answer also means that focusMapOverlay, which has
    // no null test of its own, can be called.
    bool mapMode() const override { return main.mapOverlay != nullptr && main.mapOverlay->mapMode; }
    void focusMapOverlay() override { main.mapOverlay->grabKeyboardFocus(); }
    void pressOutsideCreate(juce::Component* pressed) override { main.pressOutsideCreate(pressed); }
    int stripUnder(juce::Component* pressed) const override
    {
        // Returns the index of the first strip that is the pressed component or contains it. A
        // press on a knob deep inside strip 2 gives 2; a press elsewhere, or a null one, gives -1.
        for (int s = 0; s < kStrips; ++s)
            if (jorv::ui::withinComponent(main.strips[static_cast<std::size_t>(s)].get(), pressed))
                return s;
        return -1;
    }
    bool promptKeepsKeys(juce::Component* pressed) const override
    {
        // Either condition is enough: the prompt line already has the keyboard focus, or this
        // press lands on it. The second matters because focus may still be elsewhere when the
        // press is examined. With no prompt bar, both tests are false.
        const auto* prompt = main.masterBar->promptBar.get();
        return jorv::ui::withinComponent(prompt, juce::Component::getCurrentlyFocusedComponent())
            || jorv::ui::withinComponent(prompt, pressed);
    }
    bool onScenes(juce::Component* pressed) const override
    {
        // A hidden scenes panel gives false whatever was pressed.
        return main.scenesPanel->isVisible() && jorv::ui::withinComponent(main.scenesPanel.get(), pressed);
    }
};

// Gives the window's shortcuts the same kind of stateless view: questions about what is open, and
// commands that open or close it. The samples and tracks panels may not exist yet, so samplesShown
// and tracksShown test for null. samplesListMode and clearSampleFilters don't, and need
// samplesShown to be true first.
struct MainComponent::ShortcutLink final : jorv::ui::ShortcutHost {
    explicit ShortcutLink(MainComponent& m)
        : main(m)
    {
    }

    MainComponent& main;

    int eqOpen() const override { return main.masterFxBar->eqOpen; }
    int moreOpen() const override { return main.masterFxBar->moreOpen; }
    bool fxEditorOpen() const override { return main.mixer->fxEditor != nullptr; }
    bool mixerShown() const override { return main.mixer->isOpen(); }
    bool samplesShown() const override { return main.samplesPanel != nullptr && main.samplesPanel->isVisible(); }
    bool samplesListMode() const override { return main.samplesPanel->listMode(); }
    bool tracksShown() const override { return main.tracksPanel != nullptr && main.tracksPanel->isVisible(); }
    int editStrip() const override { return main.focusStrip; }
    bool editShowsRoll() const override { return main.editWindow->mode == jorv::ui::EditWindow::roll; }
    int focusSlot() const override { return main.focusSlot; }

    void closeEq() override { main.masterFxBar->closeEq(); }
    // Passing -1 stands for no open section, so this closes whichever one is open.
    void closeMore() override { main.masterFxBar->setMoreOpen(-1); }
    void closeFxEditor() override { main.mixer->closeFxEditor(); }
    void closeMixer() override { main.mixer->close(); }
    void toggleMixer() override { main.mixer->toggle(); }
    void clearSampleFilters() override { main.samplesPanel->clearAll(); }
    void openSamples() override { main.openSamples(false); }
    void closeSamples() override { main.closeSamples(); }
    void openTracks() override { main.shelf->openView(); }
    void closeTracks() override { main.shelf->closeView(); }
    void toggleScenes() override { main.toggleScenesPanel(); }
    void showRoll(int strip) override { main.showEditWindow(strip, jorv::ui::EditWindow::roll); }
    void showFace(int strip) override { main.showEditWindow(strip, jorv::ui::EditWindow::face); }
    void closeEditWindow() override { main.closeEditWindow(); }
    void toggleRollView(int strip) override
    {
        // Flips the view on the strip itself by reading its current flag and setting the opposite;
        // the edit window isn't touched.
        auto& shown = *main.strips[static_cast<std::size_t>(strip)];
        shown.setRollView(!shown.rollView);
    }
};

void MainComponent::buildKeyboard()
{
    // Each link must be built before the object that takes it, because the pointer is dereferenced
    // in the next constructor call. Swapping the lines of a pair would dereference a null pointer.
    keyboardLink = std::make_unique<KeyboardLink>(*this);
    keyboard = std::make_unique<jorv::ui::KeyboardPlay>(engine, transport, *keyboardLink);
    shortcutLink = std::make_unique<ShortcutLink>(*this);
    shortcuts = std::make_unique<jorv::ui::WindowShortcuts>(*shortcutLink);
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    // The result tells JUCE whether the key was used; on false, JUCE goes on offering it to parent
    // components.
    return keyboard->keyPressed(key);
}

bool MainComponent::keyStateChanged(bool isKeyDownNow)
{
    // JUCE reports here that some key went down or up, but not which one, so code that needs to
    // know has to poll through keyIsDown.
    return keyboard->keyStateChanged(isKeyDownNow);
}

bool MainComponent::windowShortcut(const juce::KeyPress& key)
{
    return shortcuts->handle(key);
}

void MainComponent::selectPlayer(int position)
{
    keyboard->selectPlayer(position);
}

void MainComponent::pressWatcher(juce::Component* c)
{
    keyboard->press(c);
}

// The CREATE panel's rule for a press anywhere in the window: a press outside it closes it,
// except on the master bar's buttons that open it.
void MainComponent::pressOutsideCreate(juce::Component* pressed)
{
    // Nothing happens when the panel isn't built, is hidden, or holds the press. A null press
    // counts as outside and closes it.
    if (createPanel == nullptr || !createPanel->isVisible() || jorv::ui::withinComponent(createPanel.get(), pressed))
        return;
    // These two buttons get their click after the press. Closing the panel here would leave it
    // already hidden by the time the click arrives.
    if (pressed != nullptr && (pressed == masterBar->buildButton.get() || pressed == masterBar->snapshotButton.get()))
        return;
    // The toggle can only close here, because the visibility test above has passed. Without that
    // test, a press outside a hidden panel would open it.
    toggleCreatePanel();
}
