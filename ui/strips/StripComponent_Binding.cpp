// A strip bound to a player: its views made for it, what it reads back on every 40 ms poll
// and on a resync, and the setters through which the main window shows the rest.
#include "ui/strips/StripComponent.h"

#include "app/Fonts.h"
#include "app/GeneralPrefs.h"
#include "app/Theme.h"
#include "app/widgets/Uncovered.h"
#include "jorv/state/engine/FaderLaw.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

// Keeps a strip's widgets in step with the player state they show. Binding rebuilds the waveform
// and the roll around the new state, wires their edits to the strip's callbacks with the strip's
// index, and then syncs the controls. From there two paths run: the poll compares what the player
// reports with what was last shown and repaints where they differ, while the setters push in what
// arrives from the main window. The sample and the master tempo stay in members so that a later
// bind can hand them to the fresh views. A null player ends both bind and poll early.
void StripComponent::bind(PlayerState* state)
{
    // The player, for the strip and its control row.
    player = state;
    controls->player = state;
    if (state == nullptr) {
        kitFace.bind(nullptr);
        repaint();
        return;
    }

    // A waveform view for the player.
    if (waveform != nullptr)
        waveform->removeMouseListener(&engineHalf);
    waveform = std::make_unique<WaveformView>(*state, theme::reshade(colour));
    // Nothing has been pushed to the new view yet, while the stored reader, generation and owner
    // may match what the main window sends next. Without this flag setStemPeaks would take that as
    // nothing new and return, leaving the view without peaks.
    stemsForcePush = true;
    waveform->setTempo(masterBpm);
    // Mode 2 is SLICE: only there does an edit also report the slices, ahead of the loop callback,
    // which runs in any mode.
    waveform->onChanged = [this] {
        repaint();
        if (waveform != nullptr)
            waveform->repaint();
        controls->syncLoopLength();
        if (player != nullptr && player->mode.get() == 2 && onSlicesChanged)
            onSlicesChanged(index);
        if (onLoopEdited)
            onLoopEdited(index);
    };
    waveform->onDoubleClick = [this](float position, int cut) {
        if (onSliceTap)
            onSliceTap(index, position, cut);
    };
    waveform->onLoopEdge = [this](WaveformView::LoopEdge edge, float position) {
        if (player == nullptr)
            return;
        // The view reports the edges of a one-shot's sustain loop.
        if (edge == WaveformView::LoopEdge::Start)
            player->markerLS.set(position);
        else
            player->markerLE.set(position);
        repaint();
        if (waveform != nullptr)
            waveform->repaint();
        controls->syncLoopLength();
        if (onLoopEdited)
            onLoopEdited(index);
    };
    waveform->onCutMoved = [this](int cut, float position) {
        if (onSliceDrag)
            onSliceDrag(index, cut, position);
    };

    // Behind the strip's other children, with the strip's sample.
    addAndMakeVisible(*waveform);
    // A newly added child lands on top of its older siblings, so without this the rebuilt view
    // would cover the rest of the strip.
    waveform->toBack();
    waveform->setSample(sample);
    // The true also passes on events from the view's own children. The same listener came off the
    // old view before that view was destroyed.
    waveform->addMouseListener(&engineHalf, true);

    // A note roll for the player.
    if (roll != nullptr)
        roll->removeMouseListener(&rollHalf);
    roll = std::make_unique<StripRoll>(*state, theme::reshade(colour));
    roll->onNotesChanged = [this](const std::vector<Note>& notes) {
        if (onNotesEdited)
            onNotesEdited(index, notes);
    };
    roll->onAudition = [this](int row, float velocity) {
        if (onAudition)
            onAudition(index, row, velocity);
    };
    roll->onAuditionStop = [this] {
        if (onAuditionEnd)
            onAuditionEnd(index);
    };
    roll->onLengthChanged = [this] {
        if (onLoopLengthChanged)
            onLoopLengthChanged(index);
    };
    roll->onViewChanged = [this] { syncRollFaders(); };
    // Added hidden, unlike the waveform, because a freshly bound strip starts on the waveform
    // view.
    addChildComponent(*roll);
    roll->toBack();
    roll->addMouseListener(&rollHalf, true);

    // The snap, and the waveform until the main window hands the player's view back.
    pushSnap();
    setRollView(false);

    // The faces.
    synthFace.bind(state);
    kitFace.bind(state);
    trackFace.player = state;

    // The name box and the play pill start afresh.
    nameKey.clear();
    // Taking over the current state means the next poll sees no change, so the pill has to be set
    // by hand here: lit for state 2, without its dot. An armed player gets its blinking from the
    // poll, counted from 0.
    shownPlayState = state->playState.get();
    blinkCount = 0;
    playPill.dot = false;
    playPill.on = shownPlayState == 2;
    playPill.repaint();

    // Shown with the new player's values.
    syncControls();
    // The two new views have no bounds until the layout has run.
    resized();
    repaint();
}

