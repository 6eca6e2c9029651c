// The mixer's side of the main window: the panel made and laid over the player strips, and
// the adapter through which the mixer flow (ui/mixer/MixerFlow) reaches the strips, the bank,
// the stored kits and synth presets, and the window's layout around the mixer and its insert
// editor.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/PadDuck.h"
#include "jorv/synth/SynthPatch.h"
#include "services/mixer/LiveInputs.h"
#include "ui/create/CreatePanel.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/master/MasterBar.h"
#include "ui/mixer/FxEditor.h"
#include "ui/mixer/MixerPanel.h"
#include "ui/project/GuideOverlay.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/share/SharePanel.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

struct MainComponent::MixerLink final : jorv::ui::MixerHost {
    explicit MixerLink(MainComponent& m)
        : main(m)
    {
    }

    int bank() const override { return main.bank; }
    int selectedStrip() const override { return main.focusSlot; }
    void showBank(int b) override { main.masterBar->setBank(b); }
    void selectPlayer(int strip) override { main.selectPlayer(strip); }
    void openInstrumentList(int strip, jorv::ui::InstrumentButton& anchor) override
    {
        auto& shown = *main.strips[static_cast<std::size_t>(strip)];
        shown.listAnchor = &anchor;
        shown.pressName(false);
    }
    void stepSample(int strip, int delta) override { main.create->picks.cycleSample(strip, delta); }

    const jorv::SessionData::Player::Kit* storedKit(const std::string& name) const override
    {
        return main.kitStore.reference(name);
    }
    jorv::SessionData::Player::Kit liveKit(int player) const override { return main.playerKits->liveKit(player); }
    const jorv::synth::SynthPatch* storedSynthPreset(const std::string& name) const override
    {
        return main.synthPresets.reference(name);
    }

    void mixerOpened() override
    {
        main.masterBar->setMixerOpen(true);
        main.resized();
        main.mixerPanel->toFront(false);
        for (juce::Component* c : {static_cast<juce::Component*>(main.scenesPanel.get()),
                 static_cast<juce::Component*>(main.sharePanel.get()),
                 static_cast<juce::Component*>(main.createPanel.get())})
            if (c != nullptr && c->isVisible())
                c->toFront(false);
        main.layoutEqPanels();
        if (main.guide != nullptr && main.guide->running)
            main.guideOverlay->toFront(false);
        if (main.mapOverlay != nullptr)
            main.mapOverlay->toFront(false);
    }
    void mixerShut() override
    {
        for (auto& strip : main.strips)
            strip->setVisible(true);
        main.masterBar->setMixerOpen(false);
        for (auto& strip : main.strips)
            strip->syncControls();
        main.grabKeyboardFocus();
    }
    // Beside the slot: to its right while the editor fits there, else to its left; below the
    // master bar and inside the window.
    void placeFxEditor(jorv::ui::FxEditor& editor, juce::Rectangle<int> screenBounds) override
    {
        main.addAndMakeVisible(editor);
        const auto a = main.getLocalArea(nullptr, screenBounds);
        const int w = editor.getWidth(), h = editor.getHeight();
        int x = a.getRight() + w <= main.getWidth() ? a.getRight() : a.getX() - w;
        x = std::clamp(x, 0, std::max(main.getWidth() - w, 0));
        const int y = std::clamp(a.getY(), 52, std::max(main.getHeight() - h, 52));
        editor.setTopLeftPosition(x, y);
        editor.toFront(true);
        if (main.mapOverlay != nullptr)
            main.mapOverlay->toFront(false);
    }
    void removeFxEditor(jorv::ui::FxEditor& editor) override
    {
        main.removeChildComponent(&editor);
        main.grabKeyboardFocus();
    }

    MainComponent& main;
};

void MainComponent::buildMixer()
{
    mixerPanel = std::make_unique<jorv::ui::MixerPanel>(engine);
    addChildComponent(*mixerPanel);
    mixerLink = std::make_unique<MixerLink>(*this);
    mixer = std::make_unique<jorv::ui::MixerFlow>(rig, book, *mixerPanel, *mixerLink);
    // The master bar's MIX toggle and bank pills reach the mixer through the bar's own wiring
    // (MainComponent_MasterBar.cpp).
}

void MainComponent::hideCardsUnderMixer()
{
    const bool open = mixerPanel != nullptr && mixerPanel->isVisible();
    for (auto& strip : strips) {
        if (strip == nullptr)
            continue;
        const bool covered = open && mixerPanel->getBounds().contains(strip->getBounds());
        if (strip->isVisible() == covered)
            strip->setVisible(!covered);
    }
}
