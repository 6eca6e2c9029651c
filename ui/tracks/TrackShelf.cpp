/*
 * Turns the user's folder list into rows for the tracks panel and carries analysis results from
 * the pass to that panel, the log and the sample library. A folder edit is saved and then scanned:
 * scan posts a job to the pool, which posts its rows back to landScan. Separately, poll hands
 * folders to the pass, whose answers arrive in landed and wait in pendingRows until flushRows
 * merges them. The two paths meet in results, which landScan lays over the scanned rows so that a
 * listing does not undo what this run has learnt.
 */
#include "ui/tracks/TrackShelf.h"

#include "app/Diagnostics.h"
#include "app/SettingsIo.h"
#include "app/Utf8Text.h"
#include "services/players/PlayerBook.h"
#include "ui/tracks/TracksPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace jorv::ui {

namespace {

// The middle dot is spelled as its UTF-8 bytes, so the text does not depend on the encoding the
// source is read in.
const juce::String kShelfDot = juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "));

// Two empty values count as the same, and an empty one never matches a set one. Set values may
// differ by less than 1e-9, which lets through rounding noise.
bool sameOptional(const std::optional<double>& a, const std::optional<double>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || std::abs(*a - *b) < 1e-9;
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. The negative branch
// mirrors the positive one, because floor alone would take -2.5 + 0.5 to -2.
double roundAway(double x)
{
    return x < 0.0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5);
}

juce::String fileNameOf(const std::string& path)
{
    return juce::File(fromUtf8(path)).getFileName();
}

} // namespace

// Reads no folder list and starts no workers; readFolders, poll and lookAt do that later. The book
// and the host are held by reference and must outlive the shelf.
TrackShelf::TrackShelf(const juce::File& supportFolder, PlayerBook& b, TrackShelfHost& h)
    : cache(supportFolder.getChildFile("Tracks"))
    , support(supportFolder)
    , book(b)
    , host(h)
{
}

TrackShelf::~TrackShelf()
{
    // Scan and chooser callbacks hold their own share of this flag, so they can still read it
    // after the shelf's members are gone.
    alive->store(false);
}

juce::File TrackShelf::folderListFile() const
{
    return support.getChildFile("track-folders.txt");
}

// ---- Song folders and the tracks view ----

void TrackShelf::readFolders()
{
    // Cleared first, so a missing or unreadable file leaves an empty list and not the previous
    // one.
    folders.clear();
    juce::MemoryBlock data;
    if (folderListFile().existsAsFile() && folderListFile().loadFileAsData(data))
        folders = tracks::readFolderList(std::string_view(static_cast<const char*>(data.getData()), data.getSize()));
}

// Does nothing when the view is already showing, so a repeated request starts no second scan.
void TrackShelf::openView()
{
    auto* panel = host.panel();
    if (panel == nullptr || panel->isVisible())
        return;
    host.showView(true);
    scan({});
    diag::log(juce::String(juce::CharPointer_UTF8("tracks view: open \xc2\xb7 "))
        + juce::String(static_cast<int>(folders.size())) + " song folders");
}

void TrackShelf::closeView()
{
    auto* panel = host.panel();
    if (panel == nullptr || !panel->isVisible())
        return;
    host.showView(false);
    diag::log("tracks view: shut");
}

// Adding a folder has three outcomes. With "/m/Songs" in the list, "/m/Songs/Live" is only
// selected, "/m" takes the place of "/m/Songs", and "/m/Loops" is appended.
void TrackShelf::addFolder(const juce::File& folder)
{
    // A folder whose path is not path text could not be read back from the list.
    if (folder.getFullPathName().isEmpty() || !checkedPath(folder.getFullPathName()) || !folder.isDirectory())
        return;
    // Paths are compared by the platform's rule: on this system "/m/Songs" and "/m/songs" are
    // two folders.
    const bool covered = std::any_of(
        folders.begin(), folders.end(), [&](const juce::File& f) { return f == folder || folder.isAChildOf(f); });
    if (covered) {
        if (auto* panel = host.panel())
            panel->selectFolder(folder);
        return;
    }
    // Folders below the new one go, since the scan of the new parent reaches their songs and would
    // otherwise meet them twice.
    folders.erase(
        std::remove_if(folders.begin(), folders.end(), [&](const juce::File& f) { return f.isAChildOf(folder); }),
        folders.end());
    folders.push_back(folder);
    saveFolders();
    diag::log("tracks view: add folder " + folder.getFullPathName());
    // The order of the test matters: while passOn is false the path must not enter givenFolders,
    // or poll would later take the folder as already handed over.
    if (passOn && givenFolders.insert(folder.getFullPathName().toStdString()).second)
        pass.addFolder(folder);
    scan(folder);
}

