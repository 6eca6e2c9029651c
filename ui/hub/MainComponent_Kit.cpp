// Kits on a player: each player's kit record and the decoded samples behind it, loading a kit
// (its pads decode on a one-shot worker; the landing hands the set to the engine's kit ring
// from the message thread, or keeps it for the 40 ms poll to retry), the pad views of the kit
// faces, the ducker key a kit's kick arms and releases, and the kit as it plays now.
//
// A pad keeps its decoded sample across loads only when that sample was decoded from the very
// path the pad is given now: the record already holds the paths of a load still decoding, so
// comparing with the record alone could pair a pad with the file of another load.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "automation/hooks/HookValues.h"
#include "automation/hooks/KitHooks.h"
#include "jorv/harmony/ChordNames.h"
#include "jorv/library/KitPadTable.h"
#include "jorv/library/RowGuess.h"
#include "jorv/pick/Crates.h"
#include "jorv/pick/Ranking.h"
#include "services/master/MasterRules.h"
#include "services/project/FileKinds.h"
#include "services/project/SampleLoad.h"
#include "services/project/SessionFile.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/master/MasterBar.h"
#include "ui/strips/KitGrid.h"
#include "ui/strips/PlayerControls.h"
#include "ui/strips/PresetBoxes.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>
#include <cmath>

namespace diag = jorv::ui::diag;

namespace {

using KitRecord = jorv::SessionData::Player::Kit;
using PadSamples = std::array<std::shared_ptr<const jorv::SampleData>, jorv::KitSet::kPads>;

// A name held as bytes, as the framework's text.
juce::String kitText(const std::string& bytes)
{
    return jorv::ui::fromUtf8(bytes);
}

// The sound file a pad path names: an absolute path (of path text) to a regular file, else none.
std::optional<juce::File> kitPadFile(const std::string& path)
{
    const auto text = jorv::ui::pathFromUtf8(path);
    if (!text || text->isEmpty() || !juce::File::isAbsolutePath(*text))
        return std::nullopt;
    const juce::File file(*text);
    if (!jorv::ui::isRegularFile(file))
        return std::nullopt;
    return file;
}

float kitLevel(float v, float lo, float hi, float fallback)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

bool kitSounds(const std::shared_ptr<const jorv::SampleData>& s)
{
    return s != nullptr && s->frames >= 1;
}

} // namespace

// ---- Loading ----

void MainComponent::setKit(
    int player, const KitRecord& kit, bool applyLevels, const juce::String& label, int auditionPad, bool armKey)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    KitRecord& record = book.kits[i];
    auto& state = *engine.players[i];

    // Pads whose file is the one their sample was decoded from keep that sample.
    PadSamples reused {};
    if (const auto& set = book.kitSets[i]; set != nullptr)
        for (std::size_t k = 0; k < reused.size(); ++k) {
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
            state.kit.padVolume[k].set(kitLevel(kit.volumes[k], 0.0f, jorv::KitState::kMaxPadVolume, 1.0f));
            state.kit.padDrive[k].set(kitLevel(kit.drives[k], 0.0f, 1.0f, 0.0f));
            state.kit.padDucks[k].set(kit.ducks[k]);
        }
        state.kit.keySource.set(static_cast<std::uint8_t>(std::clamp(kit.keySource, 0, 2)));
    }

    // The decode, on a worker of its own.
    const int serial = ++kitSerial[i];
    juce::Thread::launch([safe = juce::Component::SafePointer<MainComponent>(this), stop = kitLoadsStop.flag, player,
                             serial, paths = kit.paths, reused, label, auditionPad, armKey] {
        auto set = std::make_shared<jorv::KitSet>();
        std::array<bool, 8> missing {};
        for (std::size_t k = 0; k < paths.size(); ++k) {
            if (paths[k].empty())
                continue;
            std::shared_ptr<const jorv::SampleData> sample = reused[k];
            if (sample == nullptr && !stop->load())
                if (const auto file = kitPadFile(paths[k]))
                    sample = jorv::loadSample(*file);
            set->pads[k] = sample;
            missing[k] = sample == nullptr;
        }
        if (stop->load())
            return;
        juce::MessageManager::callAsync([safe, player, serial, set, missing, label, auditionPad, armKey] {
            if (auto* self = safe.getComponent())
                self->landKit(player, serial, set, missing, label, auditionPad, armKey);
        });
    });
}

