// The main window's side of the samples browser: building the panel and answering its
// callbacks, opening and closing the view, the 40 ms poll (NOW, the end of an audition, the
// traits pass and the tag saves of a pack being tagged), auditions, the hearts file and adding
// sample packs. Message thread only; the decodes run on the audition worker, the tagging on the
// pack's tagger, the measuring on the traits pass.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "services/ai/AiConfig.h"
#include "services/ai/AiTagger.h"
#include "ui/library/AuditionWorker.h"
#include "ui/library/SampleHearts.h"
#include "ui/library/SampleNow.h"
#include "ui/library/SamplesPanel.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/master/MasterBar.h"

#include <cstdlib>

namespace {

// The count starts at zero and is compared before it grows, so the first 72 polls are skipped and
// the 73rd is the earliest that can start the pass: 72 x 40 ms = 2880 ms.
constexpr int kTraitsStartPolls = 72; // about 2.9 s of 40 ms polls
constexpr int kQuietPollsToEnd = 24; // the 25th quiet poll ends an audition
// After a NOW change the poll leaves the match alone for this long, so the list is re-ranked at
// most about once a second while tempo or key is moving.
constexpr juce::uint32 kNowSettleMs = 1000;
constexpr juce::uint32 kTagsSaveEveryMs = 3000; // answered batches reach "tags.csv" this often
constexpr float kAuditionDb = -6.0f;

// Millisecond counters wrap after 49.7 days: the time since `then`, taken unsigned.
juce::uint32 samplesElapsed(juce::uint32 now, juce::uint32 then)
{
    // Unsigned subtraction stays right across the wrap: with then = 4294967290 and now = 10 the
    // result is 16, where a signed or ordered comparison would go wrong.
    return now - then;
}

// The separator is a middle dot with a space on both sides. It is not ASCII, so it has to go
// through fromUTF8 and not through the plain char constructor of juce::String.
juce::String samplesDot()
{
    return juce::String::fromUTF8(" \xc2\xb7 ");
}

} // namespace

// ---- Building and the panel's callbacks ----

void MainComponent::buildSamples()
{
    samplesPanel = std::make_unique<jorv::ui::SamplesPanel>(tagLibrary);
    auto& panel = *samplesPanel;
    panel.setVisible(false);
    addChildComponent(panel);

    // The worker may deliver after the window has gone, so the callback holds a SafePointer and
    // drops the sample when it is empty. The error text is ignored, because landAudition treats a
    // null sample as the failure.
    auditionWorker = std::make_unique<jorv::ui::AuditionWorker>(
        [safe = juce::Component::SafePointer<MainComponent>(this)](const jorv::ui::AuditionWorker::Request& r,
            std::shared_ptr<const jorv::SampleData> sample, const juce::String&) {
            if (auto* self = safe.getComponent())
                self->landAudition(r, std::move(sample));
        });

    // The panel is owned by this window, so its callbacks can capture `this` directly, unlike the
    // worker's callback above.
    panel.onClose = [this] { closeSamples(); };
    panel.onSaveFavorite = [this](int player) { addFavorite(player); };
    panel.onRemoveFavorite = [this](const juce::String& name) { removeFavorite(name); };
    refreshFavorites();

    panel.onAudition = [this](const jorv::ui::SamplesPanel::Entry& e, bool alt) { auditionSample(e.path, alt); };
    // Kind 1 is passed on as a one-shot. landAudition plays such a sample unmoved even when the
    // audition was asked for in key.
    panel.onAuditionInKey
        = [this](const jorv::ui::SamplesPanel::Entry& e, int move) { auditionSampleInKey(e.path, move, e.kind == 1); };
    // The panel has already changed its set when this runs, so looking the path up tells which way
    // the heart went. The whole set is then written, and a failed write is both logged and shown
    // as a warning.
    panel.onHeartChanged = [this](const juce::String& path) {
        const bool saved = saveSampleHearts();
        const bool hearted = samplesPanel->hearts.count(path) > 0;
        const juce::String line = juce::String(hearted ? "hearted " : "un-hearted ") + juce::File(path).getFileName()
            + samplesDot() + juce::String(static_cast<int>(samplesPanel->hearts.size())) + " in "
            + jorv::ui::hearts::kFileName;
        jorv::ui::diag::log("samples: " + (saved ? line : line + " - could not write " + jorv::ui::hearts::kFileName));
        if (!saved)
            setSamplesStatus(juce::String("could not write ") + jorv::ui::hearts::kFileName, -1.0f, true);
    };
    loadSampleHearts();

    panel.onStopAudition = [this] { stopSampleAudition(); };
    panel.onAddPack = [this] { chooseAddPack(); };
    panel.onAddFolder = [this](const juce::File& folder) { addPack(folder); };
    panel.onForgetFolder = [this](const juce::File& folder) { forgetSampleFolder(folder); };
    panel.addKeyListener(&windowInput);
    // The settings window's library table shows the same filter.
    panel.onFiltersChanged = [this] { refreshLibraryView(); };

    // The master bar's SAMPLES pill and its hover-open are wired with the bar
    // (MainComponent_MasterBar.cpp). The narrow tab is for a host's window only.
    if (!rig.isPlugin())
        return;
    // Everything below this point runs only in a host's window. Elsewhere samplesTab stays null,
    // which is why code using it tests for that first.
    samplesTab = std::make_unique<jorv::ui::SamplesTab>();
    // The click reads the panel's visibility instead of keeping its own flag, so the tab stays
    // right when the view was opened or closed by another route.
    samplesTab->onClick = [this] {
        if (samplesPanel != nullptr && samplesPanel->isVisible())
            closeSamples();
        else
            openSamples(false);
    };
    samplesTab->setVisible(true);
    addAndMakeVisible(*samplesTab);
}

