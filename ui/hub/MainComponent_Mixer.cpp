// The main window's side of the mixer: building the panel and binding its callbacks, opening
// and closing it over the player strips, the insert editor beside a slot, each player
// described as a channel for the panel, the per-player pan, mute and solo targets for MIDI
// mapping, and the live-input channels (adding, removing, routing, the input menu and the
// 40 ms watch of the inputs with its clipping warnings).
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "jorv/engine/SessionApply.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/PadDuck.h"
#include "jorv/synth/SynthPatch.h"
#include "ui/create/CreatePanel.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/master/MasterBar.h"
#include "ui/mixer/FxEditor.h"
#include "ui/mixer/LiveInputs.h"
#include "ui/mixer/MixerPanel.h"
#include "ui/project/GuideOverlay.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/share/SharePanel.h"
#include "ui/strips/StripComponent.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <cmath>

namespace diag = jorv::ui::diag;

namespace {

bool kitEdited(const jorv::SessionData::Player::Kit& stored, const jorv::SessionData::Player::Kit& live)
{
    if (stored.keySource != live.keySource)
        return true;
    for (std::size_t i = 0; i < stored.paths.size(); ++i) {
        if (stored.paths[i] != live.paths[i] || std::abs(stored.volumes[i] - live.volumes[i]) > 0.0005f
            || std::abs(stored.drives[i] - live.drives[i]) > 0.0005f)
            return true;
        if (jorv::library::kPadDuck[i] == 1 && stored.ducks[i] != live.ducks[i])
            return true;
    }
    return false;
}

} // namespace

// ---- The panel ----

void MainComponent::buildMixer()
{
    mixerPanel = std::make_unique<jorv::ui::MixerPanel>(engine);
    addChildComponent(*mixerPanel);
    auto& panel = *mixerPanel;
    const auto showBankOf = [this](int id) {
        if (id / kStrips != bank)
            masterBar->setBank(id / kStrips);
    };
    panel.channelFor = [this](int id) { return mixerChannel(id); };
    panel.selectedPlayer = [this] { return bank * kStrips + focusSlot; };
    panel.onClose = [this] { closeMixer(); };
    panel.onSelectPlayer = [this, showBankOf](int id) {
        showBankOf(id);
        selectPlayer(id % kStrips);
    };
    panel.onGoToPlayer = [this, showBankOf](int id) {
        closeMixer();
        showBankOf(id);
        selectPlayer(id % kStrips);
    };
    panel.onInstrument = [this, showBankOf](int id, jorv::ui::InstrumentButton& button) {
        if (id < 0 || id >= kPlayers)
            return;
        showBankOf(id);
        selectPlayer(id % kStrips);
        if (id / kStrips != bank)
            return;
        auto& strip = *strips[static_cast<std::size_t>(id % kStrips)];
        strip.listAnchor = &button;
        strip.pressName(false);
    };
    panel.onStepSample = [this, showBankOf](int id, int delta) {
        if (id < 0 || id >= kPlayers)
            return;
        showBankOf(id);
        selectPlayer(id % kStrips);
        if (id / kStrips == bank)
            create->picks.cycleSample(id % kStrips, delta);
    };
    panel.onOpenInsert
        = [this](int id, int slot, juce::Rectangle<int> screenBounds) { openFxEditor(id, slot, screenBounds); };
    panel.openInsert = [this] {
        return fxEditor != nullptr ? std::pair<int, int> {fxEditor->channelId(), fxEditor->rackPosition()}
                                   : std::pair<int, int> {-1, -1};
    };
    if (!rig.isPlugin()) {
        panel.setInputs(&inputMatrix);
        panel.inputItems = [this](int id, int& chosen) { return mixerInputItems(id, chosen); };
        panel.onPickInput = [this](int id, int item) { pickMixerInput(id, item); };
        panel.onInputEdited = [this](int, bool now) {
            if (now) {
                inputSaveDue = 0;
                inputMatrix.save();
                return;
            }
            inputSaveDue = juce::Time::getMillisecondCounter() + 400;
            if (inputSaveDue == 0)
                inputSaveDue = 1;
        };
        panel.onRemoveInput = [this](int id) { removeInputChannel(id); };
        panel.onAddInput = [this] {
            const int id = addInputChannel();
            if (id >= 0)
                mixerPanel->scrollToPlayer(id);
        };
    }
    // The master bar's MIX toggle and bank pills reach the mixer through the bar's own wiring
    // (MainComponent_MasterBar.cpp).
}

