/*
 * Moves a complete player into a slot in stages. apply finds the sample and kit, through the
 * loader if need be, and puts the transplant in queued; pump turns the front one into a tagged
 * scene payload and keeps it in posted; checkLanding compares the engine's landed count and tag,
 * then land writes the book and calls pump for the next. One transplant at most is posted at a
 * time, and the book describes the old player until the landing is seen. Favourites are captured
 * presets stored by the host and enter through apply.
 */
#include "ui/library/WholePlayers.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "jorv/engine/ScenePayload.h"
#include "jorv/stems/StemRouter.h"
#include "jorv/state/track/DeckState.h"
#include "services/project/ProjectJson.h"

#include <algorithm>

namespace jorv::ui {
namespace {

using wholeplayer::Pick;

// Set in each transplant's tag on top of the serial number, so a tag is never 0, the value that
// means not posted yet. Serial 1 gives 0x8000000000000001, which is negative once stored as a
// signed 64-bit value.
constexpr std::uint64_t kTransplantTagBit = 0x8000000000000000ULL;
// Numbered names tried for a new favourite: BASS, BASS 2 ... BASS 99.
constexpr int kMostFavoriteNameTries = 99;

// Only '/' separates folders. Without the extension the name is cut at its last dot, so
// "kits/a.b.wav" gives "a.b"; a leading dot is not taken for an extension, so ".wav" stays whole.
std::string wholeFileName(const std::string& path, bool withExtension)
{
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!withExtension)
        if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
            name.resize(dot);
    return name;
}

std::vector<Pick> wholePicks(const std::vector<CratePick>& crate)
{
    std::vector<Pick> picks;
    picks.reserve(crate.size());
    for (const auto& c : crate)
        picks.push_back(Pick {c.path.toStdString(), c.transpose, c.wild});
    return picks;
}

std::vector<CratePick> wholeCrate(const std::vector<Pick>& picks)
{
    std::vector<CratePick> crate;
    crate.reserve(picks.size());
    for (const auto& p : picks)
        crate.push_back(CratePick {fromUtf8(p.path), p.transpose, p.wild});
    return crate;
}

} // namespace

WholePlayers::WholePlayers(Engine& engineIn, Transport& transportIn, PlayerBook& bookIn, WholePlayersHost& hostIn)
    : engine(engineIn)
    , transport(transportIn)
    , book(bookIn)
    , host(hostIn)
{
}

WholePlayers::~WholePlayers() = default;

// ---- Capturing and moving ----

wholeplayer::Preset WholePlayers::capture(int slot) const
{
    wholeplayer::Preset preset;
    if (slot < 0 || slot >= kPlayers)
        return preset;
    const auto i = static_cast<std::size_t>(slot);
    // The state comes from a capture of the whole session, of which one entry is kept. If the
    // session holds fewer players than the slot number, the state stays at its defaults while the
    // card is still filled from the book.
    const SessionData now = host.captureProject();
    if (i < now.players.size())
        preset.player = now.players[i];
    auto& card = preset.card;
    card.name = book.sampleNames[i].toStdString();
    card.child = book.instrumentName[i];
    card.crate = wholePicks(book.crates[i]);
    card.pick = book.pickIndex[i];
    const std::array<int, 8> padPicks = host.padPicks(slot);
    for (std::size_t k = 0; k < 8; ++k) {
        card.padCrates[k] = wholePicks(book.padCrates[i][k]);
        card.padPick[k] = padPicks[k];
    }
    card.synthChosen = host.synthChosen(slot);
    card.modeBeforeSynth = book.mirrors[i].modeBeforeSynth;
    card.modeBeforeKit = book.mirrors[i].modeBeforeKit;
    card.handLoaded = book.mirrors[i].pickedByHand;
    return preset;
}

