// The master effects bar in the main window: building and wiring it (its recording controls
// only on a rig that can record the master), placing its return EQ and MORE panels over it
// with the scrim behind them, and closing them from the scrim.
#include "ui/hub/MainComponent.h"

#include "app/Fonts.h"
#include "app/GeneralPrefs.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/master/FxRules.h"
#include "ui/master/MasterBar.h"
#include "ui/master/MasterFxBar.h"

#include <algorithm>
#include <cmath>

// Builds the effects bar on the engine's master and manages the panels that open above it. The
// panels are children of the window and not of the bar, because they reach beyond the bar's
// bounds. When one opens or closes, the bar calls onPanelsChanged, and layoutEqPanels reads eqOpen
// and moreOpen to place, show and stack them; a click on the scrim closes them through
// closeFxPanels. The recording controls are wired last, and only if the rig can record.
void MainComponent::buildMasterFxBar()
{
    masterFxBar = std::make_unique<jorv::ui::MasterFxBar>(engine.master);
    addAndMakeVisible(*masterFxBar);
    auto& bar = *masterFxBar;
    bar.startFresh();
    for (auto& panel : bar.eqPanels)
        addChildComponent(*panel);
    for (auto& device : bar.devices)
        if (device->morePanel != nullptr)
            addChildComponent(*device->morePanel);
    addChildComponent(eqScrim);
    eqScrim.onClick = [this] { closeFxPanels(); };
    bar.onPanelsChanged = [this] { layoutEqPanels(); };
    if (!rig.canRecordMaster())
        return;
    bar.showRecorder = true;
    bar.recordButton->setVisible(true);
    bar.formatPill->setVisible(true);
    bar.resized();
    bar.repaint();
    const bool mp3 = jorv::ui::mp3::available(); // the encoder's probe, once per process
    bar.setMp3Available(mp3);
    bar.setFormatMp3(jorv::ui::GeneralPrefs::current().bounceMp3);
    bar.onRecord = [this] { takeFlow->toggleMasterRecord(); };
    bar.onFormat = [](bool asMp3) {
        auto& prefs = jorv::ui::GeneralPrefs::current();
        prefs.bounceMp3 = asMp3;
        prefs.save();
    };
    bar.recordSeconds = [this] { return rig.masterRecordSeconds(); };
    rig.onMasterTake = [this](jorv::Rig::MasterTake take) { takeFlow->offerMasterTake(std::move(take)); };
}

void MainComponent::closeFxPanels()
{
    if (masterFxBar == nullptr)
        return;
    // Both kinds are closed, since the scrim does not know which is open; -1 matches no device
    // index.
    masterFxBar->closeEq();
    masterFxBar->setMoreOpen(-1);
}

void MainComponent::layoutEqPanels()
{
    if (masterFxBar == nullptr)
        return;
    auto& bar = *masterFxBar;
    const int width = getWidth();
    const int barTop = bar.getY();
    // Device bounds are relative to the bar, panels to the window, so the bar's x is added: a
    // device at 200 in a bar at 10 starts at 210.
    const auto contentX = [&bar](const jorv::ui::MasterFxBar::Device& d) { return bar.getX() + d.bounds.getX(); };

    for (int bus = 0; bus < 2; ++bus) {
        auto& panel = *bar.eqPanels[static_cast<std::size_t>(bus)];
        if (bar.eqOpen == bus) {
            const int x = contentX(bar.deviceOf(bus));
            // The height is one more than the rise, so the panel overlaps the bar by a pixel: with
            // the bar at 600 it runs from 454 to 601.
            panel.setBounds(jorv::ui::fx::panelX(x, 320, width), barTop - 146, 320, 147);
        }
        panel.setVisible(bar.eqOpen == bus);
    }
    juce::Component* open = bar.eqOpen >= 0 ? bar.eqPanels[static_cast<std::size_t>(bar.eqOpen)].get() : nullptr;
    for (std::size_t i = 0; i < bar.devices.size(); ++i) {
        auto& device = *bar.devices[i];
        if (device.morePanel == nullptr)
            continue;
        auto& panel = *device.morePanel;
        const bool shown = static_cast<int>(i) == bar.moreOpen;
        if (shown) {
            const int titleWidth = static_cast<int>(std::ceil(theme::textWidthF(theme::mono(8, true), panel.title())));
            const int cells = static_cast<int>(std::lround(panel.cellWidth * static_cast<float>(panel.knobs.size())));
            // The wider of title and knobs decides. Four cells of 44.5 make 178, plus 2 is 180,
            // which beats a 61 wide title plus 28.
            const int w = std::max(titleWidth + 28, cells + 2);
            panel.setBounds(jorv::ui::fx::panelX(contentX(device), w, width), barTop - 80, w, 81);
            if (open == nullptr)
                open = &panel;
        }
        panel.setVisible(shown);
    }

    eqScrim.setVisible(open != nullptr);
    if (open == nullptr)
        return;
    const int top = masterBar != nullptr ? masterBar->getBottom() : 0;
    // The scrim covers just the space between the two bars, so both stay clickable. The height is
    // held at 0 if they ever overlap.
    eqScrim.setBounds(0, top, width, std::max(0, barTop - top));
    // The order matters: panel to the front, scrim right behind it, then the map overlay above
    // both.
    open->toFront(false);
    eqScrim.toBehind(open);
    if (mapOverlay != nullptr)
        mapOverlay->toFront(false);
}