void TrackShelf::forgetFolder(const juce::File& folder)
{
    // The size tells whether anything was removed. A folder that is not itself in the list, such
    // as a subfolder of a listed one, causes no write and no scan. Its path stays in givenFolders,
    // so adding a forgotten folder again does not hand it to the pass anew; rescan does.
    const auto before = folders.size();
    folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
    if (folders.size() == before)
        return;
    saveFolders();
    diag::log("tracks view: forget folder " + folder.getFullPathName());
    scan({});
}

void TrackShelf::rescan(const juce::File& folder)
{
    // Forced, because these folders are normally in givenFolders already and would be skipped.
    if (passOn) {
        if (folder == juce::File())
            for (const auto& f : folders)
                giveFolder(f, true);
        else
            giveFolder(folder, true);
    }
    scan(folder);
}

void TrackShelf::chooseFolder()
{
    ChooserRequest request;
    request.key = "songs";
    request.title = "Add a folder of songs";
    request.kind = ChooserRequest::Kind::openFolder;
    // The chooser stands over the window that holds the panel.
    folderChooser = std::make_unique<FileChooserBox>(request, host.panel(), [this, token = alive](const juce::File& result) {
        // The token comes first, as the shelf may be gone when the chooser answers. An empty
        // result means no folder was picked.
        if (!token->load() || result == juce::File() || !result.isDirectory())
            return;
        addFolder(result);
    });
}

void TrackShelf::giveFolder(const juce::File& folder, bool force)
{
    if (!passOn)
        return;
    // The path is recorded even when force is set, so the next poll does not hand the same folder
    // over once more.
    const bool fresh = givenFolders.insert(folder.getFullPathName().toStdString()).second;
    if (force || fresh)
        pass.addFolder(folder);
}

bool TrackShelf::saveFolders() const
{
    // The support folder may not exist yet, and the list is written inside it.
    support.createDirectory();
    return settings::replaceWithText(folderListFile(), tracks::folderListText(folders));
}

void TrackShelf::scan(const juce::File& folder)
{
    auto* shown = host.panel();
    if (shown == nullptr)
        return;
    // Taken on the message thread and captured by the job. Starting a new scan does not cancel an
    // older one; the older one runs on and landScan drops its rows, because its number no longer
    // matches.
    const int number = ++scanNumber;
    auto& panel = *shown;
    // The folder tree follows the new list at once, before any rows arrive.
    panel.setRoots(folders);
    // The layout is redone only when the status line appears or disappears, not when its text
    // changes.
    const bool hadStatus = panel.status.isNotEmpty();
    if (folders.empty())
        panel.status = {};
    else
        panel.status = "SCANNING "
            + (folder != juce::File() ? folder.getFileName()
                                      : juce::String(static_cast<int>(folders.size())) + " folders")
            + juce::String(juce::CharPointer_UTF8(" \xc2\xb7 listing the songs"));
    if (hadStatus != panel.status.isNotEmpty())
        panel.resized();
    panel.repaint();
    // Every song folder, on the pool's one thread; the scan stops between files once the
    // pool stops, and then posts nothing.
    scanPool.addJob([this, token = alive, number, roots = folders, folder, &stop = scanPool.stopFlag()]() mutable {
        const double start = juce::Time::getMillisecondCounterHiRes();
        // The job works on its own copy of the folder list, so edits on the message thread cannot
        // disturb it. An empty answer means the scan was stopped early, and a partial listing is
        // never posted.
        auto out = tracks::scanSongs(roots, cache, [&stop] { return stop.load(); });
        if (!out || stop.load())
            return;
        const double ms = juce::Time::getMillisecondCounterHiRes() - start;
        juce::MessageManager::callAsync(
            [this, token, number, roots = std::move(roots), out = std::move(*out), ms, folder]() mutable {
                // Tested on the message thread, the one the shelf is used on, so the shelf cannot
                // go between this test and the call.
                if (token->load())
                    landScan(number, std::move(roots), std::move(out), ms, folder);
            });
    });
}

