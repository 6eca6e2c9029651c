/*
 * Builds the path of each crash-recovery file from one folder, so the backups stay siblings; only
 * freeKeptFile tests whether a name is taken.
 */
#include "services/project/RecoveryFiles.h"

#include "app/Diagnostics.h"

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

juce::File freeKeptFile()
{
    juce::File f = folder().getChildFile("autosave-kept.jorv");
    // With the plain name and "-2" taken this gives "-3". The name is not reserved, so asking
    // twice without creating the file gives the same one.
    for (int n = 2; f.exists(); ++n)
        f = folder().getChildFile("autosave-kept-" + juce::String(n) + ".jorv");
    return f;
}

} // namespace jorv::ui::recovery
