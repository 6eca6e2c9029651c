// The mixer strips' binding to their channels: every control writes its parameter target in
// the channel's PlayerState (which the engine smooths), the input controls write the input
// matrix's row, and the 40 ms polls mirror parameters, meters, play state and inserts back.
#include "ui/mixer/MixerPanel.h"

#include "app/Theme.h"
#include "app/widgets/ApproxEqual.h"
#include "jorv/state/engine/FaderLaw.h"
#include "jorv/state/synth/SynthParams.h"
#include "services/mixer/ChannelText.h"
#include "services/strips/RailRules.h"
#include "ui/mixer/FxMenu.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

using Row = MixerStrip::Row;

// Moves a row to `v` unless the user holds it; repaints only on a change.
void showRow(HFader& row, float v)
{
    // The user's hand wins over the poll: without this, a value read back during a drag could pull
    // the row away from the mouse.
    if (row.isMouseButtonDown())
        return;
    // std::clamp passes NaN through unchanged, so non-finite values are turned into 0 first.
    const float clamped = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
    if (approximatelyEqual(row.value, clamped))
        return;
    row.value = clamped;
    row.repaint();
}

// Taking the field by reference lets one helper serve the pills' lit states, the play pill's
// accent and the strip's current mark, with a repaint only on a change.
void setFlag(juce::Component& c, bool& field, bool value)
{
    if (field == value)
        return;
    field = value;
    c.repaint();
}

// A row's reset: its value, the change handler with it, a repaint.
void resetRow(HFader& row, float v)
{
    // The value is written directly, so the handler has to be called by hand. Otherwise the
    // parameter would keep its old value and the next poll would move the row back.
    row.value = v;
    if (row.onChange)
        row.onChange(v);
    row.repaint();
}

// Ties go to the even number in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int mpwNearestEven(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

// The pitch field, unless it is being edited.
void showPitch(MixerStrip& strip, jorv::PlayerState& s)
{
    auto& pitch = strip.pitchField;
    // Passing true also counts a focused child component, so typing anywhere inside the field
    // holds the poll off.
    if (!pitch.isMouseButtonDown() && !pitch.hasKeyboardFocus(true)) {
        const float p = std::clamp(s.pitchSemitones.get(), -24.0f, 24.0f);
        if (!approximatelyEqual(pitch.value, p)) {
            pitch.setValue(p);
            pitch.repaint();
        }
    }
}

// The volume fader, unless it is held, and its readout.
void showVolume(MixerStrip& strip, jorv::PlayerState& s)
{
    const float volume = s.volume.get();
    auto& fader = strip.volumeFader;
    if (!fader.isMouseButtonDown()) {
        const float v = faderOfVolume(volume);
        if (!approximatelyEqual(fader.value, v)) {
            fader.value = v;
            fader.repaint();
        }
    }
    // The readout is outside the held check, so the text follows the parameter while the user
    // drags the fader.
    const juce::String readout = channel::volumeText(volume);
    if (readout != strip.volumeText) {
        strip.volumeText = readout;
        fader.label = readout.isEmpty() ? juce::String("VOL") : readout;
        fader.repaint();
    }
}

// A kit's eight pad levels, repainted once when any changed.
void showKitPads(MiniWave& wave, jorv::PlayerState& s, bool quiet)
{
    bool changed = false;
    for (int p = 0; p < 8; ++p) {
        // Peaks above 1 are capped, and a silenced kit shows zero on all its pads whatever it is
        // playing.
        const float v = quiet ? 0.0f : std::min(1.0f, s.kit.padPeak[static_cast<std::size_t>(p)].get());
        if (wave.pads[static_cast<std::size_t>(p)] != v) {
            wave.pads[static_cast<std::size_t>(p)] = v;
            changed = true;
        }
    }
    if (changed)
        wave.repaint();
}

// The level trace moves one step left and takes `level` at its end.
void pushTraceLevel(MiniWave& wave, float level)
{
    // Rotating brings the oldest level to the end, where the new one overwrites it, so the length
    // stays the same: 1 2 3 with 9 pushed becomes 2 3 9. The trace needs at least one entry.
    std::rotate(wave.trace.begin(), wave.trace.begin() + 1, wave.trace.end());
    wave.trace.back() = level;
    wave.repaint();
}

} // namespace

