// Autosave and crash recovery. While the program runs it keeps an automatic copy of the
// project in the support folder's "Recovery" folder and a marker there for as long as the
// main window exists; a start that finds the marker of a run that did not end, beside an
// automatic copy, offers that copy back.
//
// The copy offered is the crashed run's own: when an offer is due it is moved aside to
// "autosave-offered.jorv" before this run can autosave over it, and the offer acts on that
// file; when no offer is due, a copy left by an older run is set aside as
// "autosave-previous.jorv", so it is never offered later as what the user was working on.
// A second copy of the program (JORV_SECOND_INSTANCE) shares the folder with the first: it
// neither offers nor autosaves.
//
// Message thread; file work only.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace jorv::ui::recovery {

juce::File folder(); // "Recovery" in the support folder
juce::File runningFlag(); // "running.flag"
juce::File autosaveFile(); // "autosave.jorv"
juce::File offeredFile(); // "autosave-offered.jorv": the copy an open offer acts on
juce::File declinedFile(); // "autosave-declined.jorv": the copy last declined
juce::File previousFile(); // "autosave-previous.jorv": a copy an older run left

// What the start found to recover.
enum class Start {
    Nothing, // no offer due, or a plug-in, or a second copy
    Offer, // show the offer for `backup`
    Restore, // JORV_RESTORE=1: restore `backup` at once
    Skip, // JORV_RESTORE=0: an offer was due; the copy stays where it is
};

struct StartUp {
    Start what = Start::Nothing;
    juce::File backup; // what an offer or a restore acts on
    bool autosave = true; // false for a plug-in and a second copy
};

// The start-up steps, in order: the folder is made; a plug-in stops there (no marker, no
// autosave); a second copy logs that it leaves recovery to the first and stops there; an
// offer is due when "running.flag" and "autosave.jorv" both exist as files; the marker is
// made; then JORV_RESTORE (`restore`, first character "0" or "1") decides between skipping,
// restoring at once and offering (the copy moved to "autosave-offered.jorv" first); with no
// offer due, an existing "autosave.jorv" is moved to "autosave-previous.jorv".
StartUp startUp(bool plugin, bool secondInstance, const std::optional<std::string>& restore);

// The marker goes when the main window closes in order (nothing for a plug-in).
void clearRunningFlag(bool plugin);

// START FRESH: the copy that was offered becomes "autosave-declined.jorv" (an older one is
// replaced). Returns whether the move worked.
bool decline(const juce::File& backup);

// The autosave period in ticks of the 120 Hz interface timer: 14,400 (two minutes) when
// JORV_AUTOSAVE_SECS is unset or empty, else 120 ticks a second for its decimal number of
// seconds, held to 1 ... 86,400 seconds (text that is no number counts as 1).
int autosaveTicks(const std::optional<std::string>& seconds);

inline constexpr int kDefaultAutosaveTicks = 14400;
inline constexpr int kTicksPerSecond = 120;

// The autosave writer: remembers the text it last wrote and writes "autosave.jorv" only when
// the project changed since and is not the untouched session. The text counts as written only
// once the write succeeded: a failed write is logged and tried again at the next period.
class Autosave {
public:
    enum class Outcome { Unchanged, Fresh, Written, Failed };

    // `json` is the project's text; `fresh` tells that its work text is the untouched session's.
    Outcome offer(const juce::String& json, bool fresh);

    juce::String last; // the text last written (set to the start session's by the owner)
};

} // namespace jorv::ui::recovery