void MainComponent::landKit(int player, int serial, std::shared_ptr<const jorv::KitSet> set,
    std::array<bool, 8> missing, const juce::String& label, int auditionPad, bool armKey)
{
    // A newer load made this one void.
    if (player < 0 || player >= kPlayers || set == nullptr)
        return;
    const auto i = static_cast<std::size_t>(player);
    if (kitSerial[i] != serial)
        return;
    auto& state = *engine.players[i];

    // The set goes to the engine; when its inbox is full, the set waits for the retry.
    book.kitSets[i] = set;
    kitMissing[i] = missing;
    jorv::readyKitStore(state.kit);
    if (state.kit.kitInbox.push(set))
        pendingKits[i].reset();
    else
        pendingKits[i] = set;

    // The kit's kick (or the whole kit) keys the ducker.
    if (armKey && state.mode.get() == 4 && !state.isSidechainSource.get()) {
        const int key = state.kit.keySource.get();
        const bool sounding = key == 0 ? kitSounds(set->pads[0])
            : key == 1                 ? std::any_of(set->pads.begin(), set->pads.end(), kitSounds)
                                       : false;
        if (sounding) {
            state.isSidechainSource.set(true);
            kitKeyedDucker[i] = true;
        }
    }

    const KitRecord& record = book.kits[i];
    const int held = static_cast<int>(
        std::count_if(set->pads.begin(), set->pads.end(), [](const auto& s) { return s != nullptr; }));
    const int gone = static_cast<int>(std::count(missing.begin(), missing.end(), true));
    juce::String line = "kit: player " + juce::String(player + 1) + " " + label
        + juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 "))
        + (record.name.empty() ? juce::String("NEW KIT") : kitText(record.name)) + ", " + juce::String(held)
        + " of 8 pads";
    if (gone > 0)
        line << ", " << gone << " missing";
    if (pendingKits[i] != nullptr)
        line << " (ring full, retrying)";
    diag::log(line);

    pushKitView(player);

    // While stopped, the stepped pad sounds once and flashes.
    if (auditionPad < 0 || transport.playing.load(std::memory_order_relaxed))
        return;
    if (auditionPad < 8)
        playPad(player, auditionPad);
    const int strip = player - bank * kStrips;
    if (strip >= 0 && strip < kStrips) {
        strips[static_cast<std::size_t>(strip)]->kitFace.flashPad(auditionPad);
        if (editWindow != nullptr && focusStrip == strip)
            editWindow->kitFace.flashPad(auditionPad);
    }
}

void MainComponent::retryKits()
{
    for (int p = 0; p < kPlayers; ++p) {
        auto& waiting = pendingKits[static_cast<std::size_t>(p)];
        if (waiting != nullptr && engine.players[static_cast<std::size_t>(p)]->kit.kitInbox.push(waiting))
            waiting.reset();
    }
}

// ---- What the faces show ----

void MainComponent::pushKitView(int player)
{
    const int strip = player - bank * kStrips;
    if (player < 0 || player >= kPlayers || strip < 0 || strip >= kStrips)
        return;
    const auto i = static_cast<std::size_t>(player);
    const KitRecord& record = book.kits[i];
    std::array<jorv::ui::KitFace::PadView, 8> views;
    for (std::size_t k = 0; k < views.size(); ++k) {
        const std::string& path = record.paths[k];
        if (path.empty())
            continue; // empty, no label, no file name
        auto& v = views[k];
        v.fileName = kitText(path).fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false);
        v.state = kitMissing[i][k] ? jorv::ui::PadState::missing : jorv::ui::PadState::loaded;
        v.label = kitText(jorv::ui::kitgrid::padLabel(path, static_cast<int>(k)));
    }
    strips[static_cast<std::size_t>(strip)]->setKitView(record, views);
    if (editWindow != nullptr && focusStrip == strip) {
        editWindow->kitFace.setPads(views);
        editWindow->kitName = kitText(record.name);
        editWindow->repaint();
    }
}

