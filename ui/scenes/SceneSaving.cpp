// The samples saved cells need and whether a cell may fire; saving moments and held players
// into cells, a player's square, players, sounds and tempi dropped on cells and the words the
// prompt line says of them, and cells copied onto others.
#include "ui/scenes/SceneActions.h"

#include "app/Utf8Text.h"
#include "ui/scenes/SceneWords.h"
#include "ui/scenes/ScenesPanel.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace jorv::ui {
namespace {

// A drop on a row's or a column's header in the prompt's words: its name, else "SONG n" or
// "PART n" (n from the index the panel gave).
juce::String dropHeaderWords(const SceneGrid& grid, bool row, int index)
{
    // The clamp protects the lookup alone; the number shown comes from the index as given, so an
    // unnamed row at index 2 reads "SONG 3".
    const int i = std::max(index, 0);
    const std::vector<std::string>& names = row ? grid.rows : grid.cols;
    const std::string name = i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : std::string();
    return name.empty() ? juce::String(row ? "SONG " : "PART ") + juce::String(index + 1) : fromUtf8(name);
}

} // namespace

// ---- Samples of saved cells ----

bool SceneActions::scenePlayerReady(const SceneCell& cell, int player) const
{
    // A player that is out of range, beyond the cell's list or not lit needs no samples, so it
    // counts as ready and can't hold the cell back.
    if (player < 0 || player >= kScenePlayerCount || player >= static_cast<int>(cell.session.players.size())
        || !cell.running[static_cast<std::size_t>(player)])
        return true;
    const auto& part = cell.session.players[static_cast<std::size_t>(player)];
    // Pads are looked up by key, not by value: a file that failed to decode is cached as an empty
    // pointer and still passes, so a missing file can't block the cell forever. A kit pad has to
    // be in the cache; the fallback below covers the main sample alone.
    for (const auto& pad : part.kit.paths)
        if (!pad.empty() && sceneSampleCache.find(pad) == sceneSampleCache.end())
            return false;
    const std::string& path = part.samplePath;
    if (path.empty() || sceneSampleCache.find(path) != sceneSampleCache.end())
        return true;
    // A sample not in the cache will still do if this same player already has it loaded from the
    // same path.
    return host.loadedSample(player) != nullptr && host.loadedPath(player) == path;
}

// Ready means every lit player is ready; a cell that lights nobody is ready at once.
bool SceneActions::sceneIsReady(const SceneCell& cell) const
{
    for (int i = 0; i < kScenePlayerCount; ++i)
        if (!scenePlayerReady(cell, i))
            return false;
    return true;
}

// Collects the paths lit players of occupied cells need and hands them to the host in one request.
// Safe to call again at any time, since paths already cached or being decoded are passed over. The
// loaded players go through cacheLoaded first, so whatever that puts in the cache is not
// requested.
void SceneActions::ensureSceneSamples()
{
    for (int i = 0; i < kScenePlayerCount; ++i)
        cacheLoaded(i);

    std::vector<std::string> wanted;
    // The path is marked as loading as soon as it is listed, so two cells sharing a file request
    // it once. The mark stays until sampleDecoded removes it; a path the host never answers would
    // not be requested again.
    const auto want = [&](const std::string& path) {
        if (path.empty() || sceneSampleCache.count(path) != 0 || scenePathsLoading.count(path) != 0)
            return;
        wanted.push_back(path);
        scenePathsLoading.insert(path);
    };
    for (const SceneCell& cell : grid.cells) {
        if (!cell.occupied)
            continue;
        // Bounded by both sizes: a saved session may hold fewer players than the grid's 24, and
        // `running` is indexed with the same number.
        const int count = std::min(static_cast<int>(cell.session.players.size()), kScenePlayerCount);
        for (int i = 0; i < count; ++i) {
            if (!cell.running[static_cast<std::size_t>(i)])
                continue;
            const auto& part = cell.session.players[static_cast<std::size_t>(i)];
            want(part.samplePath);
            for (const auto& pad : part.kit.paths)
                want(pad);
        }
    }
    if (!wanted.empty())
        host.decode(std::move(wanted));
}

// Stores the result even when it is empty: the entry records that decoding was tried, which lets
// the cell count as ready and keeps ensureSceneSamples from asking for the file again. The marks
// are refreshed because a cell's readiness may have changed.
void SceneActions::sampleDecoded(const std::string& path, SceneSamplePtr sample)
{
    sceneSampleCache[path] = std::move(sample);
    scenePathsLoading.erase(path);
    showMarks();
}