// Work that must also happen while the player is armed has to stand above the play state block,
// because its armed branch returns early. The sidechain light below that branch therefore keeps
// its last look until the player leaves the armed state.
void StripComponent::poll()
{
    if (player == nullptr)
        return;
    PlayerState& p = *player;

    // The meter and the filter.
    volumeFader.setLevel(p.outLevel.get());
    syncFilter();

    // A SYNTH or KIT player's face and name box.
    const int mode = p.mode.get();
    bool kitActive = false;
    // The flag keeps this branch running after the mode has left SYNTH, so the name box can still
    // be brought up to date.
    if (mode == 3 || nameWasSynth) {
        if (synthFace.isVisible())
            synthFace.sync();
        // The old count is tested, so starting from 0 the sixth poll gets through: one name sync
        // in about 240 ms. The KIT branch advances the same counter; when both branches run in one
        // poll, the sync comes on about every third.
        if (nameSyncCount++ >= 5) {
            nameSyncCount = 0;
            syncNameBox();
        }
    }
    if (mode == 4 || nameWasKit) {
        // The face gets the count left by the previous poll, and its answer decides further down
        // whether that count goes on. A hidden face is not asked, and kitActive stays false.
        if (kitFace.isVisible())
            kitActive = kitFace.poll(blinkCount);
        if (nameSyncCount++ >= 5) {
            nameSyncCount = 0;
            syncNameBox();
        }
    }

    // The loop length.
    const int length = p.loopLengthBarsX100.get();
    if (length != shownLoopLength) {
        shownLoopLength = length;
        controls->syncLoopLength();
    }

    // The playhead on the waveform: only the band it moved over repaints.
    if (waveform != nullptr && !rollView && !isTrack)
        waveform->setPlayFrame(p.playHead.get(), p.playState.get() == 2);

    // A TRACK's face.
    if (isTrack && trackFace.isVisible()) {
        // This blink follows the clock and not the poll count, so late polls do not stretch it.
        // The phase flips every 167 ms: at 1000 ms the quotient is 5, odd, so on; at 1100 ms it is
        // 6, so off.
        trackFace.poll((juce::Time::getMillisecondCounter() / 167) % 2 == 1);
        styleEditPill();
    }

    // The roll's hand-off, its length and its playhead: only the columns the playhead left
    // and reached repaint, once it moved a whole pixel, and only the note rows the line is
    // drawn over, less what a later neighbour covers.
    if (roll != nullptr) {
        roll->flushPending();
        roll->syncLength();
        const double beat = p.seqBeat.get();
        if (beat != roll->playheadBeat) {
            // A negative beat means there is no playhead and becomes column -1, which the loop
            // below skips. A playhead that appears or disappears thus repaints a single column.
            const auto column = [this](double b) { return b >= 0.0 ? roll->xOfBeat(b) : -1; };
            // The old column has to be read before the new beat overwrites it, or the line left
            // behind would never be repainted. A move from x 120 to 121 repaints both columns; one
            // that stays within 120 repaints nothing.
            const int was = column(roll->playheadBeat);
            roll->playheadBeat = beat;
            if (const int now = column(beat); now != was)
                for (const int x : {was, now})
                    if (x >= 0)
                        repaintUncovered(*roll, roll->playheadColumn(x));
        }
    }

    // The play state.
    const int state = p.playState.get();
    if (state == 1) {
        // Armed: only the pill's mark blinks. The strip repaints once, as it becomes armed.
        ++blinkCount;
        // The dot flips every four polls, about 160 ms: counts 1 to 3 are dark, 4 to 7 lit, 8 to
        // 11 dark again.
        const bool dot = (blinkCount / 4) % 2 == 1;
        // The pill's on flag is tested as well, so a pill still lit from playing goes dark at the
        // first armed poll, although the dot has not changed yet.
        if (playPill.on || playPill.dot != dot) {
            playPill.on = false;
            playPill.dot = dot;
            playPill.repaint();
        }
        if (shownPlayState != 1) {
            shownPlayState = 1;
            repaint();
        }
        return;
    }
    // Kit activity keeps the count running for the face. Otherwise it drops to 0, so the next
    // arming starts in the dark phase.
    blinkCount = kitActive ? blinkCount + 1 : 0;
    // A KIT whose key source is 2 does not light the fader, even when the player is marked as a
    // sidechain source.
    const bool scLit = p.isSidechainSource.get() && !(mode == 4 && p.kit.keySource.get() == 2);
    if (scFader.lit != scLit) {
        scFader.lit = scLit;
        scFader.repaint();
    }
    if (state == shownPlayState)
        return;
    shownPlayState = state;
    playPill.dot = false;
    playPill.on = state == 2;
    playPill.repaint();
    repaint();
}