void MainComponent::forgetSampleFolder(const juce::File& folder)
{
    // The slash ends the prefix on a folder border. Without it "/Packs/Drum" would also be the
    // start of "/Packs/Drums/a.wav", and rows of a neighbouring folder would match.
    const std::string prefix = (folder.getFullPathName() + "/").toStdString();
    const int removed = tagLibrary.store.removeUnder(prefix);
    tagLibrary.forgetFolder(folder);
    // Rows and folder are both taken out before this save, so the written table already lacks
    // them. The two views are refreshed afterwards from the reduced library.
    tagLibrary.save();
    jorv::ui::diag::log("samples: forgot " + folder.getFullPathName() + samplesDot() + juce::String(removed) + " rows");
    if (samplesPanel != nullptr)
        samplesPanel->refresh();
    refreshLibraryView();
}

// ---- Opening, closing ----

void MainComponent::openSamples(bool hearts)
{
    if (samplesPanel == nullptr)
        return;
    auto& panel = *samplesPanel;
    // The opening steps run only for a hidden panel. A call on an open one can still switch the
    // filter below, but it does not rebuild the list or move the focus.
    if (!panel.isVisible()) {
        shelf->closeView();
        panel.refresh();
        juce::String label, tip;
        // NOW is matched before the panel is shown, so its first picture already follows the
        // current tempo and key. Stamping nowChangedAt then makes the poll wait a full second
        // before it matches again.
        const auto now = matchNow(&label, &tip);
        panel.setNow(now, label, tip);
        nowChangedAt = juce::Time::getMillisecondCounter();
        panel.setVisible(true);
        setSamplesLit(true);
        resized();
        // The panel is raised without taking focus, then the mapping overlay is raised above it
        // again so that it stays on top. Focus is grabbed last, once the panel is visible and laid
        // out.
        panel.toFront(false);
        if (mapOverlay != nullptr)
            mapOverlay->toFront(false);
        panel.grabKeyboardFocus();
        jorv::ui::diag::log("samples: open" + samplesDot() + panel.describeState() + panel.describeCards());
    }
    // A player drag resting on the SAMPLES pill opens the hearted samples and favourites.
    if (hearts && panel.kindFilter != 3) {
        // Filter 3 is the hearted view. The pills, the filtered rows and the layout are each
        // brought in line by hand, because assigning the field does none of that here.
        panel.kindFilter = 3;
        panel.syncFilterPills();
        panel.applyFilter();
        panel.resized();
        panel.repaint();
    }
}

