// Crash recovery in the running program: at start-up the steps of recovery::begin (the
// running flag, the crashed run's backup moved out of this run's way) and then what they
// found: the recovery bar offering the backup, a restore at once (JORV_RESTORE=1), or nothing;
// afterwards the bar's answer. RESTORE asks the project's loss question first and loads the
// backup over the session; START FRESH sets the backup aside. The bar stays until a choice
// went through: a restore whose question is cancelled, or whose backup cannot be read, leaves
// the offer open. The autosave waits while the backup sits where this run's autosave writes.
// The files and their rules are recovery's (Recovery.h).
//
// The main window owns one, starts it once while it is built and hands it the bar's choice.
// It loads and asks through the project's life (ProjectLife) directly; the bar itself is the
// window's, through RecoveryHost (MainComponent::RecoveryLink; tests replace it).
//
// Message thread only.
#pragma once

#include "ui/project/ProjectLife.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>

namespace jorv::ui {

// The recovery bar, as the flow sees it.
class RecoveryHost {
public:
    virtual ~RecoveryHost() = default;
    // The bar shows, offering the backup; its choice comes back through RecoveryFlow::choose.
    virtual void showOffer() = 0;
    // The bar goes on a later turn (never inside its own click) and the window is laid out
    // again without it.
    virtual void endOffer() = 0;
};

class RecoveryFlow {
public:
    RecoveryFlow(ProjectLife& project, RecoveryHost& host);
    RecoveryFlow(const RecoveryFlow&) = delete;
    RecoveryFlow& operator=(const RecoveryFlow&) = delete;

    // The start-up step, once: for a plug-in or a second copy nothing is offered (a second
    // copy says so in the log); `restoreHook` is JORV_RESTORE as read.
    void start(bool plugin, bool secondCopy, const std::optional<std::string>& restoreHook);
    // The bar's choice: RESTORE (true) or START FRESH.
    void choose(bool restore);

    juce::File offered; // the backup the bar offers

private:
    ProjectLife& project;
    RecoveryHost& host;
    // Callbacks posted for later hold it weakly: once this is gone they do nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace jorv::ui
