/*
 * Weighs an offered project text against the reasons to skip it, in a fixed order, and touches the
 * disk only when none applies.
 */
#include "services/project/Autosave.h"

#include "app/Diagnostics.h"
#include "app/SettingsIo.h"
#include "services/project/RecoveryFiles.h"

namespace jorv::ui::recovery {

Autosave::Outcome Autosave::offer(const juce::String& json, bool fresh)
{
    if (json == last)
        return Outcome::Unchanged;
    // Neither skip stores the text in `last`, so it is still due once the flag clears.
    if (fresh)
        return Outcome::Fresh;
    if (held)
        return Outcome::Held;
    const juce::File file = autosaveFile();
    if (!folder().createDirectory().wasOk() || !settings::replaceWithText(file, json)) {
        diag::log("recovery: autosave failed, could not write " + file.getFullPathName());
        return Outcome::Failed;
    }
    last = json;
    return Outcome::Written;
}

} // namespace jorv::ui::recovery
