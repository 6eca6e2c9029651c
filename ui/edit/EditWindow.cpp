/*
 * Runs the editing window of one player, which shows a face (waveform, synth, kit or track) and a
 * note roll, singly or side by side as splitPlan() decides. bind() attaches a player and starts
 * the editing state over, and poll() then has to be called repeatedly to flush pending edits and
 * follow lengths, play positions and split changes. The list on screen is held in notes and the
 * other of part and fill in parkedNotes, so switching view swaps the two. Horizontal zoom is
 * relative to loopBeats, so code that changes the loop must work the zoom out again. Buttons,
 * faders and keys share the same view methods, and syncViewFaders() writes the result back to the
 * faders.
 */
#include "ui/edit/EditWindow.h"

#include "app/GeneralPrefs.h"
#include "app/Theme.h"
#include "services/edit/SnapGrid.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

constexpr int kStemColumnForm = 2; // the picker's column form

// Visible bars written with at most two decimals, trailing zeros dropped.
juce::String barsText(double bars)
{
    // Two decimals are always produced first, so 1.5 goes "1.50" to "1.5" and 10 goes "10.00" to
    // "10." to "10". The point stops the zero trimming, which keeps the zero of 10 itself.
    juce::String t(bars, 2);
    if (t.containsChar('.')) {
        t = t.trimCharactersAtEnd("0");
        t = t.trimCharactersAtEnd(".");
    }
    return t + (t == "1" ? " BAR" : " BARS");
}

// Compares two live lists in order, note by note. Only pitch, start and length count, with 1e-9 of
// slack on the two times, so a change in any other field of a note does not register as a
// difference.
bool sameLive(const std::vector<Note>& a, const std::vector<Note>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].semi != b[i].semi || std::abs(a[i].start - b[i].start) > 1e-9 || std::abs(a[i].len - b[i].len) > 1e-9)
            return false;
    return true;
}

} // namespace

// ---- Construction ----

EditWindow::EditWindow(const MakeFaces& makeFaces)
{
    // The control row builds its widgets into the window: before any other child.
    faces = makeFaces(*this);
    setWantsKeyboardFocus(true);
    onRepaint = [this] { repaint(); };
    onQuantizeFader = [this] {
        quantFader.value = quantizeFader;
        quantFader.repaint();
    };
    onViewChanged = [this] { syncViewFaders(); };
    onRevealFocus = [this] { revealSelection(); };
    onGridChanged = [this] {
        // A grid length that matches no named division gives a negative index, and the pill then
        // falls back to the plain word.
        const int i = divisionIndex(gridBeats);
        gridPill.word = i >= 0 ? kDivNames[static_cast<std::size_t>(i)] : "GRID";
        gridPill.repaint();
    };

    rollChip.on = true;
    addAndMakeVisible(faceChip);
    addAndMakeVisible(rollChip);
    trackSwitch.position = 1;
    addChildComponent(trackSwitch);

    gridChip.on = true;
    snapField.items = snapGridItems();
    // The stored preference is clamped because pushWaveSnap() uses this index to look up a
    // division, with the same 0 to 5 range.
    snapField.index = std::clamp(GeneralPrefs::current().gridIndex, 0, 5);
    // The casts give the braced list one element type. Without them the loop would not compile,
    // since chips and field are different classes.
    for (juce::Component* c : {static_cast<juce::Component*>(&zoomInChip), static_cast<juce::Component*>(&zoomOutChip),
             static_cast<juce::Component*>(&gridChip), static_cast<juce::Component*>(&snapField)})
        addAndMakeVisible(c);

    snapPill.on = true;
    gridPill.on = true;
    partPill.on = true;
    for (Pill* p : {&closePill, &snapPill, &gridPill, &clearPill, &partPill, &fillPill, &doublePill, &halvePill}) {
        p->wordSize = 11.0f;
        addAndMakeVisible(p);
    }
    for (HFader* f : {&quantFader, &viewFader, &rowsFader}) {
        f->fontSize = 10.0f;
        addAndMakeVisible(f);
    }

    addChildComponent(faces->synthFace());
    addChildComponent(faces->kitFace());
    rollBeside = GeneralPrefs::current().rollBeside;
    // Passing true makes the listener hear presses on nested children too, so a click on any knob
    // or pad inside a face counts as a press on that half.
    faces->synthFace().addMouseListener(&halfPress, true);
    faces->kitFace().addMouseListener(&halfPress, true);

    addChildComponent(grip);
    faces->hideControls();
    addChildComponent(faces->trackFace());
    addChildComponent(faces->deckRow());
    wireControls();
    syncViewFaders();
}

