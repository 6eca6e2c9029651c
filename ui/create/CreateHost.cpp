/*
 * Turns the shared build state into one line of text, shown through the host and, with no writers
 * pending, logged.
 */
#include "ui/create/CreateHost.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"

namespace jorv::ui {

void CreateParts::buildStatus(const juce::String& note)
{
    const juce::String line = create::statusLine(build.progress, build.arrangersPending, build.song.row,
        build.song.anchorCaptured, build.sheet.recipe.target.bpm, note);
    // The log entry waits for writers only, not arrangers, and repeats on each further call while
    // none are pending.
    host.setStatus(line, theme::green);
    if (build.progress.writersPending == 0)
        diag::log(fromUtf8("build: done \xe2\x80\x94 ") + line);
}

} // namespace jorv::ui
