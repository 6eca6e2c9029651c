// The late steps of the main window's construction: crash recovery (ui/hub/RecoveryFlow,
// behind the recovery bar's adapter), JORV_SAVE_TO, the autosave period and the update check;
// the window-wide press and key watchers, the MIDI-learn overlay and the MIDI map.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/SecondCopy.h"
#include "automation/hooks/HookActions.h"
#include "automation/hooks/HookValues.h"
#include "ui/create/CreatePanel.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/hub/Recovery.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/master/MasterBar.h"
#include "ui/project/RecoveryBar.h"
#include "ui/scenes/ScenesPanel.h"

#include <memory>

namespace hooks = jorv::ui::hooks;

struct MainComponent::RecoveryLink final : jorv::ui::RecoveryHost {
    explicit RecoveryLink(MainComponent& m)
        : main(m)
    {
    }

    MainComponent& main;

    void showOffer() override
    {
        main.recoveryBar = std::make_unique<jorv::ui::RecoveryBar>();
        main.recoveryBar->onChoice = [this](bool restore) { main.recoveryFlow->choose(restore); };
        main.addAndMakeVisible(*main.recoveryBar);
    }
    void endOffer() override
    {
        juce::MessageManager::callAsync([safe = juce::Component::SafePointer<MainComponent>(&main)] {
            if (auto* self = safe.getComponent()) {
                self->recoveryBar.reset();
                self->resized();
            }
        });
    }
};

// ---- Crash recovery, autosave, update check ----

void MainComponent::startRecovery()
{
    const bool second = jorv::ui::isSecondCopy();
    recoveryLink = std::make_unique<RecoveryLink>(*this);
    recoveryFlow = std::make_unique<jorv::ui::RecoveryFlow>(*project, *recoveryLink);
    recoveryFlow->start(rig.isPlugin(), second, hooks::value("JORV_RESTORE"));

    runSaveToHook();
    ticks.autosaveTicks = second ? 0 : jorv::ui::recovery::autosaveTicks(hooks::value("JORV_AUTOSAVE_SECS"));
    ticks.autosaveCount = 0;
    startUpdates();
}

void MainComponent::runSaveToHook()
{
    if (const auto value = hooks::value("JORV_SAVE_TO"); value && !value->empty())
        hooks::saveTwiceOneStepApart(
            hookFile(*value), *engine.players[0], [this] { return project->captureProject(); });
}

void MainComponent::startUpdates()
{
    if (rig.isPlugin())
        return;
    updateStarter()(hooks::value("JORV_CHECK_UPDATES").has_value());
}

// ---- Window-wide input ----

void MainComponent::wireWindowInput()
{
    setWantsKeyboardFocus(true);
    windowInput.onPress = [this](juce::Component* c) { pressWatcher(c); };
    windowInput.onKey = [this](const juce::KeyPress& key) { return windowShortcut(key); };
    addMouseListener(&windowInput, true);
    addKeyListener(&windowInput);
    editWindow->addKeyListener(&windowInput);
    masterBar->promptBar->editor.addKeyListener(&windowInput);
    scenesPanel->addKeyListener(&windowInput);
    createPanel->addKeyListener(&windowInput);
}

// ---- MIDI-learn overlay, MIDI map ----

void MainComponent::startMapping()
{
    mapping->buildTargets();
    mapOverlay = std::make_unique<jorv::ui::MapOverlay>(mapRegistry, midiMap);
    addChildComponent(*mapOverlay);
    mapOverlay->onArm = [this](const std::string& id) { mapping->armLearn(id); };
    mapOverlay->onUnmap = [this](const std::string& id) { mapping->unmap(id); };
    mapOverlay->onExit = [this] { mapping->setMapMode(false); };
    mapOverlay->onCancel = [this] { mapping->cancelLearn(); };
}

void MainComponent::startMidiMap()
{
    // Every target is registered by now: the map file is read once, then the router looks at
    // incoming MIDI for mapping.
    mapping->readMap();
    setFocusSlot(editOpen() ? focusStrip : 0);
    mapping->refreshPadWindow();
}
