// Whole players on the main window: a player captured whole with its strip card, queued for
// another slot (its sample and kit decoded on the whole-player loader when they are not at
// hand), posted one at a time as a one-player scene payload for the hand-over bar, watched
// until it lands (posted again when another scene took its place), then mirrored into the
// window's per-player state and checked field by field in the log. Copies of one player onto
// another and the favourites (saved, listed, applied, removed) take the same road.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Utf8Text.h"
#include "jorv/stems/StemRouter.h"
#include "jorv/track/state/DeckState.h"
#include "ui/library/SamplesPanel.h"
#include "ui/scenes/SceneActions.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

namespace diag = jorv::ui::diag;

namespace {

using jorv::ui::wholeplayer::Pick;

// The top bit marks a tag as a transplant's. Serial 5 becomes 0x8000000000000005, which is a
// negative number once stored as a signed tag.
constexpr std::uint64_t kTransplantBit = 0x8000000000000000ULL;
// Numbered names tried for a new favourite: BASS, BASS 2 ... BASS 99.
constexpr int kMostNameTries = 99;

// Cuts a path to its last part and, when asked, drops the last extension: "/s/Bass.v2.wav" gives
// "Bass.v2". A dot in first place is no extension, so ".wav" stays whole.
std::string wpFileName(const std::string& path, bool withExtension)
{
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!withExtension)
        if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
            name.resize(dot);
    return name;
}

std::vector<Pick> wpPicks(const std::vector<MainComponent::CratePick>& crate)
{
    std::vector<Pick> picks;
    picks.reserve(crate.size());
    for (const auto& c : crate)
        picks.push_back(Pick {c.path.toStdString(), c.transpose, c.wild});
    return picks;
}

// The reverse of wpPicks. The two have to carry the same fields, because landTransplant compares a
// freshly captured card with the one it was sent.
std::vector<MainComponent::CratePick> wpCrate(const std::vector<Pick>& picks)
{
    std::vector<MainComponent::CratePick> crate;
    crate.reserve(picks.size());
    for (const auto& p : picks)
        crate.push_back(MainComponent::CratePick {jorv::ui::fromUtf8(p.path), p.transpose, p.wild});
    return crate;
}

} // namespace

// ---- Capture and apply ----

jorv::ui::wholeplayer::Preset MainComponent::capturePlayer(int slot) const
{
    jorv::ui::wholeplayer::Preset preset;
    // A slot out of range gives a default preset, not an error.
    if (slot < 0 || slot >= kPlayers)
        return preset;
    const auto i = static_cast<std::size_t>(slot);
    const jorv::SessionData now = project->captureProject();
    if (i < now.players.size())
        preset.player = now.players[i];
    // These fields come from the window's own state and not from the project capture.
    // landTransplant writes them back, so a field added here needs its line there too, or the
    // check after landing can report a differing card.
    auto& card = preset.card;
    card.name = book.sampleNames[i].toStdString();
    card.child = book.instrumentName[i];
    card.crate = wpPicks(book.crates[i]);
    card.pick = book.pickIndex[i];
    for (std::size_t k = 0; k < 8; ++k) {
        card.padCrates[k] = wpPicks(book.padCrates[i][k]);
        card.padPick[k] = padCursor[i][k];
    }
    card.synthChosen = synthChosen[i];
    card.modeBeforeSynth = book.mirrors[i].modeBeforeSynth;
    card.modeBeforeKit = book.mirrors[i].modeBeforeKit;
    card.handLoaded = book.mirrors[i].pickedByHand;
    return preset;
}

