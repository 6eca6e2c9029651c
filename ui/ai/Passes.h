// Stand-ins for the background passes of the AI services (the kind pass, the hearing pass
// and the master player's listening pass): their real thread names and stop time-outs, and
// the operations the main window calls, doing no work yet.
#pragma once

#include "jorv/harmony/Hearing.h"
#include "jorv/harmony/SampleMap.h"
#include "ui/hub/IdleWorker.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace jorv {
struct SampleData;
}

namespace jorv::ui {

class TagLibrary;

// The sample maps the hearing pass keeps: none yet.
class SampleMaps {
public:
    std::shared_ptr<const harmony::SampleMap> find(const std::string&) { return nullptr; }
};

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
    SampleMaps maps;
};

// Listens to the MASTER player; built idle: it hears nothing and answers nothing, and its
// hearing cache is empty.
class MasterListen : public IdleWorker {
public:
    using Callback
        = std::function<void(int player, unsigned generation, std::optional<harmony::Hearing> hearing, bool fromCache)>;

    MasterListen()
        : IdleWorker("jorv-master-listen", 4000)
    {
    }
    static std::string cacheKey(const juce::File&) { return {}; }
    static std::optional<harmony::Hearing> readCache(const std::string&) { return std::nullopt; }
    void request(int, std::shared_ptr<const SampleData>, std::string, unsigned, Callback) { }
    void cancel() { }
};

} // namespace jorv::ui
