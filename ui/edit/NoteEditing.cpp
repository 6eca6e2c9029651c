/*
 * Holds the editing rules for a list of notes and hands the result to a player. An edit usually
 * saves an undo copy, changes the list, lets the loop grow to fit, and then publishes and
 * repaints. Publishing builds a new pattern, parks it in the pending slot and tries to push it; if
 * the player's queue refuses, it waits for a later flush. Selection, focus and the captured
 * quantize starts are indices into the list, so edits that remove or replace notes must reset
 * them. Loop length and start are kept both in beats and in hundredths of a bar of four beats.
 */
#include "ui/edit/NoteEditing.h"

#include "jorv/sources/Sequencer.h"
#include "services/edit/RollEdit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::ui {

namespace {

constexpr int kNoteEditPitchLow = -36;
constexpr int kNoteEditPitchHigh = 36;

bool noteEditNearlyEqual(double a, double b)
{
    // The tolerance is relative for large values and absolute below 1, so a third of a beat still
    // matches after rounding.
    return std::abs(a - b) <= std::numeric_limits<double>::epsilon() * std::max({1.0, std::abs(a), std::abs(b)});
}

double noteEditRoundAway(double v)
{
    return v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

bool noteEditValid(const std::vector<Note>& list, int i)
{
    return i >= 0 && i < static_cast<int>(list.size());
}

} // namespace

void PendingPatterns::flush(PlayerState& p)
{
    // The slot is emptied only when the queue accepts the pattern. The loop length and start
    // follow the accepted pattern, so they wait along with it; -2 means that none are waiting.
    if (part != nullptr && p.patterns.push(PlayerState::PatternPtr(part))) {
        part.reset();
        if (seqHundredths != -2) {
            p.seqLengthBarsX100.set(seqHundredths);
            p.loopStartBarsX100.set(startHundredths);
            seqHundredths = -2;
            startHundredths = -2;
        }
    }
    if (fill != nullptr && p.fills.push(PlayerState::PatternPtr(fill)))
        fill.reset();
}

// ---- Bounds ----

double NoteEditing::editLimitBeats() const
{
    if (fillView)
        return loopBeats;
    // With a fixed length, notes may lie beyond the loop: a loop of 8 beats starting at 40 gives
    // max(48, 32) = 48. Without one the limit is twice the loop, up to 128, which leaves
    // growToFit() room to extend it.
    if (player != nullptr && player->seqLengthBarsX100.get() > 0)
        return std::max({heldLimitBeats, loopStartBeats + loopBeats, 4.0 * loopBeats});
    return std::min(128.0, 2.0 * loopBeats);
}

double NoteEditing::viewExtentBeats() const
{
    if (fillView)
        return loopBeats;
    return std::max({heldLimitBeats, loopStartBeats + loopBeats, 4.0 * loopBeats});
}

int NoteEditing::lowPitch() const
{
    return sliceRows ? 0 : kNoteEditPitchLow;
}

int NoteEditing::highPitch() const
{
    return sliceRows ? std::max(6, sliceCount) - 1 : kNoteEditPitchHigh;
}

double NoteEditing::autoLength(const std::vector<Note>& list)
{
    if (list.empty())
        return 4.0;
    double end = 0.0;
    for (const Note& n : list)
        end = std::max(end, n.start + n.len);
    // The small margin keeps a note that ends on a boundary from doubling the loop through
    // rounding: an end of 8.0 gives 8, while 8.1 gives 16. Anything past 64 gives 128.
    const double e = end - 1e-9;
    for (const double step : {4.0, 8.0, 16.0, 32.0, 64.0})
        if (e <= step)
            return step;
    return 128.0;
}

int NoteEditing::divisionIndex(double beats)
{
    for (std::size_t k = 0; k < kDivisions.size(); ++k)
        if (noteEditNearlyEqual(beats, kDivisions[k]))
            return static_cast<int>(k);
    return -1;
}

// ---- Edits ----

void NoteEditing::repaint()
{
    if (onRepaint)
        onRepaint();
}

void NoteEditing::zeroFader()
{
    if (quantizeFader != 0.0f) {
        quantizeFader = 0.0f;
        if (onQuantizeFader)
            onQuantizeFader();
    }
}

void NoteEditing::resetQuantize()
{
    quantizeBase.clear();
    zeroFader();
}

void NoteEditing::pushUndo()
{
    // Call this before changing notes. It also clears the captured quantize starts, so
    // beginQuantize() has to call it before filling them.
    resetQuantize();
    undoStack.push_back(notes);
    if (static_cast<int>(undoStack.size()) > kUndoDepth)
        undoStack.erase(undoStack.begin());
}

void NoteEditing::undo()
{
    if (undoStack.empty())
        return;
    notes = std::move(undoStack.back());
    undoStack.pop_back();
    selection.clear();
    focusIndex = -1;
    resetQuantize();
    publish();
    repaint();
}

void NoteEditing::selectAll()
{
    resetQuantize();
    selection.clear();
    for (int i = 0; i < static_cast<int>(notes.size()); ++i)
        selection.insert(i);
    focusIndex = notes.empty() ? -1 : 0;
    repaint();
}

void NoteEditing::deleteSelected()
{
    if (selection.empty())
        return;
    pushUndo();
    rolledit::deleteSelected(notes, selection);
    focusIndex = -1;
    publish();
    repaint();
}

void NoteEditing::clear()
{
    pushUndo();
    notes.clear();
    selection.clear();
    focusIndex = -1;
    publish();
    repaint();
}

void NoteEditing::duplicateSelected()
{
    if (selection.empty())
        return;
    pushUndo();
    // When nothing could be duplicated, the undo copy just pushed is taken back, so undo has no
    // step without effect.
    if (!rolledit::duplicateSelected(notes, selection, editLimitBeats(), loopBeats)) {
        undoStack.pop_back();
        return;
    }
    focusIndex = *selection.begin();
    growToFit();
    publish();
    repaint();
}

bool NoteEditing::moveSelection(double beats, int semis)
{
    return rolledit::moveSelection(notes, selection, beats, semis, editLimitBeats(), lowPitch(), highPitch());
}

void NoteEditing::nudgeSelected(double beats, int semis)
{
    if (selection.empty())
        return;
    pushUndo();
    moveSelection(beats, semis);
    growToFit();
    if (onRevealFocus)
        onRevealFocus();
    publish();
    repaint();
}

void NoteEditing::nudgeByGrid(int direction, bool wholeBar)
{
    if (selection.empty())
        return;
    const double step = wholeBar ? 4.0 : gridBeats;
    // The focused note is the anchor if it is selected, otherwise the first selected one. Only the
    // anchor is snapped, and its shift is applied to the whole selection.
    const int anchor = selection.count(focusIndex) != 0 ? focusIndex : *selection.begin();
    if (!noteEditValid(notes, anchor) || !(step > 0.0))
        return;
    const double s = notes[static_cast<std::size_t>(anchor)].start;
    // With a step of 0.25, an anchor at 1.1 moved right goes to 1.35, which snaps to 1.25, so the
    // selection shifts by 0.15.
    const double target = snapOn ? noteEditRoundAway((s + direction * step) / step) * step : s + direction * step;
    nudgeSelected(target - s, 0);
}

void NoteEditing::resizeSelected(double beats)
{
    if (selection.empty())
        return;
    pushUndo();
    const double limit = editLimitBeats();
    for (const int i : selection) {
        if (!noteEditValid(notes, i))
            continue;
        Note& n = notes[static_cast<std::size_t>(i)];
        n.len = rolledit::heldLength(n.len + beats, n.start, gridBeats, limit);
    }
    growToFit();
    publish();
    repaint();
}

void NoteEditing::cycleDivision()
{
    const int at = divisionIndex(gridBeats);
    // The ring 1 -> 1/2 -> 1/4 -> 1/3 -> 1/8 -> 1 follows the list's order.
    gridBeats
        = at < 0 ? kDivisions[1] : kDivisions[static_cast<std::size_t>((at + 1) % static_cast<int>(kDivisions.size()))];
    if (onGridChanged)
        onGridChanged();
    repaint();
}

void NoteEditing::beginQuantize()
{
    // A filled base means a quantize is already under way; capturing again would take half-moved
    // notes as the originals.
    if (!quantizeBase.empty() || notes.empty())
        return;
    pushUndo();
    if (selection.empty()) {
        for (int i = 0; i < static_cast<int>(notes.size()); ++i)
            quantizeBase.emplace_back(i, notes[static_cast<std::size_t>(i)].start);
    } else {
        for (const int i : selection)
            if (noteEditValid(notes, i))
                quantizeBase.emplace_back(i, notes[static_cast<std::size_t>(i)].start);
    }
}

void NoteEditing::applyQuantize(float strength)
{
    if (quantizeBase.empty())
        return;
    const bool partWithLength = player != nullptr && player->seqLengthBarsX100.get() > 0 && !fillView;
    const double limit
        = partWithLength ? std::max({heldLimitBeats, loopStartBeats + loopBeats, 4.0 * loopBeats}) : loopBeats;
    const double s = std::clamp(static_cast<double>(strength), 0.0, 1.0);
    for (const auto& [i, captured] : quantizeBase) {
        if (!noteEditValid(notes, i) || !(gridBeats > 0.0))
            continue;
        Note& n = notes[static_cast<std::size_t>(i)];
        const double q = noteEditRoundAway(captured / gridBeats) * gridBeats;
        // Works from the captured start and not the present one, so the fader can go back and
        // forth without drift. With 1.1 captured, a grid of 0.25 and strength 0.5, q is 1.0 and
        // the note lands at 1.05.
        n.start = std::clamp(captured + (q - captured) * s, 0.0, std::max(0.0, limit - n.len));
    }
    publish();
    repaint();
}

// ---- The loop and the hand-off ----

void NoteEditing::refitView()
{
    const double extent = viewExtentBeats();
    // During a drag the zoom is derived from the held span, so a new loop length leaves the scale
    // on screen as it was, within the limits.
    double wanted = heldViewBeats > 0.0 ? loopBeats / heldViewBeats : zoom;
    const double smallest = loopBeats / std::max(1e-9, extent);
    const double largest = std::max(smallest, loopBeats);
    zoom = std::clamp(wanted, smallest, largest);
    scrollBeats = std::clamp(scrollBeats, 0.0, std::max(0.0, extent - visibleBeats()));
    if (onViewChanged)
        onViewChanged();
}

void NoteEditing::setLoop(double startBeats, double lengthBeats)
{
    if (player == nullptr || fillView)
        return;
    const double extentBefore = viewExtentBeats();
    const double roundedLength = std::round(lengthBeats);
    // The length is rounded to whole beats and held between 25 and 3200 hundredths, which is 1 to
    // 128 beats. A length of 6.4 becomes 6 beats, or 150 hundredths.
    const int lengthH
        = static_cast<int>(std::clamp<long long>(std::llround(std::max(1.0, roundedLength) * 0.25 * 100.0), 25, 3200));
    const double newLoop = lengthH / 100.0 * 4.0;
    double start = std::round(startBeats);
    const double latest = std::max(0.0, std::max(extentBefore - newLoop, 3.0 * newLoop));
    start = std::clamp(start, 0.0, latest);
    const int startH = static_cast<int>(std::llround(start * 0.25 * 100.0));
    if (lengthH == seqHundredths && startH == startHundredths)
        return;
    seqHundredths = lengthH;
    startHundredths = startH;
    loopBeats = newLoop;
    loopStartBeats = start;
    refitView();
    // Set before publish(), so that the flush can hand them over together with the new pattern.
    pending->seqHundredths = lengthH;
    pending->startHundredths = startH;
    publish();
    if (onLoopChanged)
        onLoopChanged();
    repaint();
}

void NoteEditing::scaleLoop(double factor)
{
    if (player == nullptr || fillView)
        return;
    const double length = std::clamp(loopBeats * factor, 1.0, 128.0);
    if (std::abs(length - loopBeats) < 1e-9)
        return;
    pushUndo();
    // Lengthening fills the new part with copies of the loop. Shortening trims only notes that
    // cross the new end and keeps those beyond it: halving a loop from 0 to 8 cuts a note at 3 of
    // length 2 down to 1.
    if (length > loopBeats) {
        rolledit::duplicateLoopForward(notes, loopStartBeats, loopBeats, length);
    } else {
        const double end = loopStartBeats + length;
        for (Note& n : notes)
            if (n.start < end && n.start + n.len > end)
                n.len = std::max(end - n.start, gridBeats / 2.0);
    }
    setLoop(loopStartBeats, length);
}

void NoteEditing::syncLength(bool publishToo)
{
    if (player == nullptr || fillView)
        return;
    const int length = player->seqLengthBarsX100.get();
    const int start = player->loopStartBarsX100.get();
    if (length == seqHundredths && start == startHundredths)
        return;
    seqHundredths = length;
    startHundredths = start;
    const double newStart = Sequencer::loopStartBeats(*player);
    // A length below 1 means automatic, taken from the notes; otherwise 200 hundredths give 8
    // beats.
    const double newLength = length < 1 ? autoLength(notes) : length / 100.0 * 4.0;
    if (std::abs(newLength - loopBeats) < 1e-9 && std::abs(newStart - loopStartBeats) < 1e-9)
        return;
    loopBeats = newLength;
    loopStartBeats = newStart;
    refitView();
    if (publishToo && length < 1)
        publish();
    repaint();
}

void NoteEditing::growToFit()
{
    if (player == nullptr || fillView || player->seqLengthBarsX100.get() > 0)
        return;
    // Applies to automatic length only, and never shortens the loop, even after notes move back.
    loopBeats = std::max(loopBeats, autoLength(notes));
    refitView();
}

void NoteEditing::publishList(const std::vector<Note>& list, bool fill)
{
    if (player == nullptr)
        return;
    auto pattern = std::make_shared<Pattern>();
    pattern->notes = list;
    pattern->lengthBeats = fill ? 4.0 : loopBeats;
    // Only the newest pattern waits: an older one still pending is dropped.
    (fill ? pending->fill : pending->part) = std::move(pattern);
    flushPending();
    if (fill ? static_cast<bool>(onFillNotes) : static_cast<bool>(onPartNotes))
        (fill ? onFillNotes : onPartNotes)(list);
}

void NoteEditing::flushPending()
{
    if (player != nullptr)
        pending->flush(*player);
}

} // namespace jorv::ui