// Closing a view that is already hidden does nothing, so callers need not check first. Otherwise
// the audition is stopped before the panel is hidden, which also discards a decode still on its
// way.
void MainComponent::closeSamples()
{
    if (samplesPanel == nullptr || !samplesPanel->isVisible())
        return;
    stopSampleAudition();
    samplesPanel->setVisible(false);
    setSamplesLit(false);
    resized();
    // The hidden panel may have held the keyboard focus. Taking it back lets the main window go on
    // receiving keys.
    grabKeyboardFocus();
    jorv::ui::diag::log("samples: shut");
}

// The pill on the master bar and the narrow tab show the same state, and either may be missing.
// Each is repainted only when its lamp really changes.
void MainComponent::setSamplesLit(bool on)
{
    if (masterBar != nullptr && masterBar->samplesToggle != nullptr && masterBar->samplesToggle->on != on) {
        masterBar->samplesToggle->on = on;
        masterBar->samplesToggle->repaint();
    }
    if (samplesTab != nullptr && samplesTab->active != on) {
        samplesTab->active = on;
        samplesTab->repaint();
    }
}

// Sets the panel's one status line. Callers pass a progress of -1 when there is no fraction to
// show, and an empty text to clear the line.
void MainComponent::setSamplesStatus(const juce::String& text, float progress, bool warn)
{
    if (samplesPanel == nullptr)
        return;
    auto& panel = *samplesPanel;
    // The layout changes only when the line appears or disappears. Going from "tagging 3 / 9" to
    // "tagging 4 / 9" keeps it, so a repaint is enough and frequent progress calls stay cheap.
    const bool relayout = panel.status.isEmpty() != text.isEmpty();
    panel.status = text;
    panel.statusProgress = progress;
    panel.statusWarn = warn;
    if (relayout)
        panel.resized();
    panel.repaint();
}

// ---- NOW ----

jorv::ui::samplenow::Session MainComponent::nowSession() const
{
    // This is a snapshot by value of the transport, the master bar and each player. The matching
    // rules work on it alone and never reach back into the window.
    jorv::ui::samplenow::Session s;
    s.playing = transport.playing.load();
    s.bpm = transport.bpm();
    if (masterBar != nullptr) {
        s.barRoot = masterBar->keyRoot;
        s.barMood = masterBar->mood;
    }
    for (int p = 0; p < kPlayers; ++p) {
        const auto i = static_cast<std::size_t>(p);
        auto& d = s.decks[i];
        const auto& state = *engine.players[i];
        d.track = decks->hasSong(p);
        // Play state 2 is the one that counts as playing; the other values leave the flag false.
        d.playing = state.playState.get() == 2;
        d.muted = state.mute.get();
        d.pitch = state.pitchSemitones.get();
        d.key = djKey->knownKey(p);
        d.name = book.names[i];
        // A player without a song reports a grid tempo of 0, so a tempo left in its memo from an
        // earlier song is not used.
        d.gridBpm = d.track ? decks->memos[i].sent.bpm : 0.0;
        // Only the first flagged player gets through the test, so the lowest index wins if two are
        // marked. This relies on a new Session starting with master below zero.
        if (book.mirrors[i].keyMaster && s.master < 0)
            s.master = p;
    }
    return s;
}

int MainComponent::nowDeck(int skip) const
{
    return jorv::ui::samplenow::nowDeck(nowSession(), skip);
}

// The two strings are filled for the caller next to the returned match. A new snapshot is taken on
// each call, so the answer is as fresh as the deck and key state behind it.
jorv::ui::samplematch::Now MainComponent::matchNow(juce::String* label, juce::String* tip) const
{
    return jorv::ui::samplenow::matchNow(nowSession(), label, tip);
}

// ---- The 40 ms poll ----