// Looks for the sample in order: the slot's own when it already has that path loaded, then the one
// handed in, then the scene cache. What is still lacking is decoded first, and the transplant
// joins the queue when the decode is done. One that needs no decoding can therefore overtake an
// earlier one that does.
void MainComponent::applyWholePlayer(int slot, const jorv::ui::wholeplayer::Preset& preset,
    std::shared_ptr<const jorv::SampleData> sample, std::shared_ptr<const jorv::KitSet> kit)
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
    if (!path.empty() && path == book.samplePaths[i].toStdString() && book.samples[i] != nullptr)
        t.sample = book.samples[i];
    if (t.sample == nullptr && !path.empty())
        if (const auto it = scenes->sceneSampleCache.find(path); it != scenes->sceneSampleCache.end())
            t.sample = it->second;
    // An empty path means the player has no sample, so there is nothing to wait for. In the same
    // way a kit is wanted only when the preset holds a loaded one.
    const bool needSample = t.sample == nullptr && !path.empty();
    const bool needKit = t.kit == nullptr && t.preset.player.kit.loaded();
    if (!needSample && !needKit) {
        transplants.push_back(std::move(t));
        pumpTransplants();
        return;
    }
    // Made on first need and kept for later jobs. The callback holds a safe pointer because the
    // window may be gone when a decode ends.
    if (wholeLoader == nullptr)
        wholeLoader = std::make_unique<jorv::ui::WholePlayerLoader>(
            [safe = juce::Component::SafePointer<MainComponent>(this)](jorv::ui::WholePlayerLoader::Result r) {
                auto* self = safe.getComponent();
                if (self == nullptr)
                    return;
                // The id leads back to the transplant parked for this job; a result with no parked
                // transplant is dropped.
                const auto it = self->decodingTransplants.find(r.id);
                if (it == self->decodingTransplants.end())
                    return;
                Transplant ready = std::move(it->second);
                self->decodingTransplants.erase(it);
                // Only gaps are filled, so a sample or kit already at hand when the job was made
                // is kept.
                if (ready.sample == nullptr)
                    ready.sample = std::move(r.sample);
                if (ready.kit == nullptr)
                    ready.kit = std::move(r.kit);
                self->transplants.push_back(std::move(ready));
                self->pumpTransplants();
            });
    jorv::ui::WholePlayerLoader::Job job;
    job.id = ++wholeJobs;
    job.samplePath = path;
    job.wantSample = needSample;
    job.wantKit = needKit;
    // Bounded by the shorter of the two lists, so neither is read or written past its end.
    for (std::size_t k = 0; k < job.padPaths.size() && k < t.preset.player.kit.paths.size(); ++k)
        job.padPaths[k] = t.preset.player.kit.paths[k];
    // Parked before the job is added, so that the result finds it. The move also comes after the
    // job is filled, because path refers into t.
    decodingTransplants.emplace(job.id, std::move(t));
    wholeLoader->add(std::move(job));
}

// ---- Posting, watching, copying ----

bool MainComponent::blocksCannotRun() const
{
    auto* manager = rig.devices();
    // True only when there is a device manager with no open device and this is no plugin; a plugin
    // has its blocks called by the host.
    return manager != nullptr && manager->getCurrentAudioDevice() == nullptr && !rig.isPlugin();
}

void MainComponent::pumpTransplants()
{
    // One transplant is under way at a time, and none is posted while the engine still holds a
    // scene. The rest wait in the queue until landTransplant or another call pumps again.
    if (pendingTransplant || transplants.empty() || engine.scenePending())
        return;
    Transplant t = std::move(transplants.front());
    transplants.pop_front();
    const auto i = static_cast<std::size_t>(t.slot);
    // Captured at posting time and not when queued, since the project may have changed during a
    // decode or behind earlier transplants.
    const jorv::SessionData now = project->captureProject();

    jorv::PlayerTransplant moved;
    moved.player = t.slot;
    moved.sample = t.sample;
    moved.kit = t.kit;
    moved.state = t.preset.player;
    if (i < now.players.size()) { // mute and solo stay with the slot
        moved.state.mute = now.players[i].mute;
        moved.state.solo = now.players[i].solo;
    }
    // Like mute and solo, whether the player is on is taken from the slot as it is now, not from
    // the preset.
    moved.on = engine.players[i]->playState.get() != 0;
    moved.fromTop = false;
    const bool playing = transport.playing.load();
    const std::int64_t bar = jorv::handoverBar(transport, transport.position.load());
    jorv::ScenePayloadPtr payload = jorv::playerPayload(now, std::move(moved), bar);
    // Each attempt gets a new serial, so a transplant posted again cannot be taken for its earlier
    // attempt.
    ++transplantSerial;
    t.tag = static_cast<std::int64_t>(static_cast<std::uint64_t>(transplantSerial) | kTransplantBit);
    // Put back at the front, so the transplants keep their order and this one is tried first on
    // the next call.
    if (payload == nullptr) {
        transplants.push_front(std::move(t));
        return;
    }
    payload->tag = t.tag;
    // Read before the post. Read afterwards, the count could already include this landing, and
    // checkTransplant would go on waiting for a change that had happened.
    const int count = engine.scenesLanded.load(std::memory_order_acquire);
    if (!engine.postScene(std::move(payload))) {
        transplants.push_front(std::move(t)); // the ring is full: posted again on a later call
        return;
    }
    landedCountAtPost = count;

    const auto& posted = t.preset.player;
    // When the preset uses stems, they are asked for ahead of the landing. A new sample has its
    // own prefetched; with the sample unchanged, the slot's is prefetched only if its stems are
    // off at present.
    if (auto* router = rig.stemRouter(); router != nullptr && posted.stems != 0) {
        auto& state = *engine.players[i];
        const bool loop = posted.playMode == 0;
        if (t.sample != nullptr && t.sample != book.samples[i])
            router->prefetch(t.slot, state, t.sample, loop);
        else if (book.samples[i] != nullptr && state.stems.get() == 0)
            router->prefetch(t.slot, state, book.samples[i], loop);
    }

    const bool direct = blocksCannotRun();
    juce::String line = "player: " + juce::String(t.slot + 1) + " replaced whole, posted for bar " + juce::String(bar);
    if (direct)
        line << " (no audio device: landed at once)";
    else if (!playing)
        line << " (stopped: the next block)";
    diag::log(line);
    // Set before the direct landing below, because checkTransplant works on the pending
    // transplant.
    pendingTransplant = std::move(t);

    if (direct) {
        // Without a device no block runs: the payload lands here, and the scenes' watch
        // takes this landing as seen.
        engine.landScenesNow(transport);
        drainSceneRetirement();
        if (checkTransplant())
            scenes->absorbLandings();
    }
}

