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
    readBounceHook();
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

void MainComponent::readBounceHook()
{
    const auto text = jorv::ui::hooks::value("JORV_BOUNCE");
    if (!text || text->empty() || !rig.canRecordMaster())
        return;
    const std::size_t colon = text->find(':');
    const double seconds = jorv::ui::hooks::leadingDecimal(std::string_view(*text).substr(0, colon));
    if (colon != std::string::npos && colon + 1 < text->size())
        bounce = juce::File::getCurrentWorkingDirectory().getChildFile(
            juce::String(juce::CharPointer_UTF8(text->c_str() + colon + 1)));

    // The stop comes after the start, whatever the number says.
    const double ms = std::clamp(std::trunc(seconds * 1000.0), 1.0, 24.0 * 3600.0 * 1000.0);
    const juce::Component::SafePointer<MainComponent> safe(this);
    const auto toggle = [safe] {
        if (auto* self = safe.getComponent())
            self->toggleMasterRecord();
    };
    juce::Timer::callAfterDelay(kBounceStartMs, toggle);
    juce::Timer::callAfterDelay(kBounceStartMs + static_cast<int>(ms), toggle);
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
    confirmLoss(jorv::ui::work::New, [] { diag::log("project: new project is not built yet"); });
}

void MainComponent::loadProject()
{
    diag::log("project: open is not built yet");
}

void MainComponent::openProject(const juce::File& file, bool)
{
    confirmLoss(jorv::ui::work::Open,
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
