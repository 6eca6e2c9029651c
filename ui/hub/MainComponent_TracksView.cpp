// The tracks view and the song folders: the user's list of song folders in
// "track-folders.txt", the TRACKS panel opened and shut as a view of the main window, and
// the scan that lists the songs of every song folder on the scan pool's thread. Adding,
// forgetting and rescanning a folder also hand it to the track analysis pass.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/SettingsIo.h"
#include "app/Utf8Text.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/master/MasterBar.h"
#include "ui/tracks/TrackScan.h"
#include "ui/tracks/TracksPanel.h"

#include <algorithm>

namespace {

juce::File trackFoldersFile()
{
    return jorv::ui::supportFolder().getChildFile("track-folders.txt");
}

// The scan of every song folder, on the scan pool's one thread; it stops between files once
// the pool stops, and then posts nothing.
void scanTrackFolders(juce::Component::SafePointer<MainComponent> owner, int number, std::vector<juce::File> roots,
    jorv::ui::TrackCache& cache, const juce::File& folder, const std::atomic<bool>& stop)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    // The lambda is asked during the listing whether the pool is stopping. An empty result means
    // no list to deliver, and the second look at the flag catches a stop that came after the last
    // file.
    auto out = jorv::ui::tracks::scanSongs(roots, cache, [&stop] { return stop.load(); });
    if (!out || stop.load())
        return;
    const double ms = juce::Time::getMillisecondCounterHiRes() - start;
    // The result goes back to the message thread, where the panel may be touched. The window can
    // be deleted while the call waits in the queue, so the pointer is tested there and not here.
    // The lambda is mutable because it moves the lists on a second time.
    juce::MessageManager::callAsync(
        [owner, number, roots = std::move(roots), out = std::move(*out), ms, folder]() mutable {
            if (owner != nullptr)
                owner->landTrackScan(number, std::move(roots), std::move(out), ms, folder);
        });
}

} // namespace

void MainComponent::buildTracksView()
{
    tracksPanel = std::make_unique<jorv::ui::TracksPanel>();
    // Added as a child without being shown; openTracksView makes it visible.
    addChildComponent(*tracksPanel);
    auto& panel = *tracksPanel;
    panel.onClose = [this] { closeTracksView(); };
    panel.onAddFolder = [this] { chooseTrackFolder(); };
    panel.onFolderDropped = [this](const juce::File& f) { addTrackFolder(f); };
    panel.onRescan = [this](const juce::File& f) { rescanTracks(f); };
    panel.onForget = [this](const juce::File& f) { forgetTrackFolder(f); };
    // openTracksView gives the panel the keyboard focus, so the window's key listener is attached
    // here too and hears the keys pressed there.
    panel.addKeyListener(&windowInput);

    trackFolders.clear();
    juce::MemoryBlock data;
    // A list that does not exist or cannot be read leaves trackFolders empty. The size is passed
    // along because the loaded bytes carry no closing zero.
    if (trackFoldersFile().existsAsFile() && trackFoldersFile().loadFileAsData(data))
        trackFolders = jorv::ui::tracks::readFolderList(
            std::string_view(static_cast<const char*>(data.getData()), data.getSize()));
}

void MainComponent::openTracksView()
{
    // Opening an open view does nothing, so a repeated call starts no second scan.
    if (tracksPanel == nullptr || tracksPanel->isVisible())
        return;
    closeSamples();
    tracksPanel->setVisible(true);
    // The bar's toggle is brought into line here, so it shows the right state whichever way the
    // view was opened. closeTracksView does the reverse.
    if (masterBar != nullptr && masterBar->tracksToggle != nullptr && !masterBar->tracksToggle->on) {
        masterBar->tracksToggle->on = true;
        masterBar->tracksToggle->repaint();
    }
    resized();
    // False keeps toFront from taking the focus. The map overlay is raised after the panel so that
    // it stays above it.
    tracksPanel->toFront(false);
    if (mapOverlay != nullptr)
        mapOverlay->toFront(false);
    tracksPanel->grabKeyboardFocus();
    scanTracks({});
    jorv::ui::diag::log(juce::String(juce::CharPointer_UTF8("tracks view: open \xc2\xb7 "))
        + juce::String(static_cast<int>(trackFolders.size())) + " song folders");
}

