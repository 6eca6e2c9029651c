#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/TempFiles.h"
#include "app/Theme.h"
#include "ui/hub/HookValues.h"
#include "ui/settings/SettingsWindow.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace diag = jorv::ui::diag;

MainComponent::MainComponent(jorv::Rig& r)
    : rig(r)
{
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    jorv::ui::diag::logLaunch(rig.isPlugin() ? "plugin" : "app");
    rig.onMasterTake = [this](jorv::Rig::MasterTake take) { offerMasterTake(std::move(take)); };
    rig.inputMatrix.load();
    runStartupHooks();
    setSize(kWidth, kHeight);
    timerCallback();
    startTimer(kPollMs);
}

MainComponent::~MainComponent()
{
    stopTimer();
    if (rig.isMasterRecording()) {
        rig.stopMasterRecord();
        diag::log("quit: master recording stopped, the take goes to the takes folder");
    }
    rig.onMasterTake = nullptr;
    settings.reset();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

void MainComponent::timerCallback()
{
    rig.inputMatrix.setDeviceInputCount(rig.deviceInputChannels());
    if (auto* manager = rig.devices(); manager != nullptr && manager->getCurrentAudioDevice() != nullptr) {
        const auto setup = manager->getAudioDeviceSetup();
        const juce::String name = setup.inputDeviceName.isNotEmpty() ? setup.inputDeviceName : setup.outputDeviceName;
        rig.inputMatrix.setDeviceName(name.toStdString());
    }
    const juce::String device = rig.audioDescription();
    if (device != shownDevice) {
        shownDevice = device;
        repaint();
    }
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(theme::bg);
    auto area = getLocalBounds().withSizeKeepingCentre(getWidth(), 60);
    g.setColour(theme::text);
    theme::drawTextLine(
        g, theme::font(20.0f, true), "Jorv Studio", area.removeFromTop(30), juce::Justification::centred);
    g.setColour(theme::dim);
    theme::drawTextLine(g, theme::mono(13.0f, false), shownDevice, area, juce::Justification::centred);
}

void MainComponent::confirmLoss(jorv::ui::work::Door, std::function<void()> then)
{
    if (then)
        then();
}

void MainComponent::newProject()
{
    confirmLoss(jorv::ui::work::newProject, [] { diag::log("project: new project is not built yet"); });
}

void MainComponent::loadProject()
{
    diag::log("project: open is not built yet");
}

void MainComponent::openProject(const juce::File& file, bool)
{
    confirmLoss(jorv::ui::work::open,
        [file] { diag::log("project: opening " + file.getFullPathName() + " is not built yet"); });
}

void MainComponent::saveProject(std::function<void(bool)> done)
{
    diag::log("project: save is not built yet");
    if (done)
        done(false);
}

void MainComponent::saveProjectAs(std::function<void(bool)> done)
{
    diag::log("project: save as is not built yet");
    if (done)
        done(false);
}

void MainComponent::ensureSettings()
{
    if (settings == nullptr)
        settings = std::make_unique<jorv::ui::SettingsWindow>();
}

void MainComponent::toggleMasterRecord()
{
    if (!rig.canRecordMaster())
        return;
    if (rig.isMasterRecording()) {
        rig.stopMasterRecord();
        return;
    }
    if (rig.startMasterRecord())
        diag::log("bounce: recording");
    else
        diag::log("bounce: start refused");
}

void MainComponent::offerMasterTake(jorv::Rig::MasterTake take)
{
    const juce::File& file = take.file;
    if (file == juce::File() || !file.existsAsFile() || !(take.seconds > 0.0)) {
        if (file.existsAsFile())
            file.deleteFile();
        diag::log("bounce: nothing was recorded");
        return;
    }
    diag::log("bounce: take " + diag::fixed(take.seconds, 2) + " s, dropped " + diag::fixed(take.droppedMs, 1) + " ms"
        + (take.reason.isNotEmpty() ? ", stopped: " + take.reason : juce::String()));
    if (bounce != juce::File()) {
        saveMasterTake(std::move(take), bounce, false); // no MP3 encoder yet: WAV
        return;
    }
    const juce::File kept = jorv::ui::keepInTakes(file);
    diag::log("bounce: saving recordings is not built yet, the take is kept at "
        + (kept != juce::File() ? kept : file).getFullPathName());
}

void MainComponent::saveMasterTake(jorv::Rig::MasterTake take, const juce::File& destination, bool)
{
    destination.deleteFile();
    if (take.file.moveFileTo(destination)) {
        diag::log("bounce: saved " + destination.getFileName());
        return;
    }
    const juce::File kept = jorv::ui::keepInTakes(take.file);
    diag::log("bounce: could not write " + destination.getFullPathName() + ", the recording is still at "
        + (kept != juce::File() ? kept : take.file).getFullPathName());
}
