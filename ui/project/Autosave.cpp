/*
 * Writes a project's JSON to the autosave file unless it is unchanged, fresh or held, remembering
 * the last text written so a repeat costs no disk access.
 */
#include "ui/project/Autosave.h"

#include "app/Diagnostics.h"
#include "ui/hub/Recovery.h"

namespace jorv::ui::recovery {

Autosave::Outcome Autosave::offer(const juce::String& json, bool fresh)
{
    if (json == last)
        return Outcome::Unchanged;
    if (fresh)
        return Outcome::Fresh;
    if (held)
        return Outcome::Held;
    const juce::File file = autosaveFile();
    if (!folder().createDirectory().wasOk() || !file.replaceWithText(json, false, false, "\r\n")) {
        diag::log("recovery: autosave failed, could not write " + file.getFullPathName());
        return Outcome::Failed;
    }
    // Set only after a successful write, so a failed one is tried again at the next offer.
    last = json;
    return Outcome::Written;
}

} // namespace jorv::ui::recovery
