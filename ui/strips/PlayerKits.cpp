/*
 * Loads, steps, names and saves the eight-pad drum kits of the players. A change goes through
 * setKit, which updates the book and decodes on a worker thread; landKit then takes the result on
 * the message thread and hands the set to the engine's inbox, or parks it for retryKits. A serial
 * number per player lets the newest load win, and a shared stop flag with a weak token covers work
 * that outlives this object. Names and paths live in the book, while pad levels and the key source
 * live in the engine state, so saving combines both through liveKit.
 */
#include "ui/strips/PlayerKits.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "automation/hooks/HookValues.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/library/RowGuess.h"
#include "jorv/pick/Crates.h"
#include "jorv/pick/Ranking.h"
#include "services/project/FileKinds.h"
#include "services/project/SampleLoad.h"
#include "ui/strips/KitGrid.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace jorv::ui {
namespace {

using KitRecord = SessionData::Player::Kit;
using PadSamples = std::array<std::shared_ptr<const SampleData>, KitSet::kPads>;

// A name held as bytes, as the framework's text.
juce::String kitText(const std::string& bytes)
{
    return fromUtf8(bytes);
}

// The sound file a pad path names: an absolute path (of path text) to a regular file, else none.
std::optional<juce::File> kitPadFile(const std::string& path)
{
    const auto text = pathFromUtf8(path);
    // Tested before the juce::File is built, since that class expects an absolute path.
    if (!text || text->isEmpty() || !juce::File::isAbsolutePath(*text))
        return std::nullopt;
    const juce::File file(*text);
    if (!isRegularFile(file))
        return std::nullopt;
    return file;
}

// A NaN would pass through std::clamp unchanged, so non-finite values take the fallback first.
// With limits 0 and 1, 1.4 becomes 1.
float kitLevel(float v, float lo, float hi, float fallback)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// A sample that decoded to no frames counts as silent, the same as an empty pad.
bool kitPadSounds(const std::shared_ptr<const SampleData>& s)
{
    return s != nullptr && s->frames >= 1;
}

juce::String kitPadWord(int pad)
{
    return library::kKitPadTable[static_cast<std::size_t>(pad)].name;
}

// Adding n before the second remainder keeps steps to the left in range: -1 of 5 gives -1 + 5 = 4,
// and 5 of 5 gives 0. n must be above zero.
int kitWrap(int i, int n)
{
    return ((i % n) + n) % n;
}

const juce::String kitDot = juce::String(juce::CharPointer_UTF8("  \xc2\xb7  "));

} // namespace

PlayerKits::PlayerKits(Engine& e, Transport& t, PlayerBook& b, KitStore& s, const library::TagStore& l,
    PlayerKitsHost& h)
    : engine(e)
    , transport(t)
    , book(b)
    , store(s)
    , tagStore(l)
    , host(h)
{
}

// Does not wait for the workers. They share ownership of the flag, so they can still read it after
// this object is gone, and they stop decoding at the next pad.
PlayerKits::~PlayerKits()
{
    loadsStop->store(true);
}

// Players are numbered across banks and strips within the visible one: on bank 1, player kStrips +
// 2 is strip 2. A player of another bank gives -1, which callers take as nothing to draw.
int PlayerKits::stripOf(int player) const
{
    const int strip = player - host.bank() * kStrips;
    return strip >= 0 && strip < kStrips ? strip : -1;
}

// ---- Loading ----

