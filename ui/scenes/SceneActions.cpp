// Presses, arming, posting, landing, releasing what the audio thread handed back, undoing a
// press, and keeping the scene state in line with edits of the grid.
#include "ui/scenes/SceneActions.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace jorv::ui {

namespace {

// Rows and columns are stored from 0 but logged from 1: row 0, column 2 reads "1:3".
std::string saPlace(int row, int col)
{
    return std::to_string(row + 1) + ":" + std::to_string(col + 1);
}

// The file name of a path (after its last "/"), with or without its extension.
std::string saFileName(const std::string& path, bool withExtension)
{
    // Without a slash the whole path is the name. Without `withExtension` the last dot ends it, so
    // "loops/a.b.wav" gives "a.b".
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!withExtension) {
        const std::size_t dot = name.find_last_of('.');
        // A dot in first place is no extension: ".wav" stays whole instead of becoming an empty
        // name.
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
    }
    return name;
}

// Two decimals with a point whatever the locale, since `std::to_chars` ignores it: 2.0 gives
// "2.00". A number too long for the buffer gives "0.00".
std::string saSeconds(double seconds)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("0.00");
}

// The index is checked against the fixed player count and the cell's own list before `running` is
// read, because a session may hold fewer players than `kScenePlayerCount`. Out of range counts as
// not lit.
bool saLit(const SceneCell& cell, int player)
{
    return player >= 0 && player < kScenePlayerCount && player < static_cast<int>(cell.session.players.size())
        && cell.running[static_cast<std::size_t>(player)];
}

} // namespace

SceneActions::SceneActions(Engine& e, Transport& t, SceneGrid& g, SceneHost& h)
    : engine(e)
    , transport(t)
    , grid(g)
    , host(h)
{
    // The landings counted so far are the baseline, so `landIfDue` reacts only to those that come
    // after construction.
    lastLandedCount = landedNow();
}

// ---- Small helpers ----

bool SceneActions::playing() const
{
    return transport.playing.load(std::memory_order_relaxed);
}

std::int64_t SceneActions::currentBar() const
{
    return transport.barAt(transport.position.load(std::memory_order_relaxed));
}

// Acquire order, so that what a thread wrote before publishing the count with release order can be
// read after it. The callers only ask whether the count differs from one they kept, not by how
// much.
std::int32_t SceneActions::landedNow() const
{
    return engine.scenesLanded.load(std::memory_order_acquire);
}

// An empty or absent cell gives an id with its place alone; number, name and fill keep their
// defaults.
SceneActions::CellId SceneActions::idAt(int row, int col) const
{
    CellId id;
    id.row = row;
    id.col = col;
    if (const SceneCell* cell = grid.cellAt(row, col); cell != nullptr && cell->occupied) {
        id.number = cell->number;
        id.name = cell->name;
        id.fill = cell->fill;
    }
    return id;
}

// Tells whether the cell at the remembered place is the one the id was made from. A cell that was
// emptied, or whose fill flag changed, is a different one.
bool SceneActions::stillThere(const CellId& id) const
{
    const SceneCell* cell = grid.cellAt(id.row, id.col);
    if (cell == nullptr || !cell->occupied || cell->fill != id.fill)
        return false;
    // A non-zero number decides alone, so a renamed cell is still the same. An unnumbered cell is
    // matched by name, and only while it has no number.
    return id.number != 0 ? cell->number == id.number : cell->number == 0 && cell->name == id.name;
}

bool SceneActions::anythingArmed() const
{
    // A pending fill or its return counts: a song step armed over it would land in the engine
    // while the interface brought in the fill's cells.
    return armedPending || fillPending || fillReturning;
}

void SceneActions::showMarks()
{
    host.showScenes();
}

// Derives the two armed marks from the armed fields, -1 meaning no mark. Call it after each change
// to `armedPending`, `armedRow` or `armedCol`; it does not repaint, which is left to `showMarks`.
void SceneActions::armedMarksFollow()
{
    marks.armedRow = armedPending ? armedRow : -1;
    marks.armedCol = armedPending ? armedCol : -1;
}

// ---- Presses ----