KitRecord MainComponent::liveKit(int player) const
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

std::shared_ptr<const jorv::KitSet> MainComponent::kitSetFromCache(
    const KitRecord& kit, std::array<bool, 8>* missing) const
{
    auto set = std::make_shared<jorv::KitSet>();
    for (std::size_t k = 0; k < set->pads.size(); ++k) {
        const std::string& path = kit.paths[k];
        if (!path.empty() && scenes != nullptr)
            if (const auto it = scenes->sceneSampleCache.find(path); it != scenes->sceneSampleCache.end())
                set->pads[k] = it->second;
        if (missing != nullptr)
            (*missing)[k] = !path.empty() && set->pads[k] == nullptr;
    }
    return set;
}

// ---- The ducker key ----

void MainComponent::releaseKitKey(int player)
{
    if (player < 0 || player >= kPlayers || !kitKeyedDucker[static_cast<std::size_t>(player)])
        return;
    kitKeyedDucker[static_cast<std::size_t>(player)] = false;
    if (sampleIsKick(player))
        return; // its own kick goes on keying the ducker
    engine.players[static_cast<std::size_t>(player)]->isSidechainSource.set(false);
    diag::log("kit: player " + juce::String(player + 1) + " left KIT, its kick no longer keys the ducker");
}

bool MainComponent::sampleIsKick(int player) const
{
    if (player < 0 || player >= kPlayers)
        return false;
    const std::string path = book.samplePaths[static_cast<std::size_t>(player)].toStdString();
    if (path.empty())
        return false;
    if (const jorv::library::SampleTags* row = tagLibrary.store.find(path); row != nullptr && row->instrument.known())
        return *row->instrument.value == 0;
    const jorv::library::SampleTags guessed = jorv::library::analyzePath(path);
    return guessed.instrument.known() && *guessed.instrument.value == 0;
}

// ---- Picking, stepping and saving kits ----

namespace {

juce::String kitPadWord(int pad)
{
    return jorv::library::kKitPadTable[static_cast<std::size_t>(pad)].name;
}

// The build target of the moment: the producer's sheet with the tempo and the key now.
jorv::library::Target kitTarget(const MainComponent& main)
{
    jorv::library::Target target = main.create->build.sheet.recipe.target;
    target.bpm = static_cast<int>(std::lround(main.transport.bpm()));
    if (main.masterBar != nullptr) {
        target.root = jorv::harmony::pitchName(main.masterBar->keyRoot, false);
        target.scale = jorv::ui::master::moodWord(main.masterBar->mood);
    }
    return target;
}

const jorv::library::RecentRing* kitAvoidRing(const MainComponent& main)
{
    return main.producer.recent ? &*main.producer.recent : nullptr;
}

int kitWrap(int i, int n)
{
    return ((i % n) + n) % n;
}

const juce::String kitDot = juce::String(juce::CharPointer_UTF8("  \xc2\xb7  "));

} // namespace

void MainComponent::sayKit(const juce::String& text, juce::Colour colour)
{
    setStatus(text, colour);
}

void MainComponent::enterKitDefault(int player)
{
    if (player < 0 || player >= kPlayers || book.kits[static_cast<std::size_t>(player)].loaded())
        return;
    const auto i = static_cast<std::size_t>(player);
    const unsigned seed = static_cast<unsigned>(juce::Random::getSystemRandom().nextInt() & 0x7fffffff);
    const auto picked = jorv::library::pickPadCrates(tagLibrary.store, kitTarget(*this), jorv::library::Slot {}, seed,
        kitAvoidRing(*this), static_cast<unsigned>(player), jorv::library::CrateDepth::standard);
    KitRecord kit; // no name, no paths, unity levels, KICK keys the ducker
    int filled = 0;
    for (std::size_t pad = 0; pad < picked.size(); ++pad) {
        auto& crate = book.padCrates[i][pad];
        crate.clear();
        for (const auto& entry : picked[pad])
            if (entry.tags != nullptr)
                if (const auto path = jorv::ui::pathFromUtf8(entry.tags->path))
                    crate.push_back({*path, 0, entry.wild});
        padCursor[i][pad] = 0;
        if (!crate.empty()) {
            kit.paths[pad] = crate.front().path.toStdString();
            ++filled;
        }
    }
    if (filled == 0) {
        sayKit(juce::String(juce::CharPointer_UTF8("no drum one-shots in the library \xe2\x80\x94 drop one on a pad")),
            theme::amber);
        return;
    }
    setKit(player, kit, true, "first press, " + juce::String(filled) + " pads from the library", -1, true);
}