void PlayerKits::setKit(
    int player, const Kit& kit, bool applyLevels, const juce::String& label, int auditionPad, bool armKey)
{
    // The common entry for a kit change. The book is updated at once, but the sound follows only
    // when the decode lands. With applyLevels false the engine's pad levels and key source stay as
    // they are; an auditionPad of -1 plays nothing on landing.
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    KitRecord& record = book.kits[i];
    auto& state = *engine.players[i];

    // Pads whose file is the one their sample was decoded from keep that sample.
    PadSamples reused {};
    if (const auto& set = book.kitSets[i]; set != nullptr)
        for (std::size_t k = 0; k < reused.size(); ++k) {
            // The path must match the record, the sample and the new kit, so a set that lags
            // behind the record is not mistaken for it. This has to run before record.paths is
            // overwritten below.
            const std::string& path = kit.paths[k];
            const auto& sample = set->pads[k];
            if (!path.empty() && sample != nullptr && path == record.paths[k] && sample->path == path)
                reused[k] = sample;
        }

    // A step or a drop arms the key only for a kit that had no kick before.
    if (!applyLevels && armKey)
        armKey = record.paths[0].empty();

    // The record takes the kit's name and paths; with `applyLevels`, the pads' levels and the key
    // source too.
    record.name = kit.name;
    record.paths = kit.paths;
    if (applyLevels) {
        for (std::size_t k = 0; k < reused.size(); ++k) {
            // Levels go straight to the live state, not to the record. They apply immediately,
            // before the new samples arrive.
            state.kit.padVolume[k].set(kitLevel(kit.volumes[k], 0.0f, KitState::kMaxPadVolume, 1.0f));
            state.kit.padDrive[k].set(kitLevel(kit.drives[k], 0.0f, 1.0f, 0.0f));
            state.kit.padDucks[k].set(kit.ducks[k]);
        }
        state.kit.keySource.set(static_cast<std::uint8_t>(std::clamp(kit.keySource, 0, 2)));
    }

    // The decode, on a worker of its own.
    const int load = ++serial[i];
    // The worker uses only its copies and the shared flag. The captured this is touched back on
    // the message thread, after the token shows that the object still exists.
    juce::Thread::launch([this, token = std::weak_ptr<bool>(alive), stop = loadsStop, player, load,
                             paths = kit.paths, reused, label, auditionPad, armKey] {
        auto set = std::make_shared<KitSet>();
        std::array<bool, kPads> gone {};
        for (std::size_t k = 0; k < paths.size(); ++k) {
            if (paths[k].empty())
                continue;
            std::shared_ptr<const SampleData> sample = reused[k];
            if (sample == nullptr && !stop->load())
                if (const auto file = kitPadFile(paths[k]))
                    sample = loadSample(*file);
            set->pads[k] = sample;
            // Marks a pad that has a path but no sample. Empty pads were skipped above and stay
            // false, which keeps empty and missing apart on the face.
            gone[k] = sample == nullptr;
        }
        // A stop during decoding may leave the set incomplete, so it is dropped, not posted.
        if (stop->load())
            return;
        juce::MessageManager::callAsync([this, token, player, load, set, gone, label, auditionPad, armKey] {
            if (!token.expired())
                landKit(player, load, set, gone, label, auditionPad, armKey);
        });
    });
}

// Runs on the message thread once the worker is done. It publishes the set, may arm the ducker
// key, logs the outcome, redraws the face and, if asked, auditions one pad.
void PlayerKits::landKit(int player, int load, std::shared_ptr<const KitSet> set, std::array<bool, kPads> gone,
    const juce::String& label, int auditionPad, bool armKey)
{
    // A newer load made this one void.
    if (player < 0 || player >= kPlayers || set == nullptr)
        return;
    const auto i = static_cast<std::size_t>(player);
    // If loads 4 and 5 overlap, only 5 matches the serial, so 4 is dropped even when it finishes
    // last.
    if (serial[i] != load)
        return;
    auto& state = *engine.players[i];

    // The set goes to the engine; when its inbox is full, the set waits for the retry.
    book.kitSets[i] = set;
    missing[i] = gone;
    readyKitStore(state.kit);
    // Success also clears an older waiting set; otherwise retryKits would later push that one over
    // the newer kit.
    if (state.kit.kitInbox.push(set))
        pending[i].reset();
    else
        pending[i] = set;

    // The kit's kick (or the whole kit) keys the ducker.
    if (armKey && state.mode.get() == kKitMode && !state.isSidechainSource.get()) {
        const int key = state.kit.keySource.get();
        // Key source 0 needs a sounding sample on the first pad, 1 needs one on any pad, and any
        // other value never arms the key.
        const bool sounding = key == 0 ? kitPadSounds(set->pads[0])
            : key == 1                 ? std::any_of(set->pads.begin(), set->pads.end(), kitPadSounds)
                                       : false;
        if (sounding) {
            state.isSidechainSource.set(true);
            // Records that the kit switched the key on. The test above requires it to have been
            // off, so a key set elsewhere is not claimed and releaseKitKey leaves it alone.
            keyedDucker[i] = true;
        }
    }

    const KitRecord& record = book.kits[i];
    // Held and missing need not add up to eight, because empty pads are in neither: six paths with
    // one file gone log as 5 of 8 pads, 1 missing.
    const int held = static_cast<int>(
        std::count_if(set->pads.begin(), set->pads.end(), [](const auto& s) { return s != nullptr; }));
    const int absent = static_cast<int>(std::count(gone.begin(), gone.end(), true));
    juce::String line = "kit: player " + juce::String(player + 1) + " " + label
        + juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 "))
        + (record.name.empty() ? juce::String("NEW KIT") : kitText(record.name)) + ", " + juce::String(held)
        + " of 8 pads";
    if (absent > 0)
        line << ", " << absent << " missing";
    if (pending[i] != nullptr)
        line << " (ring full, retrying)";
    diag::log(line);

    pushKitView(player);

    // While stopped, the stepped pad sounds once and flashes.
    if (auditionPad < 0 || transport.playing.load(std::memory_order_relaxed))
        return;
    if (auditionPad < kPads)
        playPad(player, auditionPad);
    if (const int strip = stripOf(player); strip >= 0)
        host.flashPad(strip, auditionPad);
}