void MainComponent::pollSamples()
{
    // The decks, the track analyses and the DJ key first.
    decks->syncDecks();
    // The order matters for this poll: nowSession, used further down, reads songs and grid tempi
    // from the decks and known keys from djKey.
    shelf->poll();
    djKey->poll();

    // The traits pass, once the window has settled and the kinds pass is not busy.
    if (!traitsTried) {
        // The count keeps growing while another pass is busy, so the traits pass starts on the
        // first free poll after the wait. Adding a pack clears traitsTried but not the count, so
        // the second run has no new wait.
        const int taken = traitsPollCount++;
        if (taken >= kTraitsStartPolls && !kindPass.isThreadRunning() && !traitsPass.isThreadRunning()) {
            // Set before the environment is read, so a pass that is switched off is also marked as
            // tried and the variable is not looked up on each later poll.
            traitsTried = true;
            const char* env = std::getenv("JORV_TRAITS_PASS");
            // Only the exact word "off" stops the pass. An unset variable or another value lets it
            // run.
            if (env == nullptr || jorv::ui::fromUtf8(env) != "off")
                traitsPass.start(tagLibrary,
                    [safe = juce::Component::SafePointer<MainComponent>(this)](int done, int total, bool finished) {
                        if (auto* self = safe.getComponent())
                            self->traitsProgress(done, total, finished);
                    });
        }
    }

    // Answered tagging batches reach "tags.csv" every few seconds, not only at the end.
    const juce::uint32 nowMs = juce::Time::getMillisecondCounter();
    // The time runs from the first unsaved batch, not the latest. Batches at 0, 1 and 2 s are
    // therefore written together by the first poll at or after 3 s, and steady answers cannot put
    // the save off.
    if (tagsSavePending && samplesElapsed(nowMs, tagsSaveFrom) >= kTagsSaveEveryMs)
        saveTagsNow();

    if (samplesPanel == nullptr)
        return;
    auto& panel = *samplesPanel;
    // A hidden panel is skipped, since openSamples makes a fresh match anyway.
    if (panel.isVisible() && samplesElapsed(nowMs, nowChangedAt) >= kNowSettleMs) {
        juce::String label, tip;
        const auto now = matchNow(&label, &tip);
        // The stamp moves only on a real change. After a quiet second each poll compares, so a new
        // key is picked up on the next poll, and the one after that has to wait its second.
        if (!now.sameMatch(panel.now)) {
            nowChangedAt = nowMs;
            panel.setNow(now, label, tip);
            jorv::ui::diag::log("samples: NOW " + juce::String(now.bpm, 1) + " BPM, key pc " + juce::String(now.root)
                + " " + juce::String(now.scale) + samplesDot() + label + samplesDot() + "re-ranked in "
                + juce::String(panel.rerankMs, 2) + " ms" + panel.describeCards());
        }
    }

    // Samples the preview player has let go of are released here, not held until the next
    // audition.
    engine.audition.releaseRetired();
    // A path is set from the request until the stop, so the end of a sound is looked for only
    // while an audition is under way.
    if (auditionPath.isNotEmpty()) {
        if (engine.audition.progress.load() < 0.0f) {
            // Negative progress means nothing is sounding. The counter is compared before it
            // grows: 24 quiet polls only count and the next one stops, about a second in all. A
            // single sounding poll sets it back to zero, so short gaps end nothing.
            if (samplesQuietPolls++ >= kQuietPollsToEnd) {
                samplesQuietPolls = 0;
                stopSampleAudition();
            }
        } else {
            samplesQuietPolls = 0;
        }
    }
}

// Refreshing rebuilds the list, so during the pass it is done only in view 1. The final call
// refreshes a visible panel in either case.
void MainComponent::traitsProgress(int done, int total, bool finished)
{
    if (samplesPanel == nullptr)
        return;
    auto& panel = *samplesPanel;
    if (panel.isVisible() && (finished || panel.view == 1))
        panel.refresh();
    // Until a pack has been added packFolder is empty, so the pass that starts by itself after
    // launch writes no status line.
    if (packFolder == juce::File())
        return;
    if (finished) {
        setSamplesStatus({}, -1.0f, false);
        return;
    }
    // The divisor is at least 1, so a total of 0 gives 0 / 1 and not a division by zero.
    setSamplesStatus("ADDING  " + packFolder.getFileName() + samplesDot() + "measuring " + juce::String(done) + " / "
            + juce::String(total),
        static_cast<float>(done) / static_cast<float>(total < 2 ? 1 : total), false);
}