void MainComponent::toggleMixer()
{
    if (mixerPanel != nullptr && mixerPanel->isVisible())
        closeMixer();
    else
        openMixer();
}

void MainComponent::openMixer()
{
    if (mixerPanel == nullptr || mixerPanel->isVisible())
        return;
    mixerPanel->refreshChannels();
    mixerPanel->setVisible(true);
    pollMixerInputs();
    masterBar->setMixerOpen(true);
    resized();
    mixerPanel->toFront(false);
    for (juce::Component* c : {static_cast<juce::Component*>(scenesPanel.get()),
             static_cast<juce::Component*>(sharePanel.get()), static_cast<juce::Component*>(createPanel.get())})
        if (c != nullptr && c->isVisible())
            c->toFront(false);
    layoutEqPanels();
    if (guide != nullptr && guide->running)
        guideOverlay->toFront(false);
    if (mapOverlay != nullptr)
        mapOverlay->toFront(false);
    diag::log(juce::String(juce::CharPointer_UTF8("mixer: open \xc2\xb7 ")) + mixerPanel->describeLayout());
}

void MainComponent::closeMixer()
{
    if (mixerPanel == nullptr || !mixerPanel->isVisible())
        return;
    for (auto& strip : strips)
        strip->setVisible(true);
    mixerPanel->setVisible(false);
    masterBar->setMixerOpen(false);
    for (auto& strip : strips)
        strip->syncControls();
    grabKeyboardFocus();
    diag::log("mixer: shut");
}

void MainComponent::hideCardsUnderMixer()
{
    const bool open = mixerPanel != nullptr && mixerPanel->isVisible();
    for (auto& strip : strips) {
        if (strip == nullptr)
            continue;
        const bool covered = open && mixerPanel->getBounds().contains(strip->getBounds());
        if (strip->isVisible() == covered)
            strip->setVisible(!covered);
    }
}

// ---- The insert editor ----

void MainComponent::closeFxEditor()
{
    if (fxEditor == nullptr)
        return;
    removeChildComponent(fxEditor.get());
    fxEditor.reset();
    grabKeyboardFocus();
}

void MainComponent::openFxEditor(int id, int slot, juce::Rectangle<int> screenBounds)
{
    if (fxEditor != nullptr) {
        const bool same = fxEditor->channelId() == id && fxEditor->rackPosition() == slot;
        closeFxEditor();
        if (same)
            return;
    }
    const juce::Colour colour = id >= kPlayers ? theme::extra : theme::channel[((id % 8) + 8) % 8];
    fxEditor = std::make_unique<jorv::ui::FxEditor>(engine, id, slot, colour, mixerChannel(id).word);
    auto* editor = fxEditor.get();
    fxEditor->onClose = [safe = juce::Component::SafePointer<MainComponent>(this), editor] {
        juce::MessageManager::callAsync([safe, editor] {
            auto* self = safe.getComponent();
            if (self != nullptr && self->fxEditor.get() == editor)
                self->closeFxEditor();
        });
    };
    addAndMakeVisible(*fxEditor);
    const auto a = getLocalArea(nullptr, screenBounds);
    const int w = fxEditor->getWidth(), h = fxEditor->getHeight();
    int x = a.getRight() + w <= getWidth() ? a.getRight() : a.getX() - w;
    x = std::clamp(x, 0, std::max(getWidth() - w, 0));
    const int y = std::clamp(a.getY(), 52, std::max(getHeight() - h, 52));
    fxEditor->setTopLeftPosition(x, y);
    fxEditor->toFront(true);
    if (mapOverlay != nullptr)
        mapOverlay->toFront(false);
    const auto* state = mixerPanel != nullptr ? mixerPanel->stateOf(id) : nullptr;
    const auto* rack = state != nullptr ? &state->rack : nullptr;
    const auto* rackSlot = rack != nullptr ? rack->at(slot) : nullptr;
    diag::log("fx: editor " + jorv::ui::FxEditor::channelLabel(id) + "." + juce::String(slot + 1) + " "
        + jorv::fx::nameOf(rackSlot != nullptr ? rackSlot->kind.get() : jorv::fx::Effect::empty));
}

