/*
 * Puts synth presets on players, steps through them, saves a player's sound as one, and takes a
 * player back out of synth play. Applying, cycling and the scripted hooks meet in
 * applySynthPreset, and each save ends in writeSynthPreset, so the mode change, the log line and
 * the strip refresh are done in one place. The chosen flag of each player is shared by these
 * paths: once set, enterSynthDefault leaves the sound alone. Delayed work and dialog answers hold
 * a weak token and do nothing once this object is gone.
 */
#include "ui/strips/PlayerSynthPresets.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "automation/hooks/HookValues.h"
#include "jorv/library/Instruments.h"
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <utility>

namespace jorv::ui {
namespace {

// The play mode is held as a plain int in the player's state, so the enum values are cast once
// here for comparing and setting.
constexpr int kSynthPlayMode = static_cast<int>(PlayMode::Synth);
constexpr int kSynthKitMode = static_cast<int>(PlayMode::Kit);
constexpr int kSynthLoopMode = static_cast<int>(PlayMode::Loop);
constexpr int kSynthOneShotMode = static_cast<int>(PlayMode::OneShot);

// The sound a patch makes, whatever the player's chord flag says.
bool synthIsDefaultSound(synth::SynthPatch patch)
{
    // The patch is a copy, so clearing its chord flag leaves the caller's patch as it was. A
    // player with nothing but the chord flag changed still counts as having the default sound.
    patch.poly = false;
    return patch == synth::SynthPatch();
}

} // namespace

PlayerSynthPresets::PlayerSynthPresets(Engine& e, PlayerBook& b, SynthPresetStore& s, PlayerSynthPresetsHost& h)
    : engine(e)
    , book(b)
    , store(s)
    , host(h)
{
}

// ---- Putting a preset on a player ----

bool PlayerSynthPresets::applySynthPreset(int player, const juce::String& name)
{
    if (player < 0 || player >= kPlayers)
        return false;
    // The user's presets are asked first, so one of the same name hides the factory preset.
    std::optional<synth::SynthPatch> patch = store.user(name);
    if (!patch) {
        if (const auto* factory = synth::factoryPreset(name.toStdString()))
            patch = synth::parsePatch(factory->text);
    }
    if (!patch) {
        host.setStatus("no preset called " + name, theme::amber);
        return false;
    }

    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    // Mode and chord flag are read before the patch goes in, because the steps below compare
    // against what the player was doing until now.
    const int mode = state.mode.get();
    const bool wasSynth = mode == kSynthPlayMode;
    const bool wasPoly = state.poly.get();
    synth::applyPatch(state, *patch, !wasSynth, true);
    // Needed only when going from chords to a single voice: keys recorded as held under the old
    // patch would otherwise stay held. The keys are cleared before the generation is raised.
    if (wasPoly && !patch->poly) {
        // The synth lets go of the chord notes it was holding.
        for (auto& word : state.heldKeys)
            word.store(0, std::memory_order_relaxed);
        state.voiceGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    // Set even when the preset equals the default sound, so a deliberate pick is not replaced by
    // enterSynthDefault later.
    chosen[i] = true;
    if (!wasSynth) {
        state.mode.set(kSynthPlayMode);
        host.modeChanged(player, mode, kSynthPlayMode);
    }
    const bool yours = store.userPresets.indexOf(name) >= 0;
    diag::log("synth: player " + juce::String(player + 1) + " preset " + name + (yours ? " (yours)" : " (factory)"));
    // Strips exist only for the bank on screen. Player 13 is strip 5 of bank 1, so it is refreshed
    // only while bank() is 1; a player elsewhere changes without touching the interface.
    if (player / kStrips == host.bank()) {
        const int strip = player % kStrips;
        host.syncStrip(strip);
        host.pollEditSynth(strip);
    }
    return true;
}

// Gives a player a first sound to suit its instrument, unless one was chosen or its patch already
// differs from the default. The play mode is not changed here.
void PlayerSynthPresets::enterSynthDefault(int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    if (chosen[i] || !synthIsDefaultSound(synth::capturePatch(state)))
        return;
    // A negative instrument means none is set, so the family's default stands in. The family is
    // clamped to 0-7 before it indexes the table: a stored 9 reads entry 7.
    int instrument = book.instrument[i];
    if (instrument < 0)
        instrument = library::kFamilies[static_cast<std::size_t>(std::clamp(book.family[i], 0, 7))].defaultInstrument;
    const synth::FactoryPreset* preset = nullptr;
    if (instrument >= 0 && instrument < library::kInstrumentCount)
        preset = synth::factoryPresetForInstrument(library::kInstruments[static_cast<std::size_t>(instrument)]);
    // Reached when the instrument has no factory preset or lies outside the table. Instruments 0
    // and 1 fall back to one sound, the others to another.
    if (preset == nullptr)
        preset = synth::factoryPreset(instrument == 0 || instrument == 1 ? "808" : "TRANCE PLUCK");
    // Returning before the flag is set lets a later call try again.
    if (preset == nullptr)
        return;
    synth::applyPatch(state, synth::parsePatch(preset->text), true, true);
    chosen[i] = true;
    diag::log("synth: player " + juce::String(player + 1) + " first sound " + fromUtf8(preset->name));
}

// Steps a strip's player through the user's presets followed by the factory ones, wrapping at both
// ends. No index is kept: the position is found from the name the synth holds now.
void PlayerSynthPresets::cycleSynthPreset(int strip, int step)
{
    const int player = playerOf(strip);
    if (strip < 0 || strip >= kStrips || player >= kPlayers)
        return;
    // Rescanned before the list is copied, so the step works on the store's current presets.
    store.rescan();
    juce::StringArray list = store.userPresets;
    for (const auto& preset : synth::factoryPresets())
        list.add(fromUtf8(preset.name));
    const int n = list.size();
    const juce::String current = fromUtf8(engine.players[static_cast<std::size_t>(player)]->synth.name());
    // An unknown name starts just outside the list: stepping by 1 goes from -1 to entry 0, and
    // stepping by -1 goes from 0 round to the last entry.
    int at = list.indexOf(current);
    if (at < 0)
        at = step > 0 ? -1 : 0;
    // The remainder of a negative number is negative in C++, hence the second wrap. With 12
    // presets, at 0 and step -1: -1 % 12 is -1, plus 12 is 11, the last entry.
    const int target = ((at + step) % n + n) % n;
    const juce::String name = list[target];
    // On failure applySynthPreset has already put its own message in the status, so nothing is
    // written over it.
    if (applySynthPreset(player, name))
        host.setStatus(name + juce::String(juce::CharPointer_UTF8("  \xc2\xb7  ")) + juce::String(target + 1) + " of "
                + juce::String(n),
            theme::green);
}

// Works out the flag from the patch the player holds, so it must run after the opened sound is in
// place. An opened default sound leaves the player open to a first sound from enterSynthDefault.
void PlayerSynthPresets::soundOpened(int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    chosen[i] = !synthIsDefaultSound(synth::capturePatch(*engine.players[i]));
}

// ---- Saving ----

bool PlayerSynthPresets::writeSynthPreset(int player, const juce::String& name)
{
    if (player < 0 || player >= kPlayers)
        return false;
    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    juce::String error;
    // The name is used as given, so callers clean it first. A failed save returns before the
    // player's name or flag changes.
    if (!store.save(name, synth::capturePatch(state), error)) {
        host.setStatus("preset not saved: " + error, theme::red);
        return false;
    }
    // The player takes the saved name, which is how cycling and the next SAVE recognise the
    // preset.
    state.synth.storeName(name.toStdString());
    chosen[i] = true;
    host.setStatus("saved " + name + " to your presets", theme::green);
    diag::log("synth: player " + juce::String(player + 1) + " saved preset " + name + " -> "
        + store.folder.getChildFile(name + ".jorvsynth").getFullPathName());
    if (player / kStrips == host.bank())
        host.syncStrip(player % kStrips);
    return true;
}

// SAVE writes straight over a preset of the user's own; SAVE AS, or a sound that is not the
// user's, goes through the name dialog and, for a name already taken, a second question.
void PlayerSynthPresets::saveSynthPreset(int strip, bool asNew)
{
    const int player = playerOf(strip);
    if (strip < 0 || strip >= kStrips || player >= kPlayers)
        return;
    auto& state = *engine.players[static_cast<std::size_t>(player)];
    if (state.mode.get() != kSynthPlayMode)
        return;
    const juce::String current = fromUtf8(state.synth.name());
    const bool isUsers = store.userPresets.indexOf(current) >= 0;
    if (!asNew && isUsers) {
        writeSynthPreset(player, current);
        return;
    }
    // A sound named 808 that is not the user's is proposed as "808 2", passed through cleanName. A
    // user's own name is proposed unchanged, and accepting it leads to the replace question.
    const juce::String proposal = isUsers ? current : SynthPresetStore::cleanName(current + " 2");
    const juce::String message
        = "A name for this sound, up to " + juce::String(SynthPresetStore::kMaxName) + " letters or digits.";
    // The player is captured rather than the strip, so changing bank while the dialog is open does
    // not redirect the save. The sound is captured when the answer arrives, not when the dialog
    // opens.
    host.askName("Save preset", message, proposal,
        [this, token = std::weak_ptr<bool>(alive), player](std::optional<juce::String> typed) {
            // The token is tested before any member is touched; an empty answer means the dialog
            // was cancelled.
            if (token.expired() || !typed)
                return;
            const juce::String name = SynthPresetStore::cleanName(*typed);
            if (name.isEmpty()) {
                host.setStatus("no name, so nothing was saved", theme::amber);
                return;
            }
            if (SynthPresetStore::isFactory(name)) {
                host.setStatus(name + " is a factory preset; choose another name", theme::amber);
                return;
            }
            if (store.userPresets.indexOf(name) < 0) {
                writeSynthPreset(player, name);
                return;
            }
            host.askReplace("Replace " + name + "?", "You already have a preset called " + name + ".",
                [this, token, player, name](bool yes) {
                    // Tested again, since this object may have gone while the second question was
                    // open.
                    if (!token.expired() && yes)
                        writeSynthPreset(player, name);
                });
        });
}

// ---- Leaving SYNTH ----

void PlayerSynthPresets::leaveSynthForInstrument(int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    if (state.mode.get() != kSynthPlayMode)
        return;
    // If the player came to SYNTH from KIT, the mode before KIT is used, so it lands on neither.
    // With KIT before SYNTH and ONE-SHOT before KIT, it returns to ONE-SHOT.
    int back = book.mirrors[i].modeBeforeSynth;
    if (back == kSynthKitMode)
        back = book.mirrors[i].modeBeforeKit;
    // Falls back to LOOP when the remembered mode is still SYNTH or KIT, or is out of range.
    if (back == kSynthPlayMode || back == kSynthKitMode || back < 0 || back > kSynthKitMode)
        back = kSynthLoopMode;
    state.mode.set(back);
    host.modeChanged(player, kSynthPlayMode, back);
    if (player / kStrips != host.bank())
        return;
    const int strip = player % kStrips;
    host.syncStrip(strip);
    if (book.samples[i] == nullptr)
        host.cycleSample(strip, 0);
}

// ---- The scripted synth hooks ----

void PlayerSynthPresets::runAt(std::optional<int> ms, std::function<void()> action)
{
    // Without a time the action runs before this returns; with one, even 0, it runs later from the
    // message loop. Negative times count as 0.
    if (!ms) {
        action();
        return;
    }
    juce::Timer::callAfterDelay(
        std::max(*ms, 0), [token = std::weak_ptr<bool>(alive), action = std::move(action)] {
            if (!token.expired())
                action();
        });
}

void PlayerSynthPresets::runHooks()
{
    namespace sh = synthhooks;
    // The plan is local, so each action below copies the items it needs. Strips become players
    // only when an action runs, using the bank shown at that moment.
    const sh::Plan plan = sh::readPlan([](const char* name) { return hooks::value(name); });

    if (plan.presets)
        runAt(plan.presetsAt(), [this, items = *plan.presets] {
            for (const auto& item : items)
                applySynthPreset(playerOf(item.strip), fromUtf8(item.name));
        });

    if (plan.sustains)
        runAt(plan.sustainAt(), [this, items = *plan.sustains] { holdSustains(items); });

    if (plan.menu) {
        const sh::MenuPress menu = *plan.menu;
        runAt(menu.at, [this, strip = menu.strip] { host.pressPresetName(strip); });
        // The second press comes 1200 ms after the first, at 4200 for a first press at 3000, and
        // logs whether the list is open before pressing.
        if (menu.secondPress)
            runAt(menu.at + 1200, [this, strip = menu.strip] {
                diag::log(juce::String("hook: preset menu second press, list open = ")
                    + (host.presetListOpen(strip) ? "yes" : "no"));
                host.pressPresetName(strip);
            });
    }

    if (plan.page)
        runAt(plan.pageAt(), [this, page = *plan.page] { host.openSynthPage(page.strip, page.page); });

    if (plan.cards)
        runAt(plan.cardsAt(), [this, items = *plan.cards] {
            for (const auto& item : items)
                host.showSynthCard(item.strip, item.page);
        });

    if (plan.geomAt)
        runAt(*plan.geomAt, [this] { logGeometry(); });

    if (plan.save)
        runAt(plan.saveAt(), [this, save = *plan.save] {
            // Saves directly, without the dialog's factory and replace checks, so the name is
            // cleaned here.
            writeSynthPreset(playerOf(save.strip), SynthPresetStore::cleanName(fromUtf8(save.name)));
        });
}

// Each item's strip plays ONE-SHOT with its sustain loop on, between the item's markers when
// it gives them.
void PlayerSynthPresets::holdSustains(const std::vector<synthhooks::SustainItem>& items)
{
    for (const auto& item : items) {
        const int p = playerOf(item.strip);
        if (p >= kPlayers)
            continue;
        auto& state = *engine.players[static_cast<std::size_t>(p)];
        // Goes through the strip's own button instead of setting the mode directly.
        if (state.mode.get() != kSynthOneShotMode)
            host.pressOneShot(item.strip);
        if (item.markers) {
            state.markerLS.set(static_cast<float>(item.start));
            state.markerLE.set(static_cast<float>(item.end));
        }
        // The controls are asked after the press above, and the loop is switched on only if they
        // are in ONE-SHOT. A loop already on is left alone and reports no edit.
        if (!state.sustainLoop.get() && host.controlsInOneShot(item.strip)) {
            state.sustainLoop.set(true);
            host.controlsEdited(item.strip);
        }
    }
}

// Logs the layout of each synth face that reports one; a face that returns nothing is skipped.
void PlayerSynthPresets::logGeometry()
{
    for (int s = 0; s < kStrips; ++s)
        if (const auto layout = host.describeSynthFace(s))
            diag::log("synth geom: strip " + juce::String(s + 1) + " " + *layout);
    if (const auto layout = host.describeEditSynth())
        diag::log("synth geom: edit " + *layout);
}

} // namespace jorv::ui
