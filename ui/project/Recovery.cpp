/*
 * Decides at start-up what happens to an autosave left by the run before, and writes new ones
 * while the program runs. The flag is created at start-up and deleted when the window closes, so
 * finding it together with an autosave means the last run did not get that far. Backups change
 * role by being renamed within one folder.
 */
#include "ui/project/Recovery.h"

#include "app/Diagnostics.h"
#include "ui/hub/HookValues.h"
#include "ui/project/FileKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace jorv::ui::recovery {

namespace {

constexpr double kMaxAutosaveSeconds = 86400.0;

// Replaces `to` with `from` by a rename; false when `from` is missing or the rename failed.
bool recoveryMove(const juce::File& from, const juce::File& to)
{
    return from.existsAsFile()
        && std::rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

} // namespace

juce::File folder()
{
    return supportFolder().getChildFile("Recovery");
}

juce::File runningFlag()
{
    return folder().getChildFile("running.flag");
}

juce::File autosaveFile()
{
    return folder().getChildFile("autosave.jorv");
}

juce::File offeredFile()
{
    return folder().getChildFile("autosave-offered.jorv");
}

juce::File declinedFile()
{
    return folder().getChildFile("autosave-declined.jorv");
}

juce::File previousFile()
{
    return folder().getChildFile("autosave-previous.jorv");
}

StartUp startUp(bool plugin, bool secondInstance, const std::optional<std::string>& restore)
{
    StartUp result;
    folder().createDirectory();
    if (plugin) {
        result.autosave = false;
        return result;
    }
    if (secondInstance) {
        diag::log("recovery: another copy of Jorv Studio runs, this one neither offers a backup nor autosaves");
        result.autosave = false;
        return result;
    }
    // Worked out before the flag is created below; afterwards this run's own flag would make every
    // leftover autosave look due.
    const bool due = isRegularFile(runningFlag()) && isRegularFile(autosaveFile());
    if (!runningFlag().existsAsFile())
        runningFlag().create();

    if (!due) {
        if (isRegularFile(autosaveFile()))
            recoveryMove(autosaveFile(), previousFile());
        return result;
    }
    // Only the first character counts: "0" skips and "1" restores, both leaving the autosave where
    // it is. No value, an empty one or any other text goes on to the offer.
    const char first = restore && !restore->empty() ? (*restore)[0] : '\0';
    if (first == '0') {
        result.what = Start::Skip;
        result.backup = autosaveFile();
        return result;
    }
    if (first == '1') {
        result.what = Start::Restore;
        result.backup = autosaveFile();
        return result;
    }
    // Out of this run's way before its first autosave can replace it.
    result.what = Start::Offer;
    // When the rename fails, the backup is offered under its autosave name.
    result.backup = recoveryMove(autosaveFile(), offeredFile()) ? offeredFile() : autosaveFile();
    return result;
}

void clearRunningFlag(bool plugin)
{
    if (plugin)
        return;
    runningFlag().deleteFile();
    diag::log("quit: window closed, sentinel cleared");
}

bool decline(const juce::File& backup)
{
    return recoveryMove(backup, declinedFile());
}

int autosaveTicks(const std::optional<std::string>& seconds)
{
    if (!seconds || seconds->empty())
        return kDefaultAutosaveTicks;
    // A value of 0.2 is raised to 1 second and 100000 is cut to 86400; the cast then drops any
    // part of a tick.
    const double s = std::clamp(hooks::leadingDecimal(*seconds), 1.0, kMaxAutosaveSeconds);
    return static_cast<int>(s * kTicksPerSecond);
}

Autosave::Outcome Autosave::offer(const juce::String& json, bool fresh)
{
    if (json == last)
        return Outcome::Unchanged;
    if (fresh)
        return Outcome::Fresh;
    const juce::File file = autosaveFile();
    if (!folder().createDirectory().wasOk() || !file.replaceWithText(json, false, false, "\r\n")) {
        diag::log("recovery: autosave failed, could not write " + file.getFullPathName());
        return Outcome::Failed;
    }
    // Set only after a successful write, so a failed one is tried again at the next offer even
    // when the work has not changed since.
    last = json;
    return Outcome::Written;
}

} // namespace jorv::ui::recovery
