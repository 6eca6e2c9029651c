// Sharing, the main window's side: opening and closing the share sheet, choosing and moving
// its target, recounting what a share of it would hold, and starting and finishing the share
// job. The credential is read from the keyring off the message thread before a job starts;
// it goes only into the job's request bodies.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/GeneralPrefs.h"
#include "app/TempFiles.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "ui/scenes/ScenesPanel.h"

#include <algorithm>

namespace {

namespace diag = jorv::ui::diag;
using jorv::share::What;
using Stage = jorv::ui::SharePanel::Stage;

juce::String whereWords(What what, int index)
{
    return juce::String(static_cast<int>(what)) + " @" + juce::String(index);
}

} // namespace

void MainComponent::markShare(What what, int index, bool shown)
{
    if (scenesPanel == nullptr)
        return;
    auto& panel = *scenesPanel;
    const int w = static_cast<int>(what);
    if (panel.shareWhat == w && panel.shareIndex == index && panel.shareOpen == shown)
        return;
    panel.shareWhat = w;
    panel.shareIndex = index;
    panel.shareOpen = shown;
    panel.repaint();
}

// ---- Choosing the target ----

jorv::share::Pick MainComponent::defaultShareTarget() const
{
    jorv::share::GridFocus focus;
    if (scenesPanel != nullptr) {
        focus.selectedRow = scenesPanel->pressedRow;
        focus.selectedColumn = scenesPanel->pressedCol;
    }
    if (scenes != nullptr) {
        focus.songRow = scenes->marks.songRow;
        focus.landedRow = scenes->marks.liveRow;
        focus.landedColumn = scenes->marks.liveCol;
    }
    return jorv::share::defaultTarget(sceneGrid, focus);
}

jorv::ui::SharePanel::Target MainComponent::shareTarget(What what, int index) const
{
    return {what, index, jorv::ui::fromUtf8(jorv::share::targetName(sceneGrid, what, index))};
}

void MainComponent::setShareTargetTo(What what, int index)
{
    if (sharePanel == nullptr)
        return;
    auto& sheet = *sharePanel;
    const auto list = jorv::share::targets(sceneGrid, what);
    sheet.atFirst = list.empty() || index <= list.front();
    sheet.atLast = list.empty() || index >= list.back();
    sheet.target = shareTarget(what, index);
    if (!sheet.titleEdited)
        sheet.renameTitle(sheet.target.name);
    sheet.sync();
    markShare(what, index, scenesPanel != nullptr && scenesPanel->shareOpen);
}

void MainComponent::shareWhatPressed(What what)
{
    if (sharePanel == nullptr || sharePanel->busy() || shareJob != nullptr)
        return;
    const auto& sheet = *sharePanel;
    int index = sheet.target.index;
    if (what != What::COLUMN && sheet.target.what == What::COLUMN)
        index = defaultShareTarget().index;
    if (what == What::COLUMN && sheet.target.what != What::COLUMN) {
        jorv::share::GridFocus focus;
        focus.selectedColumn = scenesPanel != nullptr ? scenesPanel->pressedCol : -1;
        focus.landedColumn = scenes != nullptr ? scenes->marks.liveCol : -1;
        index = jorv::share::columnTarget(sceneGrid, focus);
    }
    setShareTargetTo(what, index);
    recountShare();
    diag::log("share: send " + whereWords(what, index));
}

void MainComponent::shareStepPressed(int step)
{
    if (sharePanel == nullptr || sharePanel->busy() || shareJob != nullptr)
        return;
    const auto& target = sharePanel->target;
    const int entry = jorv::share::stepTarget(jorv::share::targets(sceneGrid, target.what), target.index, step);
    if (entry < 0 || entry == target.index)
        return;
    setShareTargetTo(target.what, entry);
    recountShare();
}

// ---- Counting ----