// JUCE keeps mouse listeners as raw pointers, so halfPress is detached from everything it listens
// to before the members are destroyed. The waveform may be null, as it exists only while a player
// state is bound.
EditWindow::~EditWindow()
{
    if (waveform != nullptr)
        waveform->removeMouseListener(&halfPress);
    faces->synthFace().removeMouseListener(&halfPress);
    faces->kitFace().removeMouseListener(&halfPress);
}

// Unlike setMode(), this does not check the current mode: it lays out and reports through onMode
// even when the face is already showing. The layout comes first, so the owner is told once the
// window has its new shape.
void EditWindow::showFace()
{
    mode = face;
    faceChip.on = true;
    rollChip.on = false;
    layOut();
    if (onMode)
        onMode(face);
}

void EditWindow::showRoll()
{
    mode = roll;
    faceChip.on = false;
    rollChip.on = true;
    layOut();
    if (onMode)
        onMode(roll);
}

void EditWindow::wireControls()
{
    faceChip.onClick = [this] {
        if (mode != face)
            showFace();
    };
    rollChip.onClick = [this] {
        // A track on a player in mode 0 has no roll to go to, so the chip does nothing there.
        // setTrack() keeps the same rule from the other side by leaving the roll when such a track
        // is switched on.
        if ((isTrack && player != nullptr && player->mode.get() == 0) || mode == roll)
            return;
        showRoll();
    };
    trackSwitch.onChange = [this](int side) {
        // The switch springs back to side 1 whatever was clicked. Side 0 is a request to the
        // owner, and isTrack stays as it is until setTrack() is called.
        trackSwitch.position = 1;
        trackSwitch.repaint();
        if (side == 0 && onLeaveTrack)
            onLeaveTrack(playerIndex);
    };
    zoomInChip.onClick = [this] {
        if (waveform != nullptr)
            waveform->zoomIn();
    };
    zoomOutChip.onClick = [this] {
        if (waveform != nullptr)
            waveform->zoomOut();
    };
    gridChip.onClick = [this] {
        gridChip.on = !gridChip.on;
        gridChip.repaint();
        pushWaveSnap();
    };
    snapField.onChange = [this](int) { pushWaveSnap(); };
    closePill.onClick = [this] {
        if (onClose)
            onClose();
    };
    quantFader.onPress = [this] { beginQuantize(); };
    quantFader.onChange = [this](float v) { applyQuantize(v); };
    // The S key calls this same handler, so the pill's light follows snapOn by either route.
    snapPill.onClick = [this] {
        toggleSnap();
        snapPill.on = snapOn;
        snapPill.repaint();
    };
    gridPill.onClick = [this] { cycleDivision(); };
    clearPill.onClick = [this] { clear(); };
    partPill.onClick = [this] { setFillView(false); };
    fillPill.onClick = [this] { setFillView(true); };
    doublePill.onClick = [this] { scaleLoop(2.0); };
    halvePill.onClick = [this] { scaleLoop(0.5); };

    // The text ignores the fader's own value and is worked out from the zoom. A loop of 8 beats at
    // zoom 2 shows 4 beats, which reads "1 BAR".
    viewFader.format = [this](float) { return barsText(loopBeats / zoom * 0.25); };
    viewFader.onChange = [this](float v) {
        // The guard stops syncViewFaders() from writing to the fader while the user is moving it.
        faderGuard = true;
        const double lo = loopBeats / std::max(1e-9, viewExtentBeats());
        const double hi = std::max(lo, loopBeats);
        // The fader is logarithmic, so equal travel multiplies the zoom by equal amounts. With a
        // loop of 8 beats in an extent of 32, lo is 0.25 and hi is 8: the ends show all 32 beats
        // and a single beat, and the middle gives a zoom of about 1.41.
        zoomOnLoop(lo * std::pow(hi / lo, std::clamp(static_cast<double>(v), 0.0, 1.0)));
        faderGuard = false;
    };
    viewFader.onDoubleClick = [this] { zoomOnLoop(1.0); };
    rowsFader.format = [this](float) { return juce::String(visibleRows); };
    rowsFader.onChange = [this](float v) {
        if (kitMode)
            return;
        faderGuard = true;
        // Rows run from 49 at the fader's start to 6 at its end. At 0.5 the sum is 27.5, which
        // rounds to 28.
        const int rows = std::clamp(static_cast<int>(std::lround(49.0 - 43.0 * v)), 6, 49);
        if (rows != visibleRows) {
            const int old = visibleRows;
            visibleRows = rows;
            // Half the change goes to the bottom edge, so the middle of the view stays about where
            // it was. visibleRows has to be set first, because clampBottom() reads it.
            bottomRow = clampBottom(bottomRow + (old - rows) / 2);
            repaint();
        }
        faderGuard = false;
    };
    rowsFader.onDoubleClick = [this] { resetRows(); };

    // Pressing the face half while the roll is the active mode makes the face active. With one
    // view on screen the press changes nothing here.
    halfPress.onPress = [this] {
        if (mode == roll && splitPlan().beside)
            showFace();
    };
    grip.onDrag = [this](int x) {
        if (!splitPlan().beside)
            return;
        const int w = getWidth();
        // The left panel takes two thirds of the width, held between 203 and 406 pixels. A window
        // 1200 wide gives 406, which leaves room at 788 after the gap of 6.
        const int p = std::clamp(2 * w / 3, 203, 406);
        const int room = std::max(6, w - p - 6);
        if (w - p - 6 < 8) {
            // -1 stands for no dragged split. Too narrow a window and a double-click on the grip
            // both go back to it.
            splitFraction = -1.0;
        } else {
            const bool synth = player != nullptr && player->mode.get() == 3;
            const bool kit = player != nullptr && player->mode.get() == 4;
            const int faceMin = synth ? 616 : kit ? 532 : 200;
            const int rollMin = kit ? 220 : 194;
            // The outer max keeps the clamp's bounds in order, which std::clamp requires. In the
            // 1200 window a synth would be allowed 587 pixels but needs 616, so its face stays at
            // 616 however far the grip is dragged.
            const int largest = std::max(faceMin, room - 7 - rollMin);
            const int want = std::clamp(x - p - 6, faceMin, largest);
            // The split is stored as a share of the room less the 7 pixels between the halves, not
            // in pixels. A waveform face dragged to x 800 in the 1200 window is 388 wide, a share
            // of about 0.5.
            splitFraction = static_cast<double>(want) / std::max(1, room - 7);
        }
        layOut();
    };
    grip.onDoubleClick = [this] {
        splitFraction = -1.0;
        layOut();
    };
    grip.passThrough = [this](juce::Point<int> pt) {
        // True for points up to 6 pixels past the face's right edge, and only while a visible
        // waveform with a sample lies beside the roll.
        const SplitPlan plan = splitPlan();
        return plan.beside && pt.x <= panelWidth() + plan.faceWidth + 6 && waveform != nullptr && waveform->isVisible()
            && sample != nullptr;
    };
}