void SceneActions::pressScene(int row, int col, SceneScope scope)
{
    if (grid.cellAt(row, col) == nullptr)
        return;
    // Captured once, before anything changes: the undo record and the arm below must see the same
    // session.
    const SessionData session = host.captureProject();

    // Everything `cancelScenePress` needs to put back is copied before `armScene` overwrites it.
    // There is one record, so a new press replaces the one before and only the latest press can be
    // cancelled.
    PressUndo record;
    record.active = true;
    record.row = row;
    record.col = col;
    // Compared with the count at the time of the cancel, this tells a press that has landed from
    // one still waiting.
    record.landedCount = landedNow();
    // All players are taken, idle ones too, so that the revert also silences a player the press
    // started.
    record.moment = captureMoment(session, true);
    record.moment.name = "before the press";
    record.moment.knobs = false;
    record.armedPending = armedPending;
    record.armedId = armedId;
    record.armedScope = armedScope;
    record.armedCell = armedCell;
    record.armedBar = armedBar;
    record.armedVariant = armedVariant;
    record.armedIsFill = armedIsFill;
    record.liveId = liveId;
    record.songRow = songRow;
    record.songStep = songStep;
    record.songNextStep = songNextStep;
    record.songRowCount = songRowCount;
    record.songStepStartBar = songStepStartBar;
    record.songStarted = songStarted;
    record.fillPending = fillPending;
    record.fillReturning = fillReturning;
    record.fillReturnScope = fillReturnScope;
    record.fillReturnCell = fillReturnCell;
    record.fillSongStep = fillSongStep;
    record.fillRow = fillRow;
    record.fillCol = fillCol;
    record.duckerKeys = host.duckerKeys();
    pressUndo = std::move(record);

    // A revert still waiting belongs to the record just replaced. Left on, its landing would make
    // `landPressUndo` apply the new record.
    revertPending = false;
    revertRearm = false;
    armScene(row, col, scope, -1, &session);
}

// `bar` below 0 means no fixed bar. `session` may be null; it is then captured here or in
// `postSceneCell`, whichever needs it first.
void SceneActions::armScene(int row, int col, SceneScope scope, std::int64_t bar, const SessionData* session)
{
    const SceneCell* gridCell = grid.cellAt(row, col);
    if (gridCell == nullptr)
        return;
    // Fill cells take their own path, because they need a return to what played before; the rest
    // of this method is for ordinary cells.
    if (gridCell->fill) {
        fireFillCell(row, col, scope);
        return;
    }
    fillPending = false;
    fillSongStep = -1;
    if (scope == SceneScope::Players) {
        SessionData captured;
        if (session == nullptr) {
            captured = host.captureProject();
            session = &captured;
        }
        // Works on a copy merged with the live session, so the grid's own cell is left as it is.
        const SceneCell kept = keepLiveSamples(*gridCell, *session);
        armSceneCell(row, col, kept, SceneScope::Players, bar, session, true);
    } else {
        const SceneCell copy = *gridCell; // the grid may change under the arm (song stop, repaint)
        armSceneCell(row, col, copy, SceneScope::Whole, bar, session, true);
    }
    armedVariant = false;
}

// Posts a cell and, once the engine has taken it, records it as armed. A row or column of -1
// stands for a cell outside the grid, as the return from a fill is. An empty cell, one that is not
// ready or a refused post gives false.
bool SceneActions::armSceneCell(int row, int col, const SceneCell& cell, SceneScope scope, std::int64_t bar,
    const SessionData* session, bool checkReady)
{
    if (!cell.occupied)
        return false;
    if (checkReady && !sceneIsReady(cell))
        return false;
    // The post comes before the armed fields are touched: when it is refused, the cell armed
    // earlier stays armed and marked.
    if (!postSceneCell(cell, scope, bar, session))
        return false;

    // Only a grid cell sets `armedPending`. For a fill's return it becomes false, and `landIfDue`
    // knows that landing by `fillReturning` instead.
    const bool gridCell = row >= 0 && col >= 0;
    armedBar = bar;
    armedRow = gridCell ? row : -1;
    armedCol = gridCell ? col : -1;
    armedScope = scope;
    armedCell = cell;
    armedIsFill = cell.fill;
    armedPending = gridCell;
    armedId = gridCell ? idAt(row, col) : CellId {};
    if (gridCell) {
        // The new payload supersedes a fill's return waiting in the engine: it is this cell
        // that lands, so the interface must not bring the return cell in on that landing.
        fillReturning = false;
    }
    armedMarksFollow();

    if (bar < 0 && !fillHeld && playing())
        clearFillNamesAfter(currentBar());

    // `lastFillMask` and `lastFillBar` were written by the post just above, so this step has to
    // come after it.
    if (cell.fill && playing())
        for (int i = 0; i < kScenePlayerCount; ++i)
            if (lastFillMask[static_cast<std::size_t>(i)])
                engine.players[static_cast<std::size_t>(i)]->fillBar.set(lastFillBar);

    // A cell from another row ends the song, and so does one in the song's row that no step names.
    // With the song on row 2, arming in row 4 stops it. A pending or returning fill is exempt: its
    // return is armed with row -1 and would otherwise end the song.
    if (songRow >= 0 && !fillPending && !fillReturning) {
        if (row != songRow) {
            stopSong();
        } else {
            songNextStep = songStepNaming(grid.effectiveSongPlan(songRow), col, songStep);
            if (songNextStep < 0)
                stopSong();
        }
    }
    showMarks();
    return true;
}