jorv::share::Plan MainComponent::planShare(const jorv::ui::SharePanel::Target& target, bool& notReady) const
{
    notReady = false;
    auto sections = jorv::share::sections(sceneGrid, target.what, target.index, transport.bpm());
    for (const auto& s : sections)
        if (s.row >= 0 && s.col >= 0)
            if (const jorv::SceneCell* cell = sceneGrid.cellAt(s.row, s.col); cell != nullptr && !sceneIsReady(*cell))
                notReady = true;
    // The plan measures each clip's sample: the scene cache's by path, else the player's own
    // when it loaded the same file.
    const auto lookup = [this, &sections](int section, int player) -> const jorv::SampleData* {
        if (section < 0 || section >= static_cast<int>(sections.size()) || player < 0 || player >= kPlayers)
            return nullptr;
        const auto& players = sections[static_cast<std::size_t>(section)].session.players;
        if (player >= static_cast<int>(players.size()))
            return nullptr;
        const std::string& path = players[static_cast<std::size_t>(player)].samplePath;
        if (path.empty())
            return nullptr;
        if (scenes != nullptr)
            if (const auto it = scenes->sceneSampleCache.find(path); it != scenes->sceneSampleCache.end())
                return it->second.get();
        const auto p = static_cast<std::size_t>(player);
        if (book.samplePaths[p] == jorv::ui::fromUtf8(path))
            return book.samples[p].get();
        return nullptr;
    };
    // makePlan keeps its own copy; the lookup reads this one meanwhile.
    return jorv::share::makePlan(sections, lookup);
}

void MainComponent::recountShare()
{
    if (sharePanel == nullptr || !sharePanel->isVisible() || sharePanel->busy())
        return;
    auto& sheet = *sharePanel;
    bool notReady = false;
    const auto plan = planShare(sheet.target, notReady);
    const auto totals = jorv::share::totalsOf(plan);
    sheet.sectionCount = totals.sections;
    sheet.playerCount = totals.players;
    sheet.loopCount = totals.loops;
    sheet.midiCount = totals.midis;
    sheet.megabytes = static_cast<double>(totals.totalBytes) / 1048576.0;
    sheet.formText = jorv::ui::fromUtf8(jorv::share::formWords(plan));
    sheet.blockerText = jorv::ui::fromUtf8(jorv::share::blockerText(plan, totals, notReady));
    sheet.samplesLoading = notReady;
    sheet.sync();
    if (notReady && !shareSamplesPending) {
        ensureSceneSamples();
        shareSamplesPending = true;
        juce::Timer::callAfterDelay(400, [safe = juce::Component::SafePointer<MainComponent>(this)] {
            if (auto* self = safe.getComponent()) {
                self->shareSamplesPending = false;
                self->recountShare();
            }
        });
    }
}

// ---- Opening and closing ----

void MainComponent::openShare(What what, int index)
{
    if (sharePanel == nullptr) {
        sharePanel = std::make_unique<jorv::ui::SharePanel>();
        auto& sheet = *sharePanel;
        sheet.setVisible(false);
        addChildComponent(sheet);
        sheet.onShare = [this] { startShare(); };
        sheet.onCancel = [this] {
            if (shareJob != nullptr && !shareJob->finishing.load())
                shareJob->signalThreadShouldExit();
        };
        sheet.onClose = [this] { closeShare(); };
        sheet.onArtist = [](const juce::String& artist) { jorv::ui::GeneralPrefs::current().shareArtist = artist; };
        sheet.onOpenLink = [](const juce::String& link) { jorv::ui::openShareLink(link); };
        sheet.onWhat = [this](What w) { shareWhatPressed(w); };
        sheet.onStep = [this](int step) { shareStepPressed(step); };
    }
    auto& sheet = *sharePanel;
    // A computer without a share service gets the sheet's sentence at once, not a form.
    const auto service = jorv::ui::shareService();
    sheet.playPage = service.playPage;
    if (sheet.notSetUp != !service.configured()) {
        sheet.notSetUp = !service.configured();
        sheet.sync();
    }
    if (index < 0) {
        if (sheet.isVisible()) {
            closeShare();
            return;
        }
        const auto pick = defaultShareTarget();
        what = pick.what;
        index = pick.index;
    }
    if (shareJob == nullptr) {
        sheet.open(shareTarget(what, index), jorv::ui::GeneralPrefs::current().shareArtist);
        setShareTargetTo(what, index);
    }
    markShare(sheet.target.what, sheet.target.index, true);
    sheet.setVisible(true);
    resized();
    sheet.toFront(false);
    if (sheet.isShowing())
        sheet.grabKeyboardFocus();
    recountShare();
    diag::log("share: sheet open on " + whereWords(sheet.target.what, sheet.target.index));
    if (sheet.notSetUp)
        diag::log("share: not set up on this computer");
}