void MainComponent::stepPad(int player, int pad, int direction)
{
    if (player < 0 || player >= kPlayers || pad < 0 || pad >= 8 || direction == 0)
        return;
    const auto i = static_cast<std::size_t>(player);
    const auto k = static_cast<std::size_t>(pad);
    const juce::String word = kitPadWord(pad);

    // The pad's crate, then the library's candidates for the pad, each path once.
    std::vector<std::string> list;
    const auto add = [&list](std::string path) {
        if (!path.empty() && std::find(list.begin(), list.end(), path) == list.end())
            list.push_back(std::move(path));
    };
    for (const auto& pick : book.padCrates[i][k])
        add(pick.path.toStdString());
    const auto rows = jorv::library::padCandidates(tagLibrary.store, pad);
    jorv::library::Slot slot;
    slot.instrument = jorv::library::kKitPadTable[k].instrument;
    slot.pad = pad;
    for (const auto* row : jorv::library::rankedOf(rows, kitTarget(*this), slot,
             static_cast<unsigned>(pad) | 0x4B495400u, static_cast<int>(rows.size()), kitAvoidRing(*this), nullptr))
        add(row->path);

    const int n = static_cast<int>(list.size());
    if (n == 0) {
        sayKit("no " + word + " one-shots in the library", theme::amber);
        return;
    }

    // From the pad's current sample (or the last position), past files that are gone.
    int& cursor = padCursor[i][k];
    if (const auto at = std::find(list.begin(), list.end(), book.kits[i].paths[k]); at != list.end())
        cursor = static_cast<int>(at - list.begin());
    bool found = false;
    for (int tries = 0; tries < n && !found; ++tries) {
        cursor = kitWrap(cursor + direction, n);
        found = kitPadFile(list[static_cast<std::size_t>(cursor)]).has_value();
    }
    if (!found) {
        sayKit("every " + word + " on the list is missing from the disk", theme::amber);
        return;
    }

    // The pad takes the stepped file; the status line names its place on the list.
    KitRecord kit = book.kits[i];
    kit.paths[k] = list[static_cast<std::size_t>(cursor)];
    setKit(player, kit, false, "pad " + juce::String(pad + 1) + " step", pad, true);
    sayKit(word.toUpperCase() + kitDot + juce::String(cursor + 1) + " of " + juce::String(n), theme::green);
}

void MainComponent::dropOnPad(int player, int pad, const juce::File& file)
{
    if (player < 0 || player >= kPlayers || pad < 0 || pad >= 8)
        return;
    KitRecord kit = book.kits[static_cast<std::size_t>(player)];
    kit.paths[static_cast<std::size_t>(pad)] = file.getFullPathName().toStdString();
    setKit(player, kit, false, "drop on pad " + juce::String(pad + 1) + " (" + file.getFileName() + ")", -1, true);
    sayKit(kitPadWord(pad).toUpperCase() + kitDot + file.getFileNameWithoutExtension(), theme::green);
}

bool MainComponent::applyKitByName(int player, const juce::String& name)
{
    if (player < 0 || player >= kPlayers)
        return false;
    const auto kit = kitStore.load(name);
    if (!kit) {
        sayKit("no kit called " + name, theme::amber);
        return false;
    }
    const auto i = static_cast<std::size_t>(player);
    for (auto& crate : book.padCrates[i])
        crate.clear();
    padCursor[i] = {};
    const bool yours = kitStore.userKits.contains(name);
    setKit(player, *kit, true, "kit " + name + (yours ? " (yours)" : " (producer's)"), -1, true);
    auto& state = *engine.players[i];
    if (const int old = state.mode.get(); old != 4) {
        state.mode.set(4);
        playerLoads->refreshSlices(player);
        playerLoads->carryPartAcrossModes(player, old, 4);
    }
    if (const int strip = player - bank * kStrips; strip >= 0 && strip < kStrips)
        strips[static_cast<std::size_t>(strip)]->syncControls();
    return true;
}

