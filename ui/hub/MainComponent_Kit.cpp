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
#include "jorv/library/RowGuess.h"
#include "ui/edit/EditWindow.h"
#include "ui/project/FileKinds.h"
#include "ui/project/SampleLoad.h"
#include "ui/strips/KitGrid.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>
#include <cmath>

namespace diag = jorv::ui::diag;

namespace {

using KitRecord = jorv::SessionData::Player::Kit;
using PadSamples = std::array<std::shared_ptr<const jorv::SampleData>, jorv::KitSet::kPads>;

// A path held as bytes, as the framework's text (bounded: a path that is not UTF-8 reads no
// further than its own bytes).
juce::String kitText(const std::string& bytes)
{
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

// The sound file a pad path names: an absolute path to a regular file, else none.
std::optional<juce::File> kitPadFile(const std::string& path)
{
    const juce::String text = kitText(path);
    if (text.isEmpty() || !juce::File::isAbsolutePath(text))
        return std::nullopt;
    const juce::File file(text);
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
    KitRecord& record = playerKits[i];
    auto& state = *engine.players[i];

    // 2. Pads whose file is the one their sample was decoded from keep that sample.
    PadSamples reused {};
    if (const auto& set = kitSets[i]; set != nullptr)
        for (std::size_t k = 0; k < reused.size(); ++k) {
            const std::string& path = kit.paths[k];
            const auto& sample = set->pads[k];
            if (!path.empty() && sample != nullptr && path == record.paths[k] && sample->path == path)
                reused[k] = sample;
        }

    // 3. A step or a drop arms the key only for a kit that had no kick before.
    if (!applyLevels && armKey)
        armKey = record.paths[0].empty();

    // 4, 5.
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

    // 6, 7. The decode, on a worker of its own.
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
    // 1. A newer load made this one void.
    if (player < 0 || player >= kPlayers || set == nullptr)
        return;
    const auto i = static_cast<std::size_t>(player);
    if (kitSerial[i] != serial)
        return;
    auto& state = *engine.players[i];

    // 2, 3.
    kitSets[i] = set;
    kitMissing[i] = missing;
    if (state.kit.kitInbox.push(set))
        pendingKits[i].reset();
    else
        pendingKits[i] = set;

    // 4. The kit's kick (or the whole kit) keys the ducker.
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

    // 5.
    const KitRecord& record = playerKits[i];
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

    // 6.
    pushKitView(player);

    // 7. While stopped, the stepped pad sounds once and flashes.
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
    const KitRecord& record = playerKits[i];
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
    KitRecord kit = playerKits[i];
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
    const std::string path = samplePaths[static_cast<std::size_t>(player)].toStdString();
    if (path.empty())
        return false;
    if (const jorv::library::SampleTags* row = tagLibrary.store.find(path); row != nullptr && row->instrument.known())
        return *row->instrument.value == 0;
    const jorv::library::SampleTags guessed = jorv::library::analyzePath(path);
    return guessed.instrument.known() && *guessed.instrument.value == 0;
}

// ---- Picking, stepping and saving kits ----

void MainComponent::enterKitDefault(int) { }
void MainComponent::stepPad(int, int, int) { }
void MainComponent::dropOnPad(int, int, const juce::File&) { }
bool MainComponent::applyKitByName(int, const juce::String&)
{
    return false;
}
void MainComponent::cycleKit(int, int) { }
bool MainComponent::writeKit(int, const juce::String&)
{
    return false;
}
void MainComponent::saveKit(int, bool) { }
void MainComponent::runKitHooks() { }