// A total of zero or less leaves at once, which also protects the division below. The lists are
// refreshed only on the last file, not for each one.
void MainComponent::samplesHearProgress(int done, int total)
{
    if (samplesPanel == nullptr || total <= 0 || packFolder == juce::File())
        return;
    setSamplesStatus("ADDING  " + packFolder.getFileName() + samplesDot() + "hearing " + juce::String(done) + " / "
            + juce::String(total),
        static_cast<float>(done) / static_cast<float>(total), false);
    if (done < total)
        return;
    samplesPanel->refresh();
    refreshLibraryView();
    // The full line stays for three seconds and is then cleared. The window may close in that
    // time, hence the SafePointer.
    juce::Timer::callAfterDelay(3000, [safe = juce::Component::SafePointer<MainComponent>(this)] {
        if (auto* self = safe.getComponent())
            self->setSamplesStatus({}, -1.0f, false);
    });
}

// ---- Auditions ----

void MainComponent::raiseAuditionGeneration()
{
    // Each start and stop takes a new number, and only a decode carrying the newest may sound. If
    // A is clicked as 5 and B as 6, A's late result still says 5 and landAudition drops it.
    ++auditionGeneration;
    if (auditionWorker != nullptr)
        auditionWorker->want(auditionGeneration);
}

// The generation goes up first, so a decode that is still running cannot start playing after the
// stop. The panel's mark is cleared together with the path.
void MainComponent::stopSampleAudition()
{
    raiseAuditionGeneration();
    auditionPath.clear();
    engine.audition.stop();
    if (samplesPanel != nullptr)
        samplesPanel->setAuditioning({});
}

// The row is marked before anything is decoded, so a click shows at once. A sound already playing
// is left alone here; the new one is handed to the player in landAudition.
void MainComponent::startSampleAudition(const juce::String& path, bool synced, bool inKey, int semitones, bool oneShot)
{
    if (auditionWorker == nullptr)
        return;
    raiseAuditionGeneration();
    auditionPath = path;
    if (samplesPanel != nullptr)
        samplesPanel->setAuditioning(path);
    jorv::ui::AuditionWorker::Request r;
    r.path = path;
    // Copied after the raise above. Taken earlier, the request would carry an old number and its
    // own result would be refused.
    r.generation = auditionGeneration;
    r.synced = synced;
    r.inKey = inKey;
    r.semitones = semitones;
    r.oneShot = oneShot;
    auditionWorker->request(std::move(r));
}

void MainComponent::auditionSample(const juce::String& path, bool synced)
{
    startSampleAudition(path, synced, false, 0, false);
}

// An audition in key is never synced as well: this entry passes false for synced, and the plain
// one passes false for in key with a move of 0.
void MainComponent::auditionSampleInKey(const juce::String& path, int semitones, bool oneShot)
{
    startSampleAudition(path, false, true, semitones, oneShot);
}

void MainComponent::landAudition(const jorv::ui::AuditionWorker::Request& r, std::shared_ptr<const jorv::SampleData> s)
{
    if (r.generation != auditionGeneration)
        return;
    // No sample means the file could not be read. Stopping clears the path and the row's mark,
    // which were set when the request was made.
    if (s == nullptr) {
        jorv::ui::diag::log("samples: audition could not read " + r.path);
        stopSampleAudition();
        return;
    }
    const juce::String name = juce::File(r.path).getFileName();
    if (!r.inKey) {
        const double rate = s->sampleRate < 1.0f ? 1.0 : static_cast<double>(s->sampleRate);
        // The length is worked out before the sample is moved into the player, because `s` is
        // empty afterwards. 88200 frames at 44100 Hz give 2.00 s, and the rate is held at 1 or
        // more so the division has a usable divisor.
        const double seconds = static_cast<double>(s->frames) / rate;
        engine.audition.play(std::move(s), kAuditionDb, r.synced);
        jorv::ui::diag::log("samples: audition " + juce::String(r.synced ? "synced " : "") + name + samplesDot()
            + juce::String(seconds, 2) + " s");
    } else if (r.oneShot) {
        engine.audition.play(std::move(s), kAuditionDb, false);
        jorv::ui::diag::log("samples: audition as it is " + name);
    } else {
        engine.audition.playInKey(std::move(s), kAuditionDb, r.semitones);
        jorv::ui::diag::log(
            "samples: audition in key " + name + samplesDot() + "moved " + juce::String(r.semitones) + " st");
    }
    // Quiet polls that passed during the decode are forgotten, so the new sound gets its full
    // second before it can be taken as ended.
    samplesQuietPolls = 0;
}

// ---- Hearts ----

