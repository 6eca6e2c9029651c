// The kind pass: settles, from the audio itself, whether library rows whose names did not
// say it are loops or one-shots. It takes copies of those rows, reads each file's length
// (and, when the length leaves the question open, the tail of its first 12 seconds against
// the peak) on its own low-priority thread, and lands every row it settled in the tag
// library on the message thread, merged and saved once, with one log line.
//
// One run per start; a start while a run is going is refused. The owner's destructor stops
// the walk at the next block read and waits for the thread to end; it is never killed. A landing
// still queued when the pass goes does nothing.
#pragma once

#include "jorv/library/SampleTags.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace jorv {

// Settles a row of unknown kind from its file: by its length alone below 1 second or above 4
// seconds, else by how far the tail of its first 12 seconds sits below their peak. A file that
// cannot be read, or is silent, leaves the row as it was; so does a row whose kind is known.
// `stop`, when given, is asked before every block read: true leaves the row as it was.
void hintKindFromFile(
    const juce::File& file, jorv::library::SampleTags& row, const std::function<bool()>& stop = {});

} // namespace jorv

namespace jorv::ui {

class TagLibrary;

class KindPass : public juce::Thread {
public:
    static constexpr int kStopMs = 4000;

    KindPass();
    ~KindPass() override;
    KindPass(const KindPass&) = delete;
    KindPass& operator=(const KindPass&) = delete;

    // Message thread. Copies the library's rows of unknown kind and starts the thread at low
    // priority; `progress` gets (rows settled, files looked at) when the run lands. False, and
    // nothing started, while a run is going or when no row needs a kind.
    bool start(TagLibrary& library, std::function<void(int, int)> progress);

    void run() override;

private:
    TagLibrary* library = nullptr;
    std::vector<jorv::library::SampleTags> rows;
    std::function<void(int, int)> progress;
    // Cleared by the destructor; a posted landing holds a copy and does nothing once false.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace jorv::ui
