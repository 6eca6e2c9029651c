// The first-run guide's side of the main window: the adapter through which the guide
// (ui/hub/GuideFlow) finds the master bar's cells, the scenes panel and the first strip's top
// row on the overlay, and opens what its steps open; the guide made with its overlay at
// start-up, and started by itself when it is due.
#include "ui/hub/MainComponent.h"

#include "app/GeneralPrefs.h"
#include "automation/hooks/HookValues.h"
#include "ui/ai/AiPanel.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/master/MasterBar.h"
#include "ui/project/GuideOverlay.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/strips/StripComponent.h"

// Areas are returned in the overlay's coordinates, and an empty one means there is nothing to
// point at. The link keeps a plain reference to the window that owns it.
struct MainComponent::GuideLink final : jorv::ui::GuideHost {
    explicit GuideLink(MainComponent& m)
        : main(m)
    {
    }

    MainComponent& main;

    juce::Rectangle<int> masterBarCell(const char* name) const override
    {
        auto& bar = *main.masterBar;
        // Clipped to the bar, so a cell partly outside it counts only where it lies inside. An
        // empty result goes back unconverted.
        const juce::Rectangle<int> r = bar.cellBounds(name).getIntersection(bar.getLocalBounds());
        return r.isEmpty() ? r : main.guideOverlay->getLocalArea(&bar, r);
    }
    juce::Rectangle<int> scenesArea() const override
    {
        if (!scenesShown())
            return {};
        return main.guideOverlay->getLocalArea(&main, main.scenesPanel->getBounds());
    }
    juce::Rectangle<int> firstStripTopRow() const override
    {
        auto& strip = *main.strips[0];
        if (!strip.isShowing())
            return {};
        // The row is spanned from the number cell to the gear cell, so both must have a size
        // before they are joined.
        const juce::Rectangle<int> number = strip.cellBounds("number");
        const juce::Rectangle<int> gear = strip.cellBounds("gear");
        if (number.isEmpty() || gear.isEmpty())
            return {};
        return main.guideOverlay->getLocalArea(&strip, number.getUnion(gear).getIntersection(strip.getLocalBounds()));
    }
    bool scenesShown() const override { return main.scenesPanel != nullptr && main.scenesPanel->isVisible(); }
    void toggleScenes() override { main.toggleScenesPanel(); }
    void openAiSettings() override { main.openSettings(jorv::ui::SettingsWindow::kAi); }
    void hideSettings() override { main.hideSettings(); }
    // Answers false until the settings window and its AI page exist, since the answer comes from
    // that page's gate.
    bool noKeyring() const override
    {
        return main.settings != nullptr && main.settings->aiPage != nullptr && main.settings->aiPage->gate.noKeyring();
    }
    bool libraryHasRows() const override { return !main.tagLibrary.store.rows.empty(); }
    void showBrief(const juce::String& brief) override
    {
        main.masterBar->promptBar->setText(brief);
        main.masterBar->repaint();
    }
    void buildTrack(const juce::String& brief) override { main.create->buildTrack(brief); }
    void focusWindow() override { main.grabKeyboardFocus(); }
};

// The flow is given references to the overlay and the link, so both are made before it. The
// overlay starts hidden, because addChildComponent does not make a component visible.
void MainComponent::startGuideHookUp()
{
    guideOverlay = std::make_unique<jorv::ui::GuideOverlay>();
    addChildComponent(*guideOverlay);
    guideLink = std::make_unique<GuideLink>(*this);
    guide = std::make_unique<jorv::ui::GuideFlow>(*guideOverlay, *guideLink);
    guide->build();
    namespace hooks = jorv::ui::hooks;
    if (!jorv::ui::GuideFlow::dueAtStart(
            hooks::value("JORV_GUIDE"), hooks::value("JORV_NO_WELCOME"), jorv::ui::GeneralPrefs::current().guideSeen))
        return;
    // Posted to the message loop, so the guide starts after the current call has returned. By then
    // the window may be gone or not showing, and in both cases nothing starts.
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<MainComponent>(this)] {
        if (auto* self = safe.getComponent(); self != nullptr && self->isShowing())
            self->startGuide(0);
    });
}

// Does nothing until startGuideHookUp has made the guide.
void MainComponent::startGuide(int step)
{
    if (guide != nullptr)
        guide->start(step);
}
