// The control row's widgets and what each does to the bound player.
#include "ui/strips/PlayerControls.h"

#include "app/Theme.h"
#include "services/strips/ControlRules.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

using namespace controls;

const juce::String kTrackTip(
    "A TRACK always time-stretches: it follows the master's tempo at its own pitch. PITCH still transposes it.");
const juce::String kMasterTip("PITCH unavailable: the MASTER plays at its own pitch, so it stays on TS. Release the "
                              "master (double-click its number) to get PITCH back.");

} // namespace

// Acts only when the pointer is let go over the component, so a press dragged off it counts as
// cancelled. The edges are half open: on a pill 38 wide, x from 0 to 37 is inside.
void PlayerControls::LockedPress::mouseUp(const juce::MouseEvent& e)
{
    const auto* c = e.eventComponent;
    if (!onRelease || c == nullptr)
        return;
    // getEventRelativeTo wants a non-const pointer; the cast changes nothing on the component.
    const auto p = e.getEventRelativeTo(const_cast<juce::Component*>(c)).getPosition();
    if (p.x >= 0 && p.y >= 0 && p.x < c->getWidth() && p.y < c->getHeight())
        onRelease();
}

// Builds every widget while no player is bound. The handlers therefore test player when they run,
// and the owner can bind or change it later without rebuilding.
PlayerControls::PlayerControls(juce::Component& parent, int s, juce::Colour c)
    : colour(c)
    , slot(s)
    , bpmCaptionColour(theme::dim2)
    , pitchCaptionColour(theme::dim2)
{
    build(parent);
}

// The pill has to forget lockedPress while both still exist. Each widget then takes itself out of
// its JUCE parent as it is destroyed, so a parent that lives on keeps no stale child.
PlayerControls::~PlayerControls()
{
    if (pitchModePill != nullptr)
        pitchModePill->removeMouseListener(&lockedPress);
    recordButton.reset();
    xfadeKnob.reset();
    releaseKnob.reset();
    outKnob.reset();
    inKnob.reset();
    cutsKnob.reset();
    sliceGridSelect.reset();
    sliceTypeSelect.reset();
    barLengthSelect.reset();
    countInPill.reset();
    loopRecordPill.reset();
    recSourcePill.reset();
    polyPill.reset();
    sustainPill.reset();
    gatePill.reset();
    keysPill.reset();
    kitPill.reset();
    synthPill.reset();
    slicePill.reset();
    oneShotPill.reset();
    loopPill.reset();
    modeSelect.reset();
    pitchModePill.reset();
    pitchField.reset();
    bpmField.reset();
    pitchBlock.reset();
    crateStepper.reset();
}

// Takes the four settings that the tempo rules in controls depend on in one go; with no player it
// returns the struct's defaults.
TempoFacts PlayerControls::tempoFacts() const
{
    if (player == nullptr)
        return {};
    return {player->mode.get(), player->pitchMode.get(), player->poly.get(), player->bpmManual.get()};
}

void PlayerControls::build(juce::Component& parent)
{
    const juce::Colour row = theme::reshade(colour);
    buildCrateStepper(parent, row);
    buildPitchBlock(parent);
    buildBpmField(parent);
    buildPitchFields(parent);
    buildModeChoice(parent);
    buildModeOptions(parent, row);
    buildSliceControls(parent, row);
    buildVoiceControls(parent, row);
    buildRecordControls(parent);
}

void PlayerControls::buildCrateStepper(juce::Component& parent, juce::Colour row)
{
    crateStepper = std::make_unique<Stepper>(row, Stepper::Regular);
    crateStepper->back.setTooltip("Previous sample in this player's crate");
    crateStepper->forward.setTooltip("Next sample in this player's crate");
    crateStepper->onStep = [this](int direction) {
        if (onCycleSample)
            onCycleSample(slot, direction);
    };
    parent.addAndMakeVisible(*crateStepper);
}

void PlayerControls::buildPitchBlock(juce::Component& parent)
{
    pitchBlock = std::make_unique<PitchBlock>();
    pitchBlock->onShift = [this](int v) {
        if (onKeyShift)
            onKeyShift(slot, v);
    };
    pitchBlock->onLink = [this](bool on) {
        if (onKeyLink)
            onKeyLink(slot, on);
    };
    pitchBlock->onMaster = [this](bool on) {
        if (onKeyMaster)
            onKeyMaster(slot, on);
    };
    parent.addAndMakeVisible(*pitchBlock);
}

