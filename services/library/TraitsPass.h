// The traits pass: measures brightness and distortion of every library sample not measured
// yet, on a low-priority thread of its own ("jorv-traits-pass"), and writes them into the tag
// library in batches of 40 on the message thread (merged, then "tags.csv" saved once a batch).
//
// The thread works on its own copy of the paths and never touches the library. Each file is
// decoded only as far as the measurer looks (its first 30 seconds), a chunk at a time, and the
// exit flag is looked at before every file and every chunk, so a pass asked to stop ends
// within one chunk's read; a path that is not a regular file (a folder, a FIFO, a device) is
// skipped unopened. The destructor marks every batch still queued for the message thread as
// void and waits for the thread to end; it is never killed.
#pragma once

#include "jorv/pick/SampleTraits.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jorv::ui {

class TagLibrary;

class TraitsPass : public juce::Thread {
public:
    static constexpr int kBatch = 40; // measured samples per landing
    static constexpr int kStopMs = 4000; // how long the destructor waits before saying so
    static constexpr double kMeasuredSeconds = 30.0; // what the measurer looks at

    // (processed, total, finished), on the message thread.
    using Progress = std::function<void(int, int, bool)>;

    TraitsPass();
    ~TraitsPass() override;
    TraitsPass(const TraitsPass&) = delete;
    TraitsPass& operator=(const TraitsPass&) = delete;

    // Message thread. Collects the paths of the rows whose brightness is not known, in row
    // order, and starts the thread at low priority. False, changing nothing, while the thread
    // runs; false, starting nothing, when every row is measured.
    bool start(TagLibrary& library, Progress onProgress);

    void run() override;

private:
    struct Measured {
        std::string path;
        jorv::library::Traits traits;
    };
    void post(std::vector<Measured>& batch, int processed, int total, bool finished);

    TagLibrary* library = nullptr;
    std::vector<std::string> paths;
    Progress onProgress;
    // Cleared by the destructor; a posted batch holds a copy and does nothing once false.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace jorv::ui