void MainComponent::closeShare()
{
    if (sharePanel == nullptr || !sharePanel->isVisible())
        return;
    if (shareJob != nullptr && !shareJob->finishing.load())
        shareJob->signalThreadShouldExit();
    jorv::ui::GeneralPrefs::current().save();
    sharePanel->setVisible(false);
    markShare(What::SONG, -1, false);
    if (scenesPanel != nullptr && scenesPanel->isShowing())
        scenesPanel->grabKeyboardFocus();
}

void MainComponent::shareGridChanged()
{
    if (sharePanel == nullptr || !sharePanel->isVisible() || sharePanel->busy())
        return;
    const auto target = sharePanel->target;
    const auto list = jorv::share::targets(sceneGrid, target.what);
    if (std::find(list.begin(), list.end(), target.index) != list.end()) {
        setShareTargetTo(target.what, target.index);
        recountShare();
    } else {
        closeShare();
    }
}

// ---- Starting and finishing ----

void MainComponent::startShare()
{
    if (sharePanel == nullptr || shareJob != nullptr || shareKeyReader.busy())
        return;
    auto& sheet = *sharePanel;
    if (!jorv::ui::shareService().configured()) {
        sheet.stage = Stage::failed;
        sheet.message = jorv::ui::kShareNotSetUp;
        sheet.sync();
        diag::log("share: not set up on this computer");
        return;
    }
    // The keyring may prompt or stall: it is read on a thread of its own, and the job starts
    // when the key is there.
    shareKeyReader.start([safe = juce::Component::SafePointer<MainComponent>(this)](const jorv::ui::ShareKey& a) {
        auto* self = safe.getComponent();
        if (self == nullptr || self->sharePanel == nullptr)
            return;
        if (!a.ok) {
            auto& s = *self->sharePanel;
            if (s.busy() || s.stage == Stage::shared)
                return;
            s.stage = Stage::refused;
            s.message = a.refusal;
            s.sync();
            diag::log("share: refused before sending: " + a.refusal);
            return;
        }
        self->startShareWithKey(a.key);
    });
}

void MainComponent::startShareWithKey(const std::string& key)
{
    if (sharePanel == nullptr || shareJob != nullptr || !sharePanel->isVisible() || sharePanel->locked())
        return;
    auto& sheet = *sharePanel;
    if (sheet.readyReason().isNotEmpty())
        return;
    jorv::ui::GeneralPrefs::current().save();
    const auto target = sheet.target;
    bool notReady = false;
    auto plan = planShare(target, notReady);
    if (notReady || plan.clips.empty()) {
        recountShare();
        return;
    }
    const auto totals = jorv::share::totalsOf(plan);
    if (!jorv::share::blockerText(plan, totals, false).empty()) {
        recountShare();
        return;
    }
    const std::string renderKey = jorv::share::renderKey(target.what, target.index, plan);
    juce::String why;
    const juce::File folder = jorv::ui::sharePackageFolder(&why);
    if (folder == juce::File()) {
        sheet.stage = Stage::failed;
        sheet.message = "Could not make a folder for the files, so nothing was sent.";
        sheet.sync();
        diag::log("share: no package folder (" + why + "), nothing was sent");
        return;
    }
    const int clipCount = static_cast<int>(plan.clips.size());
    auto inputs = shareInputs(std::move(plan), folder);

    std::shared_ptr<jorv::ui::SharePackage> reuse;
    if (lastSharePackage != nullptr && renderKey == lastShareKey && lastSharePackage->folder.isDirectory()) {
        reuse = lastSharePackage;
        reuse->manifest = jorv::share::manifestJson(reuse->plan, inputs.meta);
        // Written as the job writes it: the old file goes, the new one is made exclusively.
        const juce::File file = reuse->folder.getChildFile("manifest.json");
        file.deleteFile();
        juce::File made;
        if (auto out = jorv::ui::createPrivateFile(reuse->folder, "manifest", ".json", made);
            out != nullptr && made == file) {
            const auto crlf = jorv::ui::fromUtf8(reuse->manifest).replace("\n", "\r\n");
            out->write(crlf.toRawUTF8(), crlf.getNumBytesAsUTF8());
        } else if (made != juce::File()) {
            out.reset();
            made.deleteFile();
        }
        diag::log("share: reusing the render in " + reuse->folder.getFullPathName());
    }
    lastShareKey = renderKey;

    const auto service = jorv::ui::shareService();
    auto send = std::make_unique<jorv::ui::ShareJob::Send>();
    send->endpoint = service.endpoint;
    send->key = jorv::ui::fromUtf8(key);
    send->title = sheet.title();
    send->artist = sheet.artist();
    send->loopbackTest = service.loopbackTest;

    std::int64_t sendSize = 0;
    if (reuse != nullptr)
        for (const auto& f : reuse->files)
            sendSize += f.bytes;

    shareJob = std::make_unique<jorv::ui::ShareJob>(std::move(inputs), reuse, std::move(send));
    shareJob->onProgress = [this](const jorv::ui::ShareJob::Progress& p) {
        if (sharePanel == nullptr)
            return;
        auto& s = *sharePanel;
        if (p.phase == 0) {
            s.stage = Stage::rendering;
            s.renderDone = p.done;
            s.renderTotal = p.total;
        } else if (p.phase == 1) {
            s.stage = Stage::sending;
            s.sentBytes = p.sent;
            s.sendSize = p.size;
        } else {
            s.stage = Stage::publishing;
        }
        s.sync();
    };
    shareJob->onDone = [this](const jorv::ui::ShareJob::Result& r) { finishShare(r); };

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
    diag::log("share: pressed on " + whereWords(target.what, target.index) + ", " + juce::String(clipCount) + " loops");
    shareJob->startThread(juce::Thread::Priority::normal);
}

