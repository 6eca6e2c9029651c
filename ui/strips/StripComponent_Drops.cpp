// Drops on a strip: sound files from the desktop (onto a kit pad or into the strip and the
// ones after it), a player's badge, a whole-player favourite and sample rows.
#include "ui/strips/StripComponent.h"

#include "app/Utf8Text.h"
#include "services/library/SampleDrag.h"
#include "services/project/SampleWildcards.h"
#include "services/scenes/DragPayloads.h"

namespace jorv::ui {

namespace {

// Decides what a drag over the strip means and hands the outcome to the main window's callbacks.
// Desktop drags arrive as path lists; drags from inside the program carry a description that is
// tried as a player badge, then as a favourite, then as sample rows, and the rows join the path
// handling. Hovering files mark either one kit pad or the strip, and a drop clears those marks and
// works out its target afresh. File names qualify by extension, compared in lower case with the
// sample wildcards.
bool hasAudioExtension(const juce::String& path)
{
    if (!checkedPath(path))
        return false; // a dropped name that is not path text names no file

    // Built on the first call and then shared. A token such as *.WAV loses its star and becomes
    // .wav, dot included, which is the form getFileExtension returns.
    static const juce::StringArray extensions = [] {
        juce::StringArray out;
        for (const auto& w : juce::StringArray::fromTokens(jorv::sampleWildcards(), ";", ""))
            out.add(w.removeCharacters("*").trim().toLowerCase());
        out.removeEmptyStrings();
        return out;
    }();
    const juce::String ext = juce::File::createFileWithoutCheckingPath(path).getFileExtension().toLowerCase();
    return ext.isNotEmpty() && extensions.contains(ext);
}

} // namespace

// Keeps the paths of existing audio files in the order they were dropped; folders and missing
// files fall out. An empty result is normal, and callers have to expect it.
juce::StringArray StripComponent::audioFilesIn(const juce::StringArray& paths)
{
    juce::StringArray out;
    for (const auto& path : paths) {
        // These tests come before the File is built, because its constructor expects an absolute
        // path and asserts on a relative one in debug builds.
        if (path.isEmpty() || !checkedPath(path) || !juce::File::isAbsolutePath(path))
            continue;
        const juce::File f(path);
        if (f.exists() && !f.isDirectory() && hasAudioExtension(path))
            out.add(path);
    }
    return out;
}

// Takes a point in strip coordinates and shifts it into the face's own. Outside the face pad is
// left as it was; over the face but on no pad it turns negative. It is valid only when the result
// is true.
bool StripComponent::onPad(juce::Point<int> p, int& pad) const
{
    if (!kitFace.isVisible() || !kitFace.getBounds().contains(p))
        return false;
    pad = kitFace.padAt(p - kitFace.getPosition());
    return pad >= 0;
}

// Looks at names only, without touching the disk; one match is enough. The stricter test with
// audioFilesIn follows on each move and on the drop.
bool StripComponent::isInterestedInFileDrag(const juce::StringArray& files)
{
    for (const auto& f : files)
        if (hasAudioExtension(f))
            return true;
    return false;
}

void StripComponent::fileDragEnter(const juce::StringArray& files, int x, int y)
{
    fileDragMove(files, x, y);
}

void StripComponent::fileDragMove(const juce::StringArray& files, int x, int y)
{
    const juce::StringArray audio = audioFilesIn(files);
    int pad = -1;
    // A pad takes a single file, so only the first name is shown on it. The empty list sent to
    // onDropHover withdraws the strip's own hover, so the two targets are not marked together.
    if (!audio.isEmpty() && onPad({x, y}, pad)) {
        kitFace.setDropPad(pad, juce::File(audio[0]).getFileNameWithoutExtension());
        if (onDropHover)
            onDropHover(index, {});
        return;
    }
    kitFace.setDropPad(-1, {});
    if (onDropHover)
        onDropHover(index, audio);
}

void StripComponent::fileDragExit(const juce::StringArray&)
{
    kitFace.setDropPad(-1, {});
    if (onDropHover)
        onDropHover(index, {});
}

void StripComponent::filesDropped(const juce::StringArray& files, int x, int y)
{
    // The marks go before anything can return, so they disappear even when none of the files
    // qualifies.
    kitFace.setDropPad(-1, {});
    if (onDropHover)
        onDropHover(index, {});
    const juce::StringArray audio = audioFilesIn(files);
    if (audio.isEmpty())
        return;
    int pad = -1;
    if (onPad({x, y}, pad)) {
        if (onDropOnPad)
            onDropOnPad(index, pad, juce::File(audio[0]));
        return;
    }
    // The callback for several files wins when it is set; the single one gets the first file and
    // the rest are dropped.
    if (onLoadFiles)
        onLoadFiles(index, audio);
    else if (onLoadFile)
        onLoadFile(index, juce::File(audio[0]));
}

juce::String StripComponent::wholePlayerDetail() const
{
    const juce::String what = "sound, knobs, FX, notes";
    const int mode = player != nullptr ? player->mode.get() : 0;
    // A SYNTH (3) or KIT (4) counts as something to replace even without a sample. A strip named
    // Kick reads "replaces Kick · sound, knobs, FX, notes"; an empty one lists only the contents.
    if (sample != nullptr || mode == 3 || mode == 4)
        return "replaces " + displayName + juce::String(juce::CharPointer_UTF8(" \xc2\xb7 ")) + what;
    return what;
}

bool StripComponent::isInterestedInDragSource(const SourceDetails& details)
{
    const int p = scenedrag::playerFromDescription(details.description);
    // A result of 0 or more means the drag is a badge, and the answer is final. A player is not
    // offered its own badge, and an unbound strip takes none.
    if (p >= 0)
        return player != nullptr && p != player->id;
    if (samplesdrag::favoriteIn(details.description).isNotEmpty())
        return true;
    return !samplesdrag::pathsIn(details.description).isEmpty();
}

void StripComponent::itemDragEnter(const SourceDetails& details)
{
    itemDragMove(details);
}

void StripComponent::itemDragMove(const SourceDetails& details)
{
    const int p = scenedrag::playerFromDescription(details.description);
    juce::String line1;
    // Player numbers count from 0 inside and from 1 on screen, so 2 reads COPY PLAYER 3 HERE.
    if (p >= 0)
        line1 = "COPY PLAYER " + juce::String(p + 1) + " HERE";
    else if (samplesdrag::favoriteIn(details.description).isNotEmpty())
        line1 = "LOAD FAVORITE HERE";
    if (line1.isNotEmpty()) {
        const juce::String line2 = wholePlayerDetail();
        // Moves arrive in a stream while the pointer travels, so the strip repaints only when the
        // cue or its text is new.
        if (!(dropCueShown && dropLine1 == line1 && dropLine2 == line2)) {
            dropCueShown = true;
            dropLine1 = line1;
            dropLine2 = line2;
            repaint();
        }
        return;
    }
    const juce::StringArray paths = samplesdrag::pathsIn(details.description);
    if (!paths.isEmpty())
        fileDragMove(paths, details.localPosition.x, details.localPosition.y);
}

void StripComponent::itemDragExit(const SourceDetails& details)
{
    // Mirrors the move: sample rows marked a pad or the strip through the file path, so they are
    // cleared there. Badges and favourites only raised the cue.
    const juce::StringArray paths = samplesdrag::pathsIn(details.description);
    if (!paths.isEmpty()) {
        fileDragExit(paths);
        return;
    }
    if (dropCueShown) {
        dropCueShown = false;
        repaint();
    }
}

void StripComponent::itemDropped(const SourceDetails& details)
{
    const int p = scenedrag::playerFromDescription(details.description);
    if (p >= 0) {
        // The cue is taken down before the callback and even when none is set, so it cannot
        // outlast the drop.
        dropCueShown = false;
        repaint();
        if (onCopyPlayer)
            onCopyPlayer(index, p);
        return;
    }
    const juce::String favourite = samplesdrag::favoriteIn(details.description);
    if (favourite.isNotEmpty()) {
        dropCueShown = false;
        repaint();
        if (onApplyFavorite)
            onApplyFavorite(index, favourite);
        return;
    }
    const juce::StringArray paths = samplesdrag::pathsIn(details.description);
    if (!paths.isEmpty())
        filesDropped(paths, details.localPosition.x, details.localPosition.y);
}

} // namespace jorv::ui
