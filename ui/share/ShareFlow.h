// Sharing a part of the scene grid: the share sheet opened from the scenes panel on a
// target (a song, a row or a column), moved by its pills and arrows, recounted as the grid
// changes, and SHARE, which checks the share service and reads the credential from the
// keyring before the share job renders and sends the plan. A share that rendered but did not
// publish keeps its package, and the next press of an unchanged plan sends it again without a
// render.
//
// The main window owns the sheet and one flow; the scenes panel's share entries, the grid-
// change hook and the start-up hooks call `open`, `close` and `gridChanged`, and the sheet's
// callbacks come here. The flow reads the scene grid, the transport's tempo and the players'
// book directly; the sheet's place on the window, the scenes panel and the scenes' samples
// are reached through ShareHost.
//
// Message thread only. The keyring is read on the key reader's thread and the share runs on
// the job's; both hand their answers back on the message thread and drop them once they are
// gone, and the credential goes only into the job's request bodies.
#pragma once

#include "jorv/engine/SceneGrid.h"
#include "jorv/state/engine/Transport.h"
#include "services/players/PlayerBook.h"
#include "ui/share/ShareChoice.h"
#include "ui/share/ShareHost.h"
#include "ui/share/ShareJob.h"
#include "ui/share/ShareKeyReader.h"
#include "ui/share/SharePanel.h"

#include <memory>
#include <string>

namespace jorv::ui {

class ShareFlow {
public:
    ShareFlow(SceneGrid& grid, const Transport& transport, PlayerBook& book, ShareHost& host);
    ShareFlow(const ShareFlow&) = delete;
    ShareFlow& operator=(const ShareFlow&) = delete;

    // The scenes panel's share entries: a row or column header's target, or (SONG, -1) from
    // the share button, which shows or hides the sheet on its default target. While a job
    // runs the sheet keeps its target and only shows again.
    void open(share::What what, int index);
    // Hides the sheet (a job under way is stopped) and keeps the artist in the preferences.
    void close();
    // The grid changed: the sheet follows its target, or closes when it is gone.
    void gridChanged();
    // SHARE: the service and the keyring are checked first, then the job starts.
    void startShare();

    // ---- State (read by the window and the tests) ----
    std::unique_ptr<ShareJob> job; // from SHARE until its result
    std::shared_ptr<SharePackage> lastPackage; // rendered, not published: sent again unchanged
    std::string lastKey; // the render key of the last press
    bool samplesPending = false; // a recount waits for the scenes' samples
    ShareKeyReader keyReader; // the keyring read that comes before a job

private:
    SharePanel& sheetOnFirstOpen();
    share::Pick defaultTarget() const;
    SharePanel::Target targetOf(share::What what, int index) const;
    void moveTo(share::What what, int index);
    void whatPressed(share::What what);
    void stepPressed(int step);
    // What a share of the target would hold; `notReady` when a section's samples are still
    // being decoded.
    share::Plan planFor(const SharePanel::Target& target, bool& notReady) const;
    void recount();
    void startWithKey(const std::string& key);
    ShareJob::Inputs inputsFor(share::Plan plan, const juce::File& folder) const;
    void showProgress(const ShareJob::Progress& progress);
    void finish(const ShareJob::Result& result);

    SceneGrid& grid;
    const Transport& transport;
    PlayerBook& book;
    ShareHost& host;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace jorv::ui