// Needs to be called again while sets are waiting: a set that still finds its inbox full stays
// pending for the next call.
void PlayerKits::retryKits()
{
    for (int p = 0; p < kPlayers; ++p) {
        auto& waiting = pending[static_cast<std::size_t>(p)];
        if (waiting != nullptr && engine.players[static_cast<std::size_t>(p)]->kit.kitInbox.push(waiting))
            waiting.reset();
    }
}

// For a kit that came by another route than setKit. Raising the serial voids any decode still
// running, and dropping the pending set stops retryKits from bringing the old kit back.
void PlayerKits::kitArrived(int player, const std::array<bool, kPads>& absent)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    ++serial[i];
    pending[i].reset();
    missing[i] = absent;
}

// Takes over a kit whose samples are already decoded. It updates the book and the missing flags
// but pushes nothing to the engine's inbox, and it leaves the levels alone. A null set marks every
// pad with a path as missing.
void PlayerKits::takeDecoded(int player, const Kit& kit, std::shared_ptr<const KitSet> set)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    book.kits[i].name = kit.name;
    book.kits[i].paths = kit.paths;
    book.kitSets[i] = set;
    std::array<bool, kPads> absent {};
    for (std::size_t k = 0; k < absent.size(); ++k)
        absent[k] = !kit.paths[k].empty() && (set == nullptr || set->pads[k] == nullptr);
    kitArrived(player, absent);
}

// A kit with content goes through the normal load, without applying its levels or arming the key.
// An empty one has nothing to decode, so the player is silenced here directly.
void PlayerKits::openKit(int player, const Kit& kit)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    missing[i] = {};
    if (kit.loaded()) {
        setKit(player, kit, false, "opened", -1, false);
        return;
    }
    // Without this, a decode begun for the previous kit could still land and fill the emptied
    // player.
    ++serial[i];
    pending[i].reset();
    if (book.kitSets[i] != nullptr) { // nothing of the old kit may go on sounding
        // The engine is told through an empty set, not a null one, with the same fallback to
        // pending as in landKit.
        book.kitSets[i] = std::make_shared<KitSet>();
        if (!engine.players[i]->kit.kitInbox.push(book.kitSets[i]))
            pending[i] = book.kitSets[i];
    }
}

// The pad index travels as the note: pad 3 is sent as note 3.0, at full velocity.
void PlayerKits::playPad(int player, int pad)
{
    if (player < 0 || player >= kPlayers || pad < 0 || pad >= kPads)
        return;
    VoiceEvent on;
    on.kind = VoiceEvent::kTrigger;
    on.note = static_cast<float>(pad);
    on.velocity = 1.0f;
    on.live = true;
    engine.players[static_cast<std::size_t>(player)]->events.push(on);
}

// ---- What the faces show and what plays ----

