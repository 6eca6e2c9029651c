// Crash recovery at start-up: the running flag, the last run's automatic backup and what is
// done with it, and the autosave period.
//
// Files in the "Recovery" folder of the support folder:
//   "running.flag"            present while a stand-alone run is in progress
//   "autosave.jorv"           the automatic backup the autosave keeps writing
//   "autosave-offered.jorv"   a crashed run's backup while (and after) it is offered back;
//                             the autosave of the new run can never write over it
//   "autosave-declined.jorv"  the backup set aside by START FRESH (the last one declined)
//   "autosave-previous.jorv"  a backup left by a run that ended in order, set aside at the
//                             next start so that an offer only ever shows the backup of the
//                             run that crashed
//
// A second copy of the program (allowed by JORV_SECOND_INSTANCE) shares the support folder
// with the first: it neither makes nor clears the flag, offers nothing and writes no
// autosave.
//
// Message thread.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace jorv::ui::recovery {

juce::File folder(); // "Recovery" in the support folder
juce::File flagFile();
juce::File autosaveFile();
juce::File offeredFile();
juce::File declinedFile();
juce::File previousFile();

enum class Start {
    nothing, // no backup to offer
    offer, // show the recovery bar on `backup`
    restore, // JORV_RESTORE=1: restore `backup` at once, without asking
    keep, // JORV_RESTORE=0: leave the backup alone
    secondCopy, // another copy runs: no recovery, no autosave
    plugin, // hosted as a plug-in: no recovery, no autosave
};

struct StartUp {
    Start start = Start::nothing;
    juce::File backup; // the crashed run's backup, for offer and restore
};

// The start-up steps, in order: makes the folder; for a stand-alone first copy, finds
// whether an offer is due (the flag and the backup both exist as files), makes the flag,
// and then: with no offer due, sets a backup left by an orderly run aside as
// "autosave-previous.jorv"; with one due, reads JORV_RESTORE (`restoreValue`; "0" keeps the
// backup where it is, "1" restores it) or moves the backup to "autosave-offered.jorv"
// before any autosave of this run can write (staying with "autosave.jorv" only when the
// move fails).
StartUp begin(bool plugin, bool secondCopy, const std::optional<std::string>& restoreValue);

// START FRESH: moves the offered backup to "autosave-declined.jorv", replacing an earlier
// one; false when it could not be moved.
bool setAside(const juce::File& backup);

// The autosave period in timer ticks (120 a second) for JORV_AUTOSAVE_SECS: unset or empty
// gives two minutes; otherwise the whole seconds it starts with, at least 1 and at most one
// day (86,400), so no value overflows the count or switches autosave off.
int autosaveTicks(const std::optional<std::string>& seconds);

inline constexpr int kMaxAutosaveSeconds = 86400;

} // namespace jorv::ui::recovery
