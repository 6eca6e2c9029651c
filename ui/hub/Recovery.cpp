#include "ui/hub/Recovery.h"

#include "app/Diagnostics.h"
#include "automation/hooks/HookValues.h"
#include "ui/hub/HubModel.h"

#include <algorithm>

namespace jorv::ui::recovery {

namespace {

// Moves `from` onto `to`, replacing a file there.
bool recoveryMove(const juce::File& from, const juce::File& to)
{
    if (to.isDirectory())
        return false;
    return from.moveFileTo(to);
}

} // namespace

StartUp begin(bool plugin, bool secondCopy, const std::optional<std::string>& restoreValue)
{
    folder().createDirectory();
    StartUp out;
    if (plugin) {
        out.start = Start::plugin;
        return out;
    }
    if (secondCopy) {
        out.start = Start::secondCopy;
        return out;
    }
    const juce::File autosave = autosaveFile();
    const juce::File offered = offeredFile();
    const bool crashed = flagFile().existsAsFile();
    if (!crashed)
        flagFile().create();

    if (offered.existsAsFile()) {
        // An earlier crash's backup, still unanswered, stays on offer. What the last run
        // autosaved of its own work goes out of this run's way, to a name that depends on
        // how that run ended.
        out.backup = offered;
        if (autosave.existsAsFile()) {
            if (crashed) {
                const juce::File kept = freeKeptFile();
                if (recoveryMove(autosave, kept))
                    diag::log("recovery: the last run ended badly while the offer was open, its own autosave is "
                              "kept as "
                        + kept.getFileName());
            } else {
                recoveryMove(autosave, previousFile());
            }
        }
    } else if (crashed && autosave.existsAsFile()) {
        // The crashed run's backup moves out of the way of this run's autosave before it can
        // write; it stays where it is only when the move fails, and this run then writes none.
        out.backup = autosave;
        if (recoveryMove(autosave, offered))
            out.backup = offered;
    } else {
        if (autosave.existsAsFile())
            recoveryMove(autosave, previousFile());
        return out;
    }
    out.holdAutosave = out.backup == autosave;

    const std::string value = restoreValue.value_or(std::string());
    if (!value.empty() && value.front() == '0') {
        out.start = Start::keep;
        return out;
    }
    if (!value.empty() && value.front() == '1') {
        out.start = Start::restore;
        return out;
    }
    out.start = Start::offer;
    diag::log("recovery: offering last run's autosave");
    return out;
}

bool restore(const juce::File& backup, bool asked, const std::function<bool(const juce::File&)>& load)
{
    if (asked)
        diag::log("recovery: restored");
    if (!load || !load(backup))
        return false;
    // Answered: the backup is no longer on offer. It stays as this run's autosave, the file
    // the restored session's next autosave replaces.
    if (backup != autosaveFile())
        recoveryMove(backup, autosaveFile());
    return true;
}

bool setAside(const juce::File& backup)
{
    diag::log("recovery: declined, snapshot set aside");
    return recoveryMove(backup, declinedFile());
}

int autosaveTicks(const std::optional<std::string>& seconds)
{
    if (!seconds || seconds->empty())
        return hub::kDefaultAutosaveTicks;
    const int n = std::clamp(hooks::leadingInt(*seconds), 1, kMaxAutosaveSeconds);
    return n * hub::kTicksPerSecond;
}

} // namespace jorv::ui::recovery