// The sample's tempo: typed where it drives playback, the project's tempo shown elsewhere, a
// TRACK's song tempo put back; a double-click returns to the default or to following.
void PlayerControls::buildBpmField(juce::Component& parent)
{
    bpmField = std::make_unique<NumField>(40.0f, 300.0f, 0.3f, theme::blue);
    bpmField->value = 124.0f;
    // isTrack and trackBpm are read when the text is made, so switching to a TRACK changes what is
    // shown without touching the field's value.
    bpmField->format = [this](float v) { return bpmText(isTrack, trackBpm, v); };
    bpmField->onChange = [this](float v) {
        if (player == nullptr)
            return;
        // Comes before the tempo rules, so an edit on a TRACK never reaches sampleBpm or
        // bpmManual.
        if (isTrack) {
            syncTrackBpm();
            return;
        }
        const TempoFacts t = tempoFacts();
        // bpmEditWrites decides whether the typed tempo counts. If so it is stored and marked as
        // set by hand before the rate is synced; if not, the field goes back to what bpmShown
        // gives for the project's tempo.
        if (bpmEditWrites(t)) {
            player->sampleBpm.set(v);
            player->bpmManual.set(true);
            syncRateDrive();
            if (onControlsChanged)
                onControlsChanged(slot);
        } else {
            bpmField->setValue(bpmShown(masterBpm));
            bpmField->repaint();
        }
    };
    bpmField->onDoubleClick = [this] {
        if (player == nullptr)
            return;
        const TempoFacts t = tempoFacts();
        // LOOP always gets past this line. The other modes do so only when mono and on TS, and KIT
        // never does: a mono SLICE on TS continues, the same SLICE on PITCH stops here.
        if (t.mode != kLoop && (t.mode == kKit || t.pitchMode || t.poly))
            return;
        // 1-SHOT goes back to following by dropping the manual mark; sampleBpm keeps its number.
        if (t.mode == kOneShot) {
            player->bpmManual.set(false);
            sync();
            return;
        }
        // Takes the same path as a typed value, so onChange still decides whether it is stored. A
        // default of 320 is cut to 300 first, and without a default nothing happens.
        if (bpmField->hasDefault) {
            const float v = std::clamp(bpmField->defaultValue, 40.0f, 300.0f);
            if (v != bpmField->value)
                bpmField->setValue(v);
            if (bpmField->onChange)
                bpmField->onChange(v);
        }
    };
    parent.addAndMakeVisible(*bpmField);
}

// The pitch in semitones and the PITCH / TS pill, which a TRACK or the MASTER keep locked and
// explain on release.
void PlayerControls::buildPitchFields(juce::Component& parent)
{
    pitchField = std::make_unique<NumField>(-24.0f, 24.0f, 0.06f, theme::blue);
    pitchField->value = 0.0f;
    pitchField->defaultValue = 0.0f;
    pitchField->hasDefault = true;
    pitchField->format = [this](float v) { return pitchText(v, neon); };
    // Only the write needs a player; the callbacks and syncRateDrive run without one too.
    // onHandPitch comes first, so the owner hears of a pitch set by hand before the general change
    // notice.
    pitchField->onChange = [this](float v) {
        if (player != nullptr)
            player->pitchSemitones.set(v);
        if (onHandPitch)
            onHandPitch(slot);
        syncRateDrive();
        if (onControlsChanged)
            onControlsChanged(slot);
    };
    parent.addAndMakeVisible(*pitchField);

    pitchModePill = std::make_unique<Pill>("PITCH", theme::blue);
    pitchModePill->on = true;
    pitchModePill->onClick = [this] {
        // Poly, the MASTER and a TRACK each hold the pill where it is. Of these, poly gives no
        // explanation, since the release handler below covers only the other two.
        if (player == nullptr || player->poly.get() || isMaster || isTrack)
            return;
        player->pitchMode.set(!player->pitchMode.get());
        sync();
    };
    // TRACK is tested first, so a TRACK that is also the MASTER shows the TRACK text.
    lockedPress.onRelease = [this] {
        if (isTrack && onShowTip)
            onShowTip(*pitchModePill, kTrackTip);
        else if (isMaster && onShowTip)
            onShowTip(*pitchModePill, kMasterTip);
    };
    // A separate listener is needed because the click handler returns early in the locked cases.
    // False leaves out events from children of the pill.
    pitchModePill->addMouseListener(&lockedPress, false);
    parent.addAndMakeVisible(*pitchModePill);
}