// Brings the widgets in line after the state was changed elsewhere: by a bind, a new sample or a
// choice in the gear menu. With no player they keep what they show.
void StripComponent::syncControls()
{
    if (player == nullptr)
        return;
    const PlayerState& p = *player;
    // The rail.
    const float volume = faderOfVolume(p.volume.get());
    // By now volume is a fader position, converted from the player's stored volume, so like is
    // compared with like. An unchanged position costs no repaint.
    if (std::abs(volume - volumeFader.value) > std::numeric_limits<float>::epsilon()) {
        volumeFader.value = volume;
        volumeFader.repaint();
    }
    setFaderValue(dlyFader, p.delaySend.get());
    setFaderValue(revFader, p.reverbSend.get());
    setFaderValue(drvFader, p.drive.get());
    setFaderValue(scFader, p.sidechainAmount.get());
    // EQ, the control row, the name box, the synth face.
    syncEq();
    controls->sync();
    syncNameBox();
    synthFace.sync();
    // A player out of SLICE mode shows no cuts.
    if (p.mode.get() != 2 && waveform != nullptr)
        waveform->setCuts({}, false);
    // The waveform takes the snap.
    if (waveform == nullptr)
        return;
    pushSnap();
}

void StripComponent::setSlot(int family, int instrument, const std::string& name)
{
    // A family outside 0 to 7 is pulled to the nearest end, so 9 becomes 7. A negative instrument
    // means none, and the name passed with it is dropped.
    roleFamily = std::clamp(family, 0, 7);
    roleInstrument = instrument;
    roleName = instrument < 0 ? std::string() : name;
    controls->instrument = instrument;
    nameKey.clear();
    syncNameBox();
    resized();
    repaint();
}

void StripComponent::setSample(std::shared_ptr<const SampleData> s, const juce::String& name, bool loading)
{
    sample = std::move(s);
    sampleLoading = loading;
    displayName = name;
    fileName.setName(name, loading);
    loadingName = loading ? name : juce::String();
    // The text width is rounded up and given 8 pixels of room: 41.3 becomes 50. An empty name
    // takes no width at all.
    captionWidth = name.isEmpty() ? 0 : static_cast<int>(std::ceil(theme::textWidthF(theme::mono(9.0f, false), name))) + 8;
    // A tempo save leaves a delayed caption reset waiting. Moving the generation on makes that
    // reset see a newer caption and leave it alone.
    ++captionGeneration;
    fitFileName();
    if (waveform != nullptr) {
        waveform->setSample(sample);
        // Zoom and offset belong to the previous sample, so a new one starts in full view. A view
        // already at 1 and 0 is not marked stale for nothing.
        if (waveform->zoom != 1.0f || waveform->offset != 0.0f) {
            waveform->zoom = 1.0f;
            waveform->offset = 0.0f;
            waveform->stale = true;
            waveform->repaint();
        }
    }
    syncControls();
    // While the sample is still loading the BPM field keeps what it showed; the call that ends the
    // loading fills it in.
    if (player != nullptr && !loading) {
        controls->bpmField->setValue(player->sampleBpm.get());
        controls->bpmField->repaint();
    }
    resized();
    repaint();
}

// Gives the roll its row layout and the waveform its cuts. Without a player the roll only leaves
// its kit view.
void StripComponent::setSlices(const std::vector<float>& slices, bool sliceMode)
{
    if (roll != nullptr) {
        const auto refit = [this] {
            roll->autoFit = true;
            roll->autoFitRows();
            roll->repaint();
        };
        if (player == nullptr) {
            if (roll->kitView) {
                roll->kitView = false;
                refit();
            }
        } else {
            const int mode = player->mode.get();
            const bool kitView = mode == 4;
            const bool kitChanged = kitView != roll->kitView;
            roll->kitView = kitView;
            const bool padRows = kitView || (mode == 2 && !slices.empty());
            // A KIT has 8 rows whatever the slices. SLICE has one per slice: 5 slices give pad
            // rows with a count of 5, none gives ordinary rows with a count of 0.
            const int padCount = kitView ? 8 : (mode == 2 ? static_cast<int>(slices.size()) : 0);
            const bool rowsChanged = padRows != roll->padRows || padCount != roll->padCount;
            roll->padRows = padRows;
            roll->padCount = padCount;
            // Refitting turns automatic fitting back on, so it happens only when the rows really
            // changed; otherwise each call would undo the user's own view.
            if (kitChanged || rowsChanged)
                refit();
        }
    }
    if (waveform != nullptr)
        waveform->setCuts(slices, sliceMode);
}

void StripComponent::setMasterBpm(double bpm)
{
    if (bpm == masterBpm)
        return;
    masterBpm = bpm;
    if (waveform != nullptr)
        waveform->setTempo(bpm);
    controls->setMasterBpm(bpm);
}

