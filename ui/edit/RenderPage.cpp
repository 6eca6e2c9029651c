/*
 * Lists the players, lets the user pick render or copy for each, and hands the picks to a
 * background worker that writes files into one folder. `refresh` reads the players through
 * optional callbacks and fills the rows. The pills and the ALL and NONE buttons change `modes`,
 * from which `start` makes its lists. `start` and `renderPlayers` both end in `launch`, which
 * snapshots the session, builds the jobs and starts the worker and a timer. The timer polls the
 * worker's finished flag and then reports to the pending `onDone`. A finished worker is kept, so
 * its last status stays on screen.
 */
#include "ui/edit/RenderPage.h"

#include "app/Diagnostics.h"
#include "app/Fonts.h"
#include "app/SettingsIo.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "jorv/engine/Engine.h"
#include "jorv/state/engine/Transport.h"
#include "jorv/render/PlayerBounce.h"
#include "jorv/state/sources/KitState.h"
#include "platform/Opener.h"
#include "services/strips/StemFace.h"
#include "ui/edit/RenderText.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

constexpr int kRenderMargin = 16;
constexpr int kRenderRowHeight = 24;
// The player list stretches to fill the page; at least this many rows show.
constexpr int kRenderLeastRows = 4;
constexpr int kRenderCaptionHeight = 16;
// Caps the width of the destination row and the captions; the player list and the explanation use
// the full page width instead.
constexpr int kRenderBlockWidth = 724;
// About twelve polls a second while a batch runs.
constexpr int kRenderTimerMs = 83;
const char* const kRenderExplain
    = "RENDER plays the player for one loop and writes it at the project tempo \xe2\x80\x94 channel EQ, "
      "drive, fader and sends included, the master chain not. COPY duplicates the file on disk, "
      "untouched - every stem, never one.";

// A kit counts as loaded when at least one pad exists and has a frame; null pads are normal and
// are skipped.
bool renderKitHasPad(const std::shared_ptr<const KitSet>& kit)
{
    if (kit == nullptr)
        return false;
    return std::any_of(
        kit->pads.begin(), kit->pads.end(), [](const auto& pad) { return pad != nullptr && pad->frames >= 1; });
}

bool renderSampleHasFrames(const std::shared_ptr<const SampleData>& s)
{
    return s != nullptr && s->frames >= 1;
}

// Asks the disk, so the answer can change between calls. The absolute path test comes before the
// `juce::File` is built, because JUCE asserts on relative paths. A folder is not copyable.
bool renderCopyable(const juce::String& path)
{
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
        return false;
    const juce::File f(path);
    return f.existsAsFile();
}

} // namespace

// ---- Row ----

RenderPage::Row::Row(int player)
    : index(player)
{
    renderPill.colour = theme::green;
    copyPill.colour = theme::blue;
    // Added hidden: `syncPills` shows both pills once the row is loaded.
    addChildComponent(renderPill);
    addChildComponent(copyPill);
}

void RenderPage::Row::resized()
{
    // Leaves 3 pixels above and below, so a 24 pixel row gets 18 pixel pills; the badge in `paint`
    // uses the same inset.
    const int h = std::max(0, getHeight() - 6);
    copyPill.setBounds(getWidth() - 56, 3, 56, h);
    renderPill.setBounds(getWidth() - 56 - 6 - 68, 3, 68, h);
}

