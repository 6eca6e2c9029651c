// The offline dry run of the AI producer, standing in until the producer is built: it
// reports that the dry run is not built yet, to the report destination, and ends.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace jorv::ui {

class AiDryRun {
public:
    AiDryRun() = default;
    ~AiDryRun() = default;
    AiDryRun(const AiDryRun&) = delete;
    AiDryRun& operator=(const AiDryRun&) = delete;

    // A report of "1" goes to standard output; any other value is the report file's path,
    // whose folder is created and which is emptied first. Calls `done` from the message
    // loop once the run has finished; a run that could not do its work also sets the
    // application's exit status to 1.
    void start(const juce::String& brief, const juce::String& report, std::function<void()> done);

    // The report the stand-in writes.
    static juce::String reportText(const juce::String& brief);
};

} // namespace jorv::ui