// Returns true only when the pending transplant has landed. An unchanged count means nothing has
// landed since the post, so it stays pending. A changed count with another tag means a different
// scene took its place, and it goes back to the front of the queue.
bool MainComponent::checkTransplant()
{
    if (!pendingTransplant)
        return false;
    const int count = engine.scenesLanded.load(std::memory_order_acquire);
    if (count == landedCountAtPost)
        return false;
    // The last transplant tag is kept apart from the last tag of any payload, so a scene that
    // landed after this transplant does not hide its landing.
    if (engine.lastTransplantTag.load(std::memory_order_relaxed) == pendingTransplant->tag) {
        landTransplant();
        return true;
    }
    diag::log("player: " + juce::String(pendingTransplant->slot + 1)
        + " not landed - another scene replaced it; posted again on the next free bar");
    transplants.push_front(std::move(*pendingTransplant));
    pendingTransplant.reset();
    return false;
}

bool MainComponent::copyPlayer(int fromPlayer, int toPlayer)
{
    if (fromPlayer < 0 || fromPlayer >= kPlayers || toPlayer < 0 || toPlayer >= kPlayers || fromPlayer == toPlayer)
        return false;
    const auto from = static_cast<std::size_t>(fromPlayer);
    auto preset = capturePlayer(fromPlayer);
    // Said when it is queued, before the pump posts it.
    diag::log("player: " + juce::String(fromPlayer + 1) + " copied whole onto " + juce::String(toPlayer + 1));
    // The source's sample and kit are handed along, so a copy needs no decoding when they are
    // loaded.
    applyWholePlayer(toPlayer, preset, book.samples[from], book.kitSets[from]);
    return true;
}

// ---- Landing ----

