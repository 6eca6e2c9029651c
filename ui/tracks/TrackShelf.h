// The track shelf: the user's song folders and the track analysis pass as the rest of the
// interface sees them.
//
// - Song folders: the list in "track-folders.txt" (read once the window has its tracks view,
//   rewritten on every change), added by the chooser or a drop, replaced by a parent, kept
//   apart by the platform's rule for paths, forgotten and rescanned from the view's menu.
// - The tracks view: opened and shut for the window, and the scan that lists the songs of
//   every song folder on the scan pool's one thread; only the newest scan's rows land, with
//   what this run's results already say of each song.
// - The analysis pass: decided once, about four seconds after the start, whether it reads the
//   library folders and song folders for songs (JORV_TRACK_PASS=off and a plug-in: no), while
//   a song loaded onto a player is always looked at at once; every result lands here, the
//   latest one per song, with the user's grids kept beside them by song key.
// - Library rows that gain a song's length, the player's word on how it plays or a measured
//   tempo, merged into the library in batches.
//
// The decks (DeckActions) read the results and user grids kept here and hand the pass their
// play-as words and grid edits. The window implements TrackShelfHost for what belongs to the
// rest of the interface (its panel, the view's place in the window, the sample library);
// tests replace it (ui/tracks/tests/DeckRig.h).
//
// Message thread only, apart from the scan, which runs on the scan pool's thread and posts
// its rows back to the message thread.
#pragma once

#include "app/FileChoosers.h"
#include "app/JobPool.h"
#include "jorv/library/SampleTags.h"
#include "jorv/library/TagStore.h"
#include "ui/tracks/TrackCache.h"
#include "ui/tracks/TrackPass.h"
#include "ui/tracks/TrackScan.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace jorv::ui {

class TracksPanel;
struct PlayerBook;

// The rest of the interface, as the track shelf sees it.
class TrackShelfHost {
public:
    virtual ~TrackShelfHost() = default;

    // The tracks view's panel; null until the window has built it.
    virtual TracksPanel* panel() = 0;
    // Shows the tracks view in the window (the samples view closes, TRACKS lights, the view
    // takes the keyboard) or hides it (TRACKS goes dark, the window takes the keyboard back).
    virtual void showView(bool open) = 0;
    // The pass decides only once the kinds pass is not running.
    virtual bool kindsPassRunning() const = 0;
    // Inside a plug-in host no folder is read for songs.
    virtual bool isPlugin() const = 0;

    // ---- The sample library ----
    virtual const std::vector<juce::File>& libraryFolders() const = 0;
    virtual library::TagStore& libraryRows() = 0;
    // Writes the library's rows ("tags.csv").
    virtual void saveLibrary() = 0;
    // The rows changed: the views that list them read them again.
    virtual void libraryChanged() = 0;
};

class TrackShelf {
public:
    // `support` is the support folder: the list of song folders is kept in it, the track
    // cache in its "Tracks" folder.
    TrackShelf(const juce::File& support, PlayerBook& book, TrackShelfHost& host);
    ~TrackShelf();
    TrackShelf(const TrackShelf&) = delete;
    TrackShelf& operator=(const TrackShelf&) = delete;

    // ---- Song folders and the tracks view ----
    // Reads "track-folders.txt" (a missing file: no folders).
    void readFolders();
    void openView();
    void closeView();
    void addFolder(const juce::File& folder);
    void forgetFolder(const juce::File& folder);
    // One folder (empty: every folder) is scanned again, and handed to the pass again.
    void rescan(const juce::File& folder);
    void chooseFolder();
    // Hands a song folder to the pass: once, or again when `force`; nothing while the pass
    // does not read folders.
    void giveFolder(const juce::File& folder, bool force);
    bool saveFolders() const;
    // Lists the songs of every song folder; `folder` (empty: none) is the one the status
    // line names and the view selects when the rows land.
    void scan(const juce::File& folder);
    // A scan's rows, on the message thread; dropped unless it is the newest scan.
    void landScan(
        int number, std::vector<juce::File> roots, tracks::ScanOutput out, double ms, const juce::File& folder);

    // ---- The analysis pass ----
    // Starts the workers once.
    void startWorkers();
    // The 40 ms poll: the decision, then any library or song folder not handed to the pass.
    void poll();
    // A song loaded onto a player: looked at now, ahead of the folders.
    void noteLoad(const juce::File& file);
    // Puts a job at the front of the pass's queue, starting the workers when needed.
    void lookAt(const TrackPass::Job& job);
    void landed(const TrackPass::Result& result);
    void countsLanded(const TrackPass::Counts& counts);
    // Merges the waiting library rows and says so.
    void flushRows();
    // The player's word on how a song plays (1 track, 2 sample) reaches its library row now.
    void keepWord(const std::string& path, int word);
    // The pass and the scan stop taking work; their threads end when the shelf goes.
    void requestStop();

    // ---- The user's grids, by song key ----
    // The grid the user keeps for a song, read from the cache the first time it is asked for.
    tracks::UserGrid& userGridFor(const std::string& key);
    // Writes the song's grid and cues to the cache's user file (a failure is logged).
    void keepUser(const std::string& key);

    // ---- State (read by the decks, the DJ key, the window and the tests) ----
    std::vector<juce::File> folders; // the song folders, in the order added
    int scanNumber = 0; // scans started; only the newest scan's rows land
    TrackCache cache;
    TrackPass pass {cache};
    // The latest result landed for each song, by path, and the user's grids by song key.
    std::map<std::string, TrackPass::Result> results;
    std::map<std::string, tracks::UserGrid> userGrids;
    std::set<std::string> givenFolders; // folders handed to the pass, by path
    std::vector<library::SampleTags> pendingRows; // library rows waiting to be merged
    bool passOn = false; // folders may be handed to the pass
    bool passDecided = false;
    int polls = 0; // polls before the decision
    double startMs = 0.0; // when the workers started
    std::unique_ptr<FileChooserBox> folderChooser;
    // The scan's one thread; declared after the cache it reads, so it ends before the cache goes.
    JobPool scanPool {"jorv-track-scan", 1};

private:
    juce::File folderListFile() const;

    juce::File support;
    PlayerBook& book;
    TrackShelfHost& host;
    // False once the shelf goes: a scan's rows posted after that land nowhere.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace jorv::ui
