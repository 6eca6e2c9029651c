// Song mode, HOLD, fill bars, the FILL key and fill cells.
#include "ui/scenes/SceneActions.h"

#include "jorv/engine/SessionApply.h"

#include <algorithm>

namespace jorv::ui {

namespace {

// Keeps what follows the last slash: "kits/a/kick.wav" gives "kick.wav". A path without a slash
// comes back whole.
std::string ssFileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// ---- Song mode ----

void SceneActions::startSong(int row)
{
    if (row < 0 || row >= grid.rowCount())
        return;
    // Starting the row that is already the song row works as the off switch.
    if (songRow == row) {
        stopSong();
        return;
    }
    if (grid.effectiveSongPlan(row).empty())
        return;
    // The old song is stopped before any field of the new one is written, because stopSong resets
    // the same fields and marks.
    if (songRow >= 0)
        stopSong();
    songRow = row;
    // No step sounds and none waits yet. kBarUnset makes followSong take the first bar it sees in
    // a step as that step's start.
    songStep = -1;
    songNextStep = -1;
    songStepStartBar = kBarUnset;
    songStarted = false;
    songRowCount = grid.rowCount();
    marks.songRow = row;
    if (!playing())
        transport.setPlaying(true);
    // The negative bar also skips the fill-bar block at the end of armSongStep: nothing precedes
    // the first step. If no step waits afterwards, the song is ended again at once.
    armSongStep(0, -1);
    if (songNextStep < 0 && songRow >= 0)
        stopSong();
    showMarks();
}

void SceneActions::armSongStep(int step, std::int64_t bar)
{
    if (songRow < 0)
        return;
    const SongPlan plan = grid.effectiveSongPlan(songRow);
    // A step index outside the plan, at either end, ends the song.
    if (step < 0 || step >= static_cast<int>(plan.steps.size())) {
        stopSong();
        return;
    }
    const SongStep& s = plan.steps[static_cast<std::size_t>(step)];
    const int col = s.col;
    const SceneCell* cell = grid.cellAt(songRow, col);
    if (cell == nullptr)
        return;
    const SceneScope scope = cell->knobs ? SceneScope::Whole : SceneScope::Players;
    const int row = songRow;
    // A variant step arms a copy of the cell with the variant's notes. armedVariant is set only if
    // this very cell is the one now waiting.
    if (s.variant && cell->hasVariant()) {
        const SceneCell variant = effectiveSongCell(row, col, true);
        armSceneCell(row, col, variant, scope, bar, nullptr, true);
        if (armedPending && armedRow == row && armedCol == col)
            armedVariant = true;
    } else {
        armScene(row, col, scope, bar, nullptr);
    }

    // followSong names a fill bar one bar ahead, when length == p + 2. A step of one bar would
    // need p = -1 for that, so its fill bar is named here, when it is armed.
    if (bar >= 0 && songRow >= 0 && songNextStep == step && !hold && s.bars == 1) {
        publishTransition(col);
        // A one-bar step is a fill bar for the players its cell lights with fill notes.
        if (const SceneCell* c = grid.cellAt(songRow, col); c != nullptr)
            nameFillBar(bar, c);
    }
}

// Polled while a song runs: it ends the song when the transport stops, shows the place in the
// step, and prepares the change to the next step in the last two bars.
void SceneActions::followSong()
{
    if (songRow < 0)
        return;
    const bool plays = playing();
    // songStarted tells a transport that has not begun yet, which is waited for, from one that ran
    // and stopped, which ends the song.
    if (songStarted && !plays) {
        stopSong();
        return;
    }
    if (!plays)
        return;
    songStarted = true;
    if (songStep < 0)
        return;
    const SongPlan plan = grid.effectiveSongPlan(songRow);
    if (songStep >= static_cast<int>(plan.steps.size())) {
        stopSong();
        return;
    }
    const std::int64_t f = currentBar();
    // The first poll of a step fixes its start bar; later polls count from there.
    if (songStepStartBar == kBarUnset)
        songStepStartBar = f;
    const int p = songBarInStep(plan, songStep, f - songStepStartBar);
    const SongStep& step = plan.steps[static_cast<std::size_t>(songStep)];
    const int length = std::max(1, step.bars);
    const int col = step.col;
    int kind = 0;
    // previousFillBar counts too, because nameFillBar may already have moved namedFillBar on to
    // the next bar while this one still sounds. Kind 2 needs an occupied fill cell in the
    // transition row, in this step's column.
    if (f == namedFillBar || f == previousFillBar) {
        kind = 1;
        const SceneCell* t = grid.cellAt(transitionRow, col);
        if (t != nullptr && t->occupied && t->fill)
            kind = 2;
    }
    // The marks are built on a copy and shown only when they differ, so repeated polls in one bar
    // cause no redraw.
    SceneMarks shown = marks;
    shown.songRow = songRow;
    shown.songStepRow = songRow;
    shown.songStepCol = col;
    shown.songBar = p + 1;
    shown.songBars = length;
    shown.songStepKind = kind;
    if (shown != marks) {
        marks = shown;
        showMarks();
    }

    const bool nothingWaits = songNextStep < 0 && !anythingArmed();
    // p counts from 0. In a step of 8 bars, p = 6 publishes the transition and names the next bar,
    // the last one, as fill bar; p = 7 arms the following step for the bar after it. HOLD, or
    // anything already waiting, blocks both.
    if (length == p + 2 && !hold && !fillHeld && nothingWaits) {
        publishTransition(col);
        nameFillBar(f + 1, nullptr);
    }
    if (length == p + 1 && !hold && nothingWaits)
        armSongStep(jorv::songNextStep(plan, songStep), f + 1);
}

// Ends the song and clears its state and marks. Without a song it does nothing, so callers need
// not check first.
void SceneActions::stopSong()
{
    if (songRow < 0)
        return;
    songNextStep = -1;
    songRow = -1;
    songStep = -1;
    songStepStartBar = kBarUnset;
    songStarted = false;
    marks.songRow = -1;
    marks.songStepRow = marks.songStepCol = -1;
    marks.songBar = marks.songBars = marks.songStepKind = 0;
    // Only names beyond the current bar go, so a fill bar now sounding keeps its name. With the
    // transport stopped, -1 clears them all. While FILL is held, the names belong to the key and
    // stay.
    if (!fillHeld)
        clearFillNamesAfter(playing() ? currentBar() : -1);
    showMarks();
}

// ---- HOLD ----

void SceneActions::setHold(bool on)
{
    hold = on;
    if (marks.hold != on) {
        marks.hold = on;
        showMarks();
    }
    // HOLD withdraws fill bars that have not begun, unless the FILL key is asking for them.
    if (on && !fillHeld && playing())
        clearFillNamesAfter(currentBar());
}

// ---- Fill bars and the FILL key ----

void SceneActions::setFillHeld(bool held)
{
    // With a fill cell chosen, the key fires that cell on press, and its release only updates the
    // mark. The bar naming below is then not used.
    if (fillRow >= 0 && fillCol >= 0) {
        if (marks.fillHeld != held) {
            marks.fillHeld = held;
            showMarks();
        }
        if (held)
            fireFillCell(fillRow, fillCol, SceneScope::Players);
        return;
    }
    if (held == fillHeld)
        return;
    fillHeld = held;
    marks.fillHeld = held;
    showMarks();
    if (playing()) {
        const std::int64_t b = currentBar();
        if (held) {
            // The fill begins with the next bar, not in the middle of this one.
            fillHoldBar = b;
            nameFillBar(b + 1, nullptr);
            return;
        }
        // A tap within one bar keeps its fill: pressed and released in bar 8, bar 9 stays named.
        // Released in bar 9, the fill of bar 9 plays out and bar 10 loses its name.
        if (fillHoldBar != kBarUnset && fillHoldBar < b)
            clearFillNamesAfter(b);
    }
    fillHoldBar = kBarUnset;
}

void SceneActions::followFill()
{
    if (!playing())
        return;
    const std::int64_t a = currentBar();
    // While the key is held, each poll names the next bar. fillHoldBar is filled in here if the
    // key went down before the transport ran.
    if (fillHeld) {
        if (fillHoldBar == kBarUnset)
            fillHoldBar = a;
        nameFillBar(a + 1, nullptr);
        return;
    }
    // Names of bars already passed are removed; the current bar keeps its name.
    for (auto& player : engine.players) {
        const std::int64_t bar = player->fillBar.get();
        if (bar >= 0 && bar < a)
            player->fillBar.set(-1);
    }
    if (namedFillBar >= 0 && namedFillBar < a)
        namedFillBar = -1;
    if (previousFillBar >= 0 && previousFillBar < a)
        previousFillBar = -1;
}

// Marks a bar as fill bar for the players concerned. With a cell, these are its lit players that
// have fill notes; without one, the players whose playState is 2 and for whom the host has fill
// notes.
void SceneActions::nameFillBar(std::int64_t bar, const SceneCell* cell)
{
    bool named = false;
    if (cell != nullptr) {
        const int count = std::min(static_cast<int>(cell->session.players.size()), kScenePlayerCount);
        for (int i = 0; i < count; ++i) {
            if (!sceneSquareLit(*cell, i) || cell->session.players[static_cast<std::size_t>(i)].fill.empty())
                continue;
            engine.players[static_cast<std::size_t>(i)]->fillBar.set(bar);
            named = true;
        }
    } else {
        for (int i = 0; i < kScenePlayerCount; ++i) {
            const auto s = static_cast<std::size_t>(i);
            PlayerState& state = *engine.players[s];
            const std::vector<Note> fill = host.fillNotes(i);
            if (fill.empty() || state.playState.get() != 2)
                continue;
            std::shared_ptr<const Pattern> pattern = host.followFillFor(i, fill, bar);
            const bool revoiced = pattern != nullptr;
            // If the last pattern pushed came from followFillFor and there is none for this bar,
            // the plain fill is pushed to replace it. The flag changes only when the push
            // succeeds, so a refused push is tried again at the next call.
            if (pattern == nullptr && fillVoiced[s])
                pattern = makePattern(fill, kFillBeats);
            if (pattern != nullptr && state.fills.push(std::move(pattern)))
                fillVoiced[s] = revoiced;
            state.fillBar.set(bar);
            named = true;
        }
    }
    // Naming the same bar again must not overwrite previousFillBar. From 9 to 10, previous becomes
    // 9 and named becomes 10.
    if (named && bar != namedFillBar) {
        previousFillBar = namedFillBar;
        namedFillBar = bar;
    }
}

void SceneActions::clearFillNamesAfter(std::int64_t bar)
{
    for (auto& player : engine.players) {
        auto& fillBar = player->fillBar;
        if (fillBar.get() > bar)
            fillBar.set(-1);
    }
    if (namedFillBar > bar)
        namedFillBar = -1;
    if (previousFillBar > bar)
        previousFillBar = -1;
}

// ---- Fill cells ----

void SceneActions::fireFillCell(int row, int col, SceneScope scope)
{
    const SceneCell* found = grid.cellAt(row, col);
    if (found == nullptr || !found->occupied || !found->fill)
        return;
    // A copy, so that the steps below do not depend on the grid's cell staying unchanged.
    const SceneCell cell = *found;
    if (!sceneIsReady(cell)) {
        std::string waiting;
        const int count = std::min(static_cast<int>(cell.session.players.size()), kScenePlayerCount);
        for (int i = 0; i < count; ++i) {
            if (scenePlayerReady(cell, i))
                continue;
            const auto& part = cell.session.players[static_cast<std::size_t>(i)];
            std::string file = part.samplePath;
            // For a kit, the log names the first pad missing from the cache; otherwise it names
            // the player's sample.
            for (const auto& pad : part.kit.paths)
                if (!pad.empty() && sceneSampleCache.find(pad) == sceneSampleCache.end()) {
                    file = pad;
                    break;
                }
            waiting += " player " + std::to_string(i + 1) + " (" + ssFileName(file) + ")";
        }
        host.log("fill: \"" + cell.name + "\" not fired -- still decoding:" + waiting);
        ensureSceneSamples();
        return;
    }

    // The fill notes go in first, so the moment captured for the way back already contains them.
    applyFillCell(row, col);
    SceneCell back = captureMoment(host.captureProject(), true);
    back.name = "back";
    const int count = std::min(static_cast<int>(back.session.players.size()), kScenePlayerCount);
    for (int i = 0; i < count; ++i) {
        const auto s = static_cast<std::size_t>(i);
        if (back.silent[s] && !scenePlayerReady(back, i))
            back.running[s] = false;
    }
    fillReturnCell = std::move(back);
    fillReturnScope = scope;
    fillReturning = false;
    // All return state is in place before arming; the flag and the song step are taken back below
    // if nothing was armed.
    fillPending = true;
    fillSongStep = songRow >= 0 ? songStep : -1;

    std::string line = "fill: \"" + cell.name + "\" armed";
    line += playing() ? " at bar " + std::to_string(currentBar() + 1) : std::string(" (transport stopped)");
    if (fillSongStep >= 0)
        line += " \xc2\xb7 song step " + std::to_string(fillSongStep);
    host.log(line);

    if (!armSceneCell(row, col, cell, scope, -1, nullptr, true)) {
        // Nothing waits for the fill: the song and later presses must not wait for it either.
        fillPending = false;
        fillSongStep = -1;
    }
}

void SceneActions::applyFillCell(int row, int col)
{
    const SceneCell* cell = grid.cellAt(row, col);
    if (cell == nullptr || !cell->occupied || !cell->fill)
        return;
    applyFillNotes(*cell);
    // Forgetting the last published column lets publishTransition write its notes again, even for
    // the same column.
    transitionCol = -1;
    fillRow = row;
    fillCol = col;
    marks.fillRow = row;
    marks.fillCol = col;
    showMarks();
}

// Writes one bank of players. Unlit players get empty notes instead of being skipped, so no player
// of the bank is left out.
void SceneActions::applyFillNotes(const SceneCell& cell)
{
    const int bank = std::clamp(host.bank(), 0, 2);
    for (int strip = 0; strip < kSceneStrips; ++strip) {
        const int p = bank * kSceneStrips + strip;
        if (p >= kScenePlayerCount)
            continue;
        if (sceneSquareLit(cell, p))
            host.applyFill(
                p, cell.fills.notes[static_cast<std::size_t>(p)], cell.fills.roles[static_cast<std::size_t>(p)]);
        else
            host.applyFill(p, {}, {});
    }
}

// Returns a copy with the variant's notes and roles put in. A player without variant notes keeps
// the main ones; the grid is not changed.
SceneCell SceneActions::effectiveSongCell(int row, int col, bool variant) const
{
    const SceneCell* found = grid.cellAt(row, col);
    if (found == nullptr)
        return {};
    SceneCell copy = *found;
    if (!variant)
        return copy;
    const int count = std::min(static_cast<int>(copy.session.players.size()), kScenePlayerCount);
    for (int p = 0; p < count; ++p) {
        const auto s = static_cast<std::size_t>(p);
        if (copy.variant.notes[s].empty())
            continue;
        copy.session.players[s].notes = copy.variant.notes[s];
        copy.session.players[s].roles = copy.variant.roles[s];
    }
    return copy;
}

// Puts on the fill notes of the transition row for this column. transitionCol makes repeated calls
// for one column do nothing, which matters because followSong calls it at each poll of a step's
// second-last bar.
void SceneActions::publishTransition(int col)
{
    const SceneCell* cell = grid.cellAt(transitionRow, col);
    if (cell == nullptr || !cell->occupied || !cell->fill || col == transitionCol)
        return;
    applyFillNotes(*cell);
    transitionCol = col;
}

} // namespace jorv::ui