void TrackShelf::landScan(
    int number, std::vector<juce::File> roots, tracks::ScanOutput out, double ms, const juce::File& folder)
{
    auto* shown = host.panel();
    if (number != scanNumber || shown == nullptr)
        return;
    // The scan knows only what the cache told it at the time, so a result that landed in this run
    // takes precedence over the row's own values.
    for (auto& row : out.rows) {
        const auto it = results.find(row.path);
        if (it == results.end())
            continue;
        const auto& r = it->second;
        // A result with none of these flags says nothing about the beat or the key, so the row
        // keeps what the scan found.
        if (!(r.kept || r.analysedNow || r.notAnalysed))
            continue;
        // Not analysed wins over the beat flag. A result with hasBeat at 124 BPM gives state 1 and
        // 124; one without a beat gives state 2 and a tempo of 0.
        row.state = r.notAnalysed ? 3 : r.hasBeat ? 1 : 2;
        row.bpm = r.hasBeat ? r.bpm : 0.0;
        // Tonics run from 0 to 11; anything else becomes -1, the panel's value for no key.
        row.keyRoot = r.keyTonic >= 0 && r.keyTonic <= 11 ? r.keyTonic : -1;
        row.keyMinor = r.keyMinor;
    }
    // Counted after the results are laid over, and before the rows are moved into the panel below.
    const int unread = static_cast<int>(
        std::count_if(out.rows.begin(), out.rows.end(), [](const auto& row) { return row.state == 0; }));
    const int rows = static_cast<int>(out.rows.size());
    auto& panel = *shown;
    panel.setRows(std::move(roots), std::move(out.rows));
    // Selected after setRows, so the panel already holds the roots and rows of this scan.
    if (folder != juce::File())
        panel.selectFolder(folder);
    const bool hadStatus = panel.status.isNotEmpty();
    panel.status = {};
    if (hadStatus)
        panel.resized();
    panel.repaint();
    diag::log("tracks view: listed " + juce::String(out.audioFiles) + " audio files" + kShelfDot + juce::String(rows)
        + " songs" + kShelfDot + juce::String(unread) + " not read yet" + kShelfDot + juce::String(out.headersOpened)
        + " headers opened" + kShelfDot + tracks::sixDigits(ms) + " ms");
}

// ---- The analysis pass ----

void TrackShelf::startWorkers()
{
    // A running thread count doubles as the started flag, which lets poll and lookAt both call
    // this freely.
    if (pass.threadCount() > 0)
        return;
    // Both callbacks are in place before the start, so no early result is lost.
    pass.onResult = [this](const TrackPass::Result& r) { landed(r); };
    pass.onCounts = [this](const TrackPass::Counts& c) { countsLanded(c); };
    startMs = juce::Time::getMillisecondCounterHiRes();
    pass.start(0);
}

void TrackShelf::poll()
{
    if (!passDecided) {
        // The first 95 polls return here and the 96th goes on: at 40 ms a poll, about 3.8 seconds.
        if (polls++ < 95)
            return;
        // Only postpones the decision; each later poll asks again until the kinds pass has ended.
        if (host.kindsPassRunning())
            return;
        // Set before the plug-in and environment tests, so a no is as final as a yes.
        passDecided = true;
        const char* env = std::getenv("JORV_TRACK_PASS");
        if (host.isPlugin()) {
            passOn = false;
            return;
        }
        // Only the word "off", in either case, turns the pass off; an unset variable or another
        // value leaves it on.
        passOn = env == nullptr || !fromUtf8(env).equalsIgnoreCase("off");
        if (!passOn)
            return;
        startWorkers();
        diag::log("tracks: reading " + juce::String(static_cast<int>(host.libraryFolders().size()))
            + " library folders for songs" + kShelfDot + juce::String(pass.threadCount()) + " threads" + kShelfDot
            + juce::String(cache.indexSize()) + " files indexed");
    }
    if (!passOn)
        return;
    // Looked through on each poll, so a library folder added later is picked up. Song folders
    // share the same set, so a folder in both lists is handed over once.
    for (const auto& folder : host.libraryFolders())
        if (givenFolders.insert(folder.getFullPathName().toStdString()).second)
            pass.addFolder(folder);
    for (const auto& folder : folders)
        giveFolder(folder, false);
}

void TrackShelf::noteLoad(const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return;
    TrackPass::Job job;
    job.kind = 1;
    job.file = file;
    job.reportStrips = true;
    lookAt(job);
}

void TrackShelf::lookAt(const TrackPass::Job& job)
{
    // passOn is not asked here: a loaded song is looked at even when folders are not read.
    startWorkers();
    pass.push(job, true);
}