// Null means either not decoded yet or failed to decode; only the presence of the key in the cache
// tells the two apart.
SceneSamplePtr SceneActions::cachedSample(const std::string& path) const
{
    const auto found = sceneSampleCache.find(path);
    return found != sceneSampleCache.end() ? found->second : nullptr;
}

// ---- Saving into cells ----

void SceneActions::captureSceneInto(int row, int col)
{
    SceneCell* target = grid.cellAt(row, col);
    if (target == nullptr)
        return;
    // With `false` only the playing players are lit in the saved moment.
    SceneCell cell = captureMoment(host.captureProject(), false);
    // The assignment below replaces the whole cell, so its name and order number are carried over
    // first, and stamp then sees the number the cell already had.
    cell.name = target->name;
    cell.number = target->number;
    *target = std::move(cell);
    grid.stamp(row, col);
    grid.reconcileSongPlan(row);
    showMarks();
}

void SceneActions::savePlayersHeldInto(int row, int col, SceneScope scope)
{
    // Saving ends the chance to take back the last press by dragging its cell away, even when the
    // target turns out not to exist.
    pressUndo.active = false;
    if (grid.cellAt(row, col) == nullptr)
        return;
    // One capture serves all held strips, so every player is saved from the same moment.
    const SessionData session = host.captureProject();
    const auto held = host.heldStrips();
    const int bank = std::clamp(host.bank(), 0, 2);
    std::string numbers;
    bool lastWasMidi = false;
    for (int strip = 0; strip < kSceneStrips; ++strip) {
        if (!held[static_cast<std::size_t>(strip)])
            continue;
        // Bank 1, strip 2 gives player 10, shown to the user as 11. With the bank clamped to 0-2
        // the result stays within 0-23.
        const int player = bank * kSceneStrips + strip;
        // The off state must be read before the drop, because dropPlayerOnScene clears `silent`
        // for the player it writes.
        const SceneCell* before = grid.cellAt(row, col);
        const bool wasOff = before->occupied && before->silent[static_cast<std::size_t>(player)];
        const std::string word = dropPlayerOnScene(player, row, col, scope, session);
        if (word.empty())
            continue;
        SceneCell& cell = *grid.cellAt(row, col);
        // A part-only save leaves the player on or off as the cell had it. A whole save takes the
        // state from the engine, so a held player that is stopped is stored with its sound but
        // off.
        cell.silent[static_cast<std::size_t>(player)]
            = word == "MIDI" ? wasOff : engine.players[static_cast<std::size_t>(player)]->playState.get() == 0;
        numbers += (numbers.empty() ? "" : " \xc2\xb7 ") + std::to_string(player + 1);
        lastWasMidi = word == "MIDI";
    }
    if (numbers.empty())
        return;
    showMarks();
    host.prompt(
        snapWords(*grid.cellAt(row, col)) + " \xe2\x80\x94 " + (lastWasMidi ? "the part of " : "saved ") + numbers);
}

void SceneActions::pressSnapSquare(int row, int col, int player)
{
    SceneCell* cell = grid.cellAt(row, col);
    if (cell == nullptr || player < 0 || player >= kScenePlayerCount || !cell->occupied)
        return;
    const std::string snap = snapWords(*cell);
    const std::string who = std::to_string(player + 1);
    // Read before the toggle: a player the toggle newly lights may bring files that no lit player
    // needed until now, hence the sample request below.
    const bool wasRunning = cell->running[static_cast<std::size_t>(player)];
    // False means the square had nothing to switch, and the user is told so.
    if (!toggleSceneSquare(*cell, player)) {
        host.prompt(snap + " \xc2\xb7 nothing saved on " + who);
        return;
    }
    if (!wasRunning)
        ensureSceneSamples();
    // Asked again after the toggle, since being lit in the grid depends on the cell's new state,
    // not on `running` alone.
    const bool plays = sceneSquareLit(*cell, player);
    std::string text = snap + " \xc2\xb7 " + who;
    if (plays) {
        text += " PLAYS \xe2\x80\x94 from the next press";
    } else {
        text += " OFF \xe2\x80\x94 from the next press";
        if (player < static_cast<int>(cell->session.players.size())
            && cell->session.players[static_cast<std::size_t>(player)].hasSound())
            text += ", sound kept";
    }
    host.prompt(text);
    host.log("scenes: " + std::to_string(row + 1) + ":" + std::to_string(col + 1) + " " + snap + " player " + who
        + (plays ? " plays" : " off"));
    showMarks();
}

// ---- Dropping players ----