juce::File MainComponent::sampleHeartsFile() const
{
    return tagLibrary.supportFolder().getChildFile(jorv::ui::hearts::kFileName);
}

// Replaces the panel's set with the file's. The hearted view has to be filtered again because its
// rows depend on the set; other filters keep their rows and only redraw them.
void MainComponent::loadSampleHearts()
{
    if (samplesPanel == nullptr)
        return;
    auto& panel = *samplesPanel;
    panel.hearts = jorv::ui::hearts::read(sampleHeartsFile());
    panel.syncCards();
    if (panel.kindFilter == 3)
        panel.applyFilter();
    else
        panel.list.updateContent();
}

// Without a panel there are no hearts to write, and that counts as success so that no warning is
// raised. Otherwise the whole set goes out each time.
bool MainComponent::saveSampleHearts()
{
    if (samplesPanel == nullptr)
        return true;
    return jorv::ui::hearts::write(sampleHeartsFile(), samplesPanel->hearts);
}

// ---- Sample packs ----

void MainComponent::chooseAddPack()
{
    jorv::ui::ChooserRequest request;
    request.key = "pack";
    request.title = "Add a sample pack";
    request.kind = jorv::ui::ChooserRequest::Kind::openFolder;
    // The chooser is kept in a member so that it lives until its callback comes. Asking again
    // replaces it.
    packChooser = std::make_unique<jorv::ui::FileChooserBox>(
        request, this, [safe = juce::Component::SafePointer<MainComponent>(this)](const juce::File& folder) {
            auto* self = safe.getComponent();
            // A path that is empty or does not name an existing folder is dropped here without a
            // message.
            if (self != nullptr && folder.getFullPathName().isNotEmpty() && folder.isDirectory())
                self->addPack(folder);
        });
}

