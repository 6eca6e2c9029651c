// The computer keyboard, the window's shortcuts and audition notes. Standing in until the
// project lifecycle builds them.
#include "ui/hub/MainComponent.h"

bool MainComponent::keyPressed(const juce::KeyPress&)
{
    return false;
}

bool MainComponent::keyStateChanged(bool)
{
    return false;
}

bool MainComponent::windowShortcut(const juce::KeyPress&)
{
    return false;
}

void MainComponent::startAudition(int, int, int, float) { }
void MainComponent::releaseAllPlayerKeys() { }
void MainComponent::pressSelectsAPlayer(juce::Component*) { }
void MainComponent::keyboardFollowsTheClick(juce::Component*) { }