// ---- Binding ----

void EditWindow::bind(PlayerState* state, int index, juce::Colour c, const juce::String& name,
    std::vector<Note> partNotes, std::vector<Note> fillNotes, PendingPatterns* pendingSlot)
{
    // What waits goes to the player it was made for: the owner's record for each player
    // keeps it (and flushes it at every poll); a window without records drops it.
    flushPending();
    // The flush above has to run before this pointer moves, or one player's edits would land in
    // another's slot. The window keeps only the pointer, so the owner's slot must outlive the
    // binding.
    pending = pendingSlot != nullptr ? pendingSlot : &ownPending;
    if (pendingSlot == nullptr)
        ownPending = {};

    // The player, its name and colour, and the control row bound to it.
    player = state;
    playerIndex = index;
    colour = c;
    playerName = name;
    faces->bindControls(state, index, masterBpm);
    const juce::Colour accent = theme::reshade(c);

    // A waveform view for the player.
    if (waveform != nullptr) {
        // The listener comes off before the view is destroyed, and a new view is built for each
        // bind because it holds a reference to the player's state.
        waveform->removeMouseListener(&halfPress);
        removeChildComponent(waveform.get());
        waveform.reset();
    }
    if (state != nullptr) {
        // Remembering the present loop length keeps the next poll() from taking it for a change.
        sampleLoopSeen = state->loopLengthBarsX100.get();
        waveform = std::make_unique<WaveformView>(*state, accent);
        waveform->setTempo(masterBpm);
        // The new view starts with the sample the window already holds, until setSample() brings
        // another.
        waveform->setSample(sample);
        waveform->onChanged = [this] {
            repaint();
            if (waveform != nullptr)
                waveform->repaint();
            faces->syncLoopLength();
            // In mode 2 the slices are refreshed as well, since the edit may have moved the region
            // they lie in.
            if (player != nullptr && player->mode.get() == 2 && onRefreshSlices)
                onRefreshSlices(playerIndex);
            if (onLoopLength)
                onLoopLength(playerIndex);
        };
        waveform->onDoubleClick = [this](float place, int cut) {
            if (onSliceTap)
                onSliceTap(playerIndex, place, cut);
        };
        waveform->onLoopEdge = [this](WaveformView::LoopEdge edge, float place) {
            if (player == nullptr)
                return;
            if (edge == WaveformView::LoopEdge::Start)
                player->markerLS.set(place);
            else
                player->markerLE.set(place);
            repaint();
            if (waveform != nullptr)
                waveform->repaint();
            faces->syncLoopLength();
            if (onLoopLength)
                onLoopLength(playerIndex);
        };
        waveform->onCutMoved = [this](int cut, float place) {
            if (onSliceDrag)
                onSliceDrag(playerIndex, cut, place);
        };
        addAndMakeVisible(*waveform);
        // The view was just added on top of its siblings, so it is sent behind them to leave the
        // grip and chips reachable.
        waveform->toBack();
        waveform->addMouseListener(&halfPress, true);
        pushWaveSnap();
    } else {
        sampleLoopSeen = -2;
    }
    // A new waveform has no stem peaks yet. This lets the next setStemPeaks() through even if its
    // key and identity are the same as before.
    stemForce = true;

    // The synth, kit and track faces and the deck row.
    faces->bindFaces(state, c, accent);

    // The stem picker.
    if (stemPicker == nullptr) {
        // The picker is built once and kept across binds. Its callback reads playerIndex at the
        // moment of the click, so it reports the player bound then, and only the colour needs
        // renewing below.
        stemPicker = std::make_unique<StemPicker>(accent, kStemColumnForm);
        stemPicker->onPick = [this](int mask) {
            if (onPickStem)
                onPickStem(playerIndex, mask);
        };
        addChildComponent(*stemPicker);
    }
    stemPicker->colour = accent;

    // The editing state starts over.
    isTrack = false;
    // The flag is set directly because setFillView() would swap the two lists, and both are
    // replaced here anyway.
    fillView = false;
    notes = std::move(partNotes);
    parkedNotes = std::move(fillNotes);
    partPill.on = true;
    fillPill.on = false;
    undoStack.clear();
    selection.clear();
    focusIndex = -1;
    quantizeBase.clear();
    quantizeFader = 0.0f;
    quantFader.value = 0.0f;
    // The remembered length and start are overwritten before syncLength(), as they are wherever
    // the part's notes are replaced.
    seqHundredths = startHundredths = -2;
    zoom = 1.0;
    scrollBeats = 0.0;
    syncLength(true);
    syncViewFaders();
    // The new waveform has empty bounds until the window is laid out again.
    resized();
    repaint();
}