void RenderPage::Row::paint(juce::Graphics& g)
{
    const auto badge = juce::Rectangle<int>(0, 3, 26, std::max(0, getHeight() - 6));
    // The colours repeat after eight players.
    g.setColour(loaded ? theme::channel[index % 8] : theme::panel2);
    g.fillRoundedRectangle(badge.toFloat(), 3.0f);
    g.setColour(loaded ? theme::onAccent : theme::dim);
    theme::drawTextLine(
        g, theme::mono(10.0f, true), juce::String(index + 1).paddedLeft('0', 2), badge, juce::Justification::centred);

    // The pills keep their bounds while hidden, so the text column ends at the same place on empty
    // and loaded rows.
    const int pillsLeft = renderPill.getX() - 8;
    auto text
        = juce::Rectangle<int>(badge.getRight() + 8, 0, std::max(0, pillsLeft - badge.getRight() - 8), getHeight());
    const auto& f = theme::font(11.0f, false);
    const float detailWidth = detail.isEmpty() ? 0.0f : theme::textWidthF(theme::mono(10.0f, false), detail) + 8.0f;
    // The detail is cut from the right first and the name gets what is left in `text`, so a long
    // name gives way to the detail. The width is rounded up so the last glyph is not clipped, and
    // it is limited to the space there is.
    const auto detailArea = text.removeFromRight(std::min(text.getWidth(), static_cast<int>(std::ceil(detailWidth))));
    g.setColour(loaded ? theme::text : theme::dim2);
    theme::drawTextLine(g, f, loaded ? name : juce::String("empty"), text, juce::Justification::centredLeft);
    if (detail.isNotEmpty()) {
        g.setColour(theme::dim);
        theme::drawTextLine(g, theme::mono(10.0f, false), detail, detailArea, juce::Justification::centredRight);
    }
}

// ---- Page ----

juce::File RenderPage::folderFile()
{
    return productSupportFolder(kProductName).getChildFile("render-folder.txt");
}

juce::File RenderPage::defaultFolder()
{
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory)
        .getChildFile("Jorv Studio")
        .getChildFile("Renders");
}

RenderPage::RenderPage(jorv::Engine& e, jorv::Transport& t)
    : engine(e)
    , transport(t)
    , folderButton("", 10.0f, theme::blue)
    , allRender(juce::String(juce::CharPointer_UTF8("ALL LOADED \xe2\x86\x92 RENDER")), 10.0f, theme::green)
    , allCopy(juce::String(juce::CharPointer_UTF8("ALL LOADED \xe2\x86\x92 COPY")), 10.0f, theme::blue)
    , noneButton("NONE", 10.0f, theme::dim)
    , actionButton("RENDER", 11.0f, theme::green)
    , showFolderButton("SHOW FOLDER", 10.0f, theme::dim)
{
    // The default is set first, so a missing, unreadable or unusable settings file simply leaves
    // it in place.
    folder = defaultFolder();
    const juce::File file = folderFile();
    juce::MemoryBlock bytes;
    if (file.existsAsFile() && file.loadFileAsData(bytes)) {
        // Text that is not path text names no folder: the default stays.
        std::string_view view(static_cast<const char*>(bytes.getData()), bytes.getSize());
        // Skips a UTF-8 byte order mark, which would otherwise become part of the path and make it
        // fail the absolute path test.
        if (view.substr(0, 3) == "\xEF\xBB\xBF")
            view.remove_prefix(3);
        const auto text = pathFromUtf8(view);
        // Trimming drops a trailing line break left by a text editor. The folder need not exist
        // yet, since `launch` creates it.
        const juce::String path = text ? text->trim() : juce::String();
        if (path.isNotEmpty() && juce::File::isAbsolutePath(path))
            folder = juce::File(path);
    }

    folderButton.glyph = folder.getFullPathName();
    folderButton.setTooltip("Where the files go on this computer");
    folderButton.onClick = [this] { chooseFolder(); };
    allRender.onClick = [this] { setAll(render); };
    allCopy.onClick = [this] { setAll(copy); };
    noneButton.onClick = [this] { setAll(none); };
    // One button does both jobs. A stop is a request here: the worker stays in place, and the
    // timer tidies up once it reports that it has finished.
    actionButton.onClick = [this] {
        if (running())
            worker->requestStop();
        else
            start();
    };
    showFolderButton.setTooltip("Show the folder in the file manager on this computer");
    showFolderButton.onClick = [this] {
        if (!platform::showFolder(folder))
            diag::log("render: cannot show " + folder.getFullPathName() + " (no such folder yet)");
    };
    for (auto* b : {&folderButton, &allRender, &allCopy, &noneButton, &actionButton, &showFolderButton})
        addAndMakeVisible(*b);

    // `refresh` and `resized` dereference all the rows, so they must exist before the `refresh`
    // call that ends this constructor.
    for (int p = 0; p < kPlayers; ++p) {
        auto row = std::make_unique<Row>(p);
        row->renderPill.onClick = [this, p] { pressRow(p, render); };
        row->copyPill.onClick = [this, p] { pressRow(p, copy); };
        rowsBox.addAndMakeVisible(*row);
        rows[static_cast<std::size_t>(p)] = std::move(row);
    }
    // The false tells the viewport not to delete `rowsBox`, which is a member of this page.
    viewport.setViewedComponent(&rowsBox, false);
    viewport.setScrollBarsShown(true, false);
    addAndMakeVisible(viewport);
    refresh();
}

