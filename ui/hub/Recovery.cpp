#include "ui/hub/Recovery.h"

#include "app/Diagnostics.h"
#include "ui/hub/HookValues.h"
#include "ui/hub/HubModel.h"

#include <algorithm>

namespace jorv::ui::recovery {

juce::File folder()
{
    return supportFolder().getChildFile("Recovery");
}

juce::File flagFile()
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
    const bool due = flagFile().existsAsFile() && autosave.existsAsFile();
    if (!flagFile().existsAsFile())
        flagFile().create();
    if (!due) {
        if (autosave.existsAsFile())
            recoveryMove(autosave, previousFile());
        return out;
    }
    out.backup = autosave;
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
    if (recoveryMove(autosave, offeredFile()))
        out.backup = offeredFile();
    return out;
}

bool setAside(const juce::File& backup)
{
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