void PlayerKits::pushKitView(int player)
{
    // Draws nothing for a player outside the visible bank. The record supplies the names and the
    // missing array the pad states, so both must be up to date before the call.
    if (player < 0 || player >= kPlayers)
        return;
    const int strip = stripOf(player);
    if (strip < 0)
        return;
    const auto i = static_cast<std::size_t>(player);
    const KitRecord& record = book.kits[i];
    std::array<KitFace::PadView, kPads> views;
    for (std::size_t k = 0; k < views.size(); ++k) {
        const std::string& path = record.paths[k];
        if (path.empty())
            continue; // empty, no label, no file name
        auto& v = views[k];
        // Handles both kinds of separator. With no slash the whole text is kept, so
        // C:\Kits\kick.wav passes the first cut unchanged and the second leaves kick.wav.
        v.fileName = kitText(path).fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false);
        v.state = missing[i][k] ? PadState::missing : PadState::loaded;
        v.label = kitText(kitgrid::padLabel(path, static_cast<int>(k)));
    }
    host.showKit(strip, record, views);
}

// The book's own level fields may lag behind, since setKit and the controls work on the engine
// state. Anything that saves a kit should read it through here.
PlayerKits::Kit PlayerKits::liveKit(int player) const
{
    if (player < 0 || player >= kPlayers)
        return {};
    const auto i = static_cast<std::size_t>(player);
    KitRecord kit = book.kits[i];
    const auto& live = engine.players[i]->kit;
    for (std::size_t k = 0; k < kit.paths.size(); ++k) {
        kit.volumes[k] = live.padVolume[k].get();
        kit.drives[k] = live.padDrive[k].get();
        kit.ducks[k] = live.padDucks[k].get();
    }
    kit.keySource = live.keySource.get();
    return kit;
}

// Builds the set from samples the host supplies, pad by pad. The optional absent array gets true
// only where a path is named but no sample came back, the same meaning as in landKit.
std::shared_ptr<const KitSet> PlayerKits::kitSetFromCache(const Kit& kit, std::array<bool, kPads>* absent) const
{
    auto set = std::make_shared<KitSet>();
    for (std::size_t k = 0; k < set->pads.size(); ++k) {
        const std::string& path = kit.paths[k];
        if (!path.empty())
            set->pads[k] = host.sceneSample(path);
        if (absent != nullptr)
            (*absent)[k] = !path.empty() && set->pads[k] == nullptr;
    }
    return set;
}

// ---- The ducker key ----

void PlayerKits::releaseKitKey(int player)
{
    if (player < 0 || player >= kPlayers || !keyedDucker[static_cast<std::size_t>(player)])
        return;
    // The claim is dropped before the kick test. If the player's own sample is a kick, the key
    // stays on and no longer counts as set by the kit.
    keyedDucker[static_cast<std::size_t>(player)] = false;
    if (sampleIsKick(player))
        return; // its own kick goes on keying the ducker
    engine.players[static_cast<std::size_t>(player)]->isSidechainSource.set(false);
    diag::log("kit: player " + juce::String(player + 1) + " left KIT, its kick no longer keys the ducker");
}

// A known instrument in the library's tags decides; only without one is it guessed from the path.
// Instrument 0 is the kick in both cases.
bool PlayerKits::sampleIsKick(int player) const
{
    if (player < 0 || player >= kPlayers)
        return false;
    const std::string path = book.samplePaths[static_cast<std::size_t>(player)].toStdString();
    if (path.empty())
        return false;
    if (const library::SampleTags* row = tagStore.find(path); row != nullptr && row->instrument.known())
        return *row->instrument.value == 0;
    const library::SampleTags guessed = library::analyzePath(path);
    return guessed.instrument.known() && *guessed.instrument.value == 0;
}

// ---- Picking, stepping and saving kits ----

void PlayerKits::enterKitDefault(int player)
{
    // Fills a kit only for a player that has none, so returning to KIT does not replace what is
    // there.
    if (player < 0 || player >= kPlayers || book.kits[static_cast<std::size_t>(player)].loaded())
        return;
    const auto i = static_cast<std::size_t>(player);
    // The mask clears the sign bit, so the seed is never negative: -1 becomes 2147483647.
    const unsigned seed = static_cast<unsigned>(juce::Random::getSystemRandom().nextInt() & 0x7fffffff);
    const auto picked = library::pickPadCrates(tagStore, host.buildTarget(), library::Slot {}, seed,
        host.recentPicks(), static_cast<unsigned>(player), library::CrateDepth::standard);
    KitRecord kit; // no name, no paths, unity levels, KICK keys the ducker
    int filled = 0;
    for (std::size_t pad = 0; pad < picked.size(); ++pad) {
        // The whole crate is kept, not just the pick that is loaded, because stepPad walks through
        // it later. Entries without tags or with an unreadable path are left out.
        auto& crate = book.padCrates[i][pad];
        crate.clear();
        for (const auto& entry : picked[pad])
            if (entry.tags != nullptr)
                if (const auto path = pathFromUtf8(entry.tags->path))
                    crate.push_back({*path, 0, entry.wild});
        padCursor[i][pad] = 0;
        if (!crate.empty()) {
            kit.paths[pad] = crate.front().path.toStdString();
            ++filled;
        }
    }
    if (filled == 0) {
        host.setStatus(
            juce::String(juce::CharPointer_UTF8("no drum one-shots in the library \xe2\x80\x94 drop one on a pad")),
            theme::amber);
        return;
    }
    setKit(player, kit, true, "first press, " + juce::String(filled) + " pads from the library", -1, true);
}