void MainComponent::closeTracksView()
{
    if (tracksPanel == nullptr || !tracksPanel->isVisible())
        return;
    tracksPanel->setVisible(false);
    if (masterBar != nullptr && masterBar->tracksToggle != nullptr && masterBar->tracksToggle->on) {
        masterBar->tracksToggle->on = false;
        masterBar->tracksToggle->repaint();
    }
    resized();
    // The focus was given to the panel, which is now hidden, so the main window takes it back.
    grabKeyboardFocus();
    jorv::ui::diag::log("tracks view: shut");
}

// Keeps the rule that no listed folder lies inside another. With "/m/Songs" listed, adding
// "/m/Songs/Live" only selects it in the panel, while adding "/m" drops "/m/Songs" and puts "/m"
// at the end of the list.
void MainComponent::addTrackFolder(const juce::File& folder)
{
    // A folder whose path is not path text could not be read back from the list.
    if (folder.getFullPathName().isEmpty() || !jorv::ui::checkedPath(folder.getFullPathName()) || !folder.isDirectory())
        return;
    // Paths are compared by the platform's rule: on this system "/m/Songs" and "/m/songs" are
    // two folders.
    const bool covered = std::any_of(trackFolders.begin(), trackFolders.end(),
        [&](const juce::File& f) { return f == folder || folder.isAChildOf(f); });
    if (covered) {
        if (tracksPanel != nullptr)
            tracksPanel->selectFolder(folder);
        return;
    }
    trackFolders.erase(std::remove_if(trackFolders.begin(), trackFolders.end(),
                           [&](const juce::File& f) { return f.isAChildOf(folder); }),
        trackFolders.end());
    trackFolders.push_back(folder);
    saveTrackFolders();
    jorv::ui::diag::log("tracks view: add folder " + folder.getFullPathName());
    // insert reports true only when the path was not in the set yet, so a folder already handed to
    // the pass is not handed over again from here. rescanTracks is the way to force it.
    if (trackPassOn && givenTrackFolders.insert(folder.getFullPathName().toStdString()).second)
        trackPass.addFolder(folder);
    scanTracks(folder);
}

void MainComponent::forgetTrackFolder(const juce::File& folder)
{
    const auto before = trackFolders.size();
    trackFolders.erase(std::remove(trackFolders.begin(), trackFolders.end(), folder), trackFolders.end());
    // An unchanged size means the folder was not in the list, so there is nothing to save or scan
    // again.
    if (trackFolders.size() == before)
        return;
    saveTrackFolders();
    jorv::ui::diag::log("tracks view: forget folder " + folder.getFullPathName());
    scanTracks({});
}

void MainComponent::rescanTracks(const juce::File& folder)
{
    if (trackPassOn) {
        // An empty File stands for every listed folder. Both branches force the hand-over, since a
        // rescan must reach the pass even for folders it was given before.
        if (folder == juce::File())
            for (const auto& f : trackFolders)
                giveTrackFolder(f, true);
        else
            giveTrackFolder(folder, true);
    }
    scanTracks(folder);
}

void MainComponent::chooseTrackFolder()
{
    jorv::ui::ChooserRequest request;
    request.key = "songs";
    request.title = "Add a folder of songs";
    request.kind = jorv::ui::ChooserRequest::Kind::openFolder;
    juce::Component::SafePointer<MainComponent> safe(this);
    // The chooser is held in a member because it has to outlive this call. Its answer may find the
    // window gone, hence the safe pointer.
    trackFolderChooser = std::make_unique<jorv::ui::FileChooserBox>(request, this, [safe](const juce::File& result) {
        if (safe == nullptr || result == juce::File() || !result.isDirectory())
            return;
        safe->addTrackFolder(result);
    });
}

void MainComponent::giveTrackFolder(const juce::File& folder, bool force)
{
    if (!trackPassOn)
        return;
    // The path is recorded before force is looked at, so a forced folder also counts as given for
    // later calls without force.
    const bool fresh = givenTrackFolders.insert(folder.getFullPathName().toStdString()).second;
    if (force || fresh)
        trackPass.addFolder(folder);
}