jorv::ui::ShareJob::Inputs MainComponent::shareInputs(jorv::share::Plan plan, const juce::File& folder) const
{
    jorv::ui::ShareJob::Inputs in;
    for (const auto& clip : plan.clips) {
        std::shared_ptr<const jorv::SampleData> sample;
        std::shared_ptr<const jorv::KitSet> kit;
        if (clip.section >= 0 && clip.section < static_cast<int>(plan.sections.size())) {
            const auto& players = plan.sections[static_cast<std::size_t>(clip.section)].session.players;
            if (clip.player >= 0 && clip.player < static_cast<int>(players.size())) {
                const auto& record = players[static_cast<std::size_t>(clip.player)];
                if (!record.samplePath.empty()) {
                    if (scenes != nullptr)
                        if (const auto it = scenes->sceneSampleCache.find(record.samplePath);
                            it != scenes->sceneSampleCache.end())
                            sample = it->second;
                    const auto p = static_cast<std::size_t>(clip.player);
                    if (sample == nullptr && p < book.samplePaths.size()
                        && book.samplePaths[p] == jorv::ui::fromUtf8(record.samplePath))
                        sample = book.samples[p];
                }
                if (record.playMode == 4)
                    kit = playerKits->kitSetFromCache(record.kit, nullptr);
            }
        }
        in.samples.push_back(std::move(sample));
        in.kits.push_back(std::move(kit));
    }
    if (!plan.sections.empty())
        in.meta.key = jorv::share::keyWords(plan.sections.front().session);
    for (int p = 0; p < jorv::share::kPlayers; ++p)
        in.meta.colours[static_cast<std::size_t>(p)] = jorv::share::colourText(theme::darkChannel(p % 8).getARGB());
    if (sharePanel != nullptr) {
        in.meta.title = sharePanel->title().toStdString();
        in.meta.artist = sharePanel->artist().toStdString();
    }
    in.plan = std::move(plan);
    in.folder = folder;
    return in;
}

void MainComponent::finishShare(const jorv::ui::ShareJob::Result& result)
{
    // The job is released on a later turn of the message loop, after its callback returned.
    std::shared_ptr<jorv::ui::ShareJob> done(shareJob.release());
    juce::MessageManager::callAsync([done] { juce::ignoreUnused(done); });

    lastSharePackage = result.package != nullptr && result.status != 0 ? result.package : nullptr;
    diag::log("share: outcome " + juce::String(result.status) + " " + result.code + " " + result.message + result.url);
    if (sharePanel == nullptr)
        return;
    auto& sheet = *sharePanel;
    bool known = true;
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
        sheet.message = "Could not reach " + jorv::ui::shareService().host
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
    if (!sheet.isVisible())
        markShare(What::SONG, -1, false);
}