// Builds one list of candidates, finds the pad's place on it and moves to the next file that
// exists on disk. The list is rebuilt at each step, so only the cursor is carried over.
void PlayerKits::stepPad(int player, int pad, int direction)
{
    if (player < 0 || player >= kPlayers || pad < 0 || pad >= kPads || direction == 0)
        return;
    const auto i = static_cast<std::size_t>(player);
    const auto k = static_cast<std::size_t>(pad);
    const juce::String word = kitPadWord(pad);

    // The pad's crate, then the library's candidates for the pad, each path once.
    std::vector<std::string> list;
    // The linear search keeps the first occurrence, so a file in both the crate and the library
    // keeps its crate position.
    const auto add = [&list](std::string path) {
        if (!path.empty() && std::find(list.begin(), list.end(), path) == list.end())
            list.push_back(std::move(path));
    };
    for (const auto& pick : book.padCrates[i][k])
        add(pick.path.toStdString());
    const auto rows = library::padCandidates(tagStore, pad);
    library::Slot slot;
    slot.instrument = library::kKitPadTable[k].instrument;
    slot.pad = pad;
    // Asks for as many results as there are rows, so ranking orders the candidates without a
    // shorter limit. The seed depends on the pad alone and is the same at each step.
    for (const auto* row : library::rankedOf(rows, host.buildTarget(), slot, static_cast<unsigned>(pad) | 0x4B495400u,
             static_cast<int>(rows.size()), host.recentPicks(), nullptr))
        add(row->path);

    const int n = static_cast<int>(list.size());
    if (n == 0) {
        host.setStatus("no " + word + " one-shots in the library", theme::amber);
        return;
    }

    // From the pad's current sample (or the last position), past files that are gone.
    int& cursor = padCursor[i][k];
    // The current file wins over the stored position, which may be stale after a drop or a change
    // in the list.
    if (const auto at = std::find(list.begin(), list.end(), book.kits[i].paths[k]); at != list.end())
        cursor = static_cast<int>(at - list.begin());
    bool found = false;
    // At most n tries, so a list of missing files ends the loop. With five entries and the cursor
    // at 4, a step of 1 tries 0, then 1 if that file is gone, and so on.
    for (int tries = 0; tries < n && !found; ++tries) {
        cursor = kitWrap(cursor + direction, n);
        found = kitPadFile(list[static_cast<std::size_t>(cursor)]).has_value();
    }
    if (!found) {
        host.setStatus("every " + word + " on the list is missing from the disk", theme::amber);
        return;
    }

    // The pad takes the stepped file; the status line names its place on the list.
    KitRecord kit = book.kits[i];
    kit.paths[k] = list[static_cast<std::size_t>(cursor)];
    // Only one path differs, so setKit can reuse the other pads' samples. The pad is passed on for
    // the audition, and the key is armed only if the kit had no kick.
    setKit(player, kit, false, "pad " + juce::String(pad + 1) + " step", pad, true);
    host.setStatus(word.toUpperCase() + kitDot + juce::String(cursor + 1) + " of " + juce::String(n), theme::green);
}

// The file is not checked here: one that cannot be loaded shows as missing once the load lands.
void PlayerKits::dropOnPad(int player, int pad, const juce::File& file)
{
    if (player < 0 || player >= kPlayers || pad < 0 || pad >= kPads)
        return;
    KitRecord kit = book.kits[static_cast<std::size_t>(player)];
    kit.paths[static_cast<std::size_t>(pad)] = file.getFullPathName().toStdString();
    setKit(player, kit, false, "drop on pad " + juce::String(pad + 1) + " (" + file.getFileName() + ")", -1, true);
    host.setStatus(kitPadWord(pad).toUpperCase() + kitDot + file.getFileNameWithoutExtension(), theme::green);
}