// Periodic refresh for the bound player. Pending edits are flushed before the length is read, and
// only the faces and the roll that are on show get updated.
void EditWindow::poll()
{
    if (player == nullptr)
        return;
    flushPending();
    syncLength(true);
    const int loopLength = player->loopLengthBarsX100.get();
    if (loopLength != sampleLoopSeen) {
        sampleLoopSeen = loopLength;
        faces->syncLoopLength();
    }
    const SplitPlan plan = splitPlan();
    // The split is compared on every poll, so a change in the plan takes effect without a resize.
    if (plan.beside != besideNow)
        layOut();
    const int m = player->mode.get();
    if (mode == face || plan.beside) {
        if (m == 3) {
            faces->pollSynth();
        } else if (m == 4) {
            faces->pollKit();
        } else if (m == 0 && isTrack) {
            // The flag flips every 167 ms: false for 0 to 166, true for 167 to 333, so a full
            // blink takes about a third of a second.
            faces->pollTrack((juce::Time::getMillisecondCounter() / 167) % 2 != 0);
        } else if (waveform != nullptr) {
            waveform->setPlayFrame(player->playHead.get(), player->playState.get() == 2);
        }
    }
    if (plan.beside || mode == roll) {
        const double part = player->seqBeat.get();
        const double fill = fillView ? player->seqBeat.get() : -1.0;
        // The roll is repainted only when a play position moved, so a stopped player costs no
        // drawing. The fill's position is -1 while the part is showing.
        if (part != playBeats || fill != fillPlayBeats) {
            playBeats = part;
            fillPlayBeats = fill;
            repaint();
        }
    }
}

