// The late steps of the main window's construction: crash recovery, JORV_SAVE_TO, the
// autosave period and the update check; the window-wide press and key watchers, the MIDI-learn
// overlay, the first-run guide, the MIDI map, and the last start-up hooks with their key
// scripts.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "app/SecondCopy.h"
#include "automation/hooks/HookValues.h"
#include "automation/hooks/LastHooks.h"
#include "services/project/SessionFile.h"
#include "ui/create/CreatePanel.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/hub/Recovery.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/master/MasterBar.h"
#include "ui/project/GuideOverlay.h"
#include "ui/project/RecoveryBar.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <memory>

namespace diag = jorv::ui::diag;
namespace hooks = jorv::ui::hooks;
namespace recovery = jorv::ui::recovery;

namespace {

using SafeMain = juce::Component::SafePointer<MainComponent>;

// A value that is set and not empty.
std::optional<std::string> startHook(const char* name)
{
    auto value = hooks::value(name);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

} // namespace

// ---- Crash recovery, autosave, update check ----

void MainComponent::startRecovery()
{
    const bool second = jorv::ui::isSecondCopy();
    const recovery::StartUp begun = recovery::begin(rig.isPlugin(), second, hooks::value("JORV_RESTORE"));
    project->autosave.held = begun.holdAutosave;
    switch (begun.start) {
    case recovery::Start::secondCopy:
        diag::log("recovery: another copy of Jorv Studio is running, this one offers no recovery and writes no "
                  "autosave");
        break;
    case recovery::Start::restore:
        if (recovery::restore(
                begun.backup, false, [this](const juce::File& f) { return project->replaceWithFile(f, false); }))
            project->autosave.held = false;
        break;
    case recovery::Start::offer:
        offeredBackup = begun.backup;
        recoveryBar = std::make_unique<jorv::ui::RecoveryBar>();
        recoveryBar->onChoice = [this](bool restore) { onRecoveryChoice(restore); };
        addAndMakeVisible(*recoveryBar);
        break;
    case recovery::Start::nothing:
    case recovery::Start::keep:
    case recovery::Start::plugin:
        break;
    }

    runSaveToHook();
    ticks.autosaveTicks = second ? 0 : recovery::autosaveTicks(hooks::value("JORV_AUTOSAVE_SECS"));
    ticks.autosaveCount = 0;
    startUpdates();
}

// The choice of the recovery bar. The bar stays until a choice went through: a restore
// whose loss question is cancelled, or whose backup cannot be read, leaves the offer open.
void MainComponent::onRecoveryChoice(bool restore)
{
    const SafeMain safe(this);
    const auto dropBar = [safe] {
        juce::MessageManager::callAsync([safe] {
            if (auto* self = safe.getComponent()) {
                self->recoveryBar.reset();
                self->resized();
            }
        });
    };
    const juce::File backup = offeredBackup;
    if (!restore) {
        if (recovery::setAside(backup))
            project->autosave.held = false;
        dropBar();
        return;
    }
    project->confirmLoss(jorv::ui::work::Open, [safe, backup, dropBar] {
        auto* self = safe.getComponent();
        if (self == nullptr)
            return;
        if (recovery::restore(
                backup, true, [self](const juce::File& f) { return self->project->replaceWithFile(f, false); })) {
            self->project->autosave.held = false;
            dropBar();
        }
    });
}

void MainComponent::runSaveToHook()
{
    const auto value = startHook("JORV_SAVE_TO");
    if (!value)
        return;
    const juce::File file = hookFile(*value);
    juce::String error;
    jorv::ui::SessionFile::save(file, project->captureProject(), error, true, nullptr, nullptr);
    auto& pitch = engine.players[0]->pitchSemitones;
    pitch.set(pitch.get() + 1.0f);
    jorv::ui::SessionFile::save(file, project->captureProject(), error, true, nullptr, nullptr);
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

void MainComponent::pressWatcher(juce::Component* c)
{
    // In map mode a press arms or unmaps a control on the overlay, which keeps the keyboard
    // for Escape and Delete.
    if (mapOverlay != nullptr && mapOverlay->mapMode) {
        mapOverlay->grabKeyboardFocus();
        return;
    }
    if (createPanel->isVisible()) {
        const bool inside = c != nullptr && (c == createPanel.get() || createPanel->isParentOf(c));
        const bool exempt = c != nullptr && (c == masterBar->buildButton.get() || c == masterBar->snapshotButton.get());
        if (!inside && !exempt)
            toggleCreatePanel();
    }
    pressSelectsAPlayer(c);
    keyboardFollowsTheClick(c);
}

// ---- MIDI-learn overlay, guide, MIDI map ----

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

void MainComponent::startGuideHookUp()
{
    guideOverlay = std::make_unique<jorv::ui::GuideOverlay>();
    addChildComponent(*guideOverlay);
    guideOverlay->onFinished = [this] { grabKeyboardFocus(); };
    buildGuide();
    const juce::String guide = juce::String(hooks::value("JORV_GUIDE").value_or(std::string()));
    const std::string welcome = hooks::value("JORV_NO_WELCOME").value_or(std::string());
    const bool due = !guide.equalsIgnoreCase("off") && !(welcome.size() >= 1 && welcome.front() == '1')
        && !jorv::ui::GeneralPrefs::current().guideSeen;
    if (!due)
        return;
    juce::MessageManager::callAsync([safe = SafeMain(this)] {
        if (auto* self = safe.getComponent(); self != nullptr && self->isShowing())
            self->startGuide(0);
    });
}

void MainComponent::startMidiMap()
{
    // Every target is registered by now: the map file is read once, then the router looks at
    // incoming MIDI for mapping.
    mapping->readMap();
    setFocusSlot(editOpen() ? focusStrip : 0);
    mapping->refreshPadWindow();
}

// ---- The last start-up hooks ----

void MainComponent::runLastHooks()
{
    if (const auto v = startHook("JORV_CLICK_PLAYER")) {
        auto& strip = *strips[static_cast<std::size_t>(hooks::clickPlayerStrip(*v))];
        juce::Component* pressed = strip.getNumChildComponents() > 0 ? strip.getChildComponent(0) : &strip;
        if (windowInput.onPress)
            windowInput.onPress(pressed);
    }
    if (const auto v = startHook("JORV_EDITTAB"))
        for (int i = hooks::editTabToggles(*v); i > 0; --i)
            toggleEditWindow();
    if (const auto v = startHook("JORV_SHORTCUT")) {
        const std::string script = *v;
        if (const auto delay = hooks::shortcutDelay(hooks::value("JORV_SHORTCUT_DELAY")))
            juce::Timer::callAfterDelay(*delay, [safe = SafeMain(this), script] {
                if (auto* self = safe.getComponent())
                    self->runKeyScript(script);
            });
        else
            runKeyScript(script);
    }
    if (const auto v = startHook("JORV_MAP")) {
        for (const auto& item : hooks::parseMapList(*v)) {
            jorv::ui::MidiMap::Ctrl ctrl;
            ctrl.channel = item.control.channel;
            ctrl.type = static_cast<jorv::ui::MidiMap::CtrlType>(item.control.type);
            ctrl.number = item.control.number;
            midiMap.bind(ctrl, item.id);
        }
        mapping->refreshPadWindow();
    }
    if (const auto v = startHook("JORV_MAP_CLICK")) {
        const juce::Point<double> at = hooks::parseMapClick(*v);
        juce::MessageManager::callAsync([safe = SafeMain(this), at] {
            auto* self = safe.getComponent();
            if (self == nullptr || self->mapOverlay == nullptr)
                return;
            self->mapping->setMapMode(true);
            auto& overlay = *self->mapOverlay;
            const juce::Point<float> point(
                static_cast<float>(at.x * overlay.getWidth()), static_cast<float>(at.y * overlay.getHeight()));
            const auto now = juce::Time::getCurrentTime();
            const juce::MouseEvent press(juce::Desktop::getInstance().getMainMouseSource(), point,
                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &overlay,
                &overlay, now, point, now, 1, false);
            overlay.mouseDown(press);
        });
    }
    if (const auto v = startHook("JORV_MAP_MIDI")) {
        // Played into the router's input as from its first input, after a JORV_MAP_CLICK: the
        // messages take a controller's road through the mapping ring and the timer. With a
        // JORV_BOUNCE take asked for, the waits count from the take's start, so what the
        // messages move is recorded however late a busy machine starts the take.
        auto items = std::make_shared<const std::vector<hooks::MapMidiItem>>(hooks::parseMapMidi(*v));
        const int looks
            = startHook("JORV_BOUNCE") && rig.canRecordMaster() ? jorv::ui::MappingFlow::kHookTakeLooks : 0;
        juce::MessageManager::callAsync([safe = SafeMain(this), items, looks] {
            if (auto* self = safe.getComponent())
                self->mapping->playHookMidi(items, looks);
        });
    }
    if (const auto v = startHook("JORV_MAP_MODE"); v && v->front() == '1')
        juce::MessageManager::callAsync([safe = SafeMain(this)] {
            if (auto* self = safe.getComponent())
                self->mapping->setMapMode(true);
        });
}

// Runs a key script up to its first "wait=", then the rest after the wait. The runner lives
// as long as a step of it is pending: each delayed step holds it.
void MainComponent::runKeyScript(const std::string& script)
{
    const hooks::KeyScript run = hooks::parseKeyScript(script);
    for (const auto& step : run.steps)
        sendScriptKey(step);
    if (!run.waitMs)
        return;
    const auto rest = std::make_shared<const std::string>(run.rest);
    juce::Timer::callAfterDelay(*run.waitMs, [safe = SafeMain(this), rest] {
        if (auto* self = safe.getComponent())
            self->runKeyScript(*rest);
    });
}

void MainComponent::sendScriptKey(const hooks::KeyStep& step)
{
    using To = hooks::KeyStep::To;
    switch (step.to) {
    case To::window:
        windowShortcut(step.key());
        break;
    case To::scenes:
        if (scenesPanel->isVisible())
            scenesPanel->keyPressed(step.key());
        break;
    case To::main:
        keyPressed(step.key());
        if (step.clearsRHeld)
            rHeld = false;
        if (step.clearsSpaceHeld)
            spaceHeld = false;
        break;
    case To::releasePlayerKeys:
        releaseAllPlayerKeys();
        break;
    case To::scenesKeysUp:
        if (scenesPanel->isVisible())
            scenesPanel->keyStateChanged(false);
        break;
    }
}