// Both the chooser and the panel's own add-folder callback end here, so the folder is checked
// again. The work then goes in stages: rows from names, answered batches, kinds, and finally the
// traits pass started by the poll.
void MainComponent::addPack(const juce::File& folder)
{
    // A folder whose path is not path text could not be read back from the folder list.
    if (folder.getFullPathName().isEmpty() || !jorv::ui::checkedPath(folder.getFullPathName()) || !folder.isDirectory()
        || samplesPanel == nullptr)
        return;
    const juce::String dot = samplesDot();
    // Replacing packTagger below would destroy a tagger that is still at work, so a second pack is
    // refused. This comes before packFolder is changed, so the message still names the pack in
    // progress.
    if (packTagger != nullptr && packTagger->isThreadRunning()) {
        setSamplesStatus("ADDING  " + packFolder.getFileName() + dot + "one pack at a time", -1.0f, true);
        return;
    }
    packFolder = folder;
    bool listed = false;
    // Paths are compared without regard to case, so the same folder is not listed twice. A folder
    // already listed is still tagged again; only the list write is skipped.
    for (const auto& f : tagLibrary.folders)
        listed = listed || f.getFullPathName().equalsIgnoreCase(folder.getFullPathName());
    if (!listed) {
        tagLibrary.folders.push_back(folder);
        tagLibrary.saveFolders();
    }
    const juce::String pack = folder.getFileName();
    setSamplesStatus("ADDING  " + pack + dot + "reading the folder", 0.0f, false);
    jorv::ui::diag::log("samples: add pack " + folder.getFullPathName());

    packTagger = std::make_unique<jorv::ui::AiTagger>();
    jorv::ui::AiConfig config;
    config.loadKey(config.provider);
    const bool hasKey = config.key(config.provider).trim().isNotEmpty();

    using Rows = std::vector<jorv::library::SampleTags>;
    using Tagger = jorv::ui::AiTagger;
    const auto safe = juce::Component::SafePointer<MainComponent>(this);
    // First stage: the rows read from names are merged and saved at once, so the pack can be
    // browsed before a batch is answered. Without a key the status says that names are all there
    // is.
    auto named = [safe, pack, hasKey](Rows rows, Tagger::Progress progress) {
        auto* self = safe.getComponent();
        if (self == nullptr)
            return;
        self->tagLibrary.store.merge(std::move(rows));
        self->saveTagsNow();
        self->refreshLibraryView();
        if (self->samplesPanel == nullptr)
            return;
        self->samplesPanel->refresh();
        self->samplesPanel->selectFolder(self->packFolder);
        if (hasKey)
            self->setSamplesStatus(
                "ADDING  " + pack + samplesDot() + "tagging 0 / " + juce::String(progress.toSend), 0.0f, false);
        else
            self->setSamplesStatus(
                "ADDING  " + pack + samplesDot() + "names only - add a key in Settings > AI", 0.5f, true);
    };
    auto answered = [safe, pack](Rows rows, Tagger::Progress progress) {
        auto* self = safe.getComponent();
        if (self == nullptr)
            return;
        self->tagLibrary.store.merge(std::move(rows));
        // Saved on the poll every few seconds, so a quit mid-pack keeps what was answered.
        if (!self->tagsSavePending) {
            // Only the first unsaved batch starts the clock. Later ones join it, and saveTagsNow
            // clears the flag so that the next batch starts it anew.
            self->tagsSavePending = true;
            self->tagsSaveFrom = juce::Time::getMillisecondCounter();
        }
        self->setSamplesStatus("ADDING  " + pack + samplesDot() + "tagging " + juce::String(progress.answered) + " / "
                + juce::String(progress.toSend),
            progress.toSend < 1 ? 0.0f : static_cast<float>(progress.answered) / static_cast<float>(progress.toSend),
            false);
    };
    auto done = [safe, pack](Tagger::Result result) {
        auto* self = safe.getComponent();
        if (self == nullptr)
            return;
        // Counted before the rows are moved into the store, since the vector cannot be relied on
        // for its size afterwards.
        const int count = static_cast<int>(result.rows.size());
        self->tagLibrary.store.merge(std::move(result.rows));
        self->saveTagsNow();
        if (self->samplesPanel != nullptr)
            self->samplesPanel->refresh();
        self->refreshLibraryView();
        juce::String line = "samples: pack tagged " + pack + samplesDot() + juce::String(count) + " rows" + samplesDot()
            + juce::String(result.answered) + " by a model";
        if (result.lastError.isNotEmpty())
            line << samplesDot() << result.lastError;
        jorv::ui::diag::log(line);
        self->setSamplesStatus("ADDING  " + pack + samplesDot() + "listening for loops and one-shots", 0.75f, false);
        // Lets the poll start the traits pass again for the new rows. It will not begin while the
        // kinds pass started below is running.
        self->traitsTried = false;
        auto kinds = [safe, pack](int settled, int lookedAt) {
            if (auto* me = safe.getComponent())
                me->packKindsDone(pack, settled, lookedAt);
        };
        // When the kinds pass is busy or does not start, its callback is called by hand with
        // zeros, so the status still moves on to "done" and does not stay on "listening".
        if (self->kindPass.isThreadRunning() || !self->kindPass.start(self->tagLibrary, kinds))
            kinds(0, 0);
    };
    // The fourth callback is left empty, because the status line is already driven by the named
    // and answered stages.
    packTagger->start(
        folder, config, tagLibrary.vocab, tagLibrary.store, false, named, answered, [](Tagger::Progress) {}, done);
}

void MainComponent::packKindsDone(const juce::String& pack, int settled, int lookedAt)
{
    if (samplesPanel != nullptr)
        samplesPanel->refresh();
    refreshLibraryView();
    jorv::ui::diag::log("samples: pack kinds " + juce::String(settled) + " of " + juce::String(lookedAt));
    setSamplesStatus("ADDING  " + pack + samplesDot() + "done", 1.0f, false);
    juce::Timer::callAfterDelay(4000, [safe = juce::Component::SafePointer<MainComponent>(this)] {
        auto* self = safe.getComponent();
        // The hearing pass writes its own progress to the same line, so it is not wiped while that
        // pass runs.
        if (self != nullptr && self->samplesPanel != nullptr && !self->hearPass.isThreadRunning())
            self->setSamplesStatus({}, -1.0f, false);
    });
}

// The pending flag is cleared before the write and whatever its outcome. Otherwise a failing disc
// would make the poll try again, and log again, every 40 ms.
void MainComponent::saveTagsNow()
{
    tagsSavePending = false;
    if (!tagLibrary.save())
        jorv::ui::diag::log("samples: could not write tags.csv");
}
