// The project's life: new, open, save, the loss question, capture and the autosave writer.
// Standing in until the project lifecycle is built: nothing can be lost yet, so the loss
// question goes on at once, and the project commands log "not built yet".
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "jorv/engine/SessionApply.h"

namespace diag = jorv::ui::diag;

void MainComponent::confirmLoss(jorv::ui::work::Door, std::function<void()> proceed)
{
    if (proceed)
        proceed();
}

void MainComponent::newProject()
{
    confirmLoss(jorv::ui::work::New, [] { diag::log("project: new project is not built yet"); });
}

void MainComponent::loadProject()
{
    diag::log("project: open is not built yet");
}

void MainComponent::openProject(const juce::File& file, bool asOpen)
{
    confirmLoss(jorv::ui::work::Open, [safe = juce::Component::SafePointer<MainComponent>(this), file, asOpen] {
        if (auto* self = safe.getComponent())
            self->replaceWithFile(file, asOpen);
    });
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

bool MainComponent::replaceWithFile(const juce::File& file, bool)
{
    diag::log("project: opening " + file.getFullPathName() + " is not built yet");
    return false;
}

jorv::SessionData MainComponent::captureProject() const
{
    return jorv::captureSession(engine, transport);
}

void MainComponent::maybeAutosave() { }

void MainComponent::startFreshProject() { }

void MainComponent::takeStartBaseline() { }