void MainComponent::landTransplant()
{
    if (!pendingTransplant)
        return;
    // Taken out and cleared first, because pumpTransplants at the end refuses to post while one is
    // pending.
    Transplant t = std::move(*pendingTransplant);
    pendingTransplant.reset();
    const int slot = t.slot;
    const auto i = static_cast<std::size_t>(slot);
    const auto& player = t.preset.player;
    const auto& card = t.preset.card;
    PlayerMirror& m = book.mirrors[i];

    m.partCarry = 0;
    m.onsets = {};
    const std::string& path = player.samplePath;
    // The name depends on what arrived. For "/s/Kick.wav" a null sample gives "missing: Kick.wav";
    // a loaded one gives the card's name or, if that is empty, "Kick". Without a path the slot's
    // sample, path and name are all cleared.
    if (!path.empty()) {
        book.samples[i] = t.sample;
        book.samplePaths[i] = jorv::ui::fromUtf8(path);
        if (t.sample == nullptr)
            book.sampleNames[i] = "missing: " + jorv::ui::fromUtf8(wpFileName(path, true));
        else
            book.sampleNames[i] = jorv::ui::fromUtf8(!card.name.empty() ? card.name : wpFileName(path, false));
    } else {
        book.samples[i].reset();
        book.samplePaths[i].clear();
        book.sampleNames[i].clear();
    }
    if (player.kit.loaded() && t.kit != nullptr) {
        book.kits[i].name = player.kit.name;
        book.kits[i].paths = player.kit.paths;
        book.kitSets[i] = t.kit;
        ++kitSerial[i];
        pendingKits[i].reset();
        // A pad counts as missing when it names a file but the kit holds no sound for it; a pad
        // without a path is just empty.
        for (std::size_t k = 0; k < kitMissing[i].size(); ++k)
            kitMissing[i][k] = !player.kit.paths[k].empty() && t.kit->pads[k] == nullptr;
    }
    for (std::size_t k = 0; k < 8; ++k) {
        book.padCrates[i][k] = wpCrate(card.padCrates[k]);
        padCursor[i][k] = card.padPick[k];
    }
    kitKeyedDucker[i] = player.isSidechainSource && player.kit.keyed && player.playMode == 4;
    m.loopSeat = player.loopSeat;
    m.loopSeatApplied = player.loopSeatApplied;
    // Stored numbers are brought into range before the window uses them. A family of 9 becomes 7,
    // while an instrument of 18 becomes -1 and not the nearest one.
    book.family[i] = std::clamp(player.family, 0, 7);
    book.instrument[i] = player.instrument >= 0 && player.instrument <= 17 ? player.instrument : -1;
    book.instrumentName[i] = card.child;
    book.crates[i] = wpCrate(card.crate);
    book.pickIndex[i] = card.pick;
    synthChosen[i] = card.synthChosen;
    m.modeBeforeSynth = card.modeBeforeSynth;
    m.modeBeforeKit = card.modeBeforeKit;
    m.pickedByHand = card.handLoaded;
    book.viewCodes[i] = player.cardView;
    decks->deckSettings[i] = {player.deckLaunch, player.deckLoop, player.deckJump};
    // The player that is key master is never linked, whatever the preset says.
    djKey->linked[i] = player.keyLink && !m.keyMaster;
    jorv::track::DeckCommand launch;
    launch.kind = jorv::track::DeckCommand::kQuantize;
    launch.quantize = player.deckLaunch;
    engine.players[i]->deckCommands.push(launch); // skipped when full
    book.notes[i] = player.notes;
    book.fills[i] = player.fill;
    // The parked pattern and fill date from before the landing, so they are dropped and cannot
    // come back over the new notes.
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
    playerLoads->refreshSlices(slot);
    if (slot == masterSection->masterState.slot)
        masterSection->masterWatch = {};
    // The strips are bound again only when the slot belongs to the bank on show.
    if (slot / kStrips == bank)
        bindBank(bank);
    if (mixerPanel != nullptr && mixerPanel->isVisible())
        mixerPanel->refreshChannels();

    // Checked: the slot captured again against what was sent.
    const auto back = capturePlayer(slot);
    const juce::StringArray differ = jorv::ui::FavoriteStore::differences(player, back.player, false);
    const juce::String dot = jorv::ui::fromUtf8(" \xc2\xb7 ");
    juce::String line = "player: " + juce::String(slot + 1) + " landed whole" + dot;
    if (differ.isEmpty())
        line << "0 fields differ";
    else
        line << differ.size() << " fields differ: " << differ.joinIntoString(" ");
    line << dot.trimEnd() << (back.card == card ? " card same" : " CARD DIFFERS");
    const auto& state = *engine.players[i];
    // Mute and solo stayed with the slot, so the log gives what the engine holds and not what the
    // preset asked for.
    line << dot << (state.mute.get() ? "MUTED" : "unmuted") << (state.solo.get() ? " SOLO" : "");
    diag::log(line);
    // The slot is free again, so the next queued transplant can be posted.
    pumpTransplants();
}

// ---- Favourites ----

