// Synth presets on players: putting a user or factory preset on a player, the first sound a
// player gets when it first enters SYNTH, stepping through the presets, saving a player's
// sound as a user preset (at once, or through the name dialog and the overwrite question),
// leaving SYNTH when an instrument is picked, and the scripted synth hooks. The sound goes
// into the player's live synth controls, which the engine smooths once per block.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "automation/hooks/HookValues.h"
#include "automation/hooks/SynthHooks.h"
#include "jorv/library/Instruments.h"
#include "jorv/synth/FactoryPresets.h"
#include "jorv/synth/SynthPatch.h"
#include "ui/hub/HubEditWindow.h"
#include "ui/strips/PresetBoxes.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

namespace {

constexpr int kSynthPlayMode = static_cast<int>(jorv::PlayMode::Synth);
constexpr int kSynthKitMode = static_cast<int>(jorv::PlayMode::Kit);
constexpr int kSynthLoopMode = static_cast<int>(jorv::PlayMode::Loop);
constexpr int kSynthOneShotMode = static_cast<int>(jorv::PlayMode::OneShot);

// The sound a patch makes, whatever the player's chord flag says.
bool synthIsDefaultSound(jorv::synth::SynthPatch patch)
{
    patch.poly = false;
    return patch == jorv::synth::SynthPatch();
}

} // namespace

// ---- Putting a preset on a player ----

