// The synth presets' side of the main window: the adapter through which the synth presets on
// players (ui/strips/PlayerSynthPresets) reach the strips, the edit window's synth pages, the
// player loads, the strips' sample arrows, the prompt line and the save dialogs, and the
// presses the scripted synth hooks make on the strips and the edit window.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "automation/hooks/HookValues.h"
#include "automation/hooks/SynthHooks.h"
#include "jorv/library/Instruments.h"
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/strips/PresetBoxes.h"
#include "ui/edit/EditWindow.h"
#include "ui/strips/PlayerControls.h"
#include "ui/strips/StripComponent.h"

// Requests about synth presets are turned into calls on the strips, the edit window, the player
// loads and the window's dialogs. Strip numbers index the strip array without a range check, so
// callers must pass existing strips; the edit window may be absent and is tested before use. The
// scripted presses go through the controls' own callbacks, so they run the same code as the user's
// action. buildSynthPresets makes the adapter before the controller that holds a reference to it.
struct MainComponent::SynthLink final : jorv::ui::PlayerSynthPresetsHost {
    explicit SynthLink(MainComponent& m)
        : main(m)
    {
    }

    jorv::ui::StripComponent& strip(int s) const { return *main.strips[static_cast<std::size_t>(s)]; }

    int bank() const override { return main.bank; }
    void syncStrip(int s) override { strip(s).syncControls(); }
    void pollEditSynth(int s) override
    {
        // The synth pages show the focused strip, so a change on another strip needs no poll.
        if (main.editWindow != nullptr && main.focusStrip == s)
            main.editWindow->synthPages.poll();
    }
    void setStatus(const juce::String& text, juce::Colour colour) override { main.setStatus(text, colour); }
    void modeChanged(int p, int from, int to) override
    {
        main.playerLoads->refreshSlices(p);
        main.playerLoads->carryPartAcrossModes(p, from, to);
    }
    void cycleSample(int s, int direction) override { main.create->picks.cycleSample(s, direction); }
    void askName(const juce::String& title, const juce::String& message, const juce::String& initial,
        std::function<void(std::optional<juce::String>)> answer) override
    {
        main.askSaveName(title, message, initial, std::move(answer));
    }
    void askReplace(const juce::String& title, const juce::String& message, std::function<void(bool)> answer) override
    {
        main.askReplace(title, message, std::move(answer));
    }

    void pressOneShot(int s) override
    {
        auto& controls = *strip(s).controls;
        // Both tests matter: the pill may not exist, and calling an empty std::function throws.
        if (controls.oneShotPill != nullptr && controls.oneShotPill->onClick)
            controls.oneShotPill->onClick();
    }
    bool controlsInOneShot(int s) const override
    {
        // Controls that are bound to no player count as not being in one-shot mode.
        const auto* bound = strip(s).controls->player;
        return bound != nullptr && bound->mode.get() == static_cast<int>(jorv::PlayMode::OneShot);
    }
    void controlsEdited(int s) override
    {
        auto& controls = *strip(s).controls;
        // The controls are brought up to date before the callback, so a listener that reads them
        // finds the new values. It receives the controls' own slot, not the strip number passed
        // in.
        controls.sync();
        if (controls.onControlsChanged)
            controls.onControlsChanged(controls.slot);
    }
    void pressPresetName(int s) override { strip(s).pressName(true); }
    bool presetListOpen(int s) const override { return strip(s).listOpen; }
    void openSynthPage(int s, int page) override
    {
        // The window is opened on the strip first and tested afterwards, since the page can be set
        // only if a window came of it. The page number is cast unchecked and must be a valid Page
        // value.
        main.showEditWindow(s, 0);
        if (main.editWindow != nullptr)
            main.editWindow->synthPages.setPage(static_cast<jorv::ui::SynthPages::Page>(page));
    }
    void showSynthCard(int s, int page) override { strip(s).synthFace.showPage(page); }
    std::optional<juce::String> describeSynthFace(int s) const override
    {
        const auto& face = strip(s).synthFace;
        // An empty result tells a hidden face apart from one whose description happens to be short
        // or blank.
        return face.isShowing() ? std::optional<juce::String>(face.describe()) : std::nullopt;
    }
    std::optional<juce::String> describeEditSynth() const override
    {
        if (main.editWindow == nullptr || !main.editWindow->synthPages.isShowing())
            return std::nullopt;
        const auto& e = *main.editWindow;
        // Sizes come first, then the pages' own words: a 900 by 600 window with pages of 880 by
        // 300 gives "900x600 pages 880x300 " followed by the description.
        return juce::String(e.getWidth()) + "x" + juce::String(e.getHeight()) + " pages "
            + juce::String(e.synthPages.getWidth()) + "x" + juce::String(e.synthPages.getHeight()) + " "
            + e.synthPages.describe();
    }

    MainComponent& main;
};

void MainComponent::buildSynthPresets()
{
    synthLink = std::make_unique<SynthLink>(*this);
    playerSynths = std::make_unique<jorv::ui::PlayerSynthPresets>(engine, book, synthPresets, *synthLink);
}
