/*
 * Checks a web link or a folder and hands it to xdg-open as an argument list. openWebLink and
 * showFolder both end in launch(), which gives the list to the test launcher when one is set and
 * to spawnDetached otherwise. That launcher is the shared state here, guarded by one mutex.
 */
#include "platform/Opener.h"

#include "platform/Spawn.h"

#include <mutex>

namespace jorv::platform {

namespace {

std::mutex& launcherLock()
{
    static std::mutex lock;
    return lock;
}

Launcher& testLauncher()
{
    static Launcher launcher;
    return launcher;
}

// The lock is held while a test launcher runs, so the launcher must not call setLauncherForTests
// itself; it is released before a real process is started.
bool launch(const juce::StringArray& arguments)
{
    {
        const std::lock_guard<std::mutex> hold(launcherLock());
        if (const auto& launcher = testLauncher())
            return launcher(arguments);
    }
    std::vector<std::string> list;
    for (const auto& argument : arguments)
        list.push_back(argument.toStdString());
    return spawnDetached(list);
}

} // namespace

bool isWebLink(const juce::String& address)
{
    const auto scheme = address.upToFirstOccurrenceOf(":", false, false).toLowerCase();
    if (scheme != "https" && scheme != "http")
        return false;
    if (!address.substring(scheme.length()).startsWith("://") || address.containsAnyOf(" \t\r\n\"'`\\"))
        return false;
    for (const auto c : address)
        if (c < 0x20 || c == 0x7F)
            return false;
    // The 3 skips "://". The authority ends at the first slash, question mark or hash, so an @ in
    // a query passes while one before the host is refused.
    const auto rest = address.substring(scheme.length() + 3);
    const auto authority = rest.upToFirstOccurrenceOf("/", false, false)
                               .upToFirstOccurrenceOf("?", false, false)
                               .upToFirstOccurrenceOf("#", false, false);
    return authority.isNotEmpty() && !authority.containsChar('@') && !authority.startsWithChar(':')
        && juce::URL(address).getDomain().isNotEmpty();
}

bool openWebLink(const juce::String& link)
{
    if (!isWebLink(link))
        return false;
    return launch(juce::StringArray {"xdg-open", link});
}

bool showFolder(const juce::File& folder)
{
    if (folder == juce::File() || !folder.isDirectory())
        return false;
    // A full path starts with a slash, so xdg-open cannot take it for an option.
    return launch(juce::StringArray {"xdg-open", folder.getFullPathName()});
}

void setLauncherForTests(Launcher launcher)
{
    const std::lock_guard<std::mutex> hold(launcherLock());
    testLauncher() = std::move(launcher);
}

} // namespace jorv::platform