void MainComponent::refreshFavorites()
{
    if (samplesPanel == nullptr)
        return;
    favorites.rescan();
    struct Shelf {
        std::int64_t modified = 0;
        juce::String name, detail;
        int mode = 0;
    };
    std::vector<Shelf> shelves;
    // Each favourite is loaded for its detail line and play mode; one that cannot be loaded is
    // left off the list.
    for (const juce::String& name : favorites.names) {
        const auto preset = favorites.load(name);
        if (!preset)
            continue;
        Shelf s;
        // Dated to the millisecond by the file load read, whatever the case of its name.
        s.modified = favorites.modifiedMs(name);
        s.name = name;
        s.detail = jorv::ui::fromUtf8(jorv::ui::wholeplayer::detailLine(preset->player));
        s.mode = preset->player.playMode;
        shelves.push_back(std::move(s));
    }
    // Newest first. The sort is stable, so favourites with the same time keep the order of the
    // store's names.
    std::stable_sort(
        shelves.begin(), shelves.end(), [](const Shelf& a, const Shelf& b) { return a.modified > b.modified; });
    std::vector<jorv::ui::SamplesPanel::Favorite> list;
    list.reserve(shelves.size());
    for (auto& s : shelves)
        list.push_back({std::move(s.name), std::move(s.detail), s.mode});
    samplesPanel->setFavorites(std::move(list));
}

void MainComponent::addFavorite(int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto channel = mixerChannel(player);
    // The strip's place within the bank on show. A player of another bank falls outside the range
    // and gets no flash message, but is saved all the same.
    const int strip = player - kStrips * bank;
    jorv::ui::StripComponent* shown
        = strip >= 0 && strip < kStrips ? strips[static_cast<std::size_t>(strip)].get() : nullptr;
    if (!channel.used) {
        if (shown != nullptr)
            shown->fileName.flash("nothing to save");
        return;
    }
    const juce::String label = channel.subword.isNotEmpty() ? channel.subword : channel.word;
    // A slash would act as a path separator in a file name, so it becomes a space: "LEAD/PAD" is
    // cleaned as "LEAD PAD".
    const juce::String base = jorv::ui::FavoriteStore::cleanName(label.replace("/", " "));
    favorites.rescan();
    juce::String candidate = base;
    // Counts up from 2 until a name is free. If BASS and BASS 2 exist, BASS 3 is taken; once 99 is
    // used too, the save is given up and logged.
    for (int n = 2; favorites.names.contains(candidate, false); ++n) {
        if (n > kMostNameTries) {
            diag::log("favorites: player " + juce::String(player + 1) + " NOT saved: no free name");
            refreshFavorites();
            return;
        }
        // The base is cut to 21 characters to leave room for the number. With the space and two
        // digits the name has at most 24 before cleaning.
        candidate = jorv::ui::FavoriteStore::cleanName(base.substring(0, 21) + " " + juce::String(n));
    }
    juce::String error;
    if (saveFavorite(player, candidate, error) && shown != nullptr)
        shown->fileName.flash("saved to favorites");
    refreshFavorites();
}

bool MainComponent::saveFavorite(int player, const juce::String& name, juce::String& error)
{
    auto preset = capturePlayer(player);
    // Cleaned here as well, so the name holds for callers that pass one of their own.
    preset.name = jorv::ui::FavoriteStore::cleanName(name).toStdString();
    const bool saved = favorites.save(preset, error);
    if (saved)
        diag::log("favorites: player " + juce::String(player + 1) + " saved as " + jorv::ui::fromUtf8(preset.name));
    else
        diag::log("favorites: player " + juce::String(player + 1) + " NOT saved: " + error);
    return saved;
}

bool MainComponent::applyFavorite(const juce::String& name, int player, juce::String& reason)
{
    const auto preset = favorites.load(name, &reason);
    if (!preset)
        return false;
    // No sample or kit is handed in, so applyWholePlayer looks in the slot and the scene cache and
    // decodes the rest. The true returned below means the favourite was read and passed on; the
    // landing comes later.
    applyWholePlayer(player, *preset, nullptr, nullptr);
    diag::log("favorites: " + jorv::ui::fromUtf8(preset->name) + " onto player " + juce::String(player + 1));
    return true;
}

void MainComponent::removeFavorite(const juce::String& name)
{
    int deleted = 0;
    const bool gone = favorites.remove(name, &deleted);
    // Logged as removed only when the store reports success and at least one file was deleted. The
    // list is refreshed either way, so the panel shows what the store holds.
    diag::log("favorites: " + name + (gone && deleted > 0 ? " removed" : " NOT removed"));
    refreshFavorites();
}