// Takes one answer of the pass through fixed steps: reconcile it with the user's grid, store it,
// show it, log it, then update the library row. The early return for an older grid skips all the
// later steps.
void TrackShelf::landed(const TrackPass::Result& result)
{
    // The cache renumbered the cues of a grid the players hold in the older numbering.
    if (!result.key.empty()) {
        // Must run before the comparison below. It replaces the held grid with the renumbered one,
        // so the two then agree and the answer is taken.
        if (const auto it = userGrids.find(result.key);
            it != userGrids.end() && it->second.numbering <= 1 && result.user.numbering >= 2) {
            it->second = result.user;
            diag::log("track: the player's cues on " + juce::String(result.key) + " renumbered from the song's start");
        }
    }
    // An answer to an older GRID edit: its grid and cues are not taken.
    if (!result.key.empty() && result.asTrack) {
        if (const auto it = userGrids.find(result.key); it != userGrids.end()) {
            // The answer carries the user grid it was worked out with. If the player has since set
            // 128 where the answer still says 125, the answer is out of date.
            const bool differs = !sameOptional(it->second.bpm, result.user.bpm)
                || !sameOptional(it->second.firstDownbeatSec, result.user.firstDownbeatSec);
            if (differs) {
                // The new answer is stored with the earlier beat, tempo, first downbeat, cues and
                // bar end put back. With no earlier result for the path there is nothing to fall
                // back on, and the answer is taken whole.
                if (const auto earlier = results.find(result.path); earlier != results.end()) {
                    auto kept = result;
                    kept.hasBeat = earlier->second.hasBeat;
                    kept.bpm = earlier->second.bpm;
                    kept.firstDownbeatSec = earlier->second.firstDownbeatSec;
                    kept.cues = earlier->second.cues;
                    kept.barEnd = earlier->second.barEnd;
                    earlier->second = std::move(kept);
                    diag::log("track: an answer for an older GRID edit, its grid not taken");
                    return;
                }
            }
        }
    }
    // The result is kept and the tracks panel shows it.
    results[result.path] = result;
    if (auto* panel = host.panel())
        panel->landed(result.path, result.asTrack, result.seconds, result.hasBeat, result.bpm,
            result.keyTonic >= 0 && result.keyTonic <= 11 ? result.keyTonic : -1, result.keyMinor, result.notAnalysed);

    // The log: the grid found, or why the song was not analysed.
    const juce::String name = fileNameOf(result.path);
    if (result.asTrack && result.analysedNow) {
        const juce::String grid = result.hasBeat
            ? diag::fixed(result.bpm, 2) + " BPM" + kShelfDot + "the 1 at " + diag::fixed(result.firstDownbeatSec, 3)
                + " s" + kShelfDot + juce::String(result.cueCount) + " cues"
            : juce::String("no beat found");
        diag::log("track: " + name + kShelfDot + grid + kShelfDot + "analysed in "
            + diag::fixed(result.analysisSeconds, 2) + " s");
    } else if (result.asTrack && result.notAnalysed) {
        // Above 1200 seconds, 20 minutes, the length is given as the reason: 1250 seconds reads
        // "20.8333 min, a mix".
        const juce::String why = result.seconds > 1200.0 ? tracks::sixDigits(result.seconds / 60.0) + " min, a mix"
                                                         : juce::String("could not decode");
        diag::log("track: " + name + kShelfDot + "not analysed (" + why + ")");
    }
    // Each player that holds the song.
    if (result.reportStrips) {
        const juce::String path = fromUtf8(result.path);
        for (int p = 0; p < PlayerBook::kPlayers; ++p) {
            // An empty path would match every player without a sample, so it is ruled out.
            if (book.samplePaths[static_cast<std::size_t>(p)] != path || path.isEmpty())
                continue;
            juce::String state;
            if (!result.asTrack)
                state = "a sample";
            else if (!result.hasBeat)
                state = "a TRACK, no beat found";
            else
                state = juce::String("a TRACK, its grid ") + (result.kept ? "kept" : "ready") + " ("
                    + diag::fixed(result.bpm, 2) + " BPM)";
            diag::log("track: strip " + juce::String(p + 1) + " holds " + name + kShelfDot + state
                + (result.word != 0 ? kShelfDot + "the player's word" : juce::String()));
        }
    }
    // The library row takes the song's length, the player's word and a sure tempo.
    const auto* stored = host.libraryRows().find(result.path);
    // A song outside the sample library has no row to update.
    if (stored == nullptr)
        return;
    // Changes go to a copy; the store itself changes only through the merge in flushRows.
    auto row = *stored;
    bool changed = false;
    using library::Source;
    // Only lengths over a minute are written, and only when they differ by 5 ms or more: a stored
    // 200.000 stays for 200.003 and is replaced for 200.010. This keeps a repeated answer from
    // rewriting the row.
    if (result.seconds > 60.0
        && (!row.seconds.known() || std::abs(*row.seconds.value - static_cast<float>(result.seconds)) >= 0.005f)) {
        row.seconds.set(static_cast<float>(result.seconds), 1.0f, Source::Audio);
        changed = true;
    }
    if (result.word != 0 && (!row.play_as.known() || static_cast<int>(*row.play_as.value) != result.word)) {
        row.play_as.set(static_cast<library::PlayAs>(result.word), 1.0f, Source::User);
        changed = true;
    }
    if (result.asTrack && result.hasBeat && result.tempoConfidence >= 0.75) {
        // The clamp keeps the value within what an int can hold. The library stores whole tempos,
        // so 127.6 becomes 128.
        const int b = static_cast<int>(roundAway(std::clamp(result.bpm, 0.0, 100000.0)));
        const auto& bpm = stored->bpm;
        // The stored tempo stays in three cases: the user set it, another source than audio gave
        // it with a confidence of at least 0.9, or an earlier measurement already holds the same
        // whole number.
        const bool keep = bpm.source == Source::User
            || (bpm.known() && bpm.confidence >= 0.9f && bpm.source != Source::Audio)
            || (bpm.known() && bpm.source == Source::Audio && *bpm.value == b);
        if (!keep) {
            row.bpm.set(b, 0.9f, Source::Audio);
            changed = true;
        }
    }
    if (!changed)
        return;
    // Rows wait so the library is not saved for each song. A batch of fewer than 25 goes out with
    // the next countsLanded or keepWord.
    pendingRows.push_back(std::move(row));
    if (pendingRows.size() >= 25)
        flushRows();
}