// Mute wins over the channel's own solo, and its own solo wins over the others'. With 2 and 5
// soloed, 7 is silenced and 2 is not, until 2 is muted as well. The scan covers every channel id,
// so a solo counts even on a channel that has no strip.
bool MixerPanel::silenced(int id) const
{
    const auto* state = stateOf(id);
    if (state == nullptr)
        return false;
    if (state->mute.get())
        return true;
    if (state->solo.get())
        return false;
    for (int other = 0; other < kChannels; ++other)
        if (const auto* s = stateOf(other); s != nullptr && s->solo.get())
            return true;
    return false;
}

// The handlers keep references to the channel's PlayerState, so that state must outlive them. They
// write targets only; what the strip shows comes back through the polls. Without a strip or a
// state nothing is wired.
void MixerPanel::wire(int id)
{
    auto* strip = stripOf(id);
    auto* state = stateOf(id);
    if (strip == nullptr || state == nullptr)
        return;
    auto& s = *state;
    auto& rows = strip->rows;
    const bool player = id < kPlayers;

    // The handlers set here outlive this call. That works because their references name the fader
    // and the parameter themselves, not locals of wire.
    const auto band = [&](Row r, jorv::Param<float>& target) {
        auto& row = *rows[static_cast<std::size_t>(r)];
        row.format = [](float v) { return channel::bandFormat(v); };
        row.onChange = [&target](float v) { target.set(rail::bandGainDb(v)); };
        row.onDoubleClick = [&row] { resetRow(row, 0.5f); };
    };
    band(Row::high, s.eq.highGainDb);
    band(Row::mid, s.eq.midGainDb);
    band(Row::low, s.eq.lowGainDb);

    auto& filter = *rows[Row::filter];
    filter.format = [&s](float v) { return channel::filterFormat(v, s.mode.get() == 3); };
    filter.onChange = [&s](float v) {
        // The mode is read on each move, not once at wiring, because a channel can become a synth
        // or stop being one while its strip exists. Mode 3 is a synth: the row then drives the
        // synth's cutoff and leaves the EQ alone. In other modes one position sets both the
        // low-pass and the high-pass frequency.
        if (s.mode.get() == 3) {
            s.synth.drive(jorv::synth::FltCutoff, rail::synthCutoff(v));
            return;
        }
        const auto cut = rail::filterCutoffs(v);
        s.eq.lpFreq.set(cut.lpHz);
        s.eq.hpFreq.set(cut.hpHz);
    };
    // The resting position depends on the mode too: the top of the range for a synth's cutoff, the
    // middle for the two-sided filter.
    filter.onDoubleClick = [&filter, &s] { resetRow(filter, s.mode.get() == 3 ? 1.0f : 0.5f); };

    const auto send = [&](Row r, jorv::Param<float>& target) {
        auto& row = *rows[static_cast<std::size_t>(r)];
        row.format = [](float v) { return channel::sendText(v); };
        row.onChange = [&target](float v) { target.set(v); };
        row.onDoubleClick = [&row] { resetRow(row, 0.0f); };
    };
    send(Row::delay, s.delaySend);
    send(Row::reverb, s.reverbSend);
    send(Row::drv, s.drive);
    send(Row::sidechain, s.sidechainAmount);

    auto& pan = *rows[Row::pan];
    // Positions 0 to 1 become pan -1 to 1: 0.25 gives -0.5, which pollRows turns back into 0.25.
    pan.onChange = [&s](float v) { s.pan.set(2.0f * v - 1.0f); };
    pan.onDoubleClick = [&pan] { resetRow(pan, 0.5f); };

    strip->volumeFader.onChange = [&s](float v) { s.volume.set(volumeOfFader(v)); };
    strip->pitchField.onChange = [&s](float v) { s.pitchSemitones.set(v); };

    strip->soloPill.onClick = [this, id, &s] {
        // With Alt held, this channel becomes the only soloed one, and a second Alt-click leaves
        // it soloed. A plain click toggles this channel and leaves the other solos as they are.
        if (juce::ModifierKeys::getCurrentModifiers().isAltDown()) {
            for (int other = 0; other < kChannels; ++other)
                if (auto* o = stateOf(other))
                    o->solo.set(other == id);
        } else {
            s.solo.set(!s.solo.get());
        }
        // A solo changes the result of silenced() for other channels too, so all the listed strips
        // are polled. A mute affects its own channel only, so the mute pill polls just one.
        for (int shown : order)
            pollStrip(shown);
    };
    strip->mutePill.onClick = [this, id, &s] {
        s.mute.set(!s.mute.get());
        pollStrip(id);
    };
    if (player) {
        // From state 0 the command is 1; from cued or playing it is 2. The pill does not light
        // here but when a poll sees the new play state.
        strip->playPill.onClick = [&s] { s.launchCommand.store(s.playState.get() == 0 ? 1 : 2); };
        strip->instrument.onClick = [this, id, strip] {
            if (onInstrument)
                onInstrument(id, strip->instrument);
        };
        strip->stepper.onStep = [this, id](int delta) {
            if (onStepSample)
                onStepSample(id, delta);
            // The step may have given the player another sample, so the records are read again.
            refreshChannels();
        };
        strip->onSelect = [this, id] {
            if (onSelectPlayer)
                onSelectPlayer(id);
        };
        strip->onOpen = [this, id] {
            if (onGoToPlayer)
                onGoToPlayer(id);
        };
    }

    for (int k = 0; k < static_cast<int>(strip->slots.size()); ++k) {
        auto& slot = *strip->slots[static_cast<std::size_t>(k)];
        slot.onChoose = [this, id, k, &s, &slot] {
            // If the menu's callback comes after the panel is deleted, the SafePointer is null and
            // nothing is polled; a captured `this` would dangle.
            juce::Component::SafePointer<MixerPanel> safe(this);
            fxui::showMenu(s.rack, k, slot, [safe, id] {
                if (auto* self = safe.getComponent())
                    self->pollStrip(id);
            });
        };
        slot.onToggle = [this, id, k, &s] {
            // The rack slot is looked up at each click rather than kept from wiring, and a null
            // result skips the toggle.
            if (auto* rackSlot = s.rack.at(k))
                rackSlot->bypass.set(!rackSlot->bypass.get());
            pollStrip(id);
        };
        slot.onEdit = [this, id, k, &slot] {
            if (onOpenInsert)
                onOpenInsert(id, k, slot.getScreenBounds());
        };
        slot.onDragOut = [this, id, k](const juce::MouseEvent&) { startFxDrag(id, k); };
    }

    strip->onSource = [this, id](int item) {
        if (onPickInput)
            onPickInput(id, item);
        // Shows the new choice without waiting for another refresh; strips whose list and choice
        // are unchanged are passed over by their cached key.
        refreshInputs();
    };
    strip->onGain = [this, id](float db) {
        if (inputs == nullptr)
            return;
        const auto r = static_cast<std::size_t>(id);
        // gainDb keeps the decibels that pollInput shows, while gain gets the linear factor: 0 dB
        // gives 1 and -6 dB about 0.5. Both are set from the same clamped value, so they agree.
        inputs->gainDb[r] = std::clamp(db, -InputMatrix::kMaxTrimDb, InputMatrix::kMaxTrimDb);
        inputs->gain[r].set(std::pow(10.0f, inputs->gainDb[r] / 20.0f));
        if (onInputEdited)
            onInputEdited(id, false);
    };
    strip->onLive = [this, id](bool on) {
        if (inputs == nullptr)
            return;
        auto& live = inputs->live[static_cast<std::size_t>(id)];
        // The matrix's onChange runs only when the state really changes, whereas onInputEdited
        // below runs on each call, with true where the gain handler passes false.
        if (live.get() != on) {
            live.set(on);
            if (inputs->onChange)
                inputs->onChange();
        }
        pollInput(id);
        if (onInputEdited)
            onInputEdited(id, true);
    };
    strip->onClearClip = [this, id] {
        if (inputs == nullptr)
            return;
        // Both latches are cleared before the poll, so the lamp drops its held marks right away
        // unless the input sets them again.
        inputs->clipping[static_cast<std::size_t>(id)].set(false);
        inputs->tooHot[static_cast<std::size_t>(id)].set(false);
        pollInput(id);
    };
    strip->onRemove = [this, id] {
        if (onRemoveInput)
            onRemoveInput(id);
    };

    strip->slotRows = 6;
    // Called by hand because the strip's bounds have not changed, so JUCE would not run the layout
    // itself.
    strip->resized();
    strip->repaint();
}