bool MainComponent::saveTrackFolders() const
{
    jorv::ui::supportFolder().createDirectory();
    return jorv::ui::settings::replaceWithText(trackFoldersFile(), jorv::ui::tracks::folderListText(trackFolders));
}

// Every scan covers the whole list. The folder argument only names the scan in the status line and
// is selected when the rows land; an empty File shows the count instead, such as "SCANNING 3
// folders".
void MainComponent::scanTracks(const juce::File& folder)
{
    if (tracksPanel == nullptr)
        return;
    // The newest number marks the only scan whose rows are still wanted. landTrackScan drops a
    // result with an older one, so a slow early scan cannot overwrite a later list.
    const int number = ++trackScanNumber;
    auto& panel = *tracksPanel;
    panel.setRoots(trackFolders);
    const bool hadStatus = panel.status.isNotEmpty();
    if (trackFolders.empty())
        panel.status = {};
    else
        panel.status = "SCANNING "
            + (folder != juce::File() ? folder.getFileName()
                                      : juce::String(static_cast<int>(trackFolders.size())) + " folders")
            + juce::String(juce::CharPointer_UTF8(" \xc2\xb7 listing the songs"));
    // The panel is laid out again only when the status line appears or goes away; a change of its
    // words needs just the repaint.
    if (hadStatus != panel.status.isNotEmpty())
        panel.resized();
    panel.repaint();
    // The job gets its own copy of the folder list, because the member can change while the scan
    // runs. The cache and the stop flag are taken by reference and must outlive the job. An empty
    // list is scanned too, and its landing clears the old rows.
    trackScanPool.addJob([owner = juce::Component::SafePointer<MainComponent>(this), number, roots = trackFolders,
                             &cache = trackCache, folder, &stop = trackScanPool.stopFlag()] {
        scanTrackFolders(owner, number, roots, cache, folder, stop);
    });
}

void MainComponent::landTrackScan(
    int number, std::vector<juce::File> roots, jorv::ui::tracks::ScanOutput out, double ms, const juce::File& folder)
{
    if (number != trackScanNumber || tracksPanel == nullptr)
        return;
    // The scan knows nothing of the analysis, so results already held are written into the rows by
    // path before the panel gets them. A row without a usable result keeps the state the scan gave
    // it.
    for (auto& row : out.rows) {
        const auto it = trackResults.find(row.path);
        if (it == trackResults.end())
            continue;
        const auto& r = it->second;
        if (!(r.kept || r.analysedNow || r.notAnalysed))
            continue;
        // State 3 is a song that was not analysed, 1 one with a beat and 2 one without. A result
        // with hasBeat set and bpm 124 gives state 1 and 124; without a beat the tempo is 0.
        row.state = r.notAnalysed ? 3 : r.hasBeat ? 1 : 2;
        row.bpm = r.hasBeat ? r.bpm : 0.0;
        // Only 0 to 11 are key roots; other values become -1.
        row.keyRoot = r.keyTonic >= 0 && r.keyTonic <= 11 ? r.keyTonic : -1;
        row.keyMinor = r.keyMinor;
    }
    // Both counts are taken before setRows, which moves the rows away.
    const int unread = static_cast<int>(
        std::count_if(out.rows.begin(), out.rows.end(), [](const auto& row) { return row.state == 0; }));
    const int rows = static_cast<int>(out.rows.size());
    auto& panel = *tracksPanel;
    panel.setRows(std::move(roots), std::move(out.rows));
    if (folder != juce::File())
        panel.selectFolder(folder);
    const bool hadStatus = panel.status.isNotEmpty();
    panel.status = {};
    if (hadStatus)
        panel.resized();
    panel.repaint();
    const juce::String dot = juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "));
    jorv::ui::diag::log("tracks view: listed " + juce::String(out.audioFiles) + " audio files" + dot
        + juce::String(rows) + " songs" + dot + juce::String(unread) + " not read yet" + dot
        + juce::String(out.headersOpened) + " headers opened" + dot + jorv::ui::tracks::sixDigits(ms) + " ms");
}
