// The create flow's start on the main window: the CREATE panel opened and closed, a brief
// checked against the library and the CREATE settings and handed to the AI producer (or built
// by name when there is no key or the producer fails), the build line of the master bar, and
// the CREATE panel's render request.
//
// Every result of a build comes back on the message thread carrying the build number it was
// made with; `landsNow` drops a result of an older build. The callbacks hold a safe pointer to
// the window and do nothing once it is gone.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "automation/hooks/StartupHooks.h"
#include "jorv/library/NoteName.h"
#include "jorv/library/SlotCandidates.h"
#include "jorv/pick/Ranking.h"
#include "services/ai/AiConfig.h"
#include "ui/edit/RenderPage.h"
#include "ui/master/BarButtons.h"
#include "ui/master/MasterBar.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>
#include <cmath>

namespace diag = jorv::ui::diag;
namespace create = jorv::ui::create;
using jorv::ui::CreateSettings;

namespace {

constexpr std::array<const char*, 5> kModeWords {"minor", "major", "dorian", "phrygian", "mixolydian"};

const char* providerLabel(jorv::ui::Provider provider)
{
    switch (provider) {
    case jorv::ui::Provider::openai:
        return "OpenAI";
    case jorv::ui::Provider::anthropic:
        return "Claude";
    case jorv::ui::Provider::gemini:
        return "Gemini";
    }
    return "?";
}

} // namespace

// ---- The CREATE panel ----

void MainComponent::toggleCreatePanel()
{
    auto& panel = *createPanel;
    auto& button = *masterBar->buildButton;
    if (panel.isVisible()) {
        panel.setVisible(false);
        masterBar->createSettingsOpen = false;
        if (button.panelOpen) {
            button.panelOpen = false;
            button.repaint();
        }
        if (isShowing())
            grabKeyboardFocus();
        return;
    }
    if (scenesPanel != nullptr && scenesPanel->isVisible())
        toggleScenesPanel();
    panel.setVisible(true);
    masterBar->createSettingsOpen = true;
    if (!button.panelOpen) {
        button.panelOpen = true;
        button.repaint();
    }
    panel.sync();
    resized();
    panel.toFront(true);
    if (panel.isShowing())
        panel.grabKeyboardFocus();
}

void MainComponent::renderCreatePlayers(
    const std::vector<int>& positions, jorv::ui::RenderKind kind, jorv::ui::CreatePanel::RenderDone done)
{
    ensureSettings(); // the render page lives in the settings window
    std::vector<int> players;
    for (int position : positions) {
        const int p = bank * kStrips + position;
        if (position >= 0 && position < kStrips && p < kPlayers)
            players.push_back(p);
    }
    const juce::String what = kind == jorv::ui::RenderKind::copy ? " players (copy)"
        : kind == jorv::ui::RenderKind::midi                     ? " players (midi)"
                                                                 : " players (bounce)";
    diag::log("create panel: render " + juce::String(static_cast<int>(players.size())) + what);
    settings->renderPage->renderPlayers(players, kind, std::move(done));
}

// ---- The build line ----

void MainComponent::buildStatus(const juce::String& note)
{
    const juce::String line = create::statusLine(
        buildProgress, arrangersPending, songBuild.row, songBuild.anchorCaptured, buildSheet.recipe.target.bpm, note);
    setStatus(line, theme::green);
    if (buildProgress.writersPending == 0)
        diag::log(jorv::ui::fromUtf8("build: done \xe2\x80\x94 ") + line);
}

// ---- Build start ----