// The mode pills and the Play mode list.
void PlayerControls::buildModeChoice(juce::Component& parent)
{
    // The click handler copies mode and this; the helper's reference captures are used only while
    // this function runs.
    const auto modePill = [&](std::unique_ptr<Pill>& pill, int mode) {
        pill = std::make_unique<Pill>(kModeWords[static_cast<std::size_t>(mode)], theme::amber);
        pill->onClick = [this, mode] { pressMode(mode); };
        parent.addAndMakeVisible(*pill);
    };
    modePill(loopPill, kLoop);
    modePill(oneShotPill, kOneShot);
    modePill(slicePill, kSlice);
    modePill(synthPill, kSynth);
    modePill(kitPill, kKit);
    modeSelect = std::make_unique<SelectField>(theme::amber);
    modeSelect->setTooltip("Play mode");
    modeSelect->items = {"LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT"};
    // The list index is passed on as the mode number, so the items must stay in the order of the
    // mode constants. pressMode can return without syncing, for instance when a TRACK is asked for
    // LOOP; the extra sync then reads the player's real mode back.
    modeSelect->onChange = [this](int i) {
        pressMode(std::clamp(i, 0, 4));
        sync();
    };
    parent.addAndMakeVisible(*modeSelect);
}

// SUSTAIN (1-SHOT only), KEYS (LOOP only) and the bar length.
void PlayerControls::buildModeOptions(juce::Component& parent, juce::Colour row)
{
    sustainPill = std::make_unique<Pill>("SUSTAIN", row);
    sustainPill->onClick = [this] {
        // The mode is checked at click time as well, so a press in another mode leaves the setting
        // alone.
        if (player == nullptr || player->mode.get() != kOneShot)
            return;
        player->sustainLoop.set(!player->sustainLoop.get());
        sync();
        if (onWaveRepaint)
            onWaveRepaint();
    };
    parent.addAndMakeVisible(*sustainPill);
    keysPill = std::make_unique<Pill>("KEYS", row);
    keysPill->glyph = 1;
    keysPill->onClick = [this] {
        if (player == nullptr || player->mode.get() != kLoop)
            return;
        player->loopFollowsRoll.set(!player->loopFollowsRoll.get());
        // Told before the sync, so the owner acts on the new setting before the widgets are read
        // back.
        if (onLoopKeyChanged)
            onLoopKeyChanged(slot);
        sync();
    };
    parent.addAndMakeVisible(*keysPill);

    barLengthSelect = std::make_unique<SelectField>(theme::blue);
    barLengthSelect->setTooltip(
        juce::String(juce::CharPointer_UTF8("Bar length \xe2\x80\x94 click for the list, drag to step")));
    barLengthSelect->items = {"0.25 bar", "0.50 bar", "1 bar", "2 bars", "4 bars", "8 bars", "All", "Free"};
    barLengthSelect->scrub = true;
    // 0 to 5 spans "0.25 bar" to "8 bars"; "All" and "Free", at 6 and 7, lie outside these limits.
    barLengthSelect->firstChoice = 0;
    barLengthSelect->lastChoice = 5;
    barLengthSelect->onChange = [this](int i) { pushLoopLength(i); };
    parent.addAndMakeVisible(*barLengthSelect);
}

