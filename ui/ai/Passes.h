// Stand-ins for the background passes of the AI services (the kind pass, the hearing pass
// and the master player's listening pass): their real thread names and stop time-outs, and
// the operations the main window calls, doing no work yet.
#pragma once

#include "ui/hub/IdleWorker.h"

#include <functional>

namespace jorv::ui {

class TagLibrary;

// Calls the kinds of the library rows whose file names did not tell them.
class KindPass : public IdleWorker {
public:
    KindPass()
        : IdleWorker("jorv-kind-pass", 4000)
    {
    }
    // Starts the pass's thread on the library; `progress` gets (done, total).
    void start(TagLibrary& library, std::function<void(int, int)> progress)
    {
        lib = &library;
        onProgress = std::move(progress);
        startThread();
    }

private:
    TagLibrary* lib = nullptr;
    std::function<void(int, int)> onProgress;
};

// Hears the library's musical samples; built idle, started by the hearing poll.
class HearPass : public IdleWorker {
public:
    HearPass()
        : IdleWorker("jorv-hear-pass", 4000)
    {
    }
    bool fake = false; // skip the hearing work (JORV_HEAR_PASS=fake)
};

// Listens to the MASTER player; built idle.
class MasterListen : public IdleWorker {
public:
    MasterListen()
        : IdleWorker("jorv-master-listen", 4000)
    {
    }
};

} // namespace jorv::ui