void MainComponent::cycleKit(int strip, int direction)
{
    const int player = strip + bank * kStrips;
    if (strip < 0 || player >= kPlayers)
        return;
    kitStore.rescan();
    juce::StringArray list = kitStore.userKits;
    for (const auto& name : kitStore.producerKits)
        if (!list.contains(name))
            list.add(name);
    if (list.isEmpty()) {
        sayKit(juce::String(juce::CharPointer_UTF8("no kits saved yet \xe2\x80\x94 SAVE AS\xe2\x80\xa6 keeps one")),
            theme::amber);
        return;
    }
    const int n = list.size();
    const int at = list.indexOf(kitText(book.kits[static_cast<std::size_t>(player)].name));
    const int next = at >= 0 ? kitWrap(at + direction, n) : kitWrap(direction > 0 ? direction - 1 : direction, n);
    if (applyKitByName(player, list[next]))
        sayKit(list[next] + kitDot + juce::String(next + 1) + " of " + juce::String(n), theme::green);
}

bool MainComponent::writeKit(int player, const juce::String& name)
{
    if (player < 0 || player >= kPlayers)
        return false;
    const bool moved = kitStore.producerKits.contains(name) && !kitStore.userKits.contains(name);
    const juce::String ending = moved ? " into your kits (moved from the producer's)" : " to your kits";
    juce::String error;
    if (!kitStore.saveUser(name, liveKit(player), error)) {
        sayKit("kit not saved: " + error, theme::red);
        return false;
    }
    book.kits[static_cast<std::size_t>(player)].name = name.toStdString();
    sayKit("saved " + name + ending, theme::green);
    diag::log("kit: player " + juce::String(player + 1) + " saved " + name + " -> "
        + kitStore.fileFor(kitStore.folder, name).getFullPathName());
    pushKitView(player);
    return true;
}

void MainComponent::saveKit(int strip, bool saveAs)
{
    const int player = strip + bank * kStrips;
    if (strip < 0 || player >= kPlayers || engine.players[static_cast<std::size_t>(player)]->mode.get() != 4)
        return;
    kitStore.rescan();
    const juce::String current = kitText(book.kits[static_cast<std::size_t>(player)].name);
    if (!saveAs && current.isNotEmpty()
        && (kitStore.userKits.contains(current) || kitStore.producerKits.contains(current))) {
        writeKit(player, current);
        return;
    }

    // The name, then (for one of the user's own kits) the question before replacing it.
    auto named = [safe = juce::Component::SafePointer<MainComponent>(this), player](std::optional<juce::String> text) {
        auto* self = safe.getComponent();
        if (self == nullptr || !text)
            return;
        const juce::String name = jorv::ui::KitStore::cleanName(*text);
        if (name.isEmpty()) {
            self->sayKit("no name, so nothing was saved", theme::amber);
            return;
        }
        if (!self->kitStore.userKits.contains(name)) {
            self->writeKit(player, name);
            return;
        }
        auto replace = [safe, player, name](bool yes) {
            if (auto* again = safe.getComponent(); again != nullptr && yes)
                again->writeKit(player, name);
        };
        const juce::String title = "Replace " + name + "?";
        const juce::String message = "You already have a kit called " + name + ".";
        if (self->dialogs.askReplace)
            self->dialogs.askReplace(title, message, std::move(replace));
        else
            jorv::ui::presetbox::askReplace(title, message, std::move(replace));
    };
    const juce::String message
        = "A name for this kit, up to " + juce::String(jorv::ui::kitfile::kMaxName) + " letters or digits.";
    const juce::String initial = current.isEmpty() ? juce::String("MY KIT") : current;
    if (dialogs.askSaveName)
        dialogs.askSaveName("Save kit", message, initial, std::move(named));
    else
        jorv::ui::presetbox::askName("Save kit", message, initial, std::move(named));
}