bool MainComponent::applySynthPreset(int player, const juce::String& name)
{
    if (player < 0 || player >= kPlayers)
        return false;
    std::optional<jorv::synth::SynthPatch> patch = synthPresets.user(name);
    if (!patch) {
        if (const auto* factory = jorv::synth::factoryPreset(name.toStdString()))
            patch = jorv::synth::parsePatch(factory->text);
    }
    if (!patch) {
        setStatus("no preset called " + name, theme::amber);
        return false;
    }

    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    const int mode = state.mode.get();
    const bool wasSynth = mode == kSynthPlayMode;
    const bool wasPoly = state.poly.get();
    jorv::synth::applyPatch(state, *patch, !wasSynth, true);
    if (wasPoly && !patch->poly) {
        // The synth lets go of the chord notes it was holding.
        for (auto& word : state.heldKeys)
            word.store(0, std::memory_order_relaxed);
        state.voiceGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    synthChosen[i] = true;
    if (!wasSynth) {
        state.mode.set(kSynthPlayMode);
        playerLoads->refreshSlices(player);
        playerLoads->carryPartAcrossModes(player, mode, kSynthPlayMode);
    }
    const bool yours = synthPresets.userPresets.indexOf(name) >= 0;
    jorv::ui::diag::log(
        "synth: player " + juce::String(player + 1) + " preset " + name + (yours ? " (yours)" : " (factory)"));
    if (player / kStrips == bank) {
        const int strip = player % kStrips;
        strips[static_cast<std::size_t>(strip)]->syncControls();
        if (editWindow != nullptr && focusStrip == strip)
            editWindow->synthPages.poll();
    }
    return true;
}

void MainComponent::enterSynthDefault(int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    if (synthChosen[i] || !synthIsDefaultSound(jorv::synth::capturePatch(state)))
        return;
    int instrument = book.instrument[i];
    if (instrument < 0)
        instrument
            = jorv::library::kFamilies[static_cast<std::size_t>(std::clamp(book.family[i], 0, 7))].defaultInstrument;
    const jorv::synth::FactoryPreset* preset = nullptr;
    if (instrument >= 0 && instrument < jorv::library::kInstrumentCount)
        preset = jorv::synth::factoryPresetForInstrument(
            jorv::library::kInstruments[static_cast<std::size_t>(instrument)]);
    if (preset == nullptr)
        preset = jorv::synth::factoryPreset(instrument == 0 || instrument == 1 ? "808" : "TRANCE PLUCK");
    if (preset == nullptr)
        return;
    jorv::synth::applyPatch(state, jorv::synth::parsePatch(preset->text), true, true);
    synthChosen[i] = true;
    jorv::ui::diag::log(
        "synth: player " + juce::String(player + 1) + " first sound " + jorv::ui::fromUtf8(preset->name));
}

void MainComponent::cycleSynthPreset(int strip, int step)
{
    const int player = playerOf(strip);
    if (strip < 0 || strip >= kStrips || player >= kPlayers)
        return;
    synthPresets.rescan();
    juce::StringArray list = synthPresets.userPresets;
    for (const auto& preset : jorv::synth::factoryPresets())
        list.add(jorv::ui::fromUtf8(preset.name));
    const int n = list.size();
    const juce::String current = jorv::ui::fromUtf8(engine.players[static_cast<std::size_t>(player)]->synth.name());
    int at = list.indexOf(current);
    if (at < 0)
        at = step > 0 ? -1 : 0;
    const int target = ((at + step) % n + n) % n;
    const juce::String name = list[target];
    if (applySynthPreset(player, name))
        setStatus(name + juce::String(juce::CharPointer_UTF8("  \xc2\xb7  ")) + juce::String(target + 1) + " of "
                + juce::String(n),
            theme::green);
}

// ---- Saving ----

bool MainComponent::writeSynthPreset(int player, const juce::String& name)
{
    if (player < 0 || player >= kPlayers)
        return false;
    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    juce::String error;
    if (!synthPresets.save(name, jorv::synth::capturePatch(state), error)) {
        setStatus("preset not saved: " + error, theme::red);
        return false;
    }
    state.synth.storeName(name.toStdString());
    synthChosen[i] = true;
    setStatus("saved " + name + " to your presets", theme::green);
    jorv::ui::diag::log("synth: player " + juce::String(player + 1) + " saved preset " + name + " -> "
        + synthPresets.folder.getChildFile(name + ".jorvsynth").getFullPathName());
    if (player / kStrips == bank)
        strips[static_cast<std::size_t>(player % kStrips)]->syncControls();
    return true;
}

void MainComponent::saveSynthPreset(int strip, bool asNew)
{
    const int player = playerOf(strip);
    if (strip < 0 || strip >= kStrips || player >= kPlayers)
        return;
    auto& state = *engine.players[static_cast<std::size_t>(player)];
    if (state.mode.get() != kSynthPlayMode)
        return;
    const juce::String current = jorv::ui::fromUtf8(state.synth.name());
    const bool isUsers = synthPresets.userPresets.indexOf(current) >= 0;
    if (!asNew && isUsers) {
        writeSynthPreset(player, current);
        return;
    }
    const juce::String proposal = isUsers ? current : jorv::ui::SynthPresetStore::cleanName(current + " 2");
    const juce::String message
        = "A name for this sound, up to " + juce::String(jorv::ui::SynthPresetStore::kMaxName) + " letters or digits.";
    auto ask = dialogs.askSaveName ? dialogs.askSaveName : jorv::ui::presetbox::askName;
    ask("Save preset", message, proposal,
        [safe = juce::Component::SafePointer<MainComponent>(this), player](std::optional<juce::String> typed) {
            auto* self = safe.getComponent();
            if (self == nullptr || !typed)
                return;
            const juce::String name = jorv::ui::SynthPresetStore::cleanName(*typed);
            if (name.isEmpty()) {
                self->setStatus("no name, so nothing was saved", theme::amber);
                return;
            }
            if (jorv::ui::SynthPresetStore::isFactory(name)) {
                self->setStatus(name + " is a factory preset; choose another name", theme::amber);
                return;
            }
            if (self->synthPresets.userPresets.indexOf(name) < 0) {
                self->writeSynthPreset(player, name);
                return;
            }
            auto replace = self->dialogs.askReplace ? self->dialogs.askReplace : jorv::ui::presetbox::askReplace;
            replace("Replace " + name + "?", "You already have a preset called " + name + ".",
                [safe, player, name](bool yes) {
                    if (auto* again = safe.getComponent(); again != nullptr && yes)
                        again->writeSynthPreset(player, name);
                });
        });
}

// ---- Leaving SYNTH ----

void MainComponent::leaveSynthForInstrument(int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto i = static_cast<std::size_t>(player);
    auto& state = *engine.players[i];
    if (state.mode.get() != kSynthPlayMode)
        return;
    int back = book.mirrors[i].modeBeforeSynth;
    if (back == kSynthKitMode)
        back = book.mirrors[i].modeBeforeKit;
    if (back == kSynthPlayMode || back == kSynthKitMode || back < 0 || back > kSynthKitMode)
        back = kSynthLoopMode;
    state.mode.set(back);
    playerLoads->refreshSlices(player);
    playerLoads->carryPartAcrossModes(player, kSynthPlayMode, back);
    if (player / kStrips != bank)
        return;
    const int strip = player % kStrips;
    strips[static_cast<std::size_t>(strip)]->syncControls();
    if (book.samples[i] == nullptr)
        create->picks.cycleSample(strip, 0);
}

// ---- Scripted synth hooks ----

void MainComponent::runSynthHooks()
{
    namespace sh = jorv::ui::synthhooks;
    const sh::Plan plan = sh::readPlan([](const char* name) { return jorv::ui::hooks::value(name); });
    using Action = std::function<void(MainComponent&)>;
    const auto at = [this](std::optional<int> ms, Action action) {
        if (!ms) {
            action(*this);
            return;
        }
        juce::Timer::callAfterDelay(
            std::max(*ms, 0), [safe = juce::Component::SafePointer<MainComponent>(this), action = std::move(action)] {
                if (auto* self = safe.getComponent())
                    action(*self);
            });
    };

    if (plan.presets)
        at(plan.presetsAt(), [items = *plan.presets](MainComponent& m) {
            for (const auto& item : items)
                m.applySynthPreset(m.playerOf(item.strip), jorv::ui::fromUtf8(item.name));
        });

    if (plan.sustains)
        at(plan.sustainAt(), [items = *plan.sustains](MainComponent& m) {
            for (const auto& item : items) {
                const int p = m.playerOf(item.strip);
                if (p >= kPlayers)
                    continue;
                auto& state = *m.engine.players[static_cast<std::size_t>(p)];
                auto& controls = *m.strips[static_cast<std::size_t>(item.strip)]->controls;
                if (state.mode.get() != kSynthOneShotMode && controls.oneShotPill != nullptr
                    && controls.oneShotPill->onClick)
                    controls.oneShotPill->onClick();
                if (item.markers) {
                    state.markerLS.set(static_cast<float>(item.start));
                    state.markerLE.set(static_cast<float>(item.end));
                }
                auto* bound = controls.player;
                if (!state.sustainLoop.get() && bound != nullptr && bound->mode.get() == kSynthOneShotMode) {
                    state.sustainLoop.set(true);
                    controls.sync();
                    if (controls.onControlsChanged)
                        controls.onControlsChanged(controls.slot);
                }
            }
        });

    if (plan.menu) {
        const sh::MenuPress menu = *plan.menu;
        at(menu.at,
            [strip = menu.strip](MainComponent& m) { m.strips[static_cast<std::size_t>(strip)]->pressName(true); });
        if (menu.secondPress)
            at(menu.at + 1200, [strip = menu.strip](MainComponent& m) {
                auto& s = *m.strips[static_cast<std::size_t>(strip)];
                jorv::ui::diag::log(
                    juce::String("hook: preset menu second press, list open = ") + (s.listOpen ? "yes" : "no"));
                s.pressName(true);
            });
    }

    if (plan.page)
        at(plan.pageAt(), [page = *plan.page](MainComponent& m) {
            m.showEditWindow(page.strip, 0);
            if (m.editWindow != nullptr)
                m.editWindow->synthPages.setPage(static_cast<jorv::ui::SynthPages::Page>(page.page));
        });

    if (plan.cards)
        at(plan.cardsAt(), [items = *plan.cards](MainComponent& m) {
            for (const auto& item : items)
                m.strips[static_cast<std::size_t>(item.strip)]->synthFace.showPage(item.page);
        });

    if (plan.geomAt)
        at(*plan.geomAt, [](MainComponent& m) {
            for (int s = 0; s < kStrips; ++s) {
                auto& face = m.strips[static_cast<std::size_t>(s)]->synthFace;
                if (face.isShowing())
                    jorv::ui::diag::log("synth geom: strip " + juce::String(s + 1) + " " + face.describe());
            }
            if (m.editWindow != nullptr && m.editWindow->synthPages.isShowing()) {
                const auto& e = *m.editWindow;
                jorv::ui::diag::log("synth geom: edit " + juce::String(e.getWidth()) + "x" + juce::String(e.getHeight())
                    + " pages " + juce::String(e.synthPages.getWidth()) + "x" + juce::String(e.synthPages.getHeight())
                    + " " + e.synthPages.describe());
            }
        });

    if (plan.save)
        at(plan.saveAt(), [save = *plan.save](MainComponent& m) {
            m.writeSynthPreset(
                m.playerOf(save.strip), jorv::ui::SynthPresetStore::cleanName(jorv::ui::fromUtf8(save.name)));
        });
}
