/*
 * Refuses results of outdated builds by comparing the number they carry with the current one.
 */
#include "ui/create/BuildState.h"

#include "app/Diagnostics.h"

namespace jorv::ui {

bool BuildState::landsNow(std::int64_t build, const juce::String& what) const
{
    if (build == number)
        return true;
    diag::log("build: a late " + what + " from build " + juce::String(build) + " dropped -- the project is build "
        + juce::String(number) + "'s");
    return false;
}

void BuildState::sessionReplaced(const juce::String& reason)
{
    // Raised first, so the log names the new number and results already under way no longer match.
    ++number;
    diag::log("build: session replaced by " + reason + ", now build " + juce::String(number)
        + " -- anything an older build still sends is dropped");
    song = SongBuild {};
    sheet = {};
}

} // namespace jorv::ui