void WholePlayers::apply(int slot, const wholeplayer::Preset& preset, std::shared_ptr<const SampleData> sample,
    std::shared_ptr<const KitSet> kit)
{
    if (slot < 0 || slot >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(slot);
    Transplant t;
    t.slot = slot;
    t.preset = preset;
    t.sample = std::move(sample);
    t.kit = std::move(kit);
    const std::string& path = t.preset.player.samplePath;
    // The slot's own decoded sample wins over the one passed in when the path is the same, so a
    // player put back on its slot keeps the same sample object. After that come the given sample,
    // the scenes' decoded ones and last the loader.
    if (!path.empty() && path == book.samplePaths[i].toStdString() && book.samples[i] != nullptr)
        t.sample = book.samples[i];
    if (t.sample == nullptr && !path.empty())
        if (auto cached = host.sceneSample(path))
            t.sample = std::move(cached);
    // An empty path means the player has no sample, so a null pointer is then complete and nothing
    // is decoded. The same goes for a kit that is not loaded.
    const bool needSample = t.sample == nullptr && !path.empty();
    const bool needKit = t.kit == nullptr && t.preset.player.kit.loaded();
    if (!needSample && !needKit) {
        queued.push_back(std::move(t));
        pump();
        return;
    }
    // Made on the first transplant that needs a decode and reused afterwards. The weak token
    // expires with this object, so the callback never reaches decoded on a destroyed owner.
    if (loader == nullptr)
        loader = std::make_unique<WholePlayerLoader>(
            [this, token = std::weak_ptr<bool>(alive)](WholePlayerLoader::Result r) {
                if (!token.expired())
                    decoded(std::move(r));
            });
    WholePlayerLoader::Job job;
    job.id = ++jobs;
    // path refers into t, so it has to be copied into the job before t is moved into the decoding
    // map below.
    job.samplePath = path;
    job.wantSample = needSample;
    job.wantKit = needKit;
    for (std::size_t k = 0; k < job.padPaths.size() && k < t.preset.player.kit.paths.size(); ++k)
        job.padPaths[k] = t.preset.player.kit.paths[k];
    decoding.emplace(job.id, std::move(t));
    loader->add(std::move(job));
}

void WholePlayers::decoded(WholePlayerLoader::Result r)
{
    // Each id is erased when its result arrives, so a result with an unknown id is dropped and no
    // transplant can be queued twice.
    const auto it = decoding.find(r.id);
    if (it == decoding.end())
        return;
    Transplant ready = std::move(it->second);
    decoding.erase(it);
    // The result fills only what was absent. If just the kit had to be decoded, r.sample is null
    // and must not replace the sample already found.
    if (ready.sample == nullptr)
        ready.sample = std::move(r.sample);
    if (ready.kit == nullptr)
        ready.kit = std::move(r.kit);
    queued.push_back(std::move(ready));
    pump();
}

bool WholePlayers::copy(int fromPlayer, int toPlayer)
{
    if (fromPlayer < 0 || fromPlayer >= kPlayers || toPlayer < 0 || toPlayer >= kPlayers || fromPlayer == toPlayer)
        return false;
    const auto from = static_cast<std::size_t>(fromPlayer);
    auto preset = capture(fromPlayer);
    // Said when it is queued, before the pump posts it.
    diag::log("player: " + juce::String(fromPlayer + 1) + " copied whole onto " + juce::String(toPlayer + 1));
    // Passing the source's decoded sample and kit set lets the copy share them, so files are read
    // only for what the source has not got in memory.
    apply(toPlayer, preset, book.samples[from], book.kitSets[from]);
    return true;
}

// ---- Posting and watching ----

void WholePlayers::pump()
{
    // The gate that keeps one transplant in flight. Nothing is lost by returning: the queue is
    // left as it is and a later call tries again.
    if (posted || queued.empty() || engine.scenePending())
        return;
    Transplant t = std::move(queued.front());
    queued.pop_front();
    const auto i = static_cast<std::size_t>(t.slot);
    // The session is captured at the time of posting, not when the transplant was queued, so the
    // payload starts from what earlier landings and edits have left.
    const SessionData now = host.captureProject();

    PlayerTransplant moved;
    moved.player = t.slot;
    moved.sample = t.sample;
    moved.kit = t.kit;
    moved.state = t.preset.player;
    if (i < now.players.size()) { // mute and solo stay with the slot
        moved.state.mute = now.players[i].mute;
        moved.state.solo = now.players[i].solo;
    }
    // The slot's present play state is kept too: a running slot goes on with the new player, and a
    // stopped one stays stopped whatever the captured player was doing.
    moved.on = engine.players[i]->playState.get() != 0;
    moved.fromTop = false;
    const bool playing = transport.playing.load();
    const std::int64_t bar = handoverBar(transport, transport.position.load());
    ScenePayloadPtr payload = playerPayload(now, std::move(moved), bar);
    ++serial;
    t.tag = static_cast<std::int64_t>(static_cast<std::uint64_t>(serial) | kTransplantTagBit);
    // Back to the front, not the end, so the order of the queue holds. The next attempt gets a
    // fresh serial, which leaves a harmless gap in the numbers.
    if (payload == nullptr) {
        queued.push_front(std::move(t));
        return;
    }
    payload->tag = t.tag;
    // Read before the post, because the payload may land on the audio thread straight afterwards.
    // With 5 read here a landing makes it 6 and is noticed; read after the post it could already
    // be 6, and checkLanding would see no change.
    const int count = engine.scenesLanded.load(std::memory_order_acquire);
    if (!engine.postScene(std::move(payload))) {
        queued.push_front(std::move(t)); // the ring is full: posted again on a later call
        return;
    }
    landedCountAtPost = count;

    const auto& sent = t.preset.player;
    // Stems are asked for while the payload is still on its way, giving the router a head start
    // before the bar. A sample new to the slot is always prefetched; one already in place only
    // when the slot's stems are 0 now. Play mode 0 is passed on as looping.
    if (auto* router = host.stemRouter(); router != nullptr && sent.stems != 0) {
        auto& state = *engine.players[i];
        const bool loop = sent.playMode == 0;
        if (t.sample != nullptr && t.sample != book.samples[i])
            router->prefetch(t.slot, state, t.sample, loop);
        else if (book.samples[i] != nullptr && state.stems.get() == 0)
            router->prefetch(t.slot, state, book.samples[i], loop);
    }

    const bool direct = host.blocksCannotRun();
    juce::String line = "player: " + juce::String(t.slot + 1) + " replaced whole, posted for bar " + juce::String(bar);
    if (direct)
        line << " (no audio device: landed at once)";
    else if (!playing)
        line << " (stopped: the next block)";
    diag::log(line);
    // Has to be set before the direct branch, since checkLanding returns at once when nothing is
    // posted.
    posted = std::move(t);

    // Here the whole chain runs inside this call: checkLanding calls land, and land calls pump
    // again, so queued players follow one another without waiting for the poll.
    if (direct) {
        // Without a device no block runs: the payload lands here, and the scenes' watch
        // takes this landing as seen.
        engine.landScenesNow(transport);
        host.drainSceneRetirement();
        if (checkLanding())
            host.absorbSceneLandings();
    }
}

bool WholePlayers::checkLanding()
{
    if (!posted)
        return false;
    const int count = engine.scenesLanded.load(std::memory_order_acquire);
    // An unchanged count means that no scene at all has landed since the post, so the transplant
    // is still waiting for its bar.
    if (count == landedCountAtPost)
        return false;
    // The last transplant tag is kept apart from the last tag of any payload, so a scene that
    // landed after this transplant does not hide its landing.
    if (engine.lastTransplantTag.load(std::memory_order_relaxed) == posted->tag) {
        land();
        return true;
    }
    // The count moved but the tag is not ours, so some other scene landed in its place. The
    // transplant returns to the front and pump builds it again with a new tag and bar.
    diag::log("player: " + juce::String(posted->slot + 1)
        + " not landed - another scene replaced it; posted again on the next free bar");
    queued.push_front(std::move(*posted));
    posted.reset();
    return false;
}

// ---- Landing ----

void WholePlayers::land()
{
    if (!posted)
        return;
    // Taken out and cleared first, because the pump at the end of this method does nothing while
    // posted is set.
    Transplant t = std::move(*posted);
    posted.reset();
    const int slot = t.slot;
    const auto i = static_cast<std::size_t>(slot);
    const auto& player = t.preset.player;
    const auto& card = t.preset.card;
    PlayerMirror& m = book.mirrors[i];

    m.partCarry = 0;
    m.onsets = {};
    const std::string& path = player.samplePath;
    // Three outcomes: a path with a sample gets the card's name, or the file name without
    // extension if the card has none; a path without a sample keeps the path and shows, for
    // example, "missing: kick.wav"; no path clears all three entries.
    if (!path.empty()) {
        book.samples[i] = t.sample;
        book.samplePaths[i] = fromUtf8(path);
        if (t.sample == nullptr)
            book.sampleNames[i] = "missing: " + fromUtf8(wholeFileName(path, true));
        else
            book.sampleNames[i] = fromUtf8(!card.name.empty() ? card.name : wholeFileName(path, false));
    } else {
        book.samples[i].reset();
        book.samplePaths[i].clear();
        book.sampleNames[i].clear();
    }
    // The book's kit is replaced only when the player has one and its set arrived; otherwise the
    // previous kit entries stay as they are.
    if (player.kit.loaded() && t.kit != nullptr) {
        book.kits[i].name = player.kit.name;
        book.kits[i].paths = player.kit.paths;
        book.kitSets[i] = t.kit;
        std::array<bool, 8> missing {};
        // A pad counts as missing only if it names a file that gave no sample; a pad with an empty
        // path is simply unused.
        for (std::size_t k = 0; k < missing.size(); ++k)
            missing[k] = !player.kit.paths[k].empty() && t.kit->pads[k] == nullptr;
        host.kitArrived(slot, missing);
    }
    // The order matters: the book must be complete before the host shows the slot and before
    // logLanding captures it again, and the next player is posted only after that check.
    mirrorCard(t);
    host.showReplaced(slot);
    logLanding(slot, t.preset);
    pump();
}

void WholePlayers::mirrorCard(const Transplant& t)
{
    const int slot = t.slot;
    const auto i = static_cast<std::size_t>(slot);
    const auto& player = t.preset.player;
    const auto& card = t.preset.card;
    PlayerMirror& m = book.mirrors[i];

    for (std::size_t k = 0; k < 8; ++k)
        book.padCrates[i][k] = wholeCrate(card.padCrates[k]);
    host.setPadPicks(slot, card.padPick);
    // The ducker is keyed only when all three hold: the player is a sidechain source, its kit is
    // keyed and its play mode is 4. A keyed kit in another mode passes false, which also clears
    // what the previous player had set.
    host.setKitKeysDucker(slot, player.isSidechainSource && player.kit.keyed && player.playMode == 4);
    m.loopSeat = player.loopSeat;
    m.loopSeatApplied = player.loopSeatApplied;
    // Out-of-range values are treated differently on the next two lines: a family of 9 becomes 7,
    // the nearest valid one, while an instrument of 18 becomes -1, meaning none, instead of a
    // neighbouring instrument.
    book.family[i] = std::clamp(player.family, 0, 7);
    book.instrument[i] = player.instrument >= 0 && player.instrument <= 17 ? player.instrument : -1;
    book.instrumentName[i] = card.child;
    book.crates[i] = wholeCrate(card.crate);
    book.pickIndex[i] = card.pick;
    host.setSynthChosen(slot, card.synthChosen);
    m.modeBeforeSynth = card.modeBeforeSynth;
    m.modeBeforeKit = card.modeBeforeKit;
    m.pickedByHand = card.handLoaded;
    book.viewCodes[i] = player.cardView;
    // The key link is dropped on a slot that is the key master, even if the captured player had it
    // on.
    host.setDeck(slot, player.deckLaunch, player.deckLoop, player.deckJump, player.keyLink && !m.keyMaster);
    track::DeckCommand launch;
    launch.kind = track::DeckCommand::kQuantize;
    launch.quantize = player.deckLaunch;
    engine.players[i]->deckCommands.push(launch); // skipped when full
    book.notes[i] = player.notes;
    book.fills[i] = player.fill;
    // Parked patterns and fills belong to the player that was replaced, so they are dropped and
    // cannot be brought back over the new notes.
    book.parkedPatterns[i].reset();
    book.parkedFills[i].reset();
    m.sliceManual = player.sliceManual;
    m.writtenOver = player.writtenOver;
    book.roles[i] = player.roles;
    book.fillRoles[i] = player.fillRoles;
    m.strum = player.strum;
    m.arp = player.arp;
    m.grooveLocked = player.grooveLocked;
    ++m.partEdits;
}

// Checked: the slot captured again against what was sent.
void WholePlayers::logLanding(int slot, const wholeplayer::Preset& sent)
{
    // The comparison uses the same capture that made a preset, so a field that land or mirrorCard
    // failed to carry over shows up in the log. It only reports: a difference changes nothing in
    // the slot.
    const auto back = capture(slot);
    const juce::StringArray differ = projectjson::differingKeys(sent.player, back.player, false);
    const juce::String dot = fromUtf8(" \xc2\xb7 ");
    juce::String line = "player: " + juce::String(slot + 1) + " landed whole" + dot;
    if (differ.isEmpty())
        line << "0 fields differ";
    else
        line << differ.size() << " fields differ: " << differ.joinIntoString(" ");
    // The separator ends in a space and both card texts begin with one, so its trailing space is
    // trimmed to avoid a double gap.
    line << dot.trimEnd() << (back.card == sent.card ? " card same" : " CARD DIFFERS");
    const auto& state = *engine.players[static_cast<std::size_t>(slot)];
    line << dot << (state.mute.get() ? "MUTED" : "unmuted") << (state.solo.get() ? " SOLO" : "");
    diag::log(line);
}

// ---- Favourites ----

void WholePlayers::refreshFavorites()
{
    struct Shelf {
        std::int64_t modified = 0;
        juce::String name, detail;
        int mode = 0;
    };
    std::vector<Shelf> shelves;
    for (const juce::String& name : host.favoriteNames()) {
        // A favourite that cannot be loaded is left off the shelf without a message, and the
        // others are still listed.
        const auto preset = host.loadFavorite(name, nullptr);
        if (!preset)
            continue;
        Shelf s;
        // Dated to the millisecond by the file load read, whatever the case of its name.
        s.modified = host.favoriteModifiedMs(name);
        s.name = name;
        s.detail = fromUtf8(wholeplayer::detailLine(preset->player));
        s.mode = preset->player.playMode;
        shelves.push_back(std::move(s));
    }
    // The stable sort keeps favourites with equal times in the order the host named them, so they
    // do not swap places between refreshes.
    std::stable_sort(
        shelves.begin(), shelves.end(), [](const Shelf& a, const Shelf& b) { return a.modified > b.modified; });
    std::vector<SamplesPanel::Favorite> list;
    list.reserve(shelves.size());
    for (auto& s : shelves)
        list.push_back({std::move(s.name), std::move(s.detail), s.mode});
    host.showFavorites(std::move(list));
}

void WholePlayers::addFavorite(int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    juce::String label;
    // A player with nothing to mix has no label to be named after, so it is turned away before
    // anything is captured.
    if (!host.mixerLabel(player, label)) {
        host.flashStrip(player, "nothing to save");
        return;
    }
    // A slash in the label would read as a folder separator in a file name, so it becomes a space
    // before the host's own rule is applied.
    const juce::String base = host.cleanFavoriteName(label.replace("/", " "));
    const juce::StringArray names = host.favoriteNames();
    juce::String candidate = base;
    // The plain name is tried first, then numbers from 2. If the name with 99 is taken as well, n
    // reaches 100 and the save is given up.
    for (int n = 2; names.contains(candidate, false); ++n) {
        if (n > kMostFavoriteNameTries) {
            diag::log("favorites: player " + juce::String(player + 1) + " NOT saved: no free name");
            refreshFavorites();
            return;
        }
        // Cutting the base to 21 characters leaves room for the number: a 30-character base with "
        // 10" makes 24, and no candidate is longer than that before cleaning. The cut is always
        // made from base, so numbers do not pile up.
        candidate = host.cleanFavoriteName(base.substring(0, 21) + " " + juce::String(n));
    }
    juce::String error;
    // The strip is told only of a success; a failure goes to the log through saveFavorite, and the
    // shelf is listed again either way.
    if (saveFavorite(player, candidate, error))
        host.flashStrip(player, "saved to favorites");
    refreshFavorites();
}

bool WholePlayers::saveFavorite(int player, const juce::String& name, juce::String& error)
{
    auto preset = capture(player);
    preset.name = host.cleanFavoriteName(name).toStdString();
    const bool saved = host.saveFavorite(preset, error);
    if (saved)
        diag::log("favorites: player " + juce::String(player + 1) + " saved as " + fromUtf8(preset.name));
    else
        diag::log("favorites: player " + juce::String(player + 1) + " NOT saved: " + error);
    return saved;
}

bool WholePlayers::applyFavorite(const juce::String& name, int player, juce::String& reason)
{
    const auto preset = host.loadFavorite(name, &reason);
    if (!preset)
        return false;
    // Null sample and kit make apply look for them itself. Returning true means that the favourite
    // was read and handed on; the landing comes later.
    apply(player, *preset, nullptr, nullptr);
    diag::log("favorites: " + fromUtf8(preset->name) + " onto player " + juce::String(player + 1));
    return true;
}

void WholePlayers::removeFavorite(const juce::String& name)
{
    int deleted = 0;
    const bool gone = host.removeFavorite(name, deleted);
    // No file left is not enough to log a removal: a name that had no file to begin with gives
    // deleted 0 and is logged as NOT removed.
    diag::log("favorites: " + name + (gone && deleted > 0 ? " removed" : " NOT removed"));
    refreshFavorites();
}

} // namespace jorv::ui