bool PlayerKits::applyKitByName(int player, const juce::String& name)
{
    if (player < 0 || player >= kPlayers)
        return false;
    const auto kit = store.load(name);
    if (!kit) {
        host.setStatus("no kit called " + name, theme::amber);
        return false;
    }
    const auto i = static_cast<std::size_t>(player);
    // The old crates and positions belonged to the previous kit and would otherwise steer the next
    // pad step.
    for (auto& crate : book.padCrates[i])
        crate.clear();
    padCursor[i] = {};
    const bool yours = store.userKits.contains(name);
    setKit(player, *kit, true, "kit " + name + (yours ? " (yours)" : " (producer's)"), -1, true);
    auto& state = *engine.players[i];
    if (const int old = state.mode.get(); old != kKitMode) {
        // landKit arms the ducker key only in KIT mode, so the mode has to be set before the load
        // lands.
        state.mode.set(kKitMode);
        host.modeChanged(player, old, kKitMode);
    }
    if (const int strip = stripOf(player); strip >= 0)
        host.syncStrip(strip);
    return true;
}

void PlayerKits::cycleKit(int strip, int direction)
{
    const int player = playerOf(strip);
    if (strip < 0 || player >= kPlayers)
        return;
    // Rescanned first, so kits added or removed since the last press are counted. The user's kits
    // come first, and a producer's kit with the same name is left out.
    store.rescan();
    juce::StringArray list = store.userKits;
    for (const auto& name : store.producerKits)
        if (!list.contains(name))
            list.add(name);
    if (list.isEmpty()) {
        host.setStatus(
            juce::String(juce::CharPointer_UTF8("no kits saved yet \xe2\x80\x94 SAVE AS\xe2\x80\xa6 keeps one")),
            theme::amber);
        return;
    }
    const int n = list.size();
    const int at = list.indexOf(kitText(book.kits[static_cast<std::size_t>(player)].name));
    // A kit that is on the list moves on from its place. One that is not starts at an end: of five
    // kits, direction 1 gives index 0 and -1 gives 4.
    const int next = at >= 0 ? kitWrap(at + direction, n) : kitWrap(direction > 0 ? direction - 1 : direction, n);
    if (applyKitByName(player, list[next]))
        host.setStatus(list[next] + kitDot + juce::String(next + 1) + " of " + juce::String(n), theme::green);
}

bool PlayerKits::writeKit(int player, const juce::String& name)
{
    if (player < 0 || player >= kPlayers)
        return false;
    // Judged from the lists as they stand before the save, and used only to word the status line.
    const bool moved = store.producerKits.contains(name) && !store.userKits.contains(name);
    const juce::String ending = moved ? " into your kits (moved from the producer's)" : " to your kits";
    juce::String error;
    if (!store.saveUser(name, liveKit(player), error)) {
        host.setStatus("kit not saved: " + error, theme::red);
        return false;
    }
    // The record takes the new name only after the file is written, so a failed save leaves the
    // old name on the face.
    book.kits[static_cast<std::size_t>(player)].name = name.toStdString();
    host.setStatus("saved " + name + ending, theme::green);
    diag::log("kit: player " + juce::String(player + 1) + " saved " + name + " -> "
        + store.fileFor(store.folder, name).getFullPathName());
    pushKitView(player);
    return true;
}