// ---- A player as a channel ----

bool MainComponent::playerHasSound(int p) const
{
    if (p < 0 || p >= kPlayers)
        return false;
    const auto i = static_cast<std::size_t>(p);
    const int mode = engine.players[i]->mode.get();
    return book.samples[i] != nullptr || mode == 3 || (mode == 4 && book.kits[i].loaded());
}

jorv::ui::MixerPanel::Channel MainComponent::mixerChannel(int id) const
{
    jorv::ui::MixerPanel::Channel c;
    if (id >= kPlayers && id < jorv::ui::InputMatrix::kRows) {
        c.live = inputMatrix.channel[static_cast<std::size_t>(id)];
        c.word = c.subword = "EXTRA " + juce::String(id - 23);
        return c;
    }
    if (id < 0 || id >= kPlayers)
        return c;
    const auto i = static_cast<std::size_t>(id);
    const auto& state = *engine.players[i];
    const int mode = state.mode.get();
    const bool hasSample = book.samples[i] != nullptr;

    const auto kitRule = [&] {
        c.mode = 4;
        const auto& kit = book.kits[i];
        c.word = kit.name.empty() ? juce::String("NEW KIT") : jorv::ui::fromUtf8(kit.name).toUpperCase();
        c.caption = c.word;
        c.preset = true;
        if (!kit.name.empty())
            if (const auto* stored = kitStore.reference(kit.name))
                c.edited = kitEdited(*stored, playerKits->liveKit(id));
    };

    bool used = false;
    if (!hasSample && mode == 4) {
        used = book.kits[i].loaded();
        if (used)
            kitRule();
    } else {
        used = hasSample || mode == 3;
        if (used) {
            c.mode = mode;
            if (mode == 3) {
                const std::string name = state.synth.name();
                c.word = jorv::ui::fromUtf8(name).toUpperCase();
                c.caption = c.word;
                c.preset = true;
                if (const auto* preset = synthPresets.reference(name))
                    c.edited = !(jorv::synth::capturePatch(state.synth, state.poly.get()) == *preset);
            } else if (mode == 4) {
                kitRule();
            } else {
                const int instrument = book.instrument[i];
                juce::String base;
                if (instrument >= 0 && instrument < jorv::library::kInstrumentCount)
                    base = !book.instrumentName[i].empty()
                        ? jorv::ui::fromUtf8(book.instrumentName[i])
                        : juce::String(jorv::library::kInstruments[static_cast<std::size_t>(instrument)]);
                else
                    base = jorv::library::kFamilies[static_cast<std::size_t>(std::clamp(book.family[i], 0, 7))].name;
                c.word = c.subword = base.toUpperCase();
                if (instrument == 12 || instrument == 13)
                    c.word = (base + juce::String(juce::CharPointer_UTF8(" \xe2\x80\x93 "))
                        + (instrument == 12 ? "mono" : "poly"))
                                 .toUpperCase();
                if (hasSample) {
                    c.sample = book.samples[i];
                    c.caption = book.sampleNames[i];
                    if (mode == 2)
                        c.slices = book.mirrors[i].slicePoints;
                }
            }
        }
    }
    c.used = used;
    if (used || rig.isPlugin())
        return used ? c : jorv::ui::MixerPanel::Channel {};
    if (inputMatrix.live[i].get() || inputMatrix.channel[i]) {
        c = {};
        c.live = true;
        c.mode = mode;
        const juce::String socket = jorv::ui::inputname::socketOfResolved(inputMatrix.resolved[i].get());
        c.word = c.subword = socket.isNotEmpty() ? socket : juce::String("INPUT");
    }
    return c;
}

