/*
 * Connects the mixer panel to the engine, the players' book, the live-input matrix and the window.
 * Construction gives the panel its callbacks, so presses on a strip come back here and go on to
 * the host or the live-input functions, and `channel` builds the record the panel asks for on each
 * refresh. From then on `poll` picks up what changes without a press: strip values, records, a
 * delayed save, a player that has lost its sound. Adding or removing an input channel saves the
 * matrix before the panel's list is rebuilt. The callbacks capture `this`, so the flow must exist
 * whenever the panel can call them.
 */
#include "ui/mixer/MixerFlow.h"

#include "app/Diagnostics.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "jorv/library/Instruments.h"
#include "jorv/library/PadDuck.h"
#include "jorv/synth/SynthPatch.h"
#include "services/mixer/LiveInputs.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <cmath>

namespace jorv::ui {
namespace {

// The kit plays otherwise than the saved kit of its name: another key, pad, level or drive,
// or another duck on a pad that ducks.
bool kitDiffersFromStored(const SessionData::Player::Kit& stored, const SessionData::Player::Kit& live)
{
    if (stored.keySource != live.keySource)
        return true;
    // The index runs over the stored paths and is used in the live kit's lists too, so both need
    // the same number of pads. Levels and drives up to 0.0005 apart count as equal: 0.8000 against
    // 0.8003 is no edit, against 0.8010 it is.
    for (std::size_t i = 0; i < stored.paths.size(); ++i) {
        if (stored.paths[i] != live.paths[i] || std::abs(stored.volumes[i] - live.volumes[i]) > 0.0005f
            || std::abs(stored.drives[i] - live.drives[i]) > 0.0005f)
            return true;
        // On a pad whose table entry is not 1, another duck value leaves the kit unedited.
        if (library::kPadDuck[i] == 1 && stored.ducks[i] != live.ducks[i])
            return true;
    }
    return false;
}

} // namespace

MixerFlow::MixerFlow(Rig& r, PlayerBook& b, MixerPanel& p, MixerHost& h)
    : rig(r)
    , engine(r.engine)
    , inputs(r.inputMatrix)
    , book(b)
    , panel(p)
    , host(h)
{
    bindPanel();
    // Without this step in a plug-in the panel gets no matrix, and its add column, hidden at
    // construction, stays hidden.
    if (!rig.isPlugin())
        bindInputs();
}

// ---- The panel's callbacks ----

void MixerFlow::showPlayer(int id)
{
    // Player 13 is strip 5 of bank 1. The bank changes first because selectPlayer takes a screen
    // position, which would mean another player while the old bank is up.
    if (id / kStrips != host.bank())
        host.showBank(id / kStrips);
    host.selectPlayer(id % kStrips);
}

void MixerFlow::bindPanel()
{
    panel.channelFor = [this](int id) { return channel(id); };
    // The reverse of showPlayer: bank 1 and strip 5 give 13.
    panel.selectedPlayer = [this] { return host.bank() * kStrips + host.selectedStrip(); };
    panel.onClose = [this] { close(); };
    panel.onSelectPlayer = [this](int id) { showPlayer(id); };
    panel.onGoToPlayer = [this](int id) {
        close();
        showPlayer(id);
    };
    panel.onInstrument = [this](int id, InstrumentButton& button) {
        if (id < 0 || id >= kPlayers)
            return;
        showPlayer(id);
        // Asked again after showPlayer: if the host kept its bank, the same screen position would
        // open the list of another player.
        if (id / kStrips == host.bank())
            host.openInstrumentList(id % kStrips, button);
    };
    panel.onStepSample = [this](int id, int delta) {
        if (id < 0 || id >= kPlayers)
            return;
        showPlayer(id);
        if (id / kStrips == host.bank())
            host.stepSample(id % kStrips, delta);
    };
    panel.onOpenInsert
        = [this](int id, int slot, juce::Rectangle<int> screenBounds) { openFxEditor(id, slot, screenBounds); };
    panel.openInsert = [this] {
        return fxEditor != nullptr ? std::pair<int, int> {fxEditor->channelId(), fxEditor->rackPosition()}
                                   : std::pair<int, int> {-1, -1};
    };
}

void MixerFlow::bindInputs()
{
    panel.setInputs(&inputs);
    panel.inputItems = [this](int id, int& chosen) { return inputItems(id, chosen); };
    panel.onPickInput = [this](int id, int item) { pickInput(id, item); };
    // The id is dropped because the matrix is saved as a whole.
    panel.onInputEdited = [this](int, bool now) { inputEdited(now); };
    panel.onRemoveInput = [this](int id) { removeInputChannel(id); };
    panel.onAddInput = [this] {
        // The new channel is already in the panel's order when this returns, which scrollToPlayer
        // needs to find it.
        const int id = addInputChannel();
        if (id >= 0)
            panel.scrollToPlayer(id);
    };
}

// ---- Open and shut ----

void MixerFlow::toggle()
{
    if (panel.isVisible())
        close();
    else
        open();
}

void MixerFlow::open()
{
    if (panel.isVisible())
        return;
    panel.refreshChannels();
    panel.setVisible(true);
    // Runs after setVisible, since it skips the add column and the warning while the panel is
    // hidden.
    pollInputs();
    host.mixerOpened();
    // Logged last, so that the sizes are those after the host has laid out the window.
    diag::log(juce::String(juce::CharPointer_UTF8("mixer: open \xc2\xb7 ")) + panel.describeLayout());
}

void MixerFlow::close()
{
    if (!panel.isVisible())
        return;
    panel.setVisible(false);
    host.mixerShut();
    diag::log("mixer: shut");
}

// ---- The insert editor ----

void MixerFlow::closeFxEditor()
{
    if (fxEditor == nullptr)
        return;
    // The host is handed a reference, so it has to let go of the editor before the reset destroys
    // it.
    host.removeFxEditor(*fxEditor);
    fxEditor.reset();
}

void MixerFlow::openFxEditor(int id, int slot, juce::Rectangle<int> screenBounds)
{
    if (fxEditor != nullptr) {
        // Read before closeFxEditor, which destroys the editor these values come from.
        const bool same = fxEditor->channelId() == id && fxEditor->rackPosition() == slot;
        closeFxEditor();
        if (same)
            return;
    }
    // The double remainder keeps the index in 0-7 for a negative id too: -1 gives 7.
    const juce::Colour colour = id >= kPlayers ? theme::extra : theme::channel[((id % 8) + 8) % 8];
    fxEditor = std::make_unique<FxEditor>(engine, id, slot, colour, channel(id).word);
    auto* editor = fxEditor.get();
    // The editor asks to close from inside its own callback: it goes on a later turn.
    fxEditor->onClose = [this, token = std::weak_ptr<bool>(alive), editor] {
        // When the call arrives the flow may be gone or another editor open. The token covers the
        // first case, the pointer comparison the second; `editor` is only compared, never
        // dereferenced.
        juce::MessageManager::callAsync([this, token, editor] {
            if (!token.expired() && fxEditor.get() == editor)
                closeFxEditor();
        });
    };
    host.placeFxEditor(*fxEditor, screenBounds);
    const auto* state = panel.stateOf(id);
    const auto* rack = state != nullptr ? &state->rack : nullptr;
    const auto* rackSlot = rack != nullptr ? rack->at(slot) : nullptr;
    diag::log("fx: editor " + FxEditor::channelLabel(id) + "." + juce::String(slot + 1) + " "
        + jorv::fx::nameOf(rackSlot != nullptr ? rackSlot->kind.get() : jorv::fx::Effect::empty));
}

// ---- A player as a channel ----

bool MixerFlow::playerHasSound(int p) const
{
    if (p < 0 || p >= kPlayers)
        return false;
    const auto i = static_cast<std::size_t>(p);
    const int mode = engine.players[i]->mode.get();
    // A sample counts in whatever mode the player is, mode 3 needs nothing loaded, and mode 4
    // without a sample needs a loaded kit.
    return book.samples[i] != nullptr || mode == 3 || (mode == 4 && book.kits[i].loaded());
}

// Tries the cases in order: an extra row, an id out of range (a blank record), a player with
// sound, then an empty player with a live input. Sound wins over the input, so `live` is set only
// for extras and for players without sound.
MixerPanel::Channel MixerFlow::channel(int id) const
{
    MixerPanel::Channel c;
    if (id >= kPlayers && id < InputMatrix::kRows) {
        c.live = inputs.channel[static_cast<std::size_t>(id)];
        // Extras are numbered from 1: id 24 is EXTRA 1.
        c.word = c.subword = "EXTRA " + juce::String(id - 23);
        return c;
    }
    if (id < 0 || id >= kPlayers)
        return c;
    const auto i = static_cast<std::size_t>(id);
    const auto& state = *engine.players[i];
    const int mode = state.mode.get();
    const bool hasSample = book.samples[i] != nullptr;

    // Used from both branches below. A kit without a name, or with a name the host has not stored,
    // is not marked edited, as there is nothing to compare it with.
    const auto kitRule = [&] {
        c.mode = 4;
        const auto& kit = book.kits[i];
        c.word = kit.name.empty() ? juce::String("NEW KIT") : fromUtf8(kit.name).toUpperCase();
        c.caption = c.word;
        c.preset = true;
        if (!kit.name.empty())
            if (const auto* stored = host.storedKit(kit.name))
                c.edited = kitDiffersFromStored(*stored, host.liveKit(id));
    };

    bool used = false;
    // A player in mode 4 with no sample is used only if its kit is loaded; one that also has a
    // sample takes the other branch and is described as a kit there even if none is loaded.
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
                c.word = fromUtf8(name).toUpperCase();
                c.caption = c.word;
                c.preset = true;
                // The live synth settings are captured afresh on each call, so turning a control
                // back to the preset's value clears the mark.
                if (const auto* preset = host.storedSynthPreset(name))
                    c.edited = !(synth::capturePatch(state.synth, state.poly.get()) == *preset);
            } else if (mode == 4) {
                kitRule();
            } else {
                // An index outside the instrument table falls back to the family's name, with the
                // family held to 0-7.
                const int instrument = book.instrument[i];
                juce::String base;
                if (instrument >= 0 && instrument < library::kInstrumentCount)
                    base = !book.instrumentName[i].empty()
                        ? fromUtf8(book.instrumentName[i])
                        : juce::String(library::kInstruments[static_cast<std::size_t>(instrument)]);
                else
                    base = library::kFamilies[static_cast<std::size_t>(std::clamp(book.family[i], 0, 7))].name;
                // The subword keeps the plain name. For instruments 12 and 13 the word also gets
                // mono or poly, and the panel passes the subword on as the button's short label.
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
    // In a plug-in an empty player ends here as a blank record, so its live-input state is not
    // consulted.
    if (used || rig.isPlugin())
        return used ? c : MixerPanel::Channel {};
    if (inputs.live[i].get() || inputs.channel[i]) {
        c = {};
        c.live = true;
        c.mode = mode;
        const juce::String socket = inputname::socketOfResolved(inputs.resolved[i].get());
        c.word = c.subword = socket.isNotEmpty() ? socket : juce::String("INPUT");
    }
    return c;
}

// ---- Live-input channels ----

int MixerFlow::addInputChannel()
{
    if (rig.isPlugin())
        return -1;
    int input = -1;
    const int id = liveinput::addChannel(inputs, engine, input);
    // Nothing is saved or redrawn when no channel was added.
    if (id < 0)
        return -1;
    inputs.save();
    panel.refreshChannels();
    diag::log("mixer: + added EXTRA " + juce::String(id - 23) + " on " + inputname::socket({input, false}));
    return id;
}

void MixerFlow::removeInputChannel(int id)
{
    if (rig.isPlugin())
        return;
    // The rule is told whether the player still has sound; when it refuses, matrix and list stay
    // as they are.
    if (!liveinput::removeChannel(inputs, engine, id, playerHasSound(id)))
        return;
    inputs.save();
    panel.refreshChannels();
    diag::log(
        "mixer: removed " + (id >= kPlayers ? "EXTRA " + juce::String(id - 23) : "player " + juce::String(id + 1)));
}

juce::StringArray MixerFlow::inputItems(int id, int& selected) const
{
    juce::StringArray names;
    // With no device manager or no open device the names stay empty and the menu is built without
    // them.
    if (auto* manager = rig.devices(); manager != nullptr)
        if (auto* device = manager->getCurrentAudioDevice())
            names = device->getInputChannelNames();
    return liveinput::items(inputs, id, names, selected);
}

void MixerFlow::pickInput(int id, int item)
{
    if (rig.isPlugin())
        return;
    if (liveinput::pick(inputs, id, item))
        inputs.save();
}

void MixerFlow::inputEdited(bool now)
{
    if (now) {
        inputSaveDue = 0;
        inputs.save();
        return;
    }
    // Each edit moves the deadline on, so a dragged gain is written once, 400 ms after its last
    // change, and not at every step.
    inputSaveDue = juce::Time::getMillisecondCounter() + 400;
    // Zero means no save is due, so a deadline that wraps round to exactly 0 is moved to 1.
    if (inputSaveDue == 0)
        inputSaveDue = 1;
}

// ---- The polls ----

void MixerFlow::poll()
{
    if (panel.isVisible()) {
        const int before = panel.pollCount++;
        // The count runs 0 to 5, so the records are read again about every 240 ms at a 40 ms poll.
        // An empty list is refreshed every time, so a first channel shows at the next poll.
        if (before >= 5 || panel.order.empty()) {
            panel.pollCount = 0;
            panel.refreshChannels();
        }
        // Walks the order after a possible refresh; pollStrip and pollInput must not change it
        // during the loop.
        for (const int id : panel.order) {
            panel.pollStrip(id);
            panel.pollInput(id);
        }
    }
    pollInputs();
}

void MixerFlow::pollInputs()
{
    if (rig.isPlugin())
        return;
    // The signed difference survives the counter's wrap: with a deadline of 5 and a clock of
    // 4294967290 it is -11, so the save waits.
    if (inputSaveDue != 0 && static_cast<juce::int32>(juce::Time::getMillisecondCounter() - inputSaveDue) >= 0) {
        inputSaveDue = 0;
        inputs.save();
    }
    for (int p = 0; p < kPlayers; ++p) {
        const auto i = static_cast<std::size_t>(p);
        const bool used = playerHasSound(p);
        // Only the step from sound to no sound drops the channel. An empty player that was made an
        // input channel on purpose keeps it. This also runs with the panel hidden, so that the
        // step is not missed.
        if (usedAtInputPoll[i] && !used && inputs.channel[i]) {
            inputs.setChannel(p, false);
            inputs.save();
            diag::log("mixer: player " + juce::String(p + 1) + " emptied, no longer a channel");
        }
        usedAtInputPoll[i] = used;
    }
    if (!panel.isVisible())
        return;
    const auto add = liveinput::addState(inputs, engine);
    panel.setAddState(add.available, add.hint);
    panel.setInputHint(liveinput::warning(inputs, panel.order));
}

} // namespace jorv::ui