// Control handlers call this as well, to show a change without waiting for the next poll. The
// silenced state is worked out once and handed on, so the picture and the level meter agree within
// a poll.
void MixerPanel::pollStrip(int id)
{
    auto* strip = stripOf(id);
    auto* state = stateOf(id);
    if (strip == nullptr || state == nullptr)
        return;
    auto& s = *state;
    pollMark(id, *strip);
    pollRows(id, *strip, s);
    showPitch(*strip, s);
    showVolume(*strip, s);
    pollSlots(id, *strip, s);
    setFlag(strip->mutePill, strip->mutePill.on, s.mute.get());
    setFlag(strip->soloPill, strip->soloPill.on, s.solo.get());
    const bool quiet = silenced(id);
    if (id < kPlayers)
        pollPlayerPicture(id, *strip, s, quiet);
    else
        pollExtraPicture(id, *strip, s, quiet);
}

// The accent and the current-player mark; an extra channel shows its number instead.
void MixerPanel::pollMark(int id, MixerStrip& strip)
{
    const auto i = static_cast<std::size_t>(id);
    if (id < kPlayers) {
        // Colours repeat in each bank: ids 0, 8 and 16 share one. accents remembers the colour
        // last applied, so setAccent runs only when it differs.
        const juce::Colour accent = theme::channel[id % 8];
        if (accent != accents[i]) {
            accents[i] = accent;
            strip.setAccent(accent);
        }
        setFlag(strip, strip.current, selectedPlayer && selectedPlayer() == id);
    } else {
        if (accents[i] != theme::extra) {
            accents[i] = theme::extra;
            // Ids 24 to 55 are shown as 1 to 32.
            strip.setExtra(id - 23);
        }
        setFlag(strip, strip.current, false);
    }
}