// Builds one payload and hands it to the engine without touching the armed state; false means
// nothing was posted. The payload keeps `bar` as given, -1 included, while voicing and follow
// parts need a real bar. With -1 while bar 11 plays they are made for bar 12, when stopped for the
// current bar.
bool SceneActions::postSceneCell(const SceneCell& given, SceneScope scope, std::int64_t bar, const SessionData* session)
{
    // The bar the payload is built for.
    const std::int64_t b = bar >= 0 ? bar : (playing() ? currentBar() + 1 : currentBar());

    // Fills re-voiced over the master chords of that bar.
    SceneCell voiced;
    std::array<bool, kScenePlayerCount> fillMask {};
    const bool revoiced = host.voiceCellFills(given, b, voiced, fillMask);
    // A reference, so from here on everything reads the re-voiced cell if there is one; the
    // caller's cell is unchanged.
    const SceneCell& cell = revoiced ? voiced : given;

    // Samples and kit sets of the lit players.
    std::array<SceneSamplePtr, kScenePlayers> samples {};
    std::array<SceneKitPtr, kScenePlayers> kits {};
    for (int i = 0; i < kScenePlayerCount; ++i) {
        if (!saLit(cell, i))
            continue;
        const auto& part = cell.session.players[static_cast<std::size_t>(i)];
        if (!part.samplePath.empty()) {
            // The player's loaded sample counts only if it came from the path the cell names;
            // otherwise the cache is asked. Found in neither, the entry stays null and the post
            // goes on without it.
            const SceneSamplePtr loaded = host.loadedSample(i);
            if (loaded != nullptr && host.loadedPath(i) == part.samplePath) {
                samples[static_cast<std::size_t>(i)] = loaded;
            } else if (const auto it = sceneSampleCache.find(part.samplePath); it != sceneSampleCache.end()) {
                samples[static_cast<std::size_t>(i)] = it->second;
            }
        }
        if (part.kit.loaded())
            kits[static_cast<std::size_t>(i)] = kitSetFromCache(part.kit);
    }

    // Follow parts (not for a fill cell) and the session.
    std::optional<std::array<SceneFollow, kScenePlayers>> follows;
    if (!cell.fill)
        follows = host.followsForCell(cell, b);
    SessionData captured;
    if (session == nullptr) {
        captured = host.captureProject();
        session = &captured;
    }

    // The payload; what the checks after the post need is read before it leaves.
    ScenePayloadPtr payload = makeScenePayload(cell, *session, samples, scope, kits, follows ? &*follows : nullptr);
    // No payload could be made from the cell, so there is nothing to post and nothing has been
    // noted yet.
    if (payload == nullptr)
        return false;
    payload->bar = bar;
    std::array<bool, kScenePlayerCount> included {};
    std::array<bool, kScenePlayerCount> fillReplaced {};
    std::array<SceneSamplePtr, kScenePlayerCount> brought {};
    for (int i = 0; i < kScenePlayerCount; ++i) {
        const auto& plan = payload->plans[static_cast<std::size_t>(i)];
        included[static_cast<std::size_t>(i)] = plan.lit;
        fillReplaced[static_cast<std::size_t>(i)] = plan.lit && plan.setFill;
        brought[static_cast<std::size_t>(i)] = plan.sample;
    }

    // A full ring: the payload is dropped here and nothing else changes.
    if (!engine.postScene(std::move(payload)))
        return false;

    // After the post: the lit players' stems are fetched ahead, the re-voiced fills noted.
    if (host.hasStemRouter()) {
        for (int i = 0; i < kScenePlayerCount; ++i) {
            if (!included[static_cast<std::size_t>(i)])
                continue;
            const auto& part = cell.session.players[static_cast<std::size_t>(i)];
            if (part.stems == 0)
                continue;
            // A sample that differs from the loaded one has its stems fetched. If the payload
            // brings none, or the one already loaded, they are fetched only while the player's own
            // `stems` setting is 0.
            const SceneSamplePtr loaded = host.loadedSample(i);
            const bool loop = part.playMode == 0;
            const SceneSamplePtr& incoming = brought[static_cast<std::size_t>(i)];
            if (incoming != nullptr && incoming != loaded)
                host.prefetchStems(i, incoming, loop);
            else if (loaded != nullptr && engine.players[static_cast<std::size_t>(i)]->stems.get() == 0)
                host.prefetchStems(i, loaded, loop);
        }
    }
    // Only players whose fill the payload replaces get a new note; the others keep theirs.
    // `lastFillMask` and `lastFillBar`, by contrast, describe this post alone.
    for (int i = 0; i < kScenePlayerCount; ++i)
        if (fillReplaced[static_cast<std::size_t>(i)])
            fillVoiced[static_cast<std::size_t>(i)] = fillMask[static_cast<std::size_t>(i)];
    lastFillMask = fillMask;
    lastFillBar = b;
    if (revoiced) {
        std::string line = std::string("follow: ") + (cell.fill ? "SNAP fill" : "the cell's fill")
            + " re-voiced for bar " + std::to_string(b) + " on player(s)";
        for (int i = 0; i < kScenePlayerCount; ++i)
            if (fillMask[static_cast<std::size_t>(i)])
                line += " " + std::to_string(i + 1);
        host.log(line);
    }
    return true;
}

