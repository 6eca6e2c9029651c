// Per-player takes and master recording. Standing in until the project lifecycle builds
// them: master recording toggles through the rig, and a finished master take is written to
// the JORV_BOUNCE target or, while saving recordings is not built, kept in the takes folder.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/TempFiles.h"

namespace diag = jorv::ui::diag;

void MainComponent::toggleRecord(int) { }
void MainComponent::collectTake() { }
void MainComponent::pollMidiTake() { }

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
    if (bounceTarget != juce::File()) {
        saveMasterTake(std::move(take), bounceTarget, false); // no MP3 encoder yet: WAV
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