RenderPage::~RenderPage()
{
    stopTimer();
    stopForQuit();
}

bool RenderPage::running() const
{
    // A null test alone is not enough, because a finished worker is kept for its status text.
    return worker != nullptr && !worker->finished.load();
}

// May be called more than once: after the first call the worker is null and it returns at once. It
// does not call `onDone`. If the timer is still going, its next tick finds no worker and stops
// itself.
void RenderPage::stopForQuit()
{
    if (worker == nullptr)
        return;
    if (!worker->finished.load()) {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        worker->stopNow();
        diag::log("render: stopped at quit after "
            + juce::String(juce::roundToInt(juce::Time::getMillisecondCounterHiRes() - started)) + " ms ("
            + worker->statusNow() + ")");
    }
    worker.reset();
}

// Brings a row's two pills in line with its mode and its flags. Call it after `modes`, `loaded` or
// `canCopy` changes, as nothing else updates the pills.
void RenderPage::syncPills(Row& row) const
{
    const Mode m = modes[static_cast<std::size_t>(row.index)];
    row.renderPill.setVisible(row.loaded);
    row.copyPill.setVisible(row.loaded);
    if (row.renderPill.on != (m == render)) {
        row.renderPill.on = m == render;
        row.renderPill.repaint();
    }
    if (row.copyPill.on != (m == copy)) {
        row.copyPill.on = m == copy;
        row.copyPill.repaint();
    }
    // A loaded player without a file on disk keeps its copy pill in view, but dimmed and not
    // pressable.
    row.copyPill.pressable = row.canCopy;
    row.copyPill.setAlpha(row.canCopy ? 1.0f : 0.35f);
    row.copyPill.setMouseCursor(row.canCopy ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

// Rereads all players and rebuilds their rows, then drops choices that no longer hold. Message
// thread work: it touches components and checks the disk for each player's path.
void RenderPage::refresh()
{
    const double bpm = transport.bpm();
    double rate = transport.sampleRate.load();
    // Written as a negated test so that NaN falls back to 48000 as well as zero and negative
    // rates.
    if (!(rate > 0.0))
        rate = 48000.0;
    const SessionData session = captureSession ? captureSession() : SessionData {};
    // Stand for a player without a sample (a kit, say) or without an entry in the session, so that
    // `passLength` can take plain references.
    static const SampleData kNoSample;
    static const std::vector<Note> kNoNotes;

    for (int p = 0; p < kPlayers; ++p) {
        Row& row = *rows[static_cast<std::size_t>(p)];
        const auto sample = sampleOf ? sampleOf(p) : nullptr;
        const auto kit = kitOf ? kitOf(p) : nullptr;
        row.loaded = renderSampleHasFrames(sample) || renderKitHasPad(kit);
        row.name = row.loaded && nameOf ? nameOf(p) : juce::String();
        row.canCopy = renderCopyable(pathOf ? pathOf(p) : juce::String());
        row.detail = {};
        if (row.loaded) {
            // Refers into `session` or to the static empty list without copying, so `session` has
            // to outlive its use.
            const auto& notes = static_cast<std::size_t>(p) < session.players.size()
                ? session.players[static_cast<std::size_t>(p)].notes
                : kNoNotes;
            const render::PassLength pass = render::passLength(*engine.players[static_cast<std::size_t>(p)],
                sample != nullptr ? *sample : kNoSample, notes, bpm, rate);
            // A pass shorter than one frame leaves the detail blank rather than showing 0.00 BAR.
            if (pass.frames >= 1.0)
                row.detail = rendertext::fixed(pass.bars, 2) + " BAR"
                    + (pass.fromNotes ? juce::String(juce::CharPointer_UTF8(" \xc2\xb7 ROLL")) : juce::String());
            // For a player with a track span, this replaces the bar count set just above.
            if (trackSpanOf && sample != nullptr)
                if (const auto span = trackSpanOf(p))
                    row.detail = trackLabel(*span, *sample, bpm);
        }
        // The stem words are added to an existing detail, so this must follow both blocks above.
        // Only the low four bits count, and a mask of 0 or 15 adds nothing.
        if (row.detail.isNotEmpty() && stemMaskOf && !(stemMemoryFull && stemMemoryFull(p))) {
            const int mask = stemMaskOf(p) & 15;
            if (mask != 0 && mask != 15)
                row.detail << juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "))
                           << juce::String(stemwords::words(mask));
        }
        // A choice is cleared once its player is empty or its file can no longer be copied. This
        // comes before `syncPills`, which draws the mode.
        Mode& m = modes[static_cast<std::size_t>(p)];
        if (!row.loaded || (m == copy && !row.canCopy))
            m = none;
        syncPills(row);
        row.repaint();
    }
    refreshAction();
    resized();
    repaint();
}

void RenderPage::refreshAction()
{
    juce::String word = "RENDER";
    if (running()) {
        word = "STOP";
    } else {
        // Counts render and copy choices alike: two renders and one copy give "RENDER 3".
        const auto n = std::count_if(modes.begin(), modes.end(), [](Mode m) { return m != none; });
        if (n > 0)
            word = "RENDER " + juce::String(static_cast<int>(n));
    }
    const bool highlighted = running();
    // Repaints on a real change alone, since this runs after each press and each refresh.
    if (actionButton.glyph != word || actionButton.on != highlighted) {
        actionButton.glyph = word;
        actionButton.on = highlighted;
        actionButton.repaint();
    }
}

// NONE clears all the players. The other two skip players that do not qualify and leave their mode
// as it was, so ALL LOADED to COPY keeps an earlier render choice on a player with no file to
// copy.
void RenderPage::setAll(Mode mode)
{
    for (int p = 0; p < kPlayers; ++p) {
        Row& row = *rows[static_cast<std::size_t>(p)];
        Mode& m = modes[static_cast<std::size_t>(p)];
        if (mode == none)
            m = none;
        else if (mode == render && row.loaded)
            m = render;
        else if (mode == copy && row.loaded && row.canCopy)
            m = copy;
        syncPills(row);
    }
    refreshAction();
}

// Pressing the lit pill turns the player off; pressing the other one switches over. Copy on a
// player that cannot be copied changes nothing.
void RenderPage::pressRow(int player, Mode pill)
{
    Row& row = *rows[static_cast<std::size_t>(player)];
    if (!row.loaded)
        return;
    Mode& m = modes[static_cast<std::size_t>(player)];
    if (pill == render)
        m = m == render ? none : render;
    else if (m == copy)
        m = none;
    else if (row.canCopy)
        m = copy;
    syncPills(row);
    refreshAction();
}

void RenderPage::start()
{
    // Two lists in step: `kinds[k]` belongs to `players[k]`. With no choice made, nothing is
    // launched and no message is shown.
    std::vector<int> players;
    std::vector<RenderKind> kinds;
    for (int p = 0; p < kPlayers; ++p) {
        const Mode m = modes[static_cast<std::size_t>(p)];
        if (m == none)
            continue;
        players.push_back(p);
        kinds.push_back(m == copy ? RenderKind::copy : RenderKind::render);
    }
    if (!players.empty())
        launch(players, kinds, {});
}

// Renders the given players whatever the pills say. While a batch runs it is refused: `done` gets
// the reason at once and the result is false.
bool RenderPage::renderPlayers(const std::vector<int>& players, RenderKind kind, Done done)
{
    if (running()) {
        if (done)
            done({}, "a render is already going");
        return false;
    }
    // `launch` takes job names from the rows, and those may be out of date because a hidden page
    // is not refreshed.
    refresh();
    return launch(players, std::vector<RenderKind>(players.size(), kind), std::move(done));
}

// Returns false when nothing was started, and `done`, if set, has then already been called with
// the reason. After true, `done` is called later from the timer, so a caller must cope with both.
bool RenderPage::launch(const std::vector<int>& players, const std::vector<RenderKind>& kinds, Done done)
{
    const juce::Result made = folder.createDirectory();
    if (made.failed() || !folder.isDirectory()) {
        const juce::String reason
            = made.failed() ? made.getErrorMessage() : "could not make " + folder.getFullPathName();
        // With no display the message box is skipped, and the reason still reaches `done`.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Could not render", reason);
        if (done)
            done({}, reason);
        return false;
    }
    SessionData session = captureSession ? captureSession() : SessionData {};

    std::vector<Worker::Job> jobs;
    bool askedMidi = false;
    for (std::size_t k = 0; k < players.size(); ++k) {
        const int p = players[k];
        // Player numbers out of range are dropped without an error; if no other job remains, the
        // empty batch is reported below.
        if (p < 0 || p >= kPlayers)
            continue;
        Worker::Job job;
        job.player = p;
        job.kind = k < kinds.size() ? kinds[k] : RenderKind::render;
        askedMidi = askedMidi || job.kind == RenderKind::midi;
        job.sample = sampleOf ? sampleOf(p) : nullptr;
        job.kit = kitOf ? kitOf(p) : nullptr;
        const juce::String path = pathOf ? pathOf(p) : juce::String();
        if (path.isNotEmpty() && juce::File::isAbsolutePath(path))
            job.source = juce::File(path);
        job.name = rows[static_cast<std::size_t>(p)]->name;

        if (job.kind == RenderKind::render && trackSpanOf) {
            if (const auto span = trackSpanOf(p)) {
                job.track.isTrack = true;
                job.track.bpm = span->bpm;
                job.track.firstDownbeatSec = span->firstDownbeatSec;
                job.track.startSec = span->startSec;
                // The job starts on a whole bar, so a fractional loop start is rounded down and
                // the length grows by the same fraction, keeping the loop's end in place. Bars 4.5
                // to 8 at 120 bpm start at bar 4 and last (8 - 4) * 4 * 60 / 120 = 8 seconds.
                // Without a valid loop the length is 0, meaning to the end of the song.
                if (span->loop && span->bpm > 0.0 && span->loopFromBar < span->loopToBar) {
                    const double from = std::floor(span->loopFromBar);
                    job.track.startBar = static_cast<int>(from);
                    job.track.lengthSec = (span->loopToBar - from) * 4.0 * 60.0 / span->bpm;
                } else {
                    job.track.startBar = span->startBar;
                    job.track.lengthSec = 0.0;
                }
                diag::log("render: strip " + juce::String(p + 1) + " is a TRACK, "
                    + (span->loop ? "its LOOP bars " + rendertext::fixed(span->loopFromBar, 2) + "-"
                                + rendertext::fixed(span->loopToBar, 2)
                                  : "the song from bar " + rendertext::fixed(span->startBar, 2))
                    + " (" + rendertext::fixed(job.track.lengthSec, 2) + " s of song; 0 = to its end)");
            }
        }
        // Stems go with render jobs alone, and just when the mask is not zero and stem memory is
        // not reported full.
        if (job.kind == RenderKind::render && stemMaskOf && stemsOf && stemMaskOf(p) != 0
            && !(stemMemoryFull && stemMemoryFull(p)))
            job.stems = stemsOf(p);

        bool keep = false;
        // A MIDI job needs notes, not sound: a player with a part but no sample or kit is kept,
        // and one with a sample but no notes is dropped. This reads `session`, which is moved into
        // the worker further down.
        if (job.kind == RenderKind::midi) {
            keep = static_cast<std::size_t>(p) < session.players.size()
                && !session.players[static_cast<std::size_t>(p)].notes.empty();
        } else {
            keep = renderSampleHasFrames(job.sample) || renderKitHasPad(job.kit);
        }
        if (keep)
            jobs.push_back(std::move(job));
    }
    if (jobs.empty()) {
        if (done)
            done({}, askedMidi ? "no parts written on those players" : "nothing loaded on those players");
        return false;
    }

    if (worker != nullptr) {
        // A batch still running is stopped and its results dropped.
        worker->stopNow();
        worker.reset();
    }
    double rate = transport.sampleRate.load();
    if (!(rate > 0.0))
        rate = 48000.0;
    diag::log("render: " + juce::String(static_cast<int>(jobs.size())) + " jobs into " + folder.getFullPathName());
    // `session` and `jobs` are moved from here on, so the job count is logged first.
    worker = std::make_unique<Worker>(std::move(session), std::move(jobs), folder, rate, stemsPreparing);
    // Set before the timer starts, so the tick that sees the worker finish finds the callback in
    // place.
    onDone = std::move(done);
    worker->startThread(juce::Thread::Priority::normal);
    startTimer(kRenderTimerMs);
    refreshAction();
    return true;
}

void RenderPage::timerCallback()
{
    if (worker == nullptr) {
        stopTimer();
        return;
    }
    // Runs once per batch, because the timer stops here. Refreshing the button turns STOP back
    // into RENDER.
    if (worker->finished.load()) {
        stopTimer();
        refreshAction();
        const juce::String status = worker->statusNow();
        const juce::StringArray files = worker->writtenNow();
        diag::log("render: " + status);
        for (const auto& f : files)
            diag::log("render: wrote " + f);
        // The callback is moved out and the member cleared before the call, since `done` may start
        // another batch that sets a new `onDone`. `files` and `status` are local values for the
        // same reason: that batch replaces the worker.
        if (onDone) {
            auto done = std::move(onDone);
            onDone = nullptr;
            done(files, status);
        }
    }
    repaint(statusArea);
}

void RenderPage::setFolder(const juce::File& f)
{
    folder = f;
    folderButton.glyph = folder.getFullPathName();
    folderButton.repaint();
    const juce::File file = folderFile();
    // The settings folder may not exist on a first run, and the write needs it.
    file.getParentDirectory().createDirectory();
    settings::replaceWithText(file, folder.getFullPathName()); // a failed write is ignored
}

void RenderPage::chooseFolder()
{
    ChooserRequest request;
    request.key = "render";
    request.title = "Where should the files go?";
    request.kind = ChooserRequest::Kind::openFolder;
    request.start = folder;
    // The box is a member so that it outlives this call while the user chooses. The answer may
    // come after the page is gone, hence the safe pointer; an empty file or one that is not a
    // folder keeps the current destination.
    folderChooser = std::make_unique<FileChooserBox>(
        request, this, [safe = juce::Component::SafePointer<RenderPage>(this)](const juce::File& picked) {
            if (safe == nullptr)
                return;
            if (picked != juce::File() && picked.isDirectory())
                safe->setFolder(picked);
        });
}

juce::String RenderPage::trackLabel(const TrackSpan& span, const SampleData& sample, double projectBpm)
{
    // Rounds the loop start down just as `launch` does, so the label shows the length that gets
    // rendered: bars 4.5 to 8 read "LOOP 4.00 BAR".
    if (span.loop && span.bpm > 0.0 && span.loopFromBar < span.loopToBar)
        return "LOOP " + rendertext::fixed(span.loopToBar - std::floor(span.loopFromBar), 2) + " BAR";
    // Bars become seconds at the song's own tempo, and the rest of the song is then scaled to the
    // project tempo. Start bar 8 at 120 bpm with the first downbeat at 0.5 s is 16.5 s. A 200 s
    // sample leaves 183.5 s, which at a project tempo of 100 becomes 220.2 s, shown as "SONG
    // 3:40". A start past the end gives 0:00.
    const double start = span.bpm > 0.0 ? span.startBar * 4.0 * 60.0 / span.bpm + span.firstDownbeatSec : span.startSec;
    const double length = sample.sampleRate > 0.0f ? sample.frames / static_cast<double>(sample.sampleRate) : 0.0;
    double remaining = std::max(0.0, length - std::max(0.0, start));
    if (span.bpm > 0.0 && projectBpm > 0.0)
        remaining *= span.bpm / projectBpm;
    const auto seconds = static_cast<long long>(std::llround(remaining));
    return "SONG " + juce::String(seconds / 60) + ":" + juce::String(seconds % 60).paddedLeft('0', 2);
}

// Players may change while the page is hidden, so the rows are read again when it is shown.
void RenderPage::visibilityChanged()
{
    if (isVisible())
        refresh();
}

// Lays out the top controls downwards and the action row and explanation upwards from the bottom
// edge; the player list takes what is between.
void RenderPage::resized()
{
    const int w = getWidth();
    int y = kRenderMargin;
    const int block = std::min(kRenderBlockWidth, std::max(0, w - 2 * kRenderMargin));
    destinationLabel = {kRenderMargin, y, block, kRenderCaptionHeight};
    y += kRenderCaptionHeight;
    showFolderButton.setBounds(kRenderMargin + block - 96, y, 96, 24);
    folderButton.setBounds(kRenderMargin, y, std::max(0, block - 96 - 6), 24);
    y += 24 + 10;
    playersLabel = {kRenderMargin, y, block, kRenderCaptionHeight};
    y += kRenderCaptionHeight;
    allRender.setBounds(kRenderMargin, y, 150, 22);
    allCopy.setBounds(kRenderMargin + 156, y, 140, 22);
    noneButton.setBounds(kRenderMargin + 302, y, 60, 22);
    y += 22 + 8;

    const int bottom = getHeight() - kRenderMargin;
    const int explainTop = bottom - 32;
    // This row sits 82 pixels above the page's bottom edge and the list starts at 112, so the list
    // is the page height less 202. The height reported at the end is 112 + 8 + 4 * 24 + 82 = 298,
    // which leaves exactly 96 pixels, or four rows.
    const int actionTop = explainTop - 8 - 26;
    viewport.setBounds(kRenderMargin, y, std::max(0, w - 2 * kRenderMargin), std::max(0, actionTop - 8 - y));
    // Room for the scroll bar is kept even when it is not showing, so the pills do not shift when
    // it appears.
    const int rowWidth = std::max(0, viewport.getWidth() - viewport.getScrollBarThickness());
    rowsBox.setSize(rowWidth, kPlayers * kRenderRowHeight);
    for (int p = 0; p < kPlayers; ++p)
        rows[static_cast<std::size_t>(p)]->setBounds(0, p * kRenderRowHeight, rowWidth, kRenderRowHeight);
    actionButton.setBounds(kRenderMargin, actionTop, 130, 26);
    statusArea = {kRenderMargin + 130 + 12, actionTop, std::max(0, w - 2 * kRenderMargin - 142), 26};
    explainArea = {kRenderMargin, explainTop, std::max(0, w - 2 * kRenderMargin), 32};
    // Reported last: the frame may lay the page out again at once.
    reportContentHeight(y + 8 + kRenderLeastRows * kRenderRowHeight + (getHeight() - actionTop));
}

void RenderPage::paint(juce::Graphics& g)
{
    g.fillAll(theme::bg);
    g.setColour(theme::dim);
    theme::drawTextLine(g, theme::mono(8.0f, true), "DESTINATION", destinationLabel, juce::Justification::centredLeft);
    theme::drawTextLine(g, theme::mono(8.0f, true), "PLAYERS", playersLabel, juce::Justification::centredLeft);
    // Also true after the batch has ended, which keeps its final status in view until the next one
    // starts.
    if (worker != nullptr) {
        g.setColour(worker->waitingForStems.load() ? theme::amber : theme::dim);
        theme::drawTextLine(
            g, theme::mono(10.0f, false), worker->statusNow(), statusArea, juce::Justification::centredLeft);
    }
    g.setColour(theme::dim);
    g.setFont(theme::mono(10.0f, false));
    // The text holds UTF-8 bytes for its dash, so it goes through `CharPointer_UTF8`; a plain
    // `juce::String` expects ASCII.
    g.drawFittedText(
        juce::String(juce::CharPointer_UTF8(kRenderExplain)), explainArea, juce::Justification::topLeft, 3);
}

} // namespace jorv::ui