// ---- Setters ----

void EditWindow::setNotes(std::vector<Note> list)
{
    // Going back to the part first makes sure the new list replaces the part and not the fill on
    // screen.
    setFillView(false);
    notes = std::move(list);
    selection.clear();
    focusIndex = -1;
    resetQuantize();
    seqHundredths = startHundredths = -2;
    syncLength(true);
    // Publishing is what sets this apart from setNotesQuiet(), which changes the window alone.
    publish();
    repaint();
}

// Takes a new part without publishing it. While the fill is on screen the part is the parked list,
// so the selection, focus and quantize state, which belong to the fill, are left alone.
void EditWindow::setNotesQuiet(std::vector<Note> list)
{
    if (fillView) {
        parkedNotes = std::move(list);
    } else {
        notes = std::move(list);
        selection.clear();
        focusIndex = -1;
        resetQuantize();
        seqHundredths = startHundredths = -2;
        syncLength(false);
    }
    repaint();
}

void EditWindow::setFillNotes(std::vector<Note> list)
{
    if (fillView) {
        // The list is copied, not moved, because publishList() still needs it below.
        notes = list;
        selection.clear();
        focusIndex = -1;
        resetQuantize();
    } else {
        parkedNotes = list;
    }
    publishList(list, true);
    repaint();
}

void EditWindow::setLiveNotes(const std::vector<Note>& list)
{
    // Live notes belong to the part, so the fill view shows none.
    const std::vector<Note>& shown = fillView ? kNoLiveNotes : list;
    if (sameLive(shown, liveNotes))
        return;
    liveNotes = shown;
    repaint();
}

// Swaps which list is being edited. Selection, focus, quantize base and undo steps all refer to
// the list being put away, so they are cleared with the swap.
void EditWindow::setFillView(bool fill)
{
    if (fill == fillView)
        return;
    std::swap(notes, parkedNotes);
    fillView = fill;
    partPill.on = !fill;
    fillPill.on = fill;
    partPill.repaint();
    fillPill.repaint();
    selection.clear();
    focusIndex = -1;
    resetQuantize();
    undoStack.clear();
    if (fill) {
        // A fill is one bar of 4 beats starting at 0, whatever the part's loop is. The part's own
        // length is read again on the way back.
        loopBeats = 4.0;
        loopStartBeats = 0.0;
    } else {
        seqHundredths = startHundredths = -2;
        syncLength(true);
    }
    const double lo = loopBeats / std::max(1e-9, viewExtentBeats());
    const double hi = std::max(lo, loopBeats);
    // The loop length may have changed, so the same zoom would show a different span. With a held
    // view of 8 beats and a 4-beat fill the zoom becomes 0.5, within the limits; with none held,
    // the loop fills the view.
    zoom = std::clamp(heldViewBeats > 0.0 ? loopBeats / heldViewBeats : 1.0, lo, hi);
    scrollBeats = 0.0;
    syncViewFaders();
    repaint();
}

void EditWindow::setKitMode(bool on)
{
    if (on == kitMode)
        return;
    kitMode = on;
    resetRows();
    layOut();
}