// The EQ bands; FILTER, or a synth's CUTOFF; the sends, drive, sidechain and pan.
void MixerPanel::pollRows(int id, MixerStrip& strip, jorv::PlayerState& s)
{
    const auto i = static_cast<std::size_t>(id);
    auto& rows = strip.rows;
    showRow(*rows[Row::high], rail::bandPosition(s.eq.highGainDb.get()));
    showRow(*rows[Row::mid], rail::bandPosition(s.eq.midGainDb.get()));
    showRow(*rows[Row::low], rail::bandPosition(s.eq.lowGainDb.get()));

    const bool isSynth = s.mode.get() == 3;
    auto& filter = *rows[Row::filter];
    // cutoffRows remembers which label the row carries, starting at 0 for FILTER, so label and
    // centring are touched only when the channel becomes a synth or stops being one.
    if ((isSynth ? 1 : 0) != cutoffRows[i]) {
        cutoffRows[i] = isSynth ? 1 : 0;
        filter.label = isSynth ? "CUTOFF" : "FILTER";
        filter.centred = isSynth ? 0 : 1;
        filter.repaint();
    }
    showRow(filter,
        isSynth ? rail::synthCutoffPosition(s.synth.effective(jorv::synth::FltCutoff))
                : rail::filterPosition(s.eq.hpFreq.get(), s.eq.lpFreq.get()));

    showRow(*rows[Row::delay], s.delaySend.get());
    showRow(*rows[Row::reverb], s.reverbSend.get());
    showRow(*rows[Row::drv], s.drive.get());
    showRow(*rows[Row::sidechain], s.sidechainAmount.get());
    showRow(*rows[Row::pan], 0.5f + s.pan.get() / 2.0f);
}

// The insert slots: state, effect, the first empty one and the one open in the editor; with
// no drag under way, no slot shows one.
void MixerPanel::pollSlots(int id, MixerStrip& strip, jorv::PlayerState& s)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // A drag that ends outside this panel never reaches itemDropped, and its slot would stay
    // marked without this. While a drag is active the mark is left alone.
    if (container == nullptr || !container->isDragAndDropActive())
        for (auto& slot : strip.slots)
            slot->setDragging(false);

    // The pair of -1 matches no channel and no slot, so without a callback nothing is marked as
    // open.
    const auto open = openInsert ? openInsert() : std::pair<int, int> {-1, -1};
    bool emptySeen = false;
    for (int k = 0; k < strip.visibleSlots; ++k) {
        auto& slot = *strip.slots[static_cast<std::size_t>(k)];
        const auto* rackSlot = s.rack.at(k);
        const auto kind = rackSlot != nullptr ? rackSlot->kind.get() : jorv::fx::Effect::empty;
        // 0 is empty, 1 active and 2 bypassed. A null rack slot counts as empty, so bypass is read
        // only through a valid pointer.
        const int slotState = kind == jorv::fx::Effect::empty ? 0 : rackSlot->bypass.get() ? 2 : 1;
        slot.setState(slotState);
        slot.setEffectName(jorv::fx::nameOf(kind));
        // Only one slot gets this mark: with effects in slots 0 and 2, slot 1 has it and slot 3
        // does not.
        slot.setFirstEmpty(slotState == 0 && !emptySeen);
        emptySeen = emptySeen || slotState == 0;
        slot.setSelected(open.first == id && open.second == k);
    }
}

