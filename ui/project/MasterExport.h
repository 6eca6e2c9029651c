// Saving finished master recordings: the name and folder the save dialog proposes, the
// format the chosen name asks for, the WAV move, and what the quit question says of
// recordings not saved yet.
//
// Message thread; the MP3 encodes run through mp3::Exports.
#pragma once

#include "app/Rig.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace jorv::ui::bounce {

// Nothing to save: no file, a missing file, a folder, or no length.
bool unusable(const Rig::MasterTake& take);

// The log line of a usable take: "bounce: take 12.34 s, dropped 0.0 ms[, stopped: why]".
juce::String takeLine(const Rig::MasterTake& take);

// The proposed file name: the project file's name without extension ("Jorv Studio" without
// one), a space and the time as "%Y-%m-%d %H%M", made a legal file name, then `extension`
// (".wav" or ".mp3").
juce::String proposedName(const juce::File& projectFile, const juce::Time& time, const juce::String& extension);

// The folder the dialog opens in: `bounceFolder` when it names an existing folder, else the
// user's Music folder (made when missing).
juce::File proposedFolder(const juce::String& bounceFolder);

// "Save the recording", with " (stopped: why)" and " (the disk fell behind: N ms missing)".
juce::String dialogTitle(const Rig::MasterTake& take);

struct Destination {
    juce::File file;
    bool asMp3 = false;
};

// What a chosen name asks for: a name ending "mp3" is MP3 when the encoder is loaded, else
// WAV; any other name is MP3 only when the dialog proposed MP3 and the name does not end
// "wav". The extension is then made "mp3" or "wav" (replacing any other).
Destination destinationFor(const juce::File& chosen, bool proposedMp3, bool encoderLoaded);

// Moves the take's file over `destination` (a rename when both are on one file system, else a
// copy to a hidden sibling of the destination that is then renamed over it, and the take's
// file removed). An existing destination is replaced only once the new file is whole. On
// failure the take's file stays where it was.
bool saveWav(const Rig::MasterTake& take, const juce::File& destination);

// The question after a cancelled save dialog, "Discard this recording?" with "Save..." and
// "Discard": `answer` gets true only for the "Discard" button; "Save...", Escape and closing
// the box keep the recording.
void askDiscardInBox(std::function<void(bool discard)> answer);

// The sentence the quit question adds about recordings that are not saved: the running one
// and those waiting for their save dialog, and where they will be kept. Empty when there are
// none.
juce::String keptNote(bool recordingRunning, int waiting, const juce::File& takesFolder);

} // namespace jorv::ui::bounce