void MainComponent::buildTrack(const juce::String& brief)
{
    using jorv::ui::AiProducer;
    if (createPanel->isVisible())
        toggleCreatePanel();
    // What keeps a build from starting is said in the refusal colour.
    auto refuse = [this](const juce::String& text) { setStatus(text, theme::amber); };
    if (tagLibrary.store.rows.empty()) {
        refuse(jorv::ui::fromUtf8("no samples indexed \xe2\x80\x94 analyse a folder in \xe2\x9a\x99"));
        return;
    }
    if (producer.isRunning()) {
        refuse("still thinking about the last one");
        return;
    }

    jorv::library::Target target = jorv::library::parseTarget(brief.toStdString(), tagLibrary.vocab);
    if (!target.root)
        target.root = create::sharpName(masterBar->keyRoot);
    if (!target.scale)
        target.scale = kModeWords[static_cast<std::size_t>(std::clamp(masterBar->mood, 0, 4))];
    if (!target.bpm)
        target.bpm = static_cast<int>(std::lround(transport.bpm()));

    const auto& slots = createSettings.slots;
    if (std::none_of(slots.begin(), slots.end(), [](const auto& s) { return s.on; })) {
        refuse(jorv::ui::fromUtf8("every player is kept \xe2\x80\x94 switch one on under CREATE \xe2\x96\xbe"));
        return;
    }

    buildBank = bank;
    auto modeOf = [this](int strip) { return engine.players[static_cast<std::size_t>(playerOf(strip))]->mode.get(); };
    int asked = 0, randomized = 0;
    for (int s = 0; s < kStrips; ++s) {
        const auto& slot = slots[static_cast<std::size_t>(s)];
        if (!slot.on || slot.source != CreateSettings::Rnd || modeOf(s) == static_cast<int>(jorv::PlayMode::Slice))
            continue;
        ++asked;
        if (randomizeSlot(s))
            ++randomized;
    }
    const bool anyAsks = std::any_of(slots.begin(), slots.end(),
        [](const auto& s) { return s.on && (s.source == CreateSettings::Ai || s.source == CreateSettings::Midi); });
    if (!anyAsks) {
        const juce::String message = create::rndOnlyMessage(randomized, asked);
        setStatus(message, randomized > 0 ? theme::green : theme::amber);
        diag::log(jorv::ui::fromUtf8("build: RND only \xe2\x80\x94 ") + message);
        if (randomized > 0 && !transport.playing.load())
            transport.setPlaying(true);
        return;
    }
    if (!createSettings.isDefault())
        diag::log(create::settingsLine(createSettings));

    AiProducer::Constraints constraints;
    constraints.slots = createSettings.slots;
    constraints.tempoFixed = createSettings.keepBpm;
    constraints.keyFixed = createSettings.keepKey;
    constraints.song = createSettings.song;
    for (int t = 0; t < CreateSettings::kSections; ++t) {
        const auto ti = static_cast<std::size_t>(t);
        constraints.songAsk.types[ti] = createSettings.sections[ti];
        constraints.songAsk.energy[ti] = createSettings.energy[ti];
    }
    constraints.fills = createSettings.fills;
    for (int s = 0; s < kStrips; ++s) {
        const auto si = static_cast<std::size_t>(s);
        const auto pi = static_cast<std::size_t>(playerOf(s));
        const auto& state = *engine.players[pi];
        const int mode = state.mode.get();
        constraints.stripInstrument[si] = book.instrument[pi];
        constraints.stripSliced[si] = mode == static_cast<int>(jorv::PlayMode::Slice);
        constraints.stripEngine[si] = mode == static_cast<int>(jorv::PlayMode::Kit) ? AiProducer::kKit
            : mode == static_cast<int>(jorv::PlayMode::Synth)                       ? AiProducer::kSynth
                                                                                    : AiProducer::kSample;
        if (mode == static_cast<int>(jorv::PlayMode::Synth))
            constraints.stripSynthName[si] = state.synth.name();
        if (mode == static_cast<int>(jorv::PlayMode::Kit)) {
            std::uint8_t pads = 0;
            for (int k = 0; k < 8; ++k) {
                const auto ki = static_cast<std::size_t>(k);
                if (!book.kits[pi].paths[ki].empty() && !kitMissing[pi][ki])
                    pads = static_cast<std::uint8_t>(pads | (1u << k));
            }
            constraints.stripKitPads[si] = pads;
        }
    }

    jorv::ui::AiConfig config;
    config.loadKey(config.provider);
    const juce::String key = config.key(config.provider).trim();
    juce::Component::SafePointer<MainComponent> safe(this);
    if (key.isEmpty()) {
        diag::log("build: \"" + brief + jorv::ui::fromUtf8("\" \xe2\x80\x94 no API key, name parser only"));
        const std::int64_t number = ++project->buildNumber;
        auto answered = [safe, target, number](bool openSettings) {
            MainComponent* self = safe.getComponent();
            if (self == nullptr)
                return;
            if (openSettings) {
                self->openSettings(jorv::ui::SettingsWindow::kAi);
            }
            if (self->project->landsNow(number, "build by name")) {
                jorv::library::Recipe recipe;
                recipe.target = target;
                self->applyBuild(recipe, {}, false);
            }
        };
        if (askForKey) {
            askForKey(std::move(answered));
            return;
        }
        juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::InfoIcon, "The producer needs an AI key",
            "BUILD picks samples by name on its own, but writing the patterns takes a model: paste an OpenAI, Claude "
            "or Gemini key under Settings > AI (GET A KEY opens the right page).\n\nThis build will pick samples by "
            "name and write no patterns.",
            "Open AI settings", "Build by name", nullptr,
            juce::ModalCallbackFunction::create([answered](int result) { answered(create::opensAiSettings(result)); }));
        return;
    }

    lastBrief = brief;
    auto& button = *masterBar->buildButton;
    if (!button.busy) {
        button.busy = true;
        button.repaint();
    }
    setStatus(jorv::ui::fromUtf8("the producer is thinking\xe2\x80\xa6"), theme::green);
    const auto job = jorv::ui::Job::producer;
    diag::log("build: \"" + brief + jorv::ui::fromUtf8("\" \xe2\x80\x94 asking ") + providerLabel(config.provider) + " "
        + config.modelFor(job) + " against " + juce::String(static_cast<int>(tagLibrary.store.rows.size())) + " rows");
    const std::int64_t number = ++project->buildNumber;

    // Each callback lands only while the window lives and the build is still the current one.
    AiProducer::Callbacks callbacks;
    callbacks.onSheet = [safe, number](const AiProducer::Sheet& sheet) {
        if (auto* self = safe.getComponent(); self != nullptr && self->project->landsNow(number, "plan"))
            self->applySheet(sheet);
    };
    callbacks.onSection = [safe, number](const AiProducer::SectionResult& result) {
        if (auto* self = safe.getComponent(); self != nullptr && self->project->landsNow(number, "writer"))
            self->applySection(result);
    };
    callbacks.onSong = [safe, number](const AiProducer::SongResult& result) {
        if (auto* self = safe.getComponent(); self != nullptr && self->project->landsNow(number, "song"))
            self->applySong(result);
    };
    callbacks.onFills = [safe, number](const AiProducer::FillsResult& result) {
        if (auto* self = safe.getComponent(); self != nullptr && self->project->landsNow(number, "fills row"))
            self->landFillsRow(result);
    };
    callbacks.onTrans = [safe, number](const AiProducer::TransResult& result) {
        if (auto* self = safe.getComponent(); self != nullptr && self->project->landsNow(number, "transitions row"))
            self->landTransRow(result);
    };
    callbacks.onError = [safe, number, target](juce::String message) {
        MainComponent* self = safe.getComponent();
        if (self == nullptr || !self->project->landsNow(number, "fallback"))
            return;
        self->setStatus(message, theme::red);
        diag::log(jorv::ui::fromUtf8("build: the master producer failed \xe2\x80\x94 ") + message);
        const juce::String text = message
            + "\n\nSamples were picked by name instead, and no patterns were written. Check the key and the model "
              "under Settings > AI; Settings > ABOUT has the diagnostics.";
        if (self->tellProducerFailed)
            self->tellProducerFailed(text);
        else
            juce::AlertWindow::showMessageBoxAsync(
                juce::MessageBoxIconType::WarningIcon, "The producer could not run", text, "OK");
        jorv::library::Recipe recipe;
        recipe.target = target;
        self->applyBuild(recipe, {}, false);
    };
    callbacks.onDone = [safe, number] {
        MainComponent* self = safe.getComponent();
        if (self == nullptr || !self->project->landsNow(number, "done"))
            return;
        self->landArps(true);
        auto& b = *self->masterBar->buildButton;
        if (b.busy) {
            b.busy = false;
            b.repaint();
        }
        // Every call of the run has answered by now: a writer the producer gave no arranger
        // call (one whose only strip the program writes, an arpeggio) is not still arranging.
        self->arrangersPending = 0;
        if (std::any_of(self->buildSheet.recipe.slots.begin(), self->buildSheet.recipe.slots.end(),
                [](const auto& s) { return s.instrument >= 0; }))
            self->buildStatus("");
        self->startOptions();
    };

    producer.seed = static_cast<int>(juce::Time::getMillisecondCounter() & 0x7fffffff);
    jorv::ui::AiConfig again;
    if (again.avoid_repeats)
        producer.recent = tagLibrary.recent;
    else
        producer.recent.reset();
    const int shownBank = bank;
    auto keepTest = [this, shownBank](int player) {
        const unsigned onScreen = static_cast<unsigned>(player - kStrips * shownBank);
        if (onScreen > 7u)
            return false;
        const auto& slot = createSettings.slots[onScreen];
        if (!(slot.on && slot.source == CreateSettings::Ai))
            return true;
        return engine.players[static_cast<std::size_t>(player)]->mode.get() == static_cast<int>(jorv::PlayMode::Slice);
    };
    auto fit = fitContext(keepTest);
    if (!fit) {
        fit.emplace();
        fit->mapOf = [this](const std::string& path) { return hearPass.maps.find(path); };
    }
    producer.fit = std::move(fit);
    producer.grooveLookup = [this](const std::string& path) { return hearPass.grooves.find(path); };
    producer.fxShapeLookup = [this](const std::string& path) { return hearPass.shapes.find(path); };
    if (!producer.start(brief, tagLibrary.store, config, target, constraints, tagLibrary.vocab,
            tagLibrary.folderPaths(), callbacks)) {
        if (button.busy) {
            button.busy = false;
            button.repaint();
        }
        refuse("a build is already going");
    }
}