// A player's play pill, level and picture: pad levels for a kit, a level trace for a synth,
// else the sample's overview with its playhead.
void MixerPanel::pollPlayerPicture(int id, MixerStrip& strip, jorv::PlayerState& s, bool quiet)
{
    const int playState = s.playState.get();
    pollLaunchPill(id, strip, playState);
    auto& wave = strip.wave;
    // 0 is playing, 1 not playing and 2 silenced, where silenced wins over the play state. This
    // must be settled before pollPlayhead, which reads it to decide what to repaint.
    const int waveState = quiet ? 2 : playState != 2 ? 1 : 0;
    if (wave.state != waveState) {
        wave.state = waveState;
        wave.repaint();
    }
    const float level = quiet ? 0.0f : s.outLevel.get();
    strip.volumeFader.setLevel(level);
    const int mode = s.mode.get();
    if (mode == 4)
        showKitPads(wave, s, quiet);
    else if (mode == 3)
        pushTraceLevel(wave, std::clamp(level, 0.0f, 1.0f));
    else
        pollPlayhead(id, wave, s, playState);
}

// The launch pill: lit while playing; while cued, a blink mark every four polls.
void MixerPanel::pollLaunchPill(int id, MixerStrip& strip, int playState)
{
    const auto i = static_cast<std::size_t>(id);
    if (playState == 1) {
        ++blinkCounts[i];
        setFlag(strip.playPill, strip.playPill.on, false);
        // Counts 1 to 3 are dark, 4 to 7 lit and 8 to 11 dark again, so at 40 ms a poll a full
        // phase lasts 160 ms. Leaving the cued state resets the count, so the next cue starts
        // dark.
        strip.launchBlink = (blinkCounts[i] / 4) % 2 == 1;
    } else {
        blinkCounts[i] = 0;
        strip.launchBlink = false;
        setFlag(strip.playPill, strip.playPill.on, playState == 2);
    }
    setFlag(strip.playPill, strip.playPill.accent, strip.launchBlink);
}

// A playing sample's playhead on the overview's pixel columns, repainting only the columns
// it leaves and reaches; none while the sample does not play.
void MixerPanel::pollPlayhead(int id, MiniWave& wave, jorv::PlayerState& s, int playState)
{
    const auto& sample = overviewSamples[static_cast<std::size_t>(id)];
    const int w = wave.getWidth();
    const auto column = [&](float p) {
        // A negative position means no playhead is drawn. State 1 needs no column repaint either,
        // because pollPlayerPicture has already repainted the whole wave on entering it.
        if (p < 0.0f || wave.state == 1 || wave.kind != 0)
            return;
        wave.repaint(mpwNearestEven(p * static_cast<float>(w - 1)), 0, 1, wave.getHeight());
    };
    if (sample != nullptr && sample->frames > 0 && playState == 2) {
        float f = static_cast<float>(static_cast<double>(s.playHead.get()) / sample->frames);
        // Snapping to a pixel column makes moves within one column leave f unchanged, so they cost
        // no repaint. At width 101, 0.504 lands on column 50 and becomes 0.5. A width below 2
        // skips this, as w - 1 would divide by zero at width 1.
        if (w >= 2)
            f = static_cast<float>(mpwNearestEven(f * static_cast<float>(w - 1))) / static_cast<float>(w - 1);
        if (std::abs(f - wave.playhead) > 0.0005f) {
            column(wave.playhead);
            wave.playhead = f;
            column(f);
        }
    } else if (wave.playhead != -1.0f) {
        column(wave.playhead);
        wave.playhead = -1.0f;
    }
}

