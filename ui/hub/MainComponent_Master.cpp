// The master section's side of the main window. Built so far: the hearing poll, which keeps
// the hearing pass going over the library; the master section's other operations stand in
// MainComponent_StandIns.cpp.
#include "ui/hub/MainComponent.h"

void MainComponent::pollHearing()
{
    if (hearingOff)
        return;
    if (hearPolls < 119) {
        ++hearPolls;
        return;
    }
    hearPolls = 0;
    if (hearPass.isThreadRunning() || kindPass.isThreadRunning())
        return;
    if (hearPass.waiting(tagLibrary) <= 0)
        return;
    hearPass.start(
        tagLibrary, &masterListen, [safe = juce::Component::SafePointer<MainComponent>(this)](int done, int total) {
            if (auto* self = safe.getComponent())
                self->samplesHearProgress(done, total);
        });
}