std::string SceneActions::dropPlayerOnScene(int player, int row, int col, SceneScope scope, const SessionData& session)
{
    // Returns what happened: "SNAP" replaced a lit player whole, "ADDED" put in one the cell
    // didn't light, "MIDI" replaced its part alone, and empty means the grid is unchanged.
    SceneCell* cell = grid.cellAt(row, col);
    if (cell == nullptr || player < 0 || player >= kScenePlayerCount)
        return {};
    const auto p = static_cast<std::size_t>(player);
    if (player >= static_cast<int>(session.players.size()))
        return {};
    std::string word;
    if (cell->occupied) {
        // Fill cells refuse a dropped player; they accept only its sound, through
        // dropPlayerSoundOnScene.
        if (cell->fill)
            return {};
        // The cell may have been saved with fewer players than the live session; grown first, so
        // indexing by player is valid.
        if (cell->session.players.size() < session.players.size())
            cell->session.players.resize(session.players.size());
        const bool lit = cell->running[p];
        // An unlit player is copied whole whatever the scope, as the cell has no sound in use for
        // a bare part to play on.
        if (scope == SceneScope::Whole || !lit) {
            cell->session.players[p] = session.players[p];
            cell->running[p] = true;
            word = lit ? "SNAP" : "ADDED";
        } else {
            // Only the notes, the fill and the sequence length are taken; the cell's own sample,
            // kit and settings for this player stay.
            auto& part = cell->session.players[p];
            part.notes = session.players[p].notes;
            part.fill = session.players[p].fill;
            part.seqLengthBarsX100 = session.players[p].seqLengthBarsX100;
            word = "MIDI";
        }
    } else {
        // An empty cell takes the entire live session, so session-wide values such as the tempo
        // come along, but lights the dropped player alone. The old name is kept; the number is not
        // carried over before stamp runs.
        SceneCell fresh;
        fresh.occupied = true;
        fresh.name = cell->name;
        fresh.session = session;
        fresh.knobs = true;
        fresh.running[p] = true;
        *cell = std::move(fresh);
        grid.stamp(row, col);
        word = "ADDED";
    }
    cell = grid.cellAt(row, col);
    // A dropped player is on by default; savePlayersHeldInto sets its own value after this
    // returns.
    cell->silent[p] = false;
    cacheLoaded(player);
    grid.reconcileSongPlan(row);
    showMarks();
    return word;
}

std::string SceneActions::dropPlayerSoundOnScene(int player, int row, int col, const SessionData& session)
{
    SceneCell* cell = grid.cellAt(row, col);
    if (cell == nullptr || !cell->occupied || player < 0 || player >= kScenePlayerCount
        || player >= static_cast<int>(session.players.size()))
        return {};
    const auto p = static_cast<std::size_t>(player);
    const bool lit = cell->running[p];
    // A fill cell takes a sound only for a player it already lights, so a drop can't add players
    // to a fill.
    if (cell->fill && !lit)
        return {};
    if (cell->session.players.size() < session.players.size())
        cell->session.players.resize(session.players.size());
    auto& part = cell->session.players[p];
    std::string word;
    if (lit) {
        // Starts from the whole live player and puts the cell's part back over it, so every
        // setting other than the part follows the new sound. If the cell's sequence length is 200
        // and the live one 400, 200 stays.
        SessionData::Player sound = session.players[p];
        sound.notes = part.notes;
        sound.fill = part.fill;
        sound.seqLengthBarsX100 = part.seqLengthBarsX100;
        // A fill also keeps its own loop length, not the live player's.
        if (cell->fill)
            sound.loopLengthBarsX100 = part.loopLengthBarsX100;
        part = std::move(sound);
        word = "SOUND";
    } else {
        // The player is added without notes and switched off, so the sound is stored in the cell
        // but isn't heard until its square is turned on.
        part = session.players[p];
        part.notes.clear();
        part.fill.clear();
        cell->running[p] = true;
        cell->silent[p] = true;
        word = "ADDED";
    }
    cacheLoaded(player);
    grid.reconcileSongPlan(row);
    return word;
}

// ---- Drops and copies from the panel ----

std::string SceneActions::dropPlayerOnCell(int player, int row, int col, SceneScope scope)
{
    const SessionData now = host.captureProject();
    const std::string word = dropPlayerOnScene(player, row, col, scope, now);
    if (word.empty())
        return word;
    const SceneCell* cell = grid.cellAt(row, col);
    host.prompt(droppedPlayerWords(player, snapWords(*cell), word, host.playerName(player)));
    return word;
}

