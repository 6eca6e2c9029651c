/*
 * Writes a fixed notice holding the brief to standard output or a file, then sets the exit status
 * to 1 whether or not the write worked. A relative report path is taken from the working
 * directory.
 */
#include "ui/ai/AiDryRun.h"

#include "app/Diagnostics.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace jorv::ui {

juce::String AiDryRun::reportText(const juce::String& brief)
{
    return "dry run: not built yet (brief: " + brief + ")\n";
}

void AiDryRun::start(const juce::String& brief, const juce::String& report, std::function<void()> done)
{
    const juce::String text = reportText(brief);
    if (report == "1") {
        std::fputs(text.toRawUTF8(), stdout);
        std::fflush(stdout);
    } else {
        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(report);
        file.getParentDirectory().createDirectory();
        if (!file.replaceWithText(text, false, false, "\n"))
            diag::log("dry run: could not write the report to " + file.getFullPathName());
    }
    diag::log("dry run: not built yet");
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->setApplicationReturnValue(1);
    // Posted rather than called directly, so `done` runs only after start has returned; an empty
    // `done` is allowed.
    juce::MessageManager::callAsync([done = std::move(done)] {
        if (done)
            done();
    });
}

} // namespace jorv::ui