// ---- Scripted kit hooks ----

void MainComponent::runKitHooks()
{
    for (const auto& action : jorv::ui::hooks::kitHookPlan(jorv::ui::hooks::value))
        juce::Timer::callAfterDelay(
            std::max(0, action.delayMs), [safe = juce::Component::SafePointer<MainComponent>(this), action] {
                if (auto* self = safe.getComponent())
                    self->runKitAction(action);
            });
}

void MainComponent::runKitAction(const jorv::ui::hooks::KitAction& a)
{
    using Kind = jorv::ui::hooks::KitAction::Kind;
    auto& strip = *strips[static_cast<std::size_t>(std::clamp(a.strip, 0, kStrips - 1))];
    const int player = playerOf(a.strip);
    const auto text = [](const std::string& s) { return kitText(s); };
    switch (a.kind) {
    case Kind::kitButtons:
        for (const int s : a.strips) {
            auto& row = *strips[static_cast<std::size_t>(s)]->controls;
            if (row.kitPill != nullptr && row.kitPill->onClick)
                row.kitPill->onClick();
        }
        break;
    case Kind::open:
        for (const auto& [s, name] : a.opens)
            if (playerOf(s) < kPlayers)
                applyKitByName(playerOf(s), text(name));
        break;
    case Kind::save:
        if (player < kPlayers)
            writeKit(player, jorv::ui::KitStore::cleanName(text(a.name)));
        break;
    case Kind::cycle:
        cycleKit(a.strip, a.direction);
        break;
    case Kind::step:
        if (player < kPlayers)
            stepPad(player, a.pad, a.direction);
        break;
    case Kind::drop: {
        const auto face = strip.kitFace.getBounds();
        const int x = face.getX() + static_cast<int>(std::lround(a.fx * face.getWidth()));
        const int y = face.getY() + static_cast<int>(std::lround(a.fy * face.getHeight()));
        diag::log("hook: kit drop at " + juce::String(x) + "," + juce::String(y) + " on strip " + text(a.stripText)
            + ": " + text(a.path));
        strip.filesDropped(juce::StringArray(text(a.path)), x, y);
        break;
    }
    case Kind::project: {
        const juce::File file = hookFile(a.path);
        const auto extras = project->captureExtras();
        juce::String error;
        const bool saved = file != juce::File()
            && jorv::ui::SessionFile::save(file, project->captureProject(), error, true, &sceneGrid, &extras);
        if (file == juce::File())
            error = "no path";
        diag::log("hook: kit project " + (saved ? juce::String("saved ") : "NOT saved (" + error + ") ")
            + file.getFileName());
        break;
    }
    case Kind::pad: {
        auto& tile = *strip.kitFace.tiles[static_cast<std::size_t>(a.pad)];
        const auto click = [](jorv::ui::Pill& pill) {
            if (pill.onClick)
                pill.onClick();
        };
        if (a.action == "m")
            click(tile.mutePill);
        else if (a.action == "play")
            click(tile.playPill);
        else if (a.action == "sc")
            click(tile.keyPill);
        else if (a.action == "duck" && (a.pad == 1 || a.pad == 2))
            click(tile.duckPill);
        else if (a.action.rfind("drv=", 0) == 0) {
            auto& knob = tile.driveKnob;
            const float v = std::clamp(
                static_cast<float>(jorv::ui::hooks::leadingDecimal(a.action.substr(4))), knob.minimum, knob.maximum);
            if (v != knob.value) {
                knob.value = v;
                if (knob.onChange)
                    knob.onChange(v);
                knob.repaint();
            }
        }
        diag::log("hook: kit pad " + text(a.padText) + " " + text(a.action) + " on strip " + text(a.stripText));
        break;
    }
    case Kind::geometry:
        for (int s = 0; s < kStrips; ++s)
            if (const auto& face = strips[static_cast<std::size_t>(s)]->kitFace; face.isShowing())
                diag::log("kit geom: strip " + juce::String(s + 1) + " " + face.describe());
        if (editWindow != nullptr && editWindow->kitFace.isShowing())
            diag::log("kit geom: edit " + editWindow->kitFace.describe());
        break;
    }
}
