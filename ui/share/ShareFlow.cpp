/*
 * Drives the share sheet from the moment it opens to the result of a share. Opening, stepping and
 * grid changes go through moveTo, which sets the target, and recount, which builds a plan and
 * fills in the sheet's numbers. SHARE reads the key first, then startWithKey builds the plan anew,
 * decides whether the last package can be sent again and starts a job. The job's callbacks come
 * back to showProgress and finish, which map its phases and status numbers to sheet stages. While
 * job is set the target stays put, and finish clears it.
 */
#include "ui/share/ShareFlow.h"

#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"

#include <algorithm>

namespace jorv::ui {
namespace {

using share::What;
using Stage = SharePanel::Stage;

// How a target is logged: its kind's number and its index.
juce::String shareWhereWords(What what, int index)
{
    return juce::String(static_cast<int>(what)) + " @" + juce::String(index);
}

} // namespace

ShareFlow::ShareFlow(SceneGrid& g, const Transport& t, PlayerBook& b, ShareHost& h)
    : grid(g)
    , transport(t)
    , book(b)
    , host(h)
{
}

// ---- Choosing the target ----

share::Pick ShareFlow::defaultTarget() const
{
    return share::defaultTarget(grid, host.gridFocus());
}

SharePanel::Target ShareFlow::targetOf(What what, int index) const
{
    return {what, index, fromUtf8(share::targetName(grid, what, index))};
}

void ShareFlow::moveTo(What what, int index)
{
    auto* sheet = host.sheet();
    if (sheet == nullptr)
        return;
    const auto list = share::targets(grid, what);
    // Both arrows are at their end when nothing can be shared. The comparisons also work for an
    // index that is not in the list: 0 against {2, 5} counts as first, 7 as last.
    sheet->atFirst = list.empty() || index <= list.front();
    sheet->atLast = list.empty() || index >= list.back();
    sheet->target = targetOf(what, index);
    // The title follows the target's name until the user has typed one; after that a move leaves
    // it alone.
    if (!sheet->titleEdited)
        sheet->renameTitle(sheet->target.name);
    sheet->sync();
    // The mark moves with the target but keeps its shown state, because moveTo also runs in open
    // before the sheet is made visible.
    host.markShare(what, index, host.shareMarkShown());
}

void ShareFlow::whatPressed(What what)
{
    const auto* sheet = host.sheet();
    // A running job was built for the present target, so presses are ignored until finish has
    // cleared it.
    if (sheet == nullptr || sheet->busy() || job != nullptr)
        return;
    // SONG and ROW both number the grid's rows, so a switch between those two keeps the index. A
    // switch to or from COLUMN changes what the number counts and needs a new pick.
    int index = sheet->target.index;
    if (what != What::COLUMN && sheet->target.what == What::COLUMN)
        index = defaultTarget().index;
    if (what == What::COLUMN && sheet->target.what != What::COLUMN)
        index = share::columnTarget(grid, host.gridFocus());
    moveTo(what, index);
    recount();
    diag::log("share: send " + shareWhereWords(what, index));
}

void ShareFlow::stepPressed(int step)
{
    const auto* sheet = host.sheet();
    if (sheet == nullptr || sheet->busy() || job != nullptr)
        return;
    const auto& target = sheet->target;
    const int entry = share::stepTarget(share::targets(grid, target.what), target.index, step);
    // stepTarget gives -1 at either end of the list, and the sheet then stays where it is.
    if (entry < 0 || entry == target.index)
        return;
    moveTo(target.what, entry);
    recount();
}

// ---- Counting ----

share::Plan ShareFlow::planFor(const SharePanel::Target& target, bool& notReady) const
{
    notReady = false;
    auto sections = share::sections(grid, target.what, target.index, transport.bpm());
    // One cell that is still undecoded is enough to make the whole plan not ready. Sections with a
    // negative row or column have no grid cell to ask about and are skipped.
    for (const auto& s : sections)
        if (s.row >= 0 && s.col >= 0)
            if (const SceneCell* cell = grid.cellAt(s.row, s.col); cell != nullptr && !host.cellReady(*cell))
                notReady = true;
    // The plan measures each clip's sample: the scene cache's by path, else the player's own
    // when it loaded the same file.
    const auto lookup = [this, &sections](int section, int player) -> const SampleData* {
        // The indices are checked against both the sections and the player limit, because the
        // player number is used further down to index the book's own lists.
        if (section < 0 || section >= static_cast<int>(sections.size()) || player < 0 || player >= PlayerBook::kPlayers)
            return nullptr;
        const auto& players = sections[static_cast<std::size_t>(section)].session.players;
        if (player >= static_cast<int>(players.size()))
            return nullptr;
        const std::string& path = players[static_cast<std::size_t>(player)].samplePath;
        if (path.empty())
            return nullptr;
        // A cache entry decides the answer even when it is empty: the null it holds is returned
        // and the player's own sample is not asked for.
        if (const auto* cached = host.sceneSample(path))
            return cached->get();
        const auto p = static_cast<std::size_t>(player);
        if (book.samplePaths[p] == fromUtf8(path))
            return book.samples[p].get();
        return nullptr;
    };
    // makePlan keeps its own copy; the lookup reads this one meanwhile.
    return share::makePlan(sections, lookup);
}

void ShareFlow::recount()
{
    auto* sheet = host.sheet();
    // A hidden or busy sheet is not recounted, so the numbers shown during a share stay those it
    // was started with.
    if (sheet == nullptr || !sheet->isVisible() || sheet->busy())
        return;
    bool notReady = false;
    const auto plan = planFor(sheet->target, notReady);
    const auto totals = share::totalsOf(plan);
    sheet->sectionCount = totals.sections;
    sheet->playerCount = totals.players;
    sheet->loopCount = totals.loops;
    sheet->midiCount = totals.midis;
    // Bytes to units of 1024 x 1024: 5242880 bytes show as 5.0.
    sheet->megabytes = static_cast<double>(totals.totalBytes) / 1048576.0;
    sheet->formText = fromUtf8(share::formWords(plan));
    sheet->blockerText = fromUtf8(share::blockerText(plan, totals, notReady));
    sheet->samplesLoading = notReady;
    sheet->sync();
    // The flag allows one waiting timer at a time, however often the grid changes meanwhile. The
    // timer clears it before calling recount, so that call can arm the next wait if samples are
    // still missing; once the sheet is hidden, recount returns early and the waiting ends.
    if (notReady && !samplesPending) {
        host.decodeSceneSamples();
        samplesPending = true;
        // The timer may fire after the flow is gone, so the token is tested before a member is
        // touched.
        juce::Timer::callAfterDelay(400, [this, token = std::weak_ptr<bool>(alive)] {
            if (token.expired())
                return;
            samplesPending = false;
            recount();
        });
    }
}

// ---- Opening and closing ----

SharePanel& ShareFlow::sheetOnFirstOpen()
{
    // The callbacks are set once, when the sheet is made; later openings reuse them.
    if (auto* made = host.sheet())
        return *made;
    auto& sheet = host.makeSheet();
    // The key reader and the job are this flow's: their answers never outlive it.
    sheet.onShare = [this] { startShare(); };
    sheet.onCancel = [this] {
        // Once finishing is set, the request that makes the share public may already be on its
        // way, so the job is left to end with its own result.
        if (job != nullptr && !job->finishing.load())
            job->signalThreadShouldExit();
    };
    sheet.onClose = [this] { close(); };
    // This changes the preference in memory only; close and startWithKey save it.
    sheet.onArtist = [](const juce::String& artist) { GeneralPrefs::current().shareArtist = artist; };
    sheet.onOpenLink = [](const juce::String& link) { openShareLink(link); };
    sheet.onWhat = [this](What w) { whatPressed(w); };
    sheet.onStep = [this](int step) { stepPressed(step); };
    return sheet;
}

void ShareFlow::open(What what, int index)
{
    auto& sheet = sheetOnFirstOpen();
    // A computer without a share service gets the sheet's sentence at once, not a form.
    const auto service = shareService();
    sheet.playPage = service.playPage;
    if (sheet.notSetUp != !service.configured()) {
        sheet.notSetUp = !service.configured();
        sheet.sync();
    }
    // A negative index asks for the default target, and it also makes the share button a toggle: a
    // second press while the sheet shows closes it.
    if (index < 0) {
        if (sheet.isVisible()) {
            close();
            return;
        }
        const auto pick = defaultTarget();
        what = pick.what;
        index = pick.index;
    }
    // With a job under way the form is not filled again, since its title, artist and target belong
    // to what is being sent.
    if (job == nullptr) {
        sheet.open(targetOf(what, index), GeneralPrefs::current().shareArtist);
        moveTo(what, index);
    }
    // moveTo passes on the mark's old state, so the mark is switched on here explicitly. The
    // target is read from the sheet because it may differ from the arguments while a job runs.
    host.markShare(sheet.target.what, sheet.target.index, true);
    sheet.setVisible(true);
    host.relayout();
    sheet.toFront(false);
    if (sheet.isShowing())
        sheet.grabKeyboardFocus();
    // This has to follow setVisible, because recount does nothing for a hidden sheet.
    recount();
    diag::log("share: sheet open on " + shareWhereWords(sheet.target.what, sheet.target.index));
    if (sheet.notSetUp)
        diag::log("share: not set up on this computer");
}

void ShareFlow::close()
{
    auto* sheet = host.sheet();
    if (sheet == nullptr || !sheet->isVisible())
        return;
    // The thread is only asked to stop. The job object stays until its result reaches finish, so a
    // sheet opened again before then still finds it.
    if (job != nullptr && !job->finishing.load())
        job->signalThreadShouldExit();
    GeneralPrefs::current().save();
    sheet->setVisible(false);
    host.markShare(What::SONG, -1, false);
    host.focusScenes();
}

void ShareFlow::gridChanged()
{
    const auto* sheet = host.sheet();
    if (sheet == nullptr || !sheet->isVisible() || sheet->busy())
        return;
    // The target is copied because moveTo replaces the sheet's own.
    const auto target = sheet->target;
    const auto list = share::targets(grid, target.what);
    if (std::find(list.begin(), list.end(), target.index) != list.end()) {
        // Even with an unchanged index the name may be new and the neighbours may have gone, so
        // the move is made again before counting.
        moveTo(target.what, target.index);
        recount();
    } else {
        close();
    }
}

// ---- Starting and finishing ----

void ShareFlow::startShare()
{
    auto* sheet = host.sheet();
    // The key reader is checked as well as the job, since there is no job yet between a press and
    // the keyring's answer.
    if (sheet == nullptr || job != nullptr || keyReader.busy())
        return;
    if (!shareService().configured()) {
        sheet->stage = Stage::failed;
        sheet->message = kShareNotSetUp;
        sheet->sync();
        diag::log("share: not set up on this computer");
        return;
    }
    // The keyring may prompt or stall: it is read on a thread of its own, and the job starts
    // when the key is there. The reader is ours: its answer is dropped once it is gone.
    keyReader.start([this](const ShareKey& answer) {
        auto* s = host.sheet();
        if (s == nullptr)
            return;
        if (!answer.ok) {
            // A late refusal must not replace the display of a running share or the link of a
            // finished one.
            if (s->busy() || s->stage == Stage::shared)
                return;
            s->stage = Stage::refused;
            s->message = answer.refusal;
            s->sync();
            diag::log("share: refused before sending: " + answer.refusal);
            return;
        }
        startWithKey(answer.key);
    });
}

void ShareFlow::startWithKey(const std::string& key)
{
    auto* found = host.sheet();
    // Time has passed while the keyring was read: the sheet may have been closed or a job begun,
    // so the conditions of the press are tested again.
    if (found == nullptr || job != nullptr || !found->isVisible() || found->locked())
        return;
    auto& sheet = *found;
    if (sheet.readyReason().isNotEmpty())
        return;
    GeneralPrefs::current().save();
    const auto target = sheet.target;
    bool notReady = false;
    // The plan is built anew instead of taken from the last recount, because the grid, tempo or
    // samples may have changed since.
    auto plan = planFor(target, notReady);
    if (notReady || plan.clips.empty()) {
        recount();
        return;
    }
    const auto totals = share::totalsOf(plan);
    // Samples that are not ready were handled above, so false is passed here; true would hide a
    // real blocker.
    if (!share::blockerText(plan, totals, false).empty()) {
        recount();
        return;
    }
    const std::string renderKey = share::renderKey(target.what, target.index, plan);
    juce::String why;
    const juce::File folder = sharePackageFolder(&why);
    if (folder == juce::File()) {
        sheet.stage = Stage::failed;
        sheet.message = "Could not make a folder for the files, so nothing was sent.";
        sheet.sync();
        diag::log("share: no package folder (" + why + "), nothing was sent");
        return;
    }
    // The count and the render key are taken before the plan is moved into the inputs.
    const int clipCount = static_cast<int>(plan.clips.size());
    auto inputs = inputsFor(std::move(plan), folder);

    std::shared_ptr<SharePackage> reuse;
    // The last package is sent again only if it was not published, nothing in the key has changed
    // and its folder still exists. The job checks the files themselves before it relies on them.
    if (lastPackage != nullptr && renderKey == lastKey && lastPackage->folder.isDirectory()) {
        reuse = lastPackage;
        // The title and artist may have changed: the manifest is written again.
        reuse->manifest = share::manifestJson(reuse->plan, inputs.meta);
        writeShareManifest(*reuse);
        diag::log("share: reusing the render in " + reuse->folder.getFullPathName());
    }
    // The key is stored after the comparison above; stored earlier, it would match every time.
    lastKey = renderKey;

    const auto service = shareService();
    auto send = std::make_unique<ShareJob::Send>();
    send->endpoint = service.endpoint;
    send->key = fromUtf8(key);
    send->title = sheet.title();
    send->artist = sheet.artist();
    send->loopbackTest = service.loopbackTest;

    std::int64_t sendSize = 0;
    if (reuse != nullptr)
        for (const auto& f : reuse->files)
            sendSize += f.bytes;

    // The inputs are passed along even with a package to reuse, because the job renders from them
    // if the kept files have changed on disk. The callbacks are set before the thread starts, as
    // it posts calls to them.
    job = std::make_unique<ShareJob>(std::move(inputs), reuse, std::move(send));
    job->onProgress = [this](const ShareJob::Progress& p) { showProgress(p); };
    job->onDone = [this](const ShareJob::Result& r) { finish(r); };

    if (reuse != nullptr) {
        sheet.stage = Stage::sending;
        sheet.sentBytes = 0.0;
        sheet.sendSize = static_cast<double>(sendSize);
    } else {
        sheet.stage = Stage::rendering;
        sheet.renderDone = 0;
        sheet.renderTotal = clipCount;
    }
    sheet.sync();
    diag::log(
        "share: pressed on " + shareWhereWords(target.what, target.index) + ", " + juce::String(clipCount) + " loops");
    job->startThread(juce::Thread::Priority::normal);
}

ShareJob::Inputs ShareFlow::inputsFor(share::Plan plan, const juce::File& folder) const
{
    ShareJob::Inputs in;
    // One sample and one kit are pushed for each clip, null or not, so that position i in both
    // lists belongs to clip i of the plan. Skipping an entry would give later clips the wrong
    // sound.
    for (const auto& clip : plan.clips) {
        std::shared_ptr<const SampleData> sample;
        std::shared_ptr<const KitSet> kit;
        if (clip.section >= 0 && clip.section < static_cast<int>(plan.sections.size())) {
            const auto& players = plan.sections[static_cast<std::size_t>(clip.section)].session.players;
            if (clip.player >= 0 && clip.player < static_cast<int>(players.size())) {
                const auto& record = players[static_cast<std::size_t>(clip.player)];
                if (!record.samplePath.empty()) {
                    if (const auto* cached = host.sceneSample(record.samplePath))
                        sample = *cached;
                    const auto p = static_cast<std::size_t>(clip.player);
                    if (sample == nullptr && p < book.samplePaths.size()
                        && book.samplePaths[p] == fromUtf8(record.samplePath))
                        sample = book.samples[p];
                }
                if (record.playMode == 4)
                    kit = host.sceneKit(record.kit);
            }
        }
        in.samples.push_back(std::move(sample));
        in.kits.push_back(std::move(kit));
    }
    if (!plan.sections.empty())
        in.meta.key = share::keyWords(plan.sections.front().session);
    // Colours repeat after eight players: index 9 takes the colour of index 1.
    for (int p = 0; p < share::kPlayers; ++p)
        in.meta.colours[static_cast<std::size_t>(p)] = share::colourText(theme::darkChannel(p % 8).getARGB());
    if (const auto* sheet = host.sheet()) {
        in.meta.title = sheet->title().toStdString();
        in.meta.artist = sheet->artist().toStdString();
    }
    // The plan is moved last, after the loop and the key words have read it.
    in.plan = std::move(plan);
    in.folder = folder;
    return in;
}

void ShareFlow::showProgress(const ShareJob::Progress& p)
{
    auto* sheet = host.sheet();
    if (sheet == nullptr)
        return;
    // Phase 0 counts rendered clips, phase 1 counts bytes sent, and a later phase only changes the
    // stage.
    if (p.phase == 0) {
        sheet->stage = Stage::rendering;
        sheet->renderDone = p.done;
        sheet->renderTotal = p.total;
    } else if (p.phase == 1) {
        sheet->stage = Stage::sending;
        sheet->sentBytes = p.sent;
        sheet->sendSize = p.size;
    } else {
        sheet->stage = Stage::publishing;
    }
    sheet->sync();
}

void ShareFlow::finish(const ShareJob::Result& result)
{
    // The job is released on a later turn of the message loop, after its callback returned.
    std::shared_ptr<ShareJob> done(job.release());
    // The job is held by a shared_ptr because callAsync takes a std::function, whose captures must
    // be copyable. The job member is already null here, so a new share can start at once.
    juce::MessageManager::callAsync([done] { juce::ignoreUnused(done); });

    // A published package is dropped. One that was rendered but stopped, refused or not delivered
    // is kept for the next press; a failed render brings no package and clears the old one.
    lastPackage = result.package != nullptr && result.status != 0 ? result.package : nullptr;
    diag::log("share: outcome " + juce::String(result.status) + " " + result.code + " " + result.message + result.url);
    auto* found = host.sheet();
    if (found == nullptr)
        return;
    auto& sheet = *found;
    bool known = true;
    // Status 0 is public, 1 rendered without sending, 2 stopped, 3 service not reached, 4 refused
    // by the service and 5 a failure on this computer.
    switch (result.status) {
    case 0:
        sheet.stage = Stage::shared;
        sheet.message = {};
        sheet.link = result.url;
        break;
    case 1:
        sheet.stage = Stage::idle;
        sheet.message = {};
        break;
    case 2:
        sheet.stage = Stage::idle;
        sheet.message = "Stopped. Nothing is public.";
        break;
    case 3:
        sheet.stage = Stage::unreachable;
        sheet.message = "Could not reach " + shareService().host
            + ", so nothing is public. Check the connection and press SHARE again.";
        break;
    case 4:
        sheet.stage = Stage::refused;
        sheet.message = result.message;
        break;
    case 5:
        sheet.stage = Stage::failed;
        sheet.message = result.message;
        break;
    default:
        known = false;
        break;
    }
    if (known)
        sheet.sync();
    // When the sheet was closed during the job, the mark is cleared once more at the end.
    if (!sheet.isVisible())
        host.markShare(What::SONG, -1, false);
}

} // namespace jorv::ui
