// Tagging runs on the AI page: starting one, landing its rows, progress and outcome, the
// status refresh, forgetting a folder or the whole library, and the folder entry points.
#include "ui/ai/AiPanel.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "services/ai/TagRunText.h"
#include "services/library/TagLibrary.h"

namespace jorv::ui {

namespace {

// Also serves as a marker: saveLibrary compares heldStatus with this text to tell a held write
// failure from another held message.
constexpr const char* kWriteFailure = "could not write tags.csv";

// The values are matched by position, so their order must follow the fields of RunProgress.
// Swapping two of them could still compile and would show wrong counts.
runtext::RunProgress runProgressOf(const AiTagger::Progress& p)
{
    return {p.answered, p.toSend, p.kept, p.inFlight, p.batchesDone, p.batches, p.seconds};
}

} // namespace

// forget() asks through this static member instead of calling JUCE directly, so the box can be
// replaced by another function with the same answers. The call returns at once and the answer
// comes later.
AiPanel::YesNoBox AiPanel::yesNoBox = [](const juce::String& title, const juce::String& text, juce::Component* attach,
                                          std::function<void(int)> answer) {
    // JUCE's box answers 1 for its first button (Yes) and 0 for No, Escape and closing.
    juce::NativeMessageBox::showYesNoBox(juce::MessageBoxIconType::WarningIcon, title, text, attach,
        juce::ModalCallbackFunction::create([answer = std::move(answer)](int result) { answer(result); }));
};

// The tone arrives as an int and is cast back to the enum. A value without a case of its own ends
// in dim2, like dim2 itself.
juce::Colour AiPanel::toneColour(int tone) const
{
    switch (static_cast<runtext::Tone>(tone)) {
    case runtext::Tone::blue:
        return theme::blue;
    case runtext::Tone::green:
        return theme::green;
    case runtext::Tone::amber:
        return theme::amber;
    case runtext::Tone::red:
        return theme::red;
    case runtext::Tone::dim2:
        break;
    }
    return theme::dim2;
}

juce::String AiPanel::progressLine(const AiTagger::Progress& progress)
{
    return jorv::ui::fromUtf8(runtext::progressLine(runProgressOf(progress)));
}

// A plain status would be replaced by the next progress report. Held text is shown by
// showRunStatus in place of progress and by refresh() once no run is going, so the failure stays
// visible.
void AiPanel::holdWriteFailure(const char* during)
{
    heldStatus = kWriteFailure;
    heldColour = theme::red;
    setStatus(kWriteFailure, theme::red, false);
    diag::log(juce::String("ai library: could not write tags.csv (") + during + ")");
}

// `during` names the step in the log if the write fails. On success only the exact failure text is
// cleared, so a held run outcome stays on the status line.
bool AiPanel::saveLibrary(const char* during)
{
    if (library.save()) {
        // A later write that worked takes back the failure it held.
        if (heldStatus == kWriteFailure)
            heldStatus.clear();
        return true;
    }
    holdWriteFailure(during);
    return false;
}

void AiPanel::showRunStatus(const AiTagger::Progress& progress)
{
    progressDone = progress.answered;
    progressTotal = progress.toSend;
    if (heldStatus.isNotEmpty())
        setStatus(heldStatus, heldColour, false);
    else
        setStatus(progressLine(progress), theme::blue, false);
    repaint(statusArea);
}

// Does nothing while a run is going or without an existing folder. On a locked page it asks for
// the unlock and returns without starting the run.
void AiPanel::startRun(bool resendAll)
{
    if (tagger.isThreadRunning() || !folder.isDirectory())
        return;
    if (!unlocked) {
        requestUnlock();
        return;
    }
    // On the first run without a loaded key, the field is filled before commitKeyField reads it
    // below. keyProvider records whose key the field now holds.
    if (!keyLoaded) {
        keyLoaded = true;
        keyProvider = static_cast<int>(config.provider);
        config.loadKey(config.provider);
        keyField.setText(config.key(config.provider), juce::dontSendNotification);
        refresh();
    }
    const Provider owner = commitKeyField();
    // The key field can turn out to belong to another provider, and the page then switches to it.
    // This has to happen before tagger.start, which receives the config.
    if (owner != config.provider)
        applyProvider(owner);
    config.setModel(Job::tagger, taggerModelField.getText().trim());
    config.setModel(Job::producer, producerModelField.getText().trim());
    progressDone = 0;
    progressTotal = 0;
    batchesLanded = 0;
    // A held outcome or failure from an earlier run would otherwise cover the progress of this
    // one, because showRunStatus prefers held text.
    heldStatus.clear();
    setStatus(juce::String::fromUTF8("reading the folder\u2026"), theme::blue, false);

    // Every handler is posted by the tagger and may land after the page is gone: each
    // reaches the page only through its safe pointer.
    const SafePointer<AiPanel> safe(this);
    // The page's folder can change while the run goes on, for example through analyzeFolder. The
    // copy keeps the named rows tied to the folder the run was started on.
    const juce::File runFolder = folder;
    const bool started = tagger.start(
        folder, config, library.vocab, library.store, resendAll,
        [safe, runFolder](std::vector<jorv::library::SampleTags> named, AiTagger::Progress progress) {
            if (auto* page = safe.getComponent())
                page->landNamedRows(runFolder, std::move(named), progress);
        },
        [safe](std::vector<jorv::library::SampleTags> batch, AiTagger::Progress progress) {
            if (auto* page = safe.getComponent())
                page->landBatch(std::move(batch), progress);
        },
        [safe](AiTagger::Progress progress) {
            if (auto* page = safe.getComponent())
                page->landProgress(progress);
        },
        [safe](AiTagger::Result result) {
            if (auto* page = safe.getComponent())
                page->landOutcome(std::move(result));
        });
    if (started) {
        diag::log("ai tagging: run started on " + runFolder.getFullPathName() + (resendAll ? " (resend all)" : ""));
        refresh();
    } else {
        setStatus("a run is already going", theme::amber, false);
    }
}

void AiPanel::landNamedRows(
    const juce::File& runFolder, std::vector<jorv::library::SampleTags> named, const AiTagger::Progress& progress)
{
    library.store.merge(std::move(named));
    saveLibrary("names");
    // Folders are told apart exactly: two paths that differ only in letter case are two
    // folders here.
    const juce::String path = runFolder.getFullPathName();
    const bool listed = std::any_of(library.folders.begin(), library.folders.end(),
        [&path](const juce::File& f) { return f.getFullPathName() == path; });
    if (!listed) {
        library.folders.push_back(runFolder);
        library.saveFolders();
    }
    // Set before the chips and the table are rebuilt, so that both already follow the folder of
    // the run.
    viewedFolder = runFolder;
    rebuildChips();
    applyView();
    // With nothing to send there is no progress worth showing, so the status line is left alone
    // unless a write failure is held.
    if (progress.toSend > 0 || heldStatus.isNotEmpty())
        showRunStatus(progress);
}

void AiPanel::landBatch(std::vector<jorv::library::SampleTags> batch, const AiTagger::Progress& progress)
{
    library.store.merge(std::move(batch));
    ++batchesLanded;
    // Each batch is merged and shown at once, but the file is written on every fourth. With ten
    // batches it is written after 4 and 8, and the last two reach the disk through the save in
    // landOutcome.
    if (batchesLanded % 4 == 0)
        saveLibrary("batch");
    applyView();
    showRunStatus(progress);
}

void AiPanel::landProgress(const AiTagger::Progress& progress)
{
    showRunStatus(progress);
}

void AiPanel::landOutcome(AiTagger::Result result)
{
    runtext::RunOutcome o;
    o.rows = static_cast<int>(result.rows.size());
    // The counts have to be taken before the rows are moved into the store further down, since the
    // vector cannot be relied on after the move.
    for (const auto& row : result.rows) {
        o.genreKnown += row.genre.known() ? 1 : 0;
        o.styleKnown += row.style.known() ? 1 : 0;
    }
    o.answered = result.answered;
    o.sent = result.sent;
    o.kept = result.kept;
    o.failedBatches = result.failed;
    o.stoppedAt = result.reached;
    o.usedModel = result.hadKey;
    o.cancelled = result.cancelled;
    o.gaveUp = result.gaveUp;
    o.hardFailure = result.stopped;
    o.error = result.lastError.toStdString();
    o.seconds = result.seconds;

    library.store.merge(std::move(result.rows));
    // Saves directly, not through saveLibrary, because the text to hold depends on both the result
    // and the outcome line. A failed write first goes through holdWriteFailure for the log, and
    // its text is then replaced by outcome and failure together.
    const bool saved = library.save();
    applyView();

    const runtext::Line line = runtext::outcomeLine(o);
    diag::log("ai tagging: " + jorv::ui::fromUtf8(line.text));
    if (saved) {
        heldStatus = jorv::ui::fromUtf8(line.text);
        heldColour = toneColour(static_cast<int>(line.tone));
    } else {
        // The rows are in memory, but the library file is not: that outranks the outcome.
        holdWriteFailure("outcome");
        heldStatus = jorv::ui::fromUtf8(line.text) + juce::String::fromUTF8(" \xc2\xb7 ") + kWriteFailure;
        heldColour = theme::red;
    }
    // A total of 0 hides the progress bar.
    progressDone = 0;
    progressTotal = 0;
    // The thread posts the outcome just before it ends: once it has, the refresh shows it.
    if (tagger.isThreadRunning())
        tagger.waitForThreadToExit(AiTagger::kStopMs);
    refresh();
}

void AiPanel::refresh()
{
    const bool running = tagger.isThreadRunning();
    // Touches a pill only if its state changes, so repeated refreshes do not reset cursors. The
    // pills are dereferenced without a test, so they must exist before refresh() is first called.
    const auto setPressable = [](Pill& pill, bool yes) {
        if (pill.pressable == yes)
            return;
        pill.pressable = yes;
        pill.setMouseCursor(yes ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::ParentCursor);
        pill.repaint();
    };
    setPressable(*analyzePill, !running && folder.isDirectory());
    setPressable(*cancelPill, running);
    // Forgetting needs only a chosen path, while analysing needs a folder that exists. Rows of a
    // folder that was moved or deleted can therefore still be forgotten.
    setPressable(*forgetPill, folder != juce::File());
    setPressable(*samplesForgetPill, viewedFolder != juce::File() || folder != juce::File());

    // During a run the status line belongs to the progress reports, so it is left as it is.
    if (!running) {
        if (heldStatus.isNotEmpty()) {
            setStatus(heldStatus, heldColour, false);
        } else {
            const juce::String key = config.key(config.provider);
            const std::string problem = keyLoaded ? keyProblem(config.provider, key).toStdString() : std::string();
            const runtext::Line line
                = runtext::restingLine(keyLoaded, problem, folder.isDirectory(), key.trim().isEmpty());
            setStatus(jorv::ui::fromUtf8(line.text), toneColour(static_cast<int>(line.tone)), true);
        }
    }
    repaint();
    if (samplesPage != nullptr)
        samplesPage->repaint();
}

void AiPanel::forget(bool all, bool fromSamplesPage)
{
    // The samples page prefers the folder whose chip is lit and falls back to the chosen one; the
    // settings page uses the chosen one.
    const juce::File target = fromSamplesPage && viewedFolder != juce::File() ? viewedFolder : folder;
    juce::String subject;
    if (all) {
        if (library.store.rows.empty()) {
            setStatus("nothing indexed there", theme::amber, false);
            return;
        }
        subject
            = "every one of the " + juce::String(static_cast<int>(library.store.rows.size())) + " rows in the library";
    } else {
        // An empty target means the whole library to forgetNow. Stopping here keeps a request for
        // one folder from turning into a full clear when no folder is set.
        if (target == juce::File()) {
            setStatus(fromSamplesPage ? "pick a folder chip, or choose a folder, to forget it"
                                      : "choose a folder first, then forget it",
                theme::amber, false);
            return;
        }
        const int count = library.rowsUnder(target);
        if (count == 0) {
            setStatus("nothing indexed there", theme::amber, false);
            return;
        }
        subject = juce::String(count) + " rows under " + target.getFileName();
    }
    const juce::String text = "This deletes " + subject + ".\n\n"
        + juce::String::fromUTF8("The samples themselves are untouched \u2014 only what this app worked out about "
                                 "them. Re-analysing costs another run.");
    juce::Component* attach = fromSamplesPage ? static_cast<juce::Component*>(samplesPage.get()) : this;
    // Only Yes (1) forgets; No, Escape and closing the box (0) keep the library as it is.
    yesNoBox("Forget these tags?", text, attach,
        [safe = SafePointer<AiPanel>(this), target = all ? juce::File() : target](int answer) {
            auto* page = safe.getComponent();
            if (page == nullptr)
                return;
            if (answer != 1) {
                diag::log("ai library: forget declined, the library is kept");
                return;
            }
            page->forgetNow(target);
        });
}

// Removes the rows under `target`, or all rows for an empty File, without asking; forget() does
// the asking. Returns the number of rows removed from memory, also when the file could not be
// written.
int AiPanel::forgetNow(const juce::File& target)
{
    int removed = 0;
    if (target != juce::File()) {
        removed = library.store.removeUnder(target.getFullPathName().toStdString());
        const bool saved = saveLibrary("forget");
        library.forgetFolder(target);
        // The rows are gone from memory, so chips and table are still brought up to date.
        // Returning here skips the green message, which would replace the write failure.
        if (!saved) {
            viewedFolder = juce::File();
            rebuildChips();
            viewFolder({});
            return removed;
        }
    } else {
        // Counted before the clear, which leaves nothing to count.
        removed = static_cast<int>(library.store.rows.size());
        library.store.clear();
        const bool saved = saveLibrary("clear");
        library.folders.clear();
        library.saveFolders();
        if (!saved) {
            viewedFolder = juce::File();
            rebuildChips();
            viewFolder({});
            return removed;
        }
    }
    diag::log("ai library: " + juce::String(removed) + " forgotten under "
        + (target == juce::File() ? juce::String("every folder") : target.getFullPathName()));
    viewedFolder = juce::File();
    // viewFolder pairs chip i with library.folders[i], so the chips must be rebuilt after the
    // folder list has changed and before it runs.
    rebuildChips();
    viewFolder({});
    setStatus(
        juce::String(removed) + " forgotten, " + juce::String(static_cast<int>(library.store.rows.size())) + " left",
        theme::green, false);
    repaint();
    if (samplesPage != nullptr)
        samplesPage->repaint();
    return removed;
}

void AiPanel::analyzeFolder(const juce::File& target, bool resendAll)
{
    if (!target.isDirectory()) {
        setStatus("not a folder: " + target.getFullPathName(), theme::red, false);
        return;
    }
    folder = target;
    // Refreshing first makes the pills match the new folder even if startRun returns early, as on
    // a locked page.
    refresh();
    startRun(resendAll);
}

void AiPanel::viewFolder(const juce::File& target)
{
    // An empty File means all folders: its path is empty, so the chip for all folders is lit and
    // the others go dark.
    viewedFolder = target;
    const juce::String path = target.getFullPathName();
    if (allFoldersChip != nullptr && allFoldersChip->on != path.isEmpty()) {
        allFoldersChip->on = path.isEmpty();
        allFoldersChip->repaint();
    }
    for (std::size_t i = 0; i < folderChips.size(); ++i) {
        // Exact: folders whose paths differ only in letter case are different folders here.
        const bool lit = !path.isEmpty() && i < library.folders.size() && library.folders[i].getFullPathName() == path;
        if (folderChips[i] != nullptr && folderChips[i]->on != lit) {
            folderChips[i]->on = lit;
            folderChips[i]->repaint();
        }
    }
    const bool canForget = viewedFolder != juce::File() || folder != juce::File();
    if (samplesForgetPill != nullptr && samplesForgetPill->pressable != canForget) {
        samplesForgetPill->pressable = canForget;
        samplesForgetPill->repaint();
    }
    applyView();
}

} // namespace jorv::ui