void EditWindow::setSliceMode(bool on, int count)
{
    const bool kindChanged = on != sliceRows;
    const int oldCount = sliceCount;
    sliceRows = on;
    sliceCount = std::max(0, count);
    if (kindChanged) {
        resetRows();
        return;
    }
    if (on && sliceCount != oldCount) {
        // If all the old slices were in view, the view grows to take in the new ones: 8 shown of 8
        // becomes 12 of 12, up to 49. A view zoomed in on 6 of 8 keeps its 6 rows.
        if (sliceCount > oldCount && visibleRows >= oldCount) {
            visibleRows = std::min(std::max(6, sliceCount), 49);
            syncViewFaders();
        }
        // Fewer slices can leave the view past the end. With 8 rows visible and the bottom at 8,
        // going from 16 slices to 8 brings the bottom back to 0.
        bottomRow = std::clamp(bottomRow, 0, std::max(0, std::max(6, sliceCount) - visibleRows));
        repaint();
    }
}

void EditWindow::setTrack(bool on)
{
    if (on == isTrack)
        return;
    isTrack = on;
    if (on && player != nullptr && player->mode.get() == 0 && mode == roll) {
        showFace();
        return;
    }
    layOut();
}

// Returns before onMode when nothing changes, so an owner that answers onMode by setting the same
// mode again does not loop.
void EditWindow::setMode(Mode m)
{
    if (m == mode)
        return;
    mode = m;
    faceChip.on = m == face;
    rollChip.on = m == roll;
    layOut();
    if (onMode)
        onMode(m);
}

void EditWindow::setSample(std::shared_ptr<const SampleData> s, const juce::String& name)
{
    sample = std::move(s);
    playerName = name;
    if (waveform != nullptr) {
        waveform->setSample(sample);
        // A zoom and offset chosen for the previous sample mean nothing on the new one, so the
        // view goes back to the whole sample.
        if (waveform->zoom != 1.0f || waveform->offset != 0.0f) {
            waveform->zoom = 1.0f;
            waveform->offset = 0.0f;
            waveform->stale = true;
            waveform->repaint();
        }
    }
    repaint();
}

void EditWindow::setSlices(std::vector<float> positions, bool flag)
{
    if (waveform != nullptr)
        waveform->setCuts(positions, flag);
}

// Returns whether the tempo changed, so a caller can skip work that depends on it.
bool EditWindow::setMasterBpm(double bpm)
{
    if (bpm == masterBpm)
        return false;
    masterBpm = bpm;
    faces->setMasterBpm(bpm);
    if (waveform != nullptr)
        waveform->setTempo(bpm);
    return true;
}

void EditWindow::pushWaveSnap()
{
    if (waveform == nullptr)
        return;
    double bars = kSnapDivisions[static_cast<std::size_t>(std::clamp(snapField.index, 0, 5))];
    // In mode 2 the snap follows the player's slice grid, counted in 32nds of a bar, instead of
    // the field: 8 gives a quarter of a bar. Values below 1 count as 1, so the step is never zero.
    if (player != nullptr && player->mode.get() == 2)
        bars = std::max(1, player->sliceGridDiv32.get()) / 32.0;
    waveform->setSnap(gridChip.on, static_cast<float>(bars));
}

// ---- Stems ----

void EditWindow::setStemStatus(const StemStatus& s)
{
    if (s == stemStatus)
        return;
    const bool availableChanged = (s.available != 0) != (stemStatus.available != 0);
    stemStatus = s;
    if (stemPicker != nullptr && !(stemPicker->status == s)) {
        stemPicker->status = s;
        // With no stems available the picker lets clicks fall through to what lies beneath it.
        stemPicker->setInterceptsMouseClicks(s.available != 0, false);
        stemPicker->repaint();
    }
    if (availableChanged)
        resized();
}

// Readers are compared by presence alone; key and identity stand for their content. A caller with
// new peaks must change one of those two, or the new reader is ignored.
void EditWindow::setStemPeaks(
    WaveformView::StemReader reader, std::uint64_t key, const void* identity, WaveformView::StemReader otherReader)
{
    if (!stemForce && static_cast<bool>(reader) == static_cast<bool>(stemPeaks) && key == stemKey
        && identity == stemIdentity)
        return;
    stemPeaks = std::move(reader);
    otherPeaks = std::move(otherReader);
    stemKey = key;
    stemIdentity = identity;
    stemForce = false;
    pushStemPeaks();
}

void EditWindow::pushStemPeaks()
{
    // An empty reader is passed on only when the waveform still has one to be cleared.
    if (waveform != nullptr && (stemPeaks || waveform->stemPeaks))
        waveform->setStemPeaks(stemPeaks, stemKey);
    faces->setTrackStemPeaks(stemPeaks, stemKey, otherPeaks);
}