void TrackShelf::flushRows()
{
    if (pendingRows.empty())
        return;
    host.libraryRows().merge(pendingRows);
    host.saveLibrary();
    diag::log("tracks: " + juce::String(static_cast<int>(pendingRows.size()))
        + " library rows took a length, the player's word or a measured BPM");
    // Cleared after the log has read the count and before the host is told, so a call back into
    // flushRows from there finds nothing to merge again.
    pendingRows.clear();
    host.libraryChanged();
}

void TrackShelf::countsLanded(const TrackPass::Counts& c)
{
    // Sends out the rows left over from the last incomplete batch.
    flushRows();
    // The average is left out when nothing was analysed, which also avoids dividing by zero; 12
    // seconds over 4 songs reads "(3.00 s each)".
    const juce::String each
        = c.analysed >= 1 ? " (" + diag::fixed(c.analysisSeconds / c.analysed, 2) + " s each)" : juce::String();
    const juce::String old
        = c.oldKeysHeard >= 1 ? kShelfDot + juce::String(c.oldKeysHeard) + " old keys heard" : juce::String();
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    diag::log("tracks: looked at " + juce::String(c.looked) + " files" + kShelfDot + juce::String(c.tracks) + " tracks"
        + kShelfDot + juce::String(c.analysed) + " analysed" + each + kShelfDot + juce::String(c.kept) + " kept"
        + kShelfDot + juce::String(c.notAnalysed) + " not analysed" + old + kShelfDot + diag::fixed(elapsed, 1)
        + " s since the start" + kShelfDot + juce::String(pass.threadCount()) + " threads");
}

// Flushes at once instead of waiting for a full batch, taking the other waiting rows along. A song
// without a library row is passed over.
void TrackShelf::keepWord(const std::string& path, int word)
{
    const auto* stored = host.libraryRows().find(path);
    if (stored == nullptr)
        return;
    auto row = *stored;
    row.play_as.set(static_cast<library::PlayAs>(word), 1.0f, library::Source::User);
    pendingRows.push_back(std::move(row));
    flushRows();
}

void TrackShelf::requestStop()
{
    pass.requestStop();
    scanPool.requestStop();
}

// ---- The user's grids ----

tracks::UserGrid& TrackShelf::userGridFor(const std::string& key)
{
    auto it = userGrids.find(key);
    // The cache is asked only on the first request, so later edits in memory are not overwritten
    // by the stored grid. The returned reference stays valid as other songs are added, since map
    // entries do not move.
    if (it == userGrids.end())
        it = userGrids.emplace(key, cache.user(key)).first;
    return it->second;
}

void TrackShelf::keepUser(const std::string& key)
{
    const auto it = userGrids.find(key);
    // A grid that was never asked for has not been loaded or edited here, so there is nothing to
    // write.
    if (it == userGrids.end())
        return;
    if (!cache.storeUser(key, it->second))
        diag::log("track: could not keep the player's grid and cues for " + juce::String(key));
}

} // namespace jorv::ui