void PlayerKits::saveKit(int strip, bool asNew)
{
    const int player = playerOf(strip);
    if (strip < 0 || player >= kPlayers || engine.players[static_cast<std::size_t>(player)]->mode.get() != kKitMode)
        return;
    store.rescan();
    const juce::String current = kitText(book.kits[static_cast<std::size_t>(player)].name);
    // A plain save of a kit already in the store writes over it without asking. A new, unnamed or
    // no longer listed kit goes through the name prompt.
    if (!asNew && current.isNotEmpty() && (store.userKits.contains(current) || store.producerKits.contains(current))) {
        writeKit(player, current);
        return;
    }

    // The name, then (for one of the user's own kits) the question before replacing it.
    auto named = [this, token = std::weak_ptr<bool>(alive), player](std::optional<juce::String> text) {
        // The answer may come after this object is gone, so the token is tested before anything
        // else. An absent text means the prompt was dismissed.
        if (token.expired() || !text)
            return;
        // Cleaned before the lookup, so the name compared is the one that would be written.
        const juce::String name = KitStore::cleanName(*text);
        if (name.isEmpty()) {
            host.setStatus("no name, so nothing was saved", theme::amber);
            return;
        }
        // Only the user's own kits need the question; a name found just among the producer's kits
        // is saved directly.
        if (!store.userKits.contains(name)) {
            writeKit(player, name);
            return;
        }
        host.askReplace("Replace " + name + "?", "You already have a kit called " + name + ".",
            [this, token, player, name](bool yes) {
                if (!token.expired() && yes)
                    writeKit(player, name);
            });
    };
    const juce::String message = "A name for this kit, up to " + juce::String(kitfile::kMaxName) + " letters or digits.";
    host.askName("Save kit", message, current.isEmpty() ? juce::String("MY KIT") : current, std::move(named));
}

// ---- The scripted kit hooks ----

void PlayerKits::runHooks()
{
    // Each action is copied into its timer, and a negative delay is treated as 0. The token lets
    // timers that fire too late do nothing.
    for (const auto& action : hooks::kitHookPlan(hooks::value))
        juce::Timer::callAfterDelay(std::max(0, action.delayMs), [this, token = std::weak_ptr<bool>(alive), action] {
            if (!token.expired())
                runHookAction(action);
        });
}

void PlayerKits::runHookAction(const hooks::KitAction& a)
{
    using Kind = hooks::KitAction::Kind;
    // The strip is clamped for the host calls. The player is taken from the strip as given, so an
    // out-of-range save or step is ignored, not moved to another player.
    const int strip = std::clamp(a.strip, 0, kStrips - 1);
    const int player = playerOf(a.strip);
    switch (a.kind) {
    case Kind::kitButtons:
        for (const int s : a.strips)
            host.pressKitButton(s);
        break;
    case Kind::open:
        for (const auto& [s, name] : a.opens)
            if (playerOf(s) < kPlayers)
                applyKitByName(playerOf(s), kitText(name));
        break;
    case Kind::save:
        if (player < kPlayers)
            writeKit(player, KitStore::cleanName(kitText(a.name)));
        break;
    case Kind::cycle:
        cycleKit(a.strip, a.direction);
        break;
    case Kind::step:
        if (player < kPlayers)
            stepPad(player, a.pad, a.direction);
        break;
    case Kind::drop: {
        const auto face = host.kitFaceBounds(strip);
        // The drop point is given as fractions of the face: with a left edge of 100, a width of
        // 200 and fx of 0.25, x is 150.
        const int x = face.getX() + static_cast<int>(std::lround(a.fx * face.getWidth()));
        const int y = face.getY() + static_cast<int>(std::lround(a.fy * face.getHeight()));
        diag::log("hook: kit drop at " + juce::String(x) + "," + juce::String(y) + " on strip "
            + kitText(a.stripText) + ": " + kitText(a.path));
        host.dropFile(strip, kitText(a.path), x, y);
        break;
    }
    case Kind::project: {
        const juce::File file = host.hookFile(a.path);
        juce::String error;
        // The save is attempted only when there is a file; otherwise the log gets its own reason
        // below.
        const bool saved = file != juce::File() && host.saveProject(file, error);
        if (file == juce::File())
            error = "no path";
        diag::log("hook: kit project " + (saved ? juce::String("saved ") : "NOT saved (" + error + ") ")
            + file.getFileName());
        break;
    }
    case Kind::pad:
        host.pressPadControl(strip, a.pad, a.action);
        diag::log("hook: kit pad " + kitText(a.padText) + " " + kitText(a.action) + " on strip "
            + kitText(a.stripText));
        break;
    case Kind::geometry:
        // Strips for which the host returns no layout are skipped in the log.
        for (int s = 0; s < kStrips; ++s)
            if (const auto layout = host.describeKitFace(s))
                diag::log("kit geom: strip " + juce::String(s + 1) + " " + *layout);
        if (const auto layout = host.describeEditKit())
            diag::log("kit geom: edit " + *layout);
        break;
    }
}

} // namespace jorv::ui