// ---- MIDI mapping ----

void MainComponent::registerMixerTargets()
{
    for (int n = 1; n <= kPlayers; ++n) {
        auto* state = engine.players[static_cast<std::size_t>(n - 1)].get();
        const std::string id = "p" + std::to_string(n);
        const std::string label = "PLAYER " + std::to_string(n);
        mapRegistry.addValue(
            id + ".pan", label + " PAN", "MIXER", jorv::ui::TargetKind::value,
            [state](float x) { state->pan.set(x * 2.0f - 1.0f); }, [state] { return state->pan.get() * 0.5f + 0.5f; },
            nullptr);
        mapRegistry.addValue(
            id + ".mute", label + " MUTE", "MIXER", jorv::ui::TargetKind::toggle,
            [state](float x) { state->mute.set(x >= 0.5f); }, [state] { return state->mute.get() ? 1.0f : 0.0f; },
            nullptr);
        mapRegistry.addValue(
            id + ".solo", label + " SOLO", "MIXER", jorv::ui::TargetKind::toggle,
            [state](float x) { state->solo.set(x >= 0.5f); }, [state] { return state->solo.get() ? 1.0f : 0.0f; },
            nullptr);
    }
}

// ---- Live-input channels ----

int MainComponent::addInputChannel()
{
    if (rig.isPlugin())
        return -1;
    int input = -1;
    const int id = jorv::ui::liveinput::addChannel(inputMatrix, engine, input);
    if (id < 0)
        return -1;
    inputMatrix.save();
    if (mixerPanel != nullptr)
        mixerPanel->refreshChannels();
    diag::log("mixer: + added EXTRA " + juce::String(id - 23) + " on " + jorv::ui::inputname::socket({input, false}));
    return id;
}

void MainComponent::removeInputChannel(int id)
{
    if (rig.isPlugin())
        return;
    if (!jorv::ui::liveinput::removeChannel(inputMatrix, engine, id, playerHasSound(id)))
        return;
    inputMatrix.save();
    if (mixerPanel != nullptr)
        mixerPanel->refreshChannels();
    diag::log(
        "mixer: removed " + (id >= kPlayers ? "EXTRA " + juce::String(id - 23) : "player " + juce::String(id + 1)));
}

juce::StringArray MainComponent::mixerInputItems(int id, int& selected) const
{
    juce::StringArray names;
    if (auto* manager = rig.devices(); manager != nullptr)
        if (auto* device = manager->getCurrentAudioDevice())
            names = device->getInputChannelNames();
    return jorv::ui::liveinput::items(inputMatrix, id, names, selected);
}

void MainComponent::pickMixerInput(int id, int item)
{
    if (rig.isPlugin())
        return;
    if (jorv::ui::liveinput::pick(inputMatrix, id, item))
        inputMatrix.save();
}

void MainComponent::pollMixerInputs()
{
    if (mixerPanel == nullptr || rig.isPlugin())
        return;
    if (inputSaveDue != 0 && static_cast<juce::int32>(juce::Time::getMillisecondCounter() - inputSaveDue) >= 0) {
        inputSaveDue = 0;
        inputMatrix.save();
    }
    for (int p = 0; p < kPlayers; ++p) {
        const auto i = static_cast<std::size_t>(p);
        const bool used = playerHasSound(p);
        if (usedAtInputPoll[i] && !used && inputMatrix.channel[i]) {
            inputMatrix.setChannel(p, false);
            inputMatrix.save();
            diag::log("mixer: player " + juce::String(p + 1) + " emptied, no longer a channel");
        }
        usedAtInputPoll[i] = used;
    }
    if (!mixerPanel->isVisible())
        return;
    const auto add = jorv::ui::liveinput::addState(inputMatrix, engine);
    mixerPanel->setAddState(add.available, add.hint);
    mixerPanel->setInputHint(jorv::ui::liveinput::warning(inputMatrix, mixerPanel->order));
}