// Turns the current session into a cell that can be posted like one from the grid. With
// `allPlayers` false only players that are not idle are lit. With it true every player in range is
// lit and idle ones are also marked silent: an idle player 3 has both flags set.
SceneCell SceneActions::captureMoment(const SessionData& session, bool allPlayers)
{
    SceneCell cell;
    cell.occupied = true;
    cell.session = session;
    cell.session.mcp = SessionData::Progression {};
    const int count = std::min(static_cast<int>(session.players.size()), kScenePlayerCount);
    for (int i = 0; i < count; ++i) {
        const auto s = static_cast<std::size_t>(i);
        const bool idle = engine.players[s]->playState.get() == 0;
        cell.running[s] = allPlayers || !idle;
        cell.silent[s] = allPlayers && idle;
        // The cell names samples by path only. Caching them now lets a later post or landing find
        // them after another sample has taken the player.
        if (cell.running[s])
            cacheLoaded(i);
    }
    cell.knobs = true;
    return cell;
}

// The cache is keyed by path, so a sample or pad without one is skipped. An entry already there is
// replaced by what the player holds now.
void SceneActions::cacheLoaded(int player)
{
    if (const SceneSamplePtr sample = host.loadedSample(player); sample != nullptr) {
        const std::string path = host.loadedPath(player);
        if (!path.empty())
            sceneSampleCache[path] = sample;
    }
    if (const SceneKitPtr set = host.kitSet(player); set != nullptr) {
        const auto kit = host.kit(player);
        for (int k = 0; k < KitSet::kPads; ++k) {
            const auto& path = kit.paths[static_cast<std::size_t>(k)];
            const auto& pad = set->pads[static_cast<std::size_t>(k)];
            if (!path.empty() && pad != nullptr)
                sceneSampleCache[path] = pad;
        }
    }
}

// The result is not null even if the cache knows none of the paths: such pads stay empty. Nothing
// is read from disk here, so what a kit needs must be in the cache beforehand.
SceneKitPtr SceneActions::kitSetFromCache(const SessionData::Player::Kit& kit) const
{
    auto set = std::make_shared<KitSet>();
    for (int k = 0; k < KitSet::kPads; ++k) {
        const auto& path = kit.paths[static_cast<std::size_t>(k)];
        if (path.empty())
            continue;
        if (const auto it = sceneSampleCache.find(path); it != sceneSampleCache.end())
            set->pads[static_cast<std::size_t>(k)] = it->second;
    }
    return set;
}

// ---- Landing ----