// ---- Build by name ----

bool MainComponent::applyEngineLock(int strip)
{
    const int player = bank * kStrips + strip;
    if (strip < 0 || strip >= kStrips || player >= kPlayers)
        return false;
    const auto& slot = createSettings.slots[static_cast<std::size_t>(strip)];
    const auto i = static_cast<std::size_t>(player);
    if (slot.kit) {
        book.kits[i] = jorv::SessionData::Player::Kit {};
        enterKitDefault(player);
        auto& state = *engine.players[i];
        const int before = state.mode.get();
        const int kit = static_cast<int>(jorv::PlayMode::Kit);
        if (before != kit) {
            state.mode.set(kit);
            playerLoads->refreshSlices(player);
            playerLoads->carryPartAcrossModes(player, before, kit);
        }
        strips[static_cast<std::size_t>(strip)]->syncControls();
        return true;
    }
    if (!slot.preset.empty())
        return applySynthPreset(player, jorv::ui::fromUtf8(slot.preset));
    return false;
}

void MainComponent::applyBuild(
    const jorv::library::Recipe& recipe, const std::array<jorv::ui::AiProducer::Part, 8>&, bool)
{
    const auto& target = recipe.target;
    const unsigned seed = juce::Time::getMillisecondCounter();
    jorv::ui::AiConfig config;
    const jorv::library::RecentRing* ring = config.avoid_repeats ? &tagLibrary.recent : nullptr;
    const auto picks = jorv::library::pickBand(tagLibrary.store, target, seed, ring);

    auto sliced = [this](int strip) {
        return engine.players[static_cast<std::size_t>(playerOf(strip))]->mode.get()
            == static_cast<int>(jorv::PlayMode::Slice);
    };
    auto open = [this](int strip) {
        const auto& s = createSettings.slots[static_cast<std::size_t>(strip)];
        return s.on && s.source == CreateSettings::Ai && !s.kit && s.preset.empty();
    };
    for (int strip = 0; strip < kStrips; ++strip) {
        if (open(strip) && !sliced(strip) && playerOf(strip) < kPlayers) {
            book.crates[static_cast<std::size_t>(playerOf(strip))].clear();
            crateIndex[static_cast<std::size_t>(playerOf(strip))] = 0;
        }
    }
    if (target.bpm)
        transport.setBpm(static_cast<double>(*target.bpm));
    if (target.root) {
        if (const int pitch = jorv::library::semitoneOf(*target.root); pitch >= 0) {
            const juce::String mood = target.scale
                ? juce::String(*target.scale)
                : juce::String(kModeWords[static_cast<std::size_t>(std::clamp(masterBar->mood, 0, 4))]);
            const int oldKey = masterBar->keyRoot;
            masterBar->setKeyAndMood(pitch, mood);
            masterSection->retuneToKey(oldKey, pitch);
            writtenRoot = pitch;
        }
    }
    int locked = 0;
    for (int strip = 0; strip < kStrips; ++strip) {
        const auto& s = createSettings.slots[static_cast<std::size_t>(strip)];
        if (s.on && s.source == CreateSettings::Ai && !sliced(strip) && applyEngineLock(strip))
            ++locked;
    }
    int loaded = 0;
    std::vector<std::string> served;
    for (int strip = 0; strip < kStrips; ++strip) {
        const auto* pick = picks[static_cast<std::size_t>(strip)];
        const int player = playerOf(strip);
        if (!open(strip) || sliced(strip) || pick == nullptr || player >= kPlayers)
            continue;
        const auto path = jorv::ui::pathFromUtf8(pick->path);
        if (!path)
            continue;
        const juce::File file(*path);
        if (!file.existsAsFile())
            continue;
        playerLoads->loadInto(strip, file, false, nullptr);
        ++loaded;
        auto& state = *engine.players[static_cast<std::size_t>(player)];
        const int shift = jorv::library::transposeToC(*pick);
        masterSection->logKeyPitch(
            "pick: rooted to C", player, state.pitchSemitones.get(), static_cast<float>(shift), -2);
        state.pitchSemitones.set(static_cast<float>(shift));
        playerLoads->seatLoopKey(player, pick);
        strips[static_cast<std::size_t>(strip)]->syncControls();
        served.push_back(pick->path);
    }
    for (const auto& path : served)
        tagLibrary.recent.record(path);
    if (!served.empty())
        tagLibrary.saveRecent();

    const int midiSlots = static_cast<int>(std::count_if(createSettings.slots.begin(), createSettings.slots.end(),
        [](const auto& s) { return s.on && s.source == CreateSettings::Midi; }));
    const int filled = loaded + locked;
    const juce::String text = create::byNameStatus(filled, target.bpm, midiSlots);
    setStatus(text, theme::green);
    diag::log(jorv::ui::fromUtf8("build: done \xe2\x80\x94 ") + text);
    if (filled > 0 && !transport.playing.load())
        transport.setPlaying(true);
}
