// The autosave writer: a whole copy of the project in "autosave.jorv" of the support folder's
// "Recovery" folder (RecoveryFiles.h), written through a temporary file moved into place,
// CR LF line ends. It writes only a project that changed since its last write and is not the
// untouched session, and the text counts as written only once the write succeeded: a failed
// write is logged and tried again at the next period. While `held` (a crashed run's backup
// still on offer could not be moved out of "autosave.jorv") it writes nothing.
//
// Message thread.
#pragma once

#include <juce_core/juce_core.h>

namespace jorv::ui::recovery {

class Autosave {
public:
    enum class Outcome { Unchanged, Fresh, Held, Written, Failed };

    // `json` is the project's text; `fresh` tells that its work text is the untouched session's.
    Outcome offer(const juce::String& json, bool fresh);

    juce::String last; // the text last written (the owner sets the start session's)
    bool held = false; // "autosave.jorv" holds a backup on offer: nothing is written over it
};

} // namespace jorv::ui::recovery