void StripComponent::setTrack(bool on, double bpm)
{
    // The tempo is stored and passed to the controls before the early return, so a new BPM gets
    // through even when the strip already was a TRACK. Off stores 0, which savableBpm reads as no
    // tempo.
    trackBpm = on ? bpm : 0.0;
    controls->setTrack(on, bpm);
    if (on == isTrack)
        return;
    isTrack = on;
    if (!on)
        trackFace.setGridOpen(false);
    syncNameBox();
    styleEditPill();
    resized();
    repaint();
}

void StripComponent::setSongTitle(const juce::String& title, const juce::String& shortTitle)
{
    if (title == songTitle && shortTitle == songShortTitle)
        return;
    songTitle = title;
    songShortTitle = shortTitle;
    syncNameBox();
}

void StripComponent::setKitView(const SessionData::Player::Kit& k, const std::array<KitFace::PadView, 8>& pads)
{
    kit = k;
    kitFace.setPads(pads);
    syncNameBox();
}

void StripComponent::setDropTarget(bool on, const juce::String& line1, const juce::String& line2)
{
    // Repeated calls with the same text cost no repaint. The drag handlers for badges and
    // favourites write these same three fields.
    if (on == dropCueShown && line1 == dropLine1 && line2 == dropLine2)
        return;
    dropCueShown = on;
    dropLine1 = line1;
    dropLine2 = line2;
    repaint();
}

void StripComponent::setParamsOpen(bool open)
{
    if (open == editRowOpen)
        return;
    editRowOpen = open;
    styleEditPill();
    resized();
}

// Codes from 1 up pack two choices: even codes show the roll, and 3 and 4 put it beside. So 1 is
// neither, 2 the roll, 3 beside with the waveform, 4 beside with the roll. A code of 0 or less
// takes the placement from the preferences and shows the waveform.
void StripComponent::setViewCode(int code)
{
    const bool beside = code <= 0 ? GeneralPrefs::current().rollBeside : (((code - 1) >> 1) & 1) == 1;
    const bool showRoll = code > 0 && code % 2 == 0;
    setRollBeside(beside);
    setRollView(showRoll);
}

// Returns whether the placement changed. An unchanged one neither calls back nor lays out again.
bool StripComponent::setRollBeside(bool beside)
{
    if (beside == rollBeside)
        return false;
    rollBeside = beside;
    if (onViewChanged)
        onViewChanged(index);
    resized();
    syncRollFaders();
    repaint();
    return true;
}

void StripComponent::setNotes(const std::vector<Note>& notes)
{
    if (roll == nullptr)
        return;
    roll->setNotes(notes);
    syncRollFaders();
}

void StripComponent::setLiveNotes(const std::vector<Note>& notes)
{
    if (roll != nullptr)
        roll->setLiveNotes(notes);
}

void StripComponent::setStemPeaks(
    WaveformView::StemReader reader, std::uint64_t generation, const void* owner, WaveformView::StemReader reader2)
{
    // Readers are compared only by whether one is set, so generation and owner have to tell one
    // set of peaks from the next. A new second reader alone does not get past this test.
    if (!stemsForcePush && static_cast<bool>(reader) == static_cast<bool>(stemReader) && generation == stemGeneration
        && owner == stemOwner)
        return;
    stemReader = std::move(reader);
    stemReader2 = std::move(reader2);
    stemGeneration = generation;
    stemOwner = owner;
    stemsForcePush = false;
    pushStemPeaks();
    trackFace.setStemPeaks(stemReader, stemGeneration, stemReader2);
}

void StripComponent::pushStemPeaks()
{
    // An empty reader still has to reach a view that holds peaks, as that is how they are cleared.
    // Only a view without peaks and no reader to give it means no work.
    if (waveform != nullptr && (waveform->stemPeaks || stemReader))
        waveform->setStemPeaks(stemReader, stemGeneration);
}

void StripComponent::setStemStatus(const StemStatus& status)
{
    // Must be worked out before the stored status is overwritten. The layout depends on
    // availability alone, so other status changes repaint the pickers without a new layout.
    const bool availableChanged = (status.available == 1) != (stemStatus.available == 1);
    stemStatus = status;
    stemsAvailable = status.available == 1;
    for (StemPicker* picker : {&bodyStems, &headerStems}) {
        if (picker->status == status)
            continue;
        picker->status = status;
        // A picker without stems lets clicks fall through to what lies behind it. The false keeps
        // its children from taking clicks in either case.
        picker->setInterceptsMouseClicks(status.available == 1, false);
        picker->repaint();
    }
    trackFace.deckControls.setStemStatus(status);
    if (availableChanged)
        resized();
}

} // namespace jorv::ui