void SceneActions::applySceneUi(const SceneCell& cell, SceneScope scope)
{
    // The cell may hold fewer players than the engine has; the loops below stop at the smaller
    // number.
    const int count = std::min(static_cast<int>(cell.session.players.size()), kScenePlayerCount);

    // The leader line.
    const int slot = host.masterSlot();
    // A line is logged only if there is a leader and this cell lights it; otherwise the leader
    // plays on unchanged.
    if (slot >= 0 && slot < count && cell.running[static_cast<std::size_t>(slot)]) {
        const auto& leader = cell.session.players[static_cast<std::size_t>(slot)];
        std::string line = "scenes: a cell landed -- the leader, strip " + std::to_string(slot + 1) + ", plays ";
        if (!leader.samplePath.empty())
            line += saFileName(leader.samplePath, false) + ", ";
        line += std::to_string(leader.notes.size()) + " notes (option " + std::to_string(host.optionIndex() + 1) + ")";
        host.log(line);
    }

    // The per-player copies of every lit player.
    for (int i = 0; i < count; ++i) {
        if (!cell.running[static_cast<std::size_t>(i)])
            continue;
        const auto& part = cell.session.players[static_cast<std::size_t>(i)];
        SceneKitPtr kitSet;
        if (part.kit.loaded()) {
            kitSet = kitSetFromCache(part.kit);
            host.dropKitRetry(i);
        }
        // The sample has three outcomes: no path clears it, the path already loaded keeps it, and
        // another path replaces it from the cache.
        SampleTake take;
        if (part.samplePath.empty()) {
            take.kind = SampleTake::clear;
        } else if (part.samplePath == host.loadedPath(i)) {
            take.kind = SampleTake::keep;
        } else {
            take.kind = SampleTake::replace;
            take.path = part.samplePath;
            if (const auto it = sceneSampleCache.find(part.samplePath); it != sceneSampleCache.end())
                take.sample = it->second;
            if (take.sample != nullptr) {
                // A rate of 0 gives 0 seconds instead of a division by zero. 96000 frames at 48000
                // from "loops/kick.wav" are captioned with "kick" and "2.00 s".
                const double rate = static_cast<double>(take.sample->sampleRate);
                const double seconds = rate > 0.0 ? static_cast<double>(take.sample->frames) / rate : 0.0;
                take.caption = saFileName(part.samplePath, false) + "  \xc2\xb7  " + saSeconds(seconds) + " s";
            } else {
                // The replacement still goes to the host without a sample, and the caption keeps
                // the extension so that the absent file can be recognised.
                take.caption = "missing: " + saFileName(part.samplePath, true);
            }
        }
        host.takePlayer(i, part, kitSet, take);
    }

    // Ducker keys.
    auto& keys = host.duckerKeys();
    for (int i = 0; i < count; ++i) {
        const auto s = static_cast<std::size_t>(i);
        if (!cell.running[s])
            continue;
        // A whole cell clears the key flag of each lit player. With `Players` a flag survives
        // while the part stays in Kit mode; when it does not, the player also stops being a
        // sidechain source, unless its sample is itself a kick.
        if (scope == SceneScope::Whole) {
            keys[s] = false;
        } else if (keys[s] && cell.session.players[s].playMode != static_cast<int>(PlayMode::Kit)) {
            keys[s] = false;
            if (!host.sampleIsKick(i)) {
                engine.players[s]->isSidechainSource.set(false);
                host.log("kit: player " + std::to_string(i + 1)
                    + " left KIT by a scene, its kick no longer keys the ducker");
            }
        }
    }

    // The master publishes afresh; the key, slices, edit window and bank follow the cell.
    if (slot >= 0)
        host.invalidateMaster();
    host.finishLanding(cell, scope);
}

// Empties the rings through which the audio thread gives objects back, so that a last share is
// dropped on this thread and the audio thread need not free memory.
void SceneActions::drainSceneRetirement()
{
    while (engine.takeRetiredScene() != nullptr) { }
    // The rings only the message thread takes from; the stretchers, bounces and stem sets
    // go back through consumers of their own (the stretch pool, its renderers, the router).
    for (auto& player : engine.players) {
        PlayerState& s = *player;
        PlayerState::SamplePtr sample;
        while (s.sampleRetire.pop(sample))
            sample.reset();
        PlayerState::PatternPtr pattern;
        while (s.patternRetire.pop(pattern))
            pattern.reset();
        PlayerState::SliceSetPtr slices;
        while (s.sliceRetire.pop(slices))
            slices.reset();
        std::shared_ptr<const KitSet> kit;
        while (s.kit.kitRetired.pop(kit))
            kit.reset();
        std::unique_ptr<track::DeckLoad> load;
        while (s.deckLoadRetire.pop(load))
            load.reset();
    }
    if (host.hasStemRouter())
        host.drainStems();
    host.retryKits();
}