// The slice type, the slice grid and CUTS, how many transients cut.
void PlayerControls::buildSliceControls(juce::Component& parent, juce::Colour row)
{
    sliceTypeSelect = std::make_unique<SelectField>(row);
    sliceTypeSelect->items = {"MAN", "BEAT", "TRNS"};
    sliceTypeSelect->scrub = true;
    // Index 2 is "TRNS".
    sliceTypeSelect->doubleClickChoice = 2;
    sliceTypeSelect->onChange = [this](int i) {
        if (player == nullptr)
            return;
        player->sliceType.set(std::clamp(i, 0, 2));
        sync();
        if (onSlicesChanged)
            onSlicesChanged(slot);
    };
    parent.addAndMakeVisible(*sliceTypeSelect);
    sliceGridSelect = std::make_unique<SelectField>(row);
    // Labels are added in table order, so a list index is also the index into kSliceGrids in the
    // handler below.
    for (int g : kSliceGrids)
        sliceGridSelect->items.add(sliceGridLabel(g));
    sliceGridSelect->scrub = true;
    sliceGridSelect->doubleClickChoice = 7;
    sliceGridSelect->onChange = [this](int i) {
        if (player == nullptr)
            return;
        // Guards the table lookup. An index outside 0 to 10 leaves the grid as it was, though the
        // snap and slice callbacks still run.
        if (i >= 0 && i <= 10)
            player->sliceGridDiv32.set(kSliceGrids[static_cast<std::size_t>(i)]);
        if (onSnapChanged)
            onSnapChanged();
        if (onSlicesChanged)
            onSlicesChanged(slot);
    };
    parent.addAndMakeVisible(*sliceGridSelect);

    cutsKnob = std::make_unique<Knob>("CUTS", 1.0f, 100.0f, 50.0f, row);
    cutsKnob->format = [](float v) { return cutsText(v); };
    cutsKnob->onChange = [this](float v) {
        if (player == nullptr)
            return;
        // Maps the knob's 1 to 100 onto 0 to 1: 1 gives 0, 50 gives 49 / 99, about 0.495, and 100
        // gives 1.
        player->transientAmount.set((v - 1.0f) / 99.0f);
        if (onSlicesChanged)
            onSlicesChanged(slot);
        if (onControlsChanged)
            onControlsChanged(slot);
    };
    parent.addAndMakeVisible(*cutsKnob);
}

// GATE, REL, POLY, and the IN, OUT and XFADE knobs.
void PlayerControls::buildVoiceControls(juce::Component& parent, juce::Colour row)
{
    gatePill = std::make_unique<Pill>("GATE", row);
    gatePill->onClick = [this] {
        if (player == nullptr)
            return;
        player->gateOn.set(!player->gateOn.get());
        sync();
    };
    parent.addAndMakeVisible(*gatePill);
    releaseKnob = std::make_unique<Knob>("REL", 0.0f, 2000.0f, 60.0f, row);
    releaseKnob->format = [](float v) { return releaseText(v); };
    releaseKnob->onChange = [this](float v) {
        if (player != nullptr)
            player->gateReleaseMs.set(v);
        if (onControlsChanged)
            onControlsChanged(slot);
    };
    parent.addAndMakeVisible(*releaseKnob);
    polyPill = std::make_unique<Pill>("MONO", row);
    polyPill->onClick = [this] {
        if (player == nullptr)
            return;
        const bool poly = !player->poly.get();
        player->poly.set(poly);
        // Going back to mono forgets the held keys, then raises the generation. The clears are
        // relaxed, but the release half of the increment orders them: a thread that reads the new
        // generation with acquire also sees the cleared words, or newer values. Bumping the
        // counter first would lose that.
        if (!poly) {
            for (auto& word : player->heldKeys)
                word.store(0, std::memory_order_relaxed);
            player->voiceGeneration.fetch_add(1, std::memory_order_acq_rel);
        }
        sync();
    };
    parent.addAndMakeVisible(*polyPill);
    // Builds one fade knob. write is called only with a player bound, which is why the lambdas
    // passed in use player unchecked. wave says whether the waveform must be redrawn: true for IN
    // and OUT, false for XFADE.
    const auto msKnob = [&](std::unique_ptr<Knob>& knob, const char* label, float maximum, float def,
                            std::function<void(float)> write, bool wave) {
        knob = std::make_unique<Knob>(label, 0.0f, maximum, def, row);
        knob->format = [](float v) { return msText(v); };
        knob->onChange = [this, write = std::move(write), wave](float v) {
            if (player != nullptr)
                write(v);
            if (wave && onWaveRepaint)
                onWaveRepaint();
            if (onControlsChanged)
                onControlsChanged(slot);
        };
        parent.addAndMakeVisible(*knob);
    };
    msKnob(
        inKnob, "IN", 200.0f, 0.0f, [this](float v) { player->fadeInMs.set(v); }, true);
    msKnob(
        outKnob, "OUT", 200.0f, 0.0f, [this](float v) { player->fadeOutMs.set(v); }, true);
    msKnob(
        xfadeKnob, "XFADE", 100.0f, 10.0f, [this](float v) { player->loopXfadeMs.set(v); }, false);
}

