// Stand-ins for the background passes of the AI services (the hearing pass and the master
// player's listening pass): their real thread names and stop time-outs, and the operations
// the main window calls, doing no work yet. The kind pass is real (KindPass.h).
#pragma once

#include "ui/ai/KindPass.h"
#include "ui/hub/IdleWorker.h"

#include <functional>

namespace jorv::ui {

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