// Counts the landings so far as dealt with, without bringing any cell into the interface;
// `landIfDue` then passes over them.
void SceneActions::absorbLandings()
{
    lastLandedCount = landedNow();
}

// Brings the interface in line with what the engine has landed. One landing is taken for one thing
// only, in this order: a revert, the return from a fill, the armed cell.
void SceneActions::landIfDue()
{
    const std::int32_t count = landedNow();
    // Several landings between two calls are handled as one: from 4 to 6 there is a single pass,
    // and the count kept is 6.
    if (count == lastLandedCount)
        return;
    lastLandedCount = count;

    bool reverted = false;
    // The count must have moved on from the one noted at the cancel, so an earlier landing is not
    // mistaken for the revert's.
    if (revertPending && count != revertLandedCount) {
        landPressUndo();
        reverted = true;
    } else if (fillReturning) {
        // The return cell of a fill landed.
        fillReturning = false;
        applySceneUi(fillReturnCell, fillReturnScope);
        liveId = {};
        marks.liveRow = marks.liveCol = -1;
        // The fill's bar is not charged to the song step: a step that began on bar 8 now counts
        // from bar 9 and keeps its full length.
        if (songRow >= 0 && fillSongStep >= 0 && songStepStartBar != kBarUnset)
            ++songStepStartBar;
        std::string line = "fill: back";
        if (playing())
            line += " on bar " + std::to_string(currentBar());
        if (fillSongStep >= 0)
            line += " \xc2\xb7 the song keeps its bars";
        host.log(line);
        fillSongStep = -1;
    } else if (armedPending) {
        // A cell whose place was lost in a grid edit still lands, but leaves no live mark.
        const bool placed = armedRow >= 0 && armedCol >= 0;
        liveId = placed ? armedId : CellId {};
        marks.liveRow = placed ? armedRow : -1;
        marks.liveCol = placed ? armedCol : -1;
        armedPending = false;
        // The armed state is taken out and cleared first, because arming the fill's return further
        // down writes the same fields again.
        const SceneCell landed = std::move(armedCell);
        armedCell = SceneCell {};
        const SceneScope scope = armedScope;
        armedRow = armedCol = -1;
        armedMarksFollow();
        host.log("scenes: " + (placed ? saPlace(liveId.row, liveId.col) : std::string("a moved cell")) + " landed"
            + (playing() ? " on bar " + std::to_string(currentBar()) : std::string()));
        applySceneUi(landed, scope);
        armedVariant = false;
        // The fill itself has landed, so its return is armed for the next bar: a fill on bar 12 is
        // back on bar 13. When stopped there is no bar to wait for and no return is armed.
        if (fillPending && armedIsFill) {
            fillPending = false;
            if (playing()) {
                const std::int64_t x = currentBar();
                // Set before the arm, because `armSceneCell` reads it to leave the song running.
                fillReturning = true;
                if (!armSceneCell(-1, -1, fillReturnCell, fillReturnScope, x + 1, nullptr, false)) {
                    // The return was refused, so no landing of it may be expected.
                    fillReturning = false;
                    fillSongStep = -1;
                } else {
                    host.log(
                        "fill: playing bar " + std::to_string(x) + " \xc2\xb7 back on bar " + std::to_string(x + 1));
                }
            }
        }
    }

    // A pending song step became the playing one. A revert's landing is not the step's: the
    // step's cell is armed again and its own landing moves the song on.
    if (!reverted && songRow >= 0 && songNextStep >= 0) {
        songStep = songNextStep;
        songNextStep = -1;
        // Unset while stopped: there is no bar to count from, and a fill's return leaves such a
        // value alone.
        songStepStartBar = playing() ? currentBar() : kBarUnset;
    }
    showMarks();
}

// ---- Undoing a press ----

