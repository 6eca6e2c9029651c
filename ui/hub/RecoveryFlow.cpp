/*
 * Carries out what recovery::begin decided: it holds the autosave or not, restores at once, or
 * keeps the backup in `offered` and has the host show the bar. The bar's answer comes back through
 * choose, which reads `offered`, so start has to run first. Both restore routes load through
 * project.replaceWithFile.
 */
#include "ui/hub/RecoveryFlow.h"

#include "app/Diagnostics.h"
#include "ui/hub/Recovery.h"

namespace jorv::ui {

RecoveryFlow::RecoveryFlow(ProjectLife& p, RecoveryHost& h)
    : project(p)
    , host(h)
{
}

void RecoveryFlow::start(bool plugin, bool secondCopy, const std::optional<std::string>& restoreHook)
{
    const recovery::StartUp begun = recovery::begin(plugin, secondCopy, restoreHook);
    // Set before the switch because a successful restore below lifts the hold again.
    project.autosave.held = begun.holdAutosave;
    switch (begun.start) {
    case recovery::Start::secondCopy:
        diag::log("recovery: another copy of Jorv Studio is running, this one offers no recovery and writes no "
                  "autosave");
        break;
    case recovery::Start::restore:
        // When this load fails no bar is shown; the backup keeps its place for the next start.
        if (recovery::restore(
                begun.backup, false, [this](const juce::File& f) { return project.replaceWithFile(f, false); }))
            project.autosave.held = false;
        break;
    case recovery::Start::offer:
        offered = begun.backup;
        host.showOffer();
        break;
    case recovery::Start::nothing:
    case recovery::Start::keep:
    case recovery::Start::plugin:
        break;
    }
}

void RecoveryFlow::choose(bool restore)
{
    const juce::File backup = offered;
    if (!restore) {
        if (recovery::setAside(backup))
            project.autosave.held = false;
        host.endOffer();
        return;
    }
    project.confirmLoss(work::Open, [this, token = std::weak_ptr<bool>(alive), backup] {
        // Tested before anything else, since `project` and `host` are reached through this.
        if (token.expired())
            return;
        if (recovery::restore(
                backup, true, [this](const juce::File& f) { return project.replaceWithFile(f, false); })) {
            project.autosave.held = false;
            host.endOffer();
        }
    });
}

} // namespace jorv::ui
