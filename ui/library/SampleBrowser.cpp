/*
 * Runs the samples view from the message thread: panel callbacks and a regular poll come in, and
 * engine calls, library changes and panel updates go out. Slow work is handed to a worker, a
 * tagger or a pass whose answer comes back through a lambda holding a weak token, so an answer
 * that arrives after the browser has gone is dropped. Auditions also carry a generation number,
 * and an outdated one is discarded on landing. Adding a pack is a chain of such answers: rows from
 * names, model batches, the final result, then the kinds pass, with packAdding held from start to
 * end. The measuring pass follows from the poll once traitsTried has been cleared.
 */
#include "ui/library/SampleBrowser.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "services/ai/AiConfig.h"
#include "ui/library/SampleHearts.h"
#include "ui/library/SamplesPanel.h"

#include <cstdlib>

namespace jorv::ui {
namespace {

constexpr int kPollsBeforeTraitsPass = 72; // about 2.9 s of 40 ms polls
constexpr int kQuietPollsBeforeAuditionEnds = 24; // the 25th quiet poll ends an audition
// The least time between two changes of NOW on the panel, also counted from opening the view.
constexpr juce::uint32 kNowSettleMs = 1000;
constexpr juce::uint32 kTagsSaveEveryMs = 3000; // answered batches reach "tags.csv" this often
constexpr float kAuditionGainDb = -6.0f;

// Millisecond counters wrap after 49.7 days: the time since `then`, taken unsigned.
juce::uint32 browserElapsedMs(juce::uint32 now, juce::uint32 then)
{
    // Unsigned subtraction stays right across the wrap: from 0xFFFFFF00 to 100 gives 256 + 100 =
    // 356 ms.
    return now - then;
}

juce::String browserDot()
{
    // The dot is two UTF-8 bytes, and juce::String's plain char constructor expects ASCII, hence
    // fromUTF8.
    return juce::String::fromUTF8(" \xc2\xb7 ");
}

} // namespace

SampleBrowser::SampleBrowser(Engine& engineIn, Transport& transportIn, PlayerBook& bookIn, TagLibrary& libraryIn,
    KindPass& kinds, TraitsPass& traits, SamplesPanel& panelIn, SampleBrowserHost& hostIn)
    : engine(engineIn)
    , transport(transportIn)
    , book(bookIn)
    , tagLibrary(libraryIn)
    , kindPass(kinds)
    , traitsPass(traits)
    , panel(panelIn)
    , host(hostIn)
{
    // The worker's answer tests the token before it touches any member. The token is set by its
    // member initialiser, so it already exists when this lambda copies it.
    auditionWorker = std::make_unique<AuditionWorker>(
        [this, token = std::weak_ptr<bool>(alive)](
            const AuditionWorker::Request& r, std::shared_ptr<const SampleData> sample, const juce::String&) {
            if (!token.expired())
                landAudition(r, std::move(sample));
        });

    // These callbacks hold a bare pointer to the browser, without the token, so the panel must not
    // call them once the browser is gone.
    panel.onClose = [this] { close(); };
    panel.onAudition = [this](const SamplesPanel::Entry& e, bool alt) { audition(e.path, alt); };
    // An entry of kind 1 goes through as a one-shot, which landAudition() plays unmoved.
    panel.onAuditionInKey
        = [this](const SamplesPanel::Entry& e, int move) { auditionInKey(e.path, move, e.kind == 1); };
    panel.onHeartChanged = [this](const juce::String& path) { heartChanged(path); };
    panel.onStopAudition = [this] { stopAudition(); };
    panel.onAddPack = [this] { chooseAddPack(); };
    panel.onAddFolder = [this](const juce::File& folder) { addPack(folder); };
    panel.onForgetFolder = [this](const juce::File& folder) { forgetFolder(folder); };
    // The settings window's library table shows the same filter.
    panel.onFiltersChanged = [this] { host.refreshLibraryView(); };
}

SampleBrowser::~SampleBrowser() = default;

// ---- The view ----

void SampleBrowser::open(bool hearts)
{
    if (!panel.isVisible()) {
        host.closeTracksView();
        panel.refresh();
        juce::String label, tip;
        // NOW is set before the panel is shown, so the cards are ranked for the current session
        // from the start. Stamping the time then holds off the poll's first re-ranking for a
        // second.
        const auto now = matchNow(&label, &tip);
        panel.setNow(now, label, tip);
        nowChangedAt = juce::Time::getMillisecondCounter();
        panel.setVisible(true);
        host.lightSamples(true);
        host.layOut();
        panel.toFront(false);
        host.raiseOverlays();
        panel.grabKeyboardFocus();
        diag::log("samples: open" + browserDot() + panel.describeState() + panel.describeCards());
    }
    // A player drag resting on the SAMPLES pill opens the hearted samples and favourites.
    if (hearts && panel.kindFilter != 3) {
        panel.kindFilter = 3;
        panel.syncFilterPills();
        panel.applyFilter();
        panel.resized();
        panel.repaint();
    }
}

void SampleBrowser::close()
{
    if (!panel.isVisible())
        return;
    // Stopping also outdates a sample still being decoded, so nothing starts to sound after the
    // view has closed.
    stopAudition();
    panel.setVisible(false);
    host.lightSamples(false);
    host.layOut();
    host.focusWindow();
    diag::log("samples: shut");
}

bool SampleBrowser::isOpen() const
{
    return panel.isVisible();
}

void SampleBrowser::setStatus(const juce::String& text, float progress, bool warn)
{
    // The layout is redone only when the line appears or disappears; a change of wording just
    // repaints, which keeps frequent progress reports cheap.
    const bool relayout = panel.status.isEmpty() != text.isEmpty();
    panel.status = text;
    panel.statusProgress = progress;
    panel.statusWarn = warn;
    if (relayout)
        panel.resized();
    panel.repaint();
}

// ---- NOW ----

samplenow::Session SampleBrowser::nowSession() const
{
    samplenow::Session s;
    s.playing = transport.playing.load();
    s.bpm = transport.bpm();
    s.barRoot = host.keyRoot();
    s.barMood = host.mood();
    // Each deck is put together from three sources: the host's song (track, key, grid tempo), the
    // engine's player state (playing, mute, pitch) and the book (name, key master).
    for (int p = 0; p < kPlayers; ++p) {
        const auto i = static_cast<std::size_t>(p);
        auto& d = s.decks[i];
        const samplenow::Deck song = host.deckOf(p);
        const auto& state = *engine.players[i];
        d.track = song.track;
        d.playing = state.playState.get() == 2;
        d.muted = state.mute.get();
        d.pitch = state.pitchSemitones.get();
        d.key = song.key;
        d.name = book.names[i];
        // A deck that holds no track reports a grid tempo of 0, whatever the host returned.
        d.gridBpm = d.track ? song.gridBpm : 0.0;
        // A master is taken only while none is set, so if several mirrors claim it the lowest
        // player number wins.
        if (book.mirrors[i].keyMaster && s.master < 0)
            s.master = p;
    }
    return s;
}

samplematch::Now SampleBrowser::matchNow(juce::String* label, juce::String* tip) const
{
    return samplenow::matchNow(nowSession(), label, tip);
}

// ---- The 40 ms poll ----

void SampleBrowser::poll()
{
    host.pollDecks();
    startTraitsPassWhenDue();

    // Answered tagging batches reach "tags.csv" every few seconds, not only at the end.
    const juce::uint32 nowMs = juce::Time::getMillisecondCounter();
    if (tagsSavePending && browserElapsedMs(nowMs, tagsSaveFrom) >= kTagsSaveEveryMs)
        saveTagsNow();

    // This limits the rate and doesn't wait for the value to hold still: a change after a quiet
    // second is shown on the next poll, while one 200 ms after the last change waits about 800 ms
    // more. Nothing is compared while the view is hidden, as open() sets NOW afresh.
    if (panel.isVisible() && browserElapsedMs(nowMs, nowChangedAt) >= kNowSettleMs) {
        juce::String label, tip;
        const auto now = matchNow(&label, &tip);
        // A new label or tip alone is not passed on; it has to come with a different match.
        if (!now.sameMatch(panel.now)) {
            nowChangedAt = nowMs;
            panel.setNow(now, label, tip);
            diag::log("samples: NOW " + juce::String(now.bpm, 1) + " BPM, key pc " + juce::String(now.root) + " "
                + juce::String(now.scale) + browserDot() + label + browserDot() + "re-ranked in "
                + juce::String(panel.rerankMs, 2) + " ms" + panel.describeCards());
        }
    }

    // Samples the preview player has let go of are released here, not held until the next
    // audition.
    engine.audition.releaseRetired();
    endAuditionWhenQuiet();
}

// The traits pass, once the window has settled and the kinds pass is not busy.
void SampleBrowser::startTraitsPassWhenDue()
{
    if (traitsTried)
        return;
    // The count goes on while another pass is busy and is not reset for a pack. After packTagged()
    // clears traitsTried, the pass therefore starts on the first poll that finds both passes idle.
    const int taken = traitsPollCount++;
    if (taken < kPollsBeforeTraitsPass || kindPass.isThreadRunning() || traitsPass.isThreadRunning())
        return;
    // Set before the environment check, so a pass switched off with JORV_TRAITS_PASS=off is not
    // considered again until another pack is tagged.
    traitsTried = true;
    const char* env = std::getenv("JORV_TRAITS_PASS");
    if (env != nullptr && fromUtf8(env) == "off")
        return;
    traitsPass.start(tagLibrary, [this, token = std::weak_ptr<bool>(alive)](int done, int total, bool finished) {
        if (!token.expired())
            traitsProgress(done, total, finished);
    });
}

void SampleBrowser::traitsProgress(int done, int total, bool finished)
{
    // Each report refreshes the list in view 1; in other views only the last one does.
    if (panel.isVisible() && (finished || panel.view == 1))
        panel.refresh();
    // The pass also runs without a pack, and then leaves the status line alone. packFolder is not
    // cleared after an add, so later runs do report under that pack's name.
    if (packFolder == juce::File())
        return;
    if (finished) {
        setStatus({}, -1.0f, false);
        return;
    }
    // The divisor is at least 1, so a total of 0 can't divide by zero; 3 of 12 gives a bar of
    // 0.25.
    setStatus("ADDING  " + packFolder.getFileName() + browserDot() + "measuring " + juce::String(done) + " / "
            + juce::String(total),
        static_cast<float>(done) / static_cast<float>(total < 2 ? 1 : total), false);
}

void SampleBrowser::hearProgress(int done, int total)
{
    // Returning on a total of 0 also protects the division below.
    if (total <= 0 || packFolder == juce::File())
        return;
    setStatus("ADDING  " + packFolder.getFileName() + browserDot() + "hearing " + juce::String(done) + " / "
            + juce::String(total),
        static_cast<float>(done) / static_cast<float>(total), false);
    // The lists are refreshed once, at the last report, and the full bar then stays up for 3
    // seconds.
    if (done < total)
        return;
    panel.refresh();
    host.refreshLibraryView();
    clearStatusLater(3000, false);
}

void SampleBrowser::clearStatusLater(int ms, bool unlessHearing)
{
    // Whether the hearing pass is running is asked when the delay ends, not when it is set, so a
    // pass that starts in between keeps its own status line. The token covers a browser that goes
    // away during the wait.
    juce::Timer::callAfterDelay(ms, [this, token = std::weak_ptr<bool>(alive), unlessHearing] {
        if (!token.expired() && !(unlessHearing && host.hearing()))
            setStatus({}, -1.0f, false);
    });
}

// ---- Auditions ----

void SampleBrowser::raiseAuditionGeneration()
{
    ++auditionGeneration;
    auditionWorker->want(auditionGeneration);
}

void SampleBrowser::stopAudition()
{
    // The number goes up before the player stops: if generation 7 is being decoded, the stop makes
    // it 8, and when 7 lands it is dropped instead of sounding.
    raiseAuditionGeneration();
    auditionPath.clear();
    engine.audition.stop();
    panel.setAuditioning({});
}

// Marks the sample as auditioned at once, while it is still being decoded, so the panel responds
// to the press. The sound itself starts in landAudition().
void SampleBrowser::startAudition(const juce::String& path, bool synced, bool inKey, int semitones, bool oneShot)
{
    raiseAuditionGeneration();
    auditionPath = path;
    panel.setAuditioning(path);
    AuditionWorker::Request r;
    r.path = path;
    r.generation = auditionGeneration;
    r.synced = synced;
    r.inKey = inKey;
    r.semitones = semitones;
    r.oneShot = oneShot;
    auditionWorker->request(std::move(r));
}

void SampleBrowser::audition(const juce::String& path, bool synced)
{
    startAudition(path, synced, false, 0, false);
}

void SampleBrowser::auditionInKey(const juce::String& path, int semitones, bool oneShot)
{
    startAudition(path, false, true, semitones, oneShot);
}

// Takes the decoded sample to the preview player in one of three ways: as it is or synced, unmoved
// for a one-shot, or moved by the requested semitones. The sample pointer is moved into the
// player, so anything read from it has to come first.
void SampleBrowser::landAudition(const AuditionWorker::Request& r, std::shared_ptr<const SampleData> s)
{
    if (r.generation != auditionGeneration)
        return;
    // A file that gave no sample ends the audition, which also clears the panel's mark for it.
    if (s == nullptr) {
        diag::log("samples: audition could not read " + r.path);
        stopAudition();
        return;
    }
    const juce::String name = juce::File(r.path).getFileName();
    if (!r.inKey) {
        // A rate below 1 counts as 1 to keep the division valid; 88200 frames at 44100 log as 2.00
        // s.
        const double rate = s->sampleRate < 1.0f ? 1.0 : static_cast<double>(s->sampleRate);
        const double seconds = static_cast<double>(s->frames) / rate;
        engine.audition.play(std::move(s), kAuditionGainDb, r.synced);
        diag::log("samples: audition " + juce::String(r.synced ? "synced " : "") + name + browserDot()
            + juce::String(seconds, 2) + " s");
    } else if (r.oneShot) {
        // Neither synced nor moved: the semitones of the request are ignored for a one-shot.
        engine.audition.play(std::move(s), kAuditionGainDb, false);
        diag::log("samples: audition as it is " + name);
    } else {
        engine.audition.playInKey(std::move(s), kAuditionGainDb, r.semitones);
        diag::log("samples: audition in key " + name + browserDot() + "moved " + juce::String(r.semitones) + " st");
    }
    // Quiet polls counted while the sample was being decoded must not shorten its audition.
    quietPolls = 0;
}

void SampleBrowser::endAuditionWhenQuiet()
{
    if (auditionPath.isEmpty())
        return;
    if (engine.audition.progress.load() >= 0.0f) {
        quietPolls = 0;
        return;
    }
    // Any poll with progress at 0 or above restarts the count, so it takes 25 quiet polls in a
    // row, about a second, to end the audition and clear the panel's mark.
    if (quietPolls++ >= kQuietPollsBeforeAuditionEnds) {
        quietPolls = 0;
        stopAudition();
    }
}

// ---- Hearts ----

juce::File SampleBrowser::heartsFile() const
{
    return tagLibrary.supportFolder().getChildFile(hearts::kFileName);
}

void SampleBrowser::loadHearts()
{
    panel.hearts = hearts::read(heartsFile());
    panel.syncCards();
    // Filter 3 picks its rows by the hearts, so it has to run again; with another filter the rows
    // stay and only their display is updated.
    if (panel.kindFilter == 3)
        panel.applyFilter();
    else
        panel.list.updateContent();
}

bool SampleBrowser::saveHearts()
{
    return hearts::write(heartsFile(), panel.hearts);
}

// Expects the panel's heart set to hold the change already: it saves the whole set, then looks the
// path up to tell a heart from an un-heart. If the write fails, the set in memory keeps the change
// and the status line warns.
void SampleBrowser::heartChanged(const juce::String& path)
{
    const bool saved = saveHearts();
    const bool hearted = panel.hearts.count(path) > 0;
    const juce::String line = juce::String(hearted ? "hearted " : "un-hearted ") + juce::File(path).getFileName()
        + browserDot() + juce::String(static_cast<int>(panel.hearts.size())) + " in " + hearts::kFileName;
    diag::log("samples: " + (saved ? line : line + " - could not write " + hearts::kFileName));
    if (!saved)
        setStatus(juce::String("could not write ") + hearts::kFileName, -1.0f, true);
}

// ---- Packs and folders ----

void SampleBrowser::forgetFolder(const juce::File& folder)
{
    // The closing slash keeps siblings apart: "/Kits/Drums/" does not begin "/Kits/Drums
    // 2/kick.wav".
    const std::string prefix = (folder.getFullPathName() + "/").toStdString();
    const int removed = tagLibrary.store.removeUnder(prefix);
    tagLibrary.forgetFolder(folder);
    tagLibrary.save();
    diag::log("samples: forgot " + folder.getFullPathName() + browserDot() + juce::String(removed) + " rows");
    panel.refresh();
    host.refreshLibraryView();
}

void SampleBrowser::chooseAddPack()
{
    ChooserRequest request;
    request.key = "pack";
    request.title = "Add a sample pack";
    request.kind = ChooserRequest::Kind::openFolder;
    // Over the window that holds the panel.
    packChooser = std::make_unique<FileChooserBox>(
        request, &panel, [this, token = std::weak_ptr<bool>(alive)](const juce::File& folder) {
            if (!token.expired() && folder.getFullPathName().isNotEmpty() && folder.isDirectory())
                addPack(folder);
        });
}

void SampleBrowser::addPack(const juce::File& folder)
{
    // A folder whose path is not path text could not be read back from the folder list.
    if (folder.getFullPathName().isEmpty() || !checkedPath(folder.getFullPathName()) || !folder.isDirectory())
        return;
    const juce::String dot = browserDot();
    // One pack at a time: packFolder, packTagger and the status line serve a single run, and a
    // second add would replace the tagger under the first.
    if (packAdding) {
        setStatus("ADDING  " + packFolder.getFileName() + dot + "one pack at a time", -1.0f, true);
        return;
    }
    packFolder = folder;
    bool listed = false;
    // Paths are compared without case, so the same folder spelled differently isn't listed twice.
    // A folder already listed is still tagged again.
    for (const auto& f : tagLibrary.folders)
        listed = listed || f.getFullPathName().equalsIgnoreCase(folder.getFullPathName());
    if (!listed) {
        tagLibrary.folders.push_back(folder);
        tagLibrary.saveFolders();
    }
    const juce::String pack = folder.getFileName();
    setStatus("ADDING  " + pack + dot + "reading the folder", 0.0f, false);
    diag::log("samples: add pack " + folder.getFullPathName());

    // Replacing the old tagger is possible here because packAdding was false, so its run has
    // already delivered its final answer.
    packTagger = std::make_unique<AiTagger>();
    packAdding = true;
    AiConfig config;
    config.loadKey(config.provider);
    // A key of nothing but spaces counts as none. The answer is captured for packNamed(), which
    // words the status line by it.
    const bool hasKey = config.key(config.provider).trim().isNotEmpty();

    using Rows = std::vector<library::SampleTags>;
    const std::weak_ptr<bool> token = alive;
    auto named = [this, token, pack, hasKey](Rows rows, AiTagger::Progress progress) {
        if (!token.expired())
            packNamed(pack, hasKey, std::move(rows), progress);
    };
    auto answered = [this, token, pack](Rows rows, AiTagger::Progress progress) {
        if (!token.expired())
            packAnswered(pack, std::move(rows), progress);
    };
    auto done = [this, token, pack](AiTagger::Result result) {
        if (!token.expired())
            packTagged(pack, std::move(result));
    };
    // The plain progress callback is left empty, because the status line is set by the handlers
    // for named and answered rows.
    packTagger->start(
        folder, config, tagLibrary.vocab, tagLibrary.store, false, named, answered, [](AiTagger::Progress) {}, done);
}

// The first answer of a run: the rows made from file names are stored and saved before any model
// answer, so the pack can be browsed straight away. The panel is refreshed from the merged rows
// before its folder is selected.
void SampleBrowser::packNamed(
    const juce::String& pack, bool hasKey, std::vector<library::SampleTags> rows, AiTagger::Progress progress)
{
    tagLibrary.store.merge(std::move(rows));
    saveTagsNow();
    host.refreshLibraryView();
    panel.refresh();
    panel.selectFolder(packFolder);
    if (hasKey)
        setStatus("ADDING  " + pack + browserDot() + "tagging 0 / " + juce::String(progress.toSend), 0.0f, false);
    else
        setStatus("ADDING  " + pack + browserDot() + "names only - add a key in Settings > AI", 0.5f, true);
}

void SampleBrowser::packAnswered(
    const juce::String& pack, std::vector<library::SampleTags> rows, AiTagger::Progress progress)
{
    tagLibrary.store.merge(std::move(rows));
    // Saved on the poll every few seconds, so a quit mid-pack keeps what was answered.
    if (!tagsSavePending) {
        tagsSavePending = true;
        tagsSaveFrom = juce::Time::getMillisecondCounter();
    }
    // With nothing to send the bar stays at 0 instead of dividing by zero; 30 of 120 gives 0.25.
    setStatus("ADDING  " + pack + browserDot() + "tagging " + juce::String(progress.answered) + " / "
            + juce::String(progress.toSend),
        progress.toSend < 1 ? 0.0f : static_cast<float>(progress.answered) / static_cast<float>(progress.toSend),
        false);
}

// Ends the tagging and hands over to the kinds pass. The save here also covers batches still
// waiting for the poll.
void SampleBrowser::packTagged(const juce::String& pack, AiTagger::Result result)
{
    // Counted before the rows are moved into the store, since the vector can't be relied on
    // afterwards.
    const int count = static_cast<int>(result.rows.size());
    tagLibrary.store.merge(std::move(result.rows));
    saveTagsNow();
    panel.refresh();
    host.refreshLibraryView();
    juce::String line = "samples: pack tagged " + pack + browserDot() + juce::String(count) + " rows" + browserDot()
        + juce::String(result.answered) + " by a model";
    if (result.lastError.isNotEmpty())
        line << browserDot() << result.lastError;
    diag::log(line);
    setStatus("ADDING  " + pack + browserDot() + "listening for loops and one-shots", 0.75f, false);
    // Lets the poll start the measuring pass again for the new rows; it waits there until the
    // kinds pass has finished.
    traitsTried = false;
    auto kinds = [this, token = std::weak_ptr<bool>(alive), pack](int settled, int lookedAt) {
        if (!token.expired())
            packKindsDone(pack, settled, lookedAt);
    };
    // If the kinds pass is busy or won't start, its answer is given here with zeros. Without it
    // packAdding would stay set and every later pack would be refused.
    if (kindPass.isThreadRunning() || !kindPass.start(tagLibrary, kinds))
        kinds(0, 0);
}

void SampleBrowser::packKindsDone(const juce::String& pack, int settled, int lookedAt)
{
    panel.refresh();
    host.refreshLibraryView();
    diag::log("samples: pack kinds " + juce::String(settled) + " of " + juce::String(lookedAt));
    // From here another pack can be added.
    packAdding = false;
    setStatus("ADDING  " + pack + browserDot() + "done", 1.0f, false);
    // After 4 seconds the line is cleared, unless the hearing pass is then using it for its own
    // progress.
    clearStatusLater(4000, true);
}

// ---- Tags ----

void SampleBrowser::saveTagsNow()
{
    // The flag drops even if the write fails, so the poll doesn't repeat a failing save every 40
    // ms; the rows stay in the store for the next save.
    tagsSavePending = false;
    if (!tagLibrary.save())
        diag::log("samples: could not write tags.csv");
}

void SampleBrowser::saveTagsIfPending()
{
    if (tagsSavePending)
        saveTagsNow();
}

void SampleBrowser::cancelTagging()
{
    // The tagger is null until a first pack is added, and it stays after a run ends, so this may
    // also reach one that has finished.
    if (packTagger != nullptr)
        packTagger->cancel();
}

} // namespace jorv::ui