std::string SceneActions::dropSoundOnCells(
    int player, int dropOn, int index, const std::vector<std::pair<int, int>>& cells)
{
    // Captured once, so every cell receives the same state of the player.
    const SessionData now = host.captureProject();
    int added = 0;
    int sounds = 0;
    for (const auto& [row, col] : cells) {
        const std::string word = dropPlayerSoundOnScene(player, row, col, now);
        // Cells that refused the sound return an empty word and count in neither total.
        added += word == "ADDED" ? 1 : 0;
        sounds += word == "SOUND" ? 1 : 0;
    }
    if (added == 0 && sounds == 0)
        return {};
    juce::String label;
    if (dropOn == ScenesPanel::onColumn || dropOn == ScenesPanel::onRow) {
        label = dropHeaderWords(grid, dropOn == ScenesPanel::onRow, index);
    } else if (dropOn == ScenesPanel::onCell && !cells.empty()) {
        const SceneCell* first = grid.cellAt(cells.front().first, cells.front().second);
        const std::string n = first != nullptr ? first->name : std::string();
        label = n.empty() ? "FILL " + juce::String(cells.front().second + 1) : fromUtf8(n);
    } else {
        label = "ALL";
    }
    // Both totals can appear together: two cells gaining the player and three changing its sound
    // read "2 added, silent · 3 new sound".
    juce::StringArray items;
    if (added > 0)
        items.add(juce::String(added) + " added, silent");
    if (sounds > 0)
        items.add(juce::String(sounds) + " new sound");
    // The separators hold non-ASCII bytes, which juce::String must be told to read as UTF-8.
    const juce::String dot(juce::CharPointer_UTF8(" \xc2\xb7 "));
    host.prompt((label.toUpperCase() + dot + fromUtf8(host.playerName(player)) + " (" + juce::String(player + 1) + ")"
        + juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 ")) + items.joinIntoString(dot))
                    .toStdString());
    // One word stands for the whole drop, even if the player was merely added everywhere.
    return "SOUND";
}

std::string SceneActions::dropTempoOnCells(
    double bpm, int dropOn, int index, const std::vector<std::pair<int, int>>& cells)
{
    if (cells.empty())
        return {};
    int n = 0;
    for (const auto& [row, col] : cells) {
        SceneCell* cell = grid.cellAt(row, col);
        // Empty cells are skipped and not counted, so the number in the prompt is that of the
        // snapshots really changed.
        if (cell == nullptr || !cell->occupied)
            continue;
        cell->session.bpm = bpm;
        ++n;
    }
    if (n == 0)
        return {};
    juce::String label;
    if (dropOn == ScenesPanel::onCell) {
        const SceneCell* first = grid.cellAt(cells.front().first, cells.front().second);
        label = first == nullptr ? juce::String() : fromUtf8(first->name.empty() ? snapWords(*first) : first->name);
    } else if (dropOn == ScenesPanel::onRow || dropOn == ScenesPanel::onColumn) {
        label = dropHeaderWords(grid, dropOn == ScenesPanel::onRow, index);
    } else {
        label = "ALL";
    }
    juce::String line
        = label.toUpperCase() + juce::String(juce::CharPointer_UTF8(" \xc2\xb7 ")) + fromUtf8(bpmWords(bpm));
    // A drop on a single cell is already named by its label; for a row, a column or ALL the count
    // says how many snapshots took the tempo.
    if (dropOn != ScenesPanel::onCell)
        line += juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 ")) + juce::String(n)
            + (n == 1 ? " snapshot" : " snapshots");
    host.prompt(line.toStdString());
    return "BPM";
}

void SceneActions::cellCopied(int fromRow, int fromCol, int toRow, int toCol, bool replaced)
{
    const SceneCell* from = grid.cellAt(fromRow, fromCol);
    const SceneCell* to = grid.cellAt(toRow, toCol);
    // The prompt needs both cells to name them, while the log line below uses places counted from
    // 1 and is written either way.
    if (from != nullptr && to != nullptr)
        host.prompt(snapWords(*from) + " \xe2\x86\x92 " + snapWords(*to)
            + (replaced ? " \xe2\x80\x94 replaced" : " \xe2\x80\x94 copied"));
    host.log("scenes: " + std::to_string(fromRow + 1) + ":" + std::to_string(fromCol + 1) + " -> "
        + std::to_string(toRow + 1) + ":" + std::to_string(toCol + 1) + (replaced ? " replaced" : " copied"));
}

} // namespace jorv::ui
