// Loading sounds into players, slices, parts and fills, showing a bank on the strips and the
// edit window. Standing in until the project lifecycle builds them.
#include "ui/hub/MainComponent.h"

#include <algorithm>

void MainComponent::bindBank(int b)
{
    bank = std::clamp(b, 0, 2);
    refreshInputBadges();
}

void MainComponent::loadInto(int, const juce::File&, bool, std::shared_ptr<const jorv::SampleData>) { }
void MainComponent::loadFiles(int, const juce::StringArray&) { }
void MainComponent::previewDrop(int, const juce::StringArray&) { }
void MainComponent::refreshSlices(int) { }
void MainComponent::carryPartAcrossModes(int, int, int) { }
void MainComponent::reconcileLoopKey(int) { }
void MainComponent::sliceTapAt(int, float, int) { }
void MainComponent::sliceDragTo(int, int, float) { }
void MainComponent::retryFills() { }
void MainComponent::showEditWindow(int, int) { }
void MainComponent::closeEditWindow() { }
void MainComponent::toggleEditWindow() { }
void MainComponent::syncMidiPills() { }
void MainComponent::syncRecordPills() { }
