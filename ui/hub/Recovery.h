// Crash recovery at start-up: the running flag, the crashed run's automatic backup and what is
// done with it, and the autosave period.
//
// Files in the "Recovery" folder of the support folder:
//   "running.flag"            present while a stand-alone run is in progress
//   "autosave.jorv"           the automatic backup this run keeps writing
//   "autosave-offered.jorv"   a crashed run's backup waiting for an answer (RESTORE or START
//                             FRESH); no run's autosave ever writes it
//   "autosave-declined.jorv"  the backup set aside by START FRESH (the last one declined)
//   "autosave-previous.jorv"  a backup left by a run that ended in order, set aside at the
//                             next start (each such start replaces it)
//   "autosave-kept.jorv"      the autosave of a run that crashed while an earlier backup was
//                             still on offer; each such run's gets a name of its own
//                             ("autosave-kept-2.jorv", ...), none is replaced
//
// A backup stays on offer, at every start, until it is answered. What each start finds, and
// what it does (a flag found means the last run did not end in order):
//
//   found                                   then                                    offered
//   flag + "autosave.jorv"                  the backup moves to "autosave-offered"  it
//   "autosave-offered", no flag             the last run ended in order without     it, again
//                                           answering: its own "autosave.jorv" (if
//                                           any) moves to "autosave-previous"
//   "autosave-offered" + flag               the last run crashed with the offer     it, again
//                                           open: its own "autosave.jorv" (if any)
//                                           is kept as the next free "autosave-kept"
//   "autosave.jorv", no flag                set aside as "autosave-previous"        nothing
//   nothing of the above                    -                                       nothing
//
// So the crashed run's work and the work of a run that crashed during its offer both survive:
// the unanswered backup keeps its place on offer, the later run's autosave sits beside it
// under a name nothing writes again. The flag is made before the offer is answered.
//
// The answers: RESTORE (or JORV_RESTORE=1) loads the backup and, once it loaded, moves it to
// "autosave.jorv", where the restored session's next autosave replaces it; a backup that
// cannot be loaded stays on offer. START FRESH moves it to "autosave-declined.jorv".
// JORV_RESTORE=0 answers nothing: the backup waits, on offer at the next start. Only when
// the backup could not be moved out of "autosave.jorv" (a folder in the way) is this run's
// autosave held back until the backup is answered.
//
// A second copy of the program (allowed by JORV_SECOND_INSTANCE) shares the support folder
// with the first: it neither makes nor clears the flag, offers nothing and writes no
// autosave. Hosted as a plug-in there is no flag, no offer and no autosave either.
//
// Message thread.
#pragma once

#include "services/project/RecoveryFiles.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>

namespace jorv::ui::recovery {

enum class Start {
    nothing, // no backup to offer
    offer, // show the recovery bar on `backup`
    restore, // JORV_RESTORE=1: restore `backup` at once, without asking
    keep, // JORV_RESTORE=0: leave the backup on offer for a later start
    secondCopy, // another copy runs: no recovery, no autosave
    plugin, // hosted as a plug-in: no recovery, no autosave
};

struct StartUp {
    Start start = Start::nothing;
    juce::File backup; // the crashed run's backup, for offer and restore
    bool holdAutosave = false; // the backup waits in "autosave.jorv": this run writes none
};

// The start-up steps, in order (the table above): makes the folder; for a stand-alone first
// copy, notes whether the last run left its flag, makes the flag, moves the files as the
// table says and, with a backup on offer, reads JORV_RESTORE (`restoreValue`: "0" keeps it
// waiting, "1" restores it, anything else offers it). Logs "recovery: offering last run's
// autosave" when the bar is to be shown.
StartUp begin(bool plugin, bool secondCopy, const std::optional<std::string>& restoreValue);

// RESTORE: logs "recovery: restored" (only when the user `asked`, not for JORV_RESTORE=1),
// then `load`s the backup into the session. Once it loaded, the backup is answered and moves
// to "autosave.jorv". False, with the backup still on offer, when the load failed.
bool restore(const juce::File& backup, bool asked, const std::function<bool(const juce::File&)>& load);

// START FRESH: logs "recovery: declined, snapshot set aside" and moves the backup to
// "autosave-declined.jorv", replacing an earlier one; false when it could not be moved (it
// then stays on offer).
bool setAside(const juce::File& backup);

// The autosave period in timer ticks (120 a second) for JORV_AUTOSAVE_SECS: unset or empty
// gives two minutes; otherwise the whole seconds it starts with, at least 1 and at most one
// day (86,400), so no value overflows the count or switches autosave off.
int autosaveTicks(const std::optional<std::string>& seconds);

inline constexpr int kMaxAutosaveSeconds = 86400;

} // namespace jorv::ui::recovery