// ---- Time and row views ----

void EditWindow::zoomOnLoop(double z)
{
    // Zoom 1 means the loop fills the view. The lower limit shows the whole extent and the upper
    // one a single beat.
    const double extent = viewExtentBeats();
    const double lo = loopBeats / std::max(1e-9, extent);
    const double hi = std::max(lo, loopBeats);
    z = std::clamp(z, lo, hi);
    zoom = heldViewBeats > 0.0 ? std::clamp(loopBeats / heldViewBeats, lo, hi) : z;
    // Centres the view on the loop and keeps it inside the extent. With no held view, a loop of 8
    // beats from beat 8 at zoom 2 shows 4 beats, starting at 8 + 4 - 2 = 10.
    scrollBeats = std::clamp(
        loopStartBeats + loopBeats / 2.0 - (loopBeats / z) / 2.0, 0.0, std::max(0.0, extent - loopBeats / zoom));
    syncViewFaders();
    repaint();
}

void EditWindow::panBeats(double d)
{
    const double extent = viewExtentBeats();
    const double lo = loopBeats / std::max(1e-9, extent);
    const double hi = std::max(lo, loopBeats);
    if (heldViewBeats > 0.0)
        zoom = loopBeats / heldViewBeats;
    // The zoom is clamped again because its limits depend on the loop and extent, which may have
    // changed since it was set.
    zoom = std::clamp(zoom, lo, hi);
    const double old = scrollBeats;
    scrollBeats = std::clamp(scrollBeats + d, 0.0, std::max(0.0, extent - visibleBeats()));
    syncViewFaders();
    if (scrollBeats != old)
        repaint();
}

int EditWindow::clampBottom(int row) const
{
    const int low = sliceRows ? 0 : -36;
    const int high = sliceRows ? std::max(6, sliceCount) - 1 : 36;
    // The highest bottom row is the one that still fills the view: with 17 rows visible it is 20,
    // showing 20 to 36. The inner max covers a view taller than the range, which then sits at the
    // lowest row.
    return std::clamp(row, low, std::max(low, high + 1 - visibleRows));
}

void EditWindow::resetRows()
{
    // Notes get 17 rows from -2, so -2 to 14; slices start at 0 and show as many as fit between 6
    // and 49. Kit mode has 8 rows either way.
    const int rows = sliceRows ? (kitMode ? 8 : std::min(std::max(6, sliceCount), 49)) : (kitMode ? 8 : 17);
    const int bottom = sliceRows ? 0 : -2;
    if (rows == visibleRows && bottom == bottomRow)
        return;
    visibleRows = rows;
    bottomRow = bottom;
    syncViewFaders();
    repaint();
}

// A positive delta shows more rows, so it zooms out. Kit mode refuses, as its row count is fixed.
void EditWindow::zoomRows(int delta)
{
    if (kitMode)
        return;
    const int rows = std::clamp(visibleRows + delta, 6, 49);
    if (rows == visibleRows)
        return;
    const int old = visibleRows;
    visibleRows = rows;
    bottomRow = clampBottom(bottomRow + (old - rows) / 2);
    syncViewFaders();
    repaint();
}

void EditWindow::scrollRows(int delta)
{
    const int b = clampBottom(bottomRow + delta);
    if (b != bottomRow) {
        bottomRow = b;
        repaint();
    }
}

// Moves the view the least that brings the focused note in. With 17 rows from -2, a note at 20
// sets the bottom to 4. The index is checked first because there may be no focus, or the list may
// have shrunk.
void EditWindow::revealSelection()
{
    if (focusIndex < 0 || focusIndex >= static_cast<int>(notes.size()))
        return;
    const Note& n = notes[static_cast<std::size_t>(focusIndex)];
    int b = bottomRow;
    if (n.semi < b)
        b = n.semi;
    else if (n.semi >= b + visibleRows)
        b = n.semi + 1 - visibleRows;
    b = clampBottom(b);
    if (b != bottomRow) {
        bottomRow = b;
        repaint();
    }
    const double end = scrollBeats + visibleBeats();
    // The start is tested first, so a note that begins left of the view is shown from its start
    // even if it also runs past the right edge.
    if (n.start < scrollBeats)
        panBeats(n.start - scrollBeats);
    else if (n.start + n.len > end)
        panBeats(n.start + n.len - end);
}