void SceneActions::restoreArmedFrom(const PressUndo& record)
{
    armedPending = record.armedPending;
    armedId = record.armedId;
    // The mark comes back only if the cell is still in its place. If not, the row is -1 while
    // `armedPending` may be true, and the cell lands as a moved one.
    armedRow = record.armedPending && stillThere(record.armedId) ? record.armedId.row : -1;
    armedCol = armedRow >= 0 ? record.armedId.col : -1;
    armedScope = record.armedScope;
    armedCell = record.armedCell;
    armedBar = record.armedBar;
    armedVariant = record.armedVariant;
    armedIsFill = record.armedIsFill;
    fillPending = record.fillPending;
    fillReturning = record.fillReturning;
    armedMarksFollow();
}

void SceneActions::restoreLiveFrom(const PressUndo& record)
{
    // The live cell before the press, unless an edit of the grid has moved it since.
    liveId = record.liveId.row >= 0 && stillThere(record.liveId) ? record.liveId : CellId {};
    marks.liveRow = liveId.row;
    marks.liveCol = liveId.row >= 0 ? liveId.col : -1;
}

// Call after `restoreArmedFrom`, whose fields it reads. It posts directly instead of arming again,
// since the armed and song fields are already back. A fill's return goes first because it was the
// payload waiting then; its bar, too, is kept in `armedBar`.
void SceneActions::repostRestored()
{
    if (fillReturning)
        postSceneCell(fillReturnCell, fillReturnScope, armedBar, nullptr);
    else
        postSceneCell(armedCell, armedScope, armedBar, nullptr);
}

// Takes back the recorded press, once, and only for its own cell. An unlanded press gives way to
// the jump that was waiting, or to the recorded moment if none was. A landed press or a fill needs
// the moment to land first, and `landPressUndo` finishes the work.
void SceneActions::cancelScenePress(int row, int col)
{
    if (!pressUndo.active || pressUndo.row != row || pressUndo.col != col)
        return;
    pressUndo.active = false;
    const PressUndo& record = pressUndo;

    const bool landedSince = landedNow() != record.landedCount;
    const SceneCell* pressed = grid.cellAt(row, col);
    const bool isFill = pressed != nullptr && pressed->fill;
    // A fill on its way back counts as a waiting jump, though `armedPending` is false for it.
    const bool hadArmed = record.armedPending || record.fillReturning;

    restoreLiveFrom(record);
    songRow = record.songRow;
    songStep = record.songStep;
    songNextStep = record.songNextStep;
    songRowCount = record.songRowCount;
    songStepStartBar = record.songStepStartBar;
    songStarted = record.songStarted;
    marks.songRow = songRow;
    // No song ran before the press, so marks of one the press may have left are cleared.
    if (songRow < 0) {
        marks.songStepRow = marks.songStepCol = -1;
        marks.songBar = marks.songBars = marks.songStepKind = 0;
    }
    fillReturnScope = record.fillReturnScope;
    fillReturnCell = record.fillReturnCell;
    fillSongStep = record.fillSongStep;
    fillRow = record.fillRow;
    fillCol = record.fillCol;
    marks.fillRow = fillRow;
    marks.fillCol = fillCol;

    const std::int64_t b = playing() ? currentBar() : -1;
    const std::string place = saPlace(row, col);

    // The old jump is posted again in place of the pressed cell; what is playing has not changed,
    // so the moment is not needed.
    if (!landedSince && !isFill && hadArmed) {
        restoreArmedFrom(record);
        repostRestored();
        host.log("scenes: press on " + place + " dragged before its bar - the jump that was waiting is armed again");
        showMarks();
        return;
    }

    // The next landing is the moment's. With these flags left on, `landIfDue` could take it for
    // the pressed cell or for a fill's return.
    armedPending = false;
    armedRow = armedCol = -1;
    armedVariant = false;
    fillPending = false;
    fillReturning = false;
    armedMarksFollow();
    postSceneCell(record.moment, SceneScope::Whole, b, nullptr);
    if (landedSince || isFill) {
        revertPending = true;
        revertLandedCount = landedNow();
        // The earlier jump has to wait until the moment has landed; posted now, it would supersede
        // the revert.
        revertRearm = hadArmed;
        host.log("scenes: press on " + place + " dragged after it landed - reverting to the moment before the press"
            + (playing() ? " (playing, bar " + std::to_string(b) + ")" : std::string(" (stopped)")));
    } else {
        host.log("scenes: press on " + place + " dragged before its bar - un-armed");
    }
    showMarks();
}