// An extra channel: its input's level trace, lit while monitored.
void MixerPanel::pollExtraPicture(int id, MixerStrip& strip, jorv::PlayerState& s, bool quiet)
{
    const auto i = static_cast<std::size_t>(id);
    auto& wave = strip.wave;
    const bool monitored = inputs != nullptr && inputs->live[i].get();
    // Silenced wins here too; otherwise a monitored input gives 0 and an unmonitored one 1.
    const int waveState = quiet ? 2 : monitored ? 0 : 1;
    if (wave.state != waveState) {
        wave.state = waveState;
        wave.repaint();
    }
    const float inLevel = inputs != nullptr ? inputs->meter[i].get() : 0.0f;
    // The trace follows the input meter even when the channel is silenced or not monitored, so an
    // arriving signal stays visible. Only the fader's level below drops to zero when silenced.
    pushTraceLevel(wave, std::clamp(std::min(std::isfinite(inLevel) ? inLevel : 0.0f, 1.0f), 0.0f, 1.0f));
    strip.volumeFader.setLevel(quiet ? 0.0f : s.outLevel.get());
}

void MixerPanel::pollInput(int id)
{
    if (inputs == nullptr)
        return;
    auto* strip = stripOf(id);
    if (strip == nullptr)
        return;
    const auto i = static_cast<std::size_t>(id);
    const float gainDb = id < kChannels ? inputs->gainDb[i] : 0.0f;
    // 0 dB sits in the middle of a 48 dB span: 12 dB gives 0.75, and beyond 24 dB either way the
    // fader rests at its end.
    const float v = std::clamp(gainDb / 48.0f + 0.5f, 0.0f, 1.0f); // even while pressed
    if (!approximatelyEqual(strip->gainFader.value, v)) {
        strip->gainFader.value = v;
        strip->gainFader.repaint();
    }
    strip->liveOn = inputs->live[i].get();
    setFlag(strip->livePill, strip->livePill.on, strip->liveOn);

    // The level lamp; a latched clip or too-hot input makes it pressable.
    auto& lamp = strip->lamp;
    const float raw = inputs->meter[i].get();
    const float level = std::clamp(std::min(std::isfinite(raw) ? raw : 0.0f, 1.0f), 0.0f, 1.0f);
    const bool clip = inputs->clipping[i].get();
    const bool hot = inputs->tooHot[i].get();
    // lamp.level is the last level drawn, not the last one read, so a slow drift adds up until it
    // passes 0.002 and is shown. A change of either latch repaints at once.
    if (std::abs(level - lamp.level) > 0.002f || clip != lamp.clipHeld || hot != lamp.hotHeld) {
        lamp.level = level;
        lamp.clipHeld = clip;
        lamp.hotHeld = hot;
        lamp.repaint();
    }
    lamp.setMouseCursor(clip || hot ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    const bool removable = inputs->channel[i] && listedLive[i];
    if (strip->removable != removable) {
        strip->removable = removable;
        // The layout has to be run by hand, since the strip keeps its size when it becomes
        // removable or stops being so.
        strip->resized();
        strip->repaint();
    }
}

// Brings each listed strip's source field in line with inputItems, which returns the names and
// sets the chosen index. The index stays -1 if the callback leaves it alone.
void MixerPanel::refreshInputs()
{
    if (inputs == nullptr || !inputItems)
        return;
    for (int id : order) {
        auto* strip = stripOf(id);
        if (strip == nullptr)
            continue;
        int chosen = -1;
        const juce::StringArray items = inputItems(id, chosen);
        // Names and choice form one key: A and B with index 1 give A, a line break, then B#1. A
        // renamed, added or reordered input or a new choice therefore shows up in a single string
        // comparison.
        const juce::String key = items.joinIntoString("\n") + "#" + juce::String(chosen);
        auto& cached = inputKeys[static_cast<std::size_t>(id)];
        if (key == cached)
            continue;
        cached = key;
        strip->sourceNames = items;
        auto& field = strip->sourceField;
        if (field.items != items) {
            field.items = items;
            field.repaint();
        }
        if (field.index != chosen) {
            field.index = chosen;
            field.repaint();
        }
        strip->fitSourceWord();
    }
}

} // namespace jorv::ui