// The record options and the record button.
void PlayerControls::buildRecordControls(juce::Component& parent)
{
    recSourcePill = std::make_unique<Pill>("AUDIO", theme::green);
    parent.addAndMakeVisible(*recSourcePill);
    loopRecordPill = std::make_unique<Pill>("LOOP", theme::blue);
    loopRecordPill->onClick = [this] {
        // One pill serves two flags. With no player or in LOOP it flips overdub, in the other
        // modes loopTake, and each keeps its value while the other is in use. A first press in
        // SLICE turns loopTake from true to false and leaves overdub false.
        if (player == nullptr || player->mode.get() != kLoop)
            overdub = !overdub;
        else
            loopTake = !loopTake;
        syncRecLoopLabel();
        // countInPill is created further down; this handler runs on a press, after build has
        // finished.
        if (onRecordPills)
            onRecordPills(slot, countInPill->on, loopTake, overdub);
    };
    // Sets the first label, since no press has done so yet; it has to follow the creation of the
    // pill.
    syncRecLoopLabel();
    parent.addAndMakeVisible(*loopRecordPill);
    countInPill = std::make_unique<Pill>("1234", theme::amber);
    countInPill->on = true;
    countInPill->onClick = [this] {
        // The pill's own on flag is the count-in setting; no separate member mirrors it.
        countInPill->on = !countInPill->on;
        countInPill->repaint();
        if (onRecordPills)
            onRecordPills(slot, countInPill->on, loopTake, overdub);
    };
    parent.addAndMakeVisible(*countInPill);
    recordButton = std::make_unique<RecordButton>();
    // Only asks the owner to start or stop; the button's look is not changed here.
    recordButton->onClick = [this] {
        if (onToggleRecord)
            onToggleRecord(slot);
    };
    parent.addAndMakeVisible(*recordButton);
}

// Both the mode pills and the mode list end here. A change writes the player first, then syncs the
// widgets, then reports the slices and last the mode, so the owner's callbacks find everything in
// place. Pressing LOOP, 1-SHOT or SLICE again repeats the whole sequence with equal from and to
// values, which puts that mode's defaults back.
void PlayerControls::pressMode(int mode)
{
    if (player == nullptr)
        return;
    const int old = player->mode.get();
    switch (mode) {
    case kLoop:
        // A TRACK cannot simply become a LOOP: the owner is asked to release it, and neither the
        // mode nor the widgets are touched here.
        if (isTrack) {
            if (onLeaveTrack)
                onLeaveTrack(slot);
            return;
        }
        player->mode.set(kLoop);
        player->linkSL.set(true);
        // turntableDefault is given the current choice too, so the result can depend on it as well
        // as on the mode and instrument.
        player->pitchMode.set(turntableDefault(kLoop, instrument, player->pitchMode.get()));
        break;
    case kOneShot:
        player->mode.set(kOneShot);
        player->linkSL.set(false);
        // Entering 1-SHOT, or pressing it again, drops a tempo set by hand.
        player->bpmManual.set(false);
        player->pitchMode.set(turntableDefault(kOneShot, instrument, player->pitchMode.get()));
        break;
    case kSlice:
        player->mode.set(kSlice);
        player->linkSL.set(false);
        player->pitchMode.set(turntableDefault(kSlice, instrument, player->pitchMode.get()));
        break;
    case kSynth:
    case kKit:
        // Unlike the other modes, pressing the current SYNTH or KIT again does nothing, so its
        // enter callback runs only on a real change.
        if (old == mode)
            return;
        // The enter callbacks run before the mode is written, so they still find the old mode in
        // the player. linkSL, pitchMode and bpmManual are not written here in these two modes.
        if (mode == kSynth && onEnterSynth)
            onEnterSynth(slot);
        if (mode == kKit && onEnterKit)
            onEnterKit(slot);
        player->mode.set(mode);
        break;
    // An unknown number leaves the player untouched and tells nobody.
    default:
        return;
    }
    sync();
    if (onSlicesChanged)
        onSlicesChanged(slot);
    if (onModeChanged)
        onModeChanged(slot, old, mode);
}

} // namespace jorv::ui