void EditWindow::syncViewFaders()
{
    if (faderGuard)
        return;
    const double lo = loopBeats / std::max(1e-9, viewExtentBeats());
    const double hi = std::max(lo, loopBeats);
    // The inverse of the view fader's curve: with lo 0.25 and hi 8, zoom 1 gives log 4 / log 32 =
    // 0.4. The floor just above 1 prevents a division by zero when both limits are equal.
    const auto view = static_cast<float>(
        std::clamp(std::log(std::max(zoom / lo, 1e-9)) / std::log(std::max(hi / lo, 1.000000001)), 0.0, 1.0));
    const auto rows = static_cast<float>(std::clamp((49.0 - visibleRows) / 43.0, 0.0, 1.0));
    if (std::abs(view - viewFader.value) > 1e-6f)
        viewFader.value = view;
    if (std::abs(rows - rowsFader.value) > 1e-6f)
        rowsFader.value = rows;
    viewFader.repaint();
    rowsFader.repaint();
}

// ---- Keys ----

bool EditWindow::keyPressed(const juce::KeyPress& key)
{
    // In face mode every key is left unhandled, Escape included, and JUCE offers it to the parent.
    if (mode != roll)
        return false;
    const auto mods = key.getModifiers();
    const bool cmd = mods.isCommandDown();
    const bool shift = mods.isShiftDown();
    const int code = key.getKeyCode();
    // Letters match in either case, by key code or by the character typed.
    const juce::juce_wchar typed = key.getTextCharacter() != 0 ? key.getTextCharacter()
        : code > 0 && code < 128                               ? static_cast<juce::juce_wchar>(code)
                                                               : 0;
    const juce::juce_wchar ch = juce::CharacterFunctions::toLowerCase(typed);
    const bool any = !selection.empty();
    // The key is consumed even with nothing selected, so a stray Delete does not reach the parent
    // and act on something there.
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) {
        deleteSelected();
        return true;
    }
    if (cmd) {
        if (ch == 'd') {
            duplicateSelected();
            return true;
        }
        if (ch == 'a') {
            selectAll();
            return true;
        }
        if (ch == 'z') {
            undo();
            return true;
        }
        if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) {
            nudgeByGrid(code == juce::KeyPress::leftKey ? -1 : 1, shift);
            return true;
        }
        if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) {
            nudgeSelected(0.0, (code == juce::KeyPress::upKey ? 1 : -1) * (shift ? 12 : 1));
            return true;
        }
        if (code == ']' || code == '[') {
            resizeSelected(code == ']' ? gridBeats : -gridBeats);
            return true;
        }
    } else {
        // S and G count only without the command key. With it they fall through and are returned
        // as unhandled.
        if (ch == 's') {
            snapPill.onClick();
            return true;
        }
        if (ch == 'g') {
            cycleDivision();
            return true;
        }
    }
    // The equals sign counts as plus, so zooming in needs no Shift on layouts where both share a
    // key. Fewer rows means taller ones, hence the negative delta.
    if (ch == '+' || ch == '=' || code == '=') {
        if (cmd)
            zoomOnLoop(zoom * 1.6);
        else
            zoomRows(-12);
        return true;
    }
    if (ch == '-' || ch == '_' || code == '-') {
        if (cmd)
            zoomOnLoop(zoom / 1.6);
        else
            zoomRows(12);
        return true;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) {
        const int dir = code == juce::KeyPress::upKey ? 1 : -1;
        // Plain arrows act on the selection if there is one and on the view otherwise: up then
        // zooms the rows in, or scrolls an octave with Shift.
        if (any)
            nudgeSelected(0.0, dir * (shift ? 12 : 1));
        else if (shift)
            scrollRows(12 * dir);
        else
            zoomRows(-12 * dir);
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) {
        const int dir = code == juce::KeyPress::leftKey ? -1 : 1;
        if (any)
            nudgeByGrid(dir, shift);
        else
            panBeats(dir * (shift ? visibleBeats() : 4.0));
        return true;
    }
    // Escape is consumed only when there is a close handler.
    if (code == juce::KeyPress::escapeKey && onClose) {
        onClose();
        return true;
    }
    return false;
}

} // namespace jorv::ui
