/*
 * Turns a recorded take into what the save dialog shows and then into a file at the place chosen.
 * The functions keep no state between calls: take details go in, and text, a path or a success
 * flag comes out. destinationFor settles both the final path and the format, and saveWav serves
 * the WAV case by moving the take, so no audio is converted here. The discard question is the one
 * asynchronous step, answering through a callback.
 */
#include "ui/project/MasterExport.h"

#include "app/Diagnostics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <cstdio>

namespace jorv::ui::bounce {

bool unusable(const Rig::MasterTake& take)
{
    // The negated comparison also rejects a length that is not a number, which `seconds <= 0.0`
    // would let through.
    return take.file == juce::File() || !take.file.existsAsFile() || !(take.seconds > 0.0);
}

juce::String takeLine(const Rig::MasterTake& take)
{
    return "bounce: take " + diag::fixed(take.seconds, 2) + " s, dropped " + diag::fixed(take.droppedMs, 1) + " ms"
        + (take.reason.isNotEmpty() ? ", stopped: " + take.reason : juce::String());
}

juce::String proposedName(const juce::File& projectFile, const juce::Time& time, const juce::String& extension)
{
    const juce::String stem
        = projectFile == juce::File() ? juce::String("Jorv Studio") : projectFile.getFileNameWithoutExtension();
    // The time has no colon because file names cannot hold one on every platform: 18:05 gives
    // "1805". The extension joins after the clean-up, so it reaches the name unchanged.
    return juce::File::createLegalFileName(stem + " " + time.formatted("%Y-%m-%d %H%M")) + extension;
}

juce::File proposedFolder(const juce::String& bounceFolder)
{
    // juce::File expects an absolute path, so a relative setting is turned away before one is
    // built from it.
    if (bounceFolder.isNotEmpty() && juce::File::isAbsolutePath(bounceFolder)) {
        const juce::File folder(bounceFolder);
        if (folder.isDirectory())
            return folder;
    }
    const juce::File music = juce::File::getSpecialLocation(juce::File::userMusicDirectory);
    music.createDirectory(); // made when first needed
    return music;
}

juce::String dialogTitle(const Rig::MasterTake& take)
{
    juce::String title = "Save the recording";
    if (take.reason.isNotEmpty())
        title << " (stopped: " << take.reason << ")";
    if (take.droppedMs > 0.0)
        title << " (the disk fell behind: " << juce::String(take.droppedMs) << " ms missing)";
    return title;
}

Destination destinationFor(const juce::File& chosen, bool proposedMp3, bool encoderLoaded)
{
    const juce::String extension = chosen.getFileExtension().toLowerCase();
    // With no encoder, "mix.mp3" becomes "mix.wav". When MP3 was proposed, "mix" and "mix.flac"
    // both become "mix.mp3", while "mix.wav" stays WAV.
    bool asMp3 = false;
    if (extension == ".mp3")
        asMp3 = encoderLoaded;
    else
        asMp3 = proposedMp3 && extension != ".wav";
    return {chosen.withFileExtension(asMp3 ? "mp3" : "wav"), asMp3};
}

bool saveWav(const Rig::MasterTake& take, const juce::File& destination)
{
    if (!take.file.existsAsFile() || destination == juce::File() || destination.isDirectory())
        return false;
    const juce::String from = take.file.getFullPathName();
    const juce::String to = destination.getFullPathName();
    if (std::rename(from.toRawUTF8(), to.toRawUTF8()) == 0)
        return true;
    // errno is read straight after the failed rename, before another call can change it. EXDEV
    // means the two paths are on different file systems; other errors end the save with the take
    // still in place.
    if (errno != EXDEV)
        return false;
    // Another file system: a whole copy beside the destination first, then the switch.
    juce::TemporaryFile temp(destination, juce::TemporaryFile::useHiddenFile);
    if (!take.file.copyFileTo(temp.getFile()) || !temp.overwriteTargetFileWithTemporary())
        return false;
    // The take is removed only after the destination has been replaced, so a failed copy or switch
    // still leaves a whole recording.
    take.file.deleteFile();
    return true;
}

void askDiscardInBox(std::function<void(bool)> answer)
{
    // Built here rather than by the framework's two-button box, whose second button shares
    // its answer with Escape: each button has a code of its own and a dismissal answers 0.
    constexpr int kSave = 1;
    constexpr int kDiscard = 2;
    auto* box = new juce::AlertWindow(
        "Discard this recording?", "It has not been saved anywhere yet.", juce::MessageBoxIconType::QuestionIcon);
    box->addButton("Save...", kSave, juce::KeyPress(juce::KeyPress::returnKey));
    box->addButton("Discard", kDiscard);
    // Returns at once, and the answer comes later from the message loop. The final `true` makes
    // the box delete itself when dismissed, which is why nothing here frees it.
    box->enterModalState(true, juce::ModalCallbackFunction::create([answer = std::move(answer)](int result) {
        if (answer)
            answer(result == kDiscard);
    }),
        true);
}

juce::String keptNote(bool recordingRunning, int waiting, const juce::File& takesFolder)
{
    if (!recordingRunning && waiting <= 0)
        return {};
    juce::String what;
    if (recordingRunning)
        what = "The master recording still running";
    if (waiting > 0) {
        const juce::String count = waiting == 1 ? juce::String("1 recording not saved yet")
                                                : juce::String(waiting) + " recordings not saved yet";
        what = what.isEmpty() ? count.substring(0, 1).toUpperCase() + count.substring(1) : what + " and " + count;
    }
    // One waiting recording alone takes "is"; a running one plus one waiting takes "are".
    const bool several = (recordingRunning && waiting > 0) || waiting > 1;
    return what + (several ? " are" : " is") + " kept in " + takesFolder.getFullPathName() + ".";
}

} // namespace jorv::ui::bounce
