// The background passes of the AI services: the kind pass (a stand-in until it is built), the
// hearing pass and the master player's listener.
#pragma once

#include "ui/ai/HearPass.h"
#include "ui/ai/MasterListen.h"
#include "ui/hub/IdleWorker.h"

#include <functional>

namespace jorv::ui {

class TagLibrary;

// Calls the kinds of the library rows whose file names did not tell them. A stand-in with
// no work: its run ends at once, so it never holds the hearing pass back.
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
    void run() override { }

private:
    TagLibrary* lib = nullptr;
    std::function<void(int, int)> onProgress;
};

} // namespace jorv::ui