void SceneActions::landPressUndo()
{
    revertPending = false;
    const PressUndo& record = pressUndo;
    applySceneUi(record.moment, SceneScope::Whole);
    // After `applySceneUi`, which clears the keys of the lit players for a whole cell; the other
    // way round the recorded keys would be lost.
    host.duckerKeys() = record.duckerKeys;
    restoreLiveFrom(record);
    host.log("scenes: reverted to the moment before the press");
    // The moment has landed, so the jump that waited before the press can be posted without
    // displacing it.
    if (revertRearm) {
        revertRearm = false;
        restoreArmedFrom(record);
        repostRestored();
    }
    showMarks();
}

// ---- Grid edits ----

void SceneActions::gridChanged()
{
    // An armed cell keeps its blink while it is still where it was; when the edit moved or
    // removed it, only the mark goes: its payload still lands, and the interface still takes
    // the armed copy in when it does.
    if (armedPending && armedRow >= 0 && !stillThere(armedId))
        armedRow = armedCol = -1;
    armedMarksFollow();
    if (liveId.row >= 0 && !stillThere(liveId))
        liveId = {};
    marks.liveRow = liveId.row;
    marks.liveCol = liveId.row >= 0 ? liveId.col : -1;
    // The fill mark asks only that its place still holds a fill cell, not that it is the same one.
    if (fillRow >= 0) {
        const SceneCell* cell = grid.cellAt(fillRow, fillCol);
        if (cell == nullptr || !cell->occupied || !cell->fill)
            fillRow = fillCol = -1;
    }
    marks.fillRow = fillRow;
    marks.fillCol = fillCol;
    if (transitionRow >= 0 && !grid.isFillRow(transitionRow))
        transitionRow = -1;
    transitionCol = -1;
    if (pressUndo.active && !stillThere(idAt(pressUndo.row, pressUndo.col)))
        pressUndo.active = false;
    // The song's steps were laid out for a known number of rows. `rowInserted` updates that
    // number, so for an insertion it must run before this method or the song stops.
    if (songRow >= 0 && grid.rowCount() != songRowCount)
        stopSong();
    showMarks();
}

// Moves each remembered row at or below the new one down by one, in the state, the undo record and
// the marks alike. With `at` 2, rows 0 and 1 stay, 2 becomes 3, and -1 stays "none".
void SceneActions::rowInserted(int at)
{
    const auto down = [at](int& row) {
        if (row >= at)
            ++row;
    };
    down(armedRow);
    down(armedId.row);
    down(liveId.row);
    down(fillRow);
    down(transitionRow);
    down(songRow);
    down(pressUndo.row);
    down(pressUndo.armedId.row);
    down(pressUndo.liveId.row);
    down(pressUndo.songRow);
    down(pressUndo.fillRow);
    down(marks.armedRow);
    down(marks.liveRow);
    down(marks.songRow);
    down(marks.songStepRow);
    down(marks.fillRow);
    // Read from the grid, which must already contain the new row, or `gridChanged` would find a
    // different count and stop the song.
    if (songRow >= 0)
        songRowCount = grid.rowCount();
    if (pressUndo.songRow >= 0)
        pressUndo.songRowCount = grid.rowCount();
    showMarks();
}

// Forgets every cell, mark and undo that points into the old grid. A payload still waiting in the
// engine may land later; with nothing armed, returning or reverting, `landIfDue` then applies no
// cell.
void SceneActions::resetForNewGrid()
{
    stopSong();
    armedPending = false;
    armedRow = armedCol = -1;
    armedCell = SceneCell {};
    armedVariant = false;
    armedIsFill = false;
    armedId = {};
    liveId = {};
    pressUndo = PressUndo {};
    revertPending = false;
    revertRearm = false;
    fillPending = false;
    fillReturning = false;
    fillReturnCell = SceneCell {};
    fillSongStep = -1;
    fillRow = fillCol = -1;
    transitionRow = transitionCol = -1;
    // Landings from before the change are counted as handled, so none is credited to a cell of the
    // new grid.
    lastLandedCount = landedNow();
    marks.armedRow = marks.armedCol = -1;
    marks.liveRow = marks.liveCol = -1;
    marks.fillRow = marks.fillCol = -1;
    showMarks();
}

} // namespace jorv::ui
