/*
 * Keeps the note editor's notes, selection and view, and hands edited notes to the player. A
 * typical edit calls pushUndo, changes the notes, lets growToFit lengthen an automatic loop, then
 * calls publish and changed. growToFit goes before publish because the pattern carries the loop
 * length. A pattern the player's ring cannot take waits in pendingPattern for flushPending.
 * Selection, lead note and quantize origins are indices into the notes, so they must be reset when
 * notes are removed or replaced.
 */
#include "ui/strips/RollModel.h"

#include "app/Diagnostics.h"
#include "jorv/sources/Sequencer.h"
#include "services/edit/RollEdit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::ui::roll {

namespace {

// Equal within rounding error, relative to the larger value; the last test covers differences too
// tiny for a relative measure near zero.
bool approx(double a, double b)
{
    const double diff = std::abs(a - b);
    return a == b || diff <= std::numeric_limits<double>::epsilon() * std::max(std::abs(a), std::abs(b))
        || diff < std::numeric_limits<double>::min();
}

// The nearest grid line, halves away from zero.
double toGrid(double beat, double grid)
{
    return grid > 0.0 ? std::round(beat / grid) * grid : beat;
}

} // namespace

Editor::Editor(PlayerState* p)
    : player(p)
{
}

Editor::~Editor() = default;

// ---- Geometry ----

int Editor::gridWidth() const
{
    return std::max(0, width - keyWidth());
}

// Four pixels of the height are margin; the gestures start the grid at y = 2. A height of 200 with
// 16 reserved leaves 180.
int Editor::gridHeight() const
{
    return std::max(0, std::max(0, height - 4) - bottomReserve);
}

// Each edge is rounded from the full height instead of adding up row heights, so leftover pixels
// spread over the rows. The gestures use the same formula plus their 2-pixel margin and have to
// stay in step with it.
int Editor::rowTop(int i) const
{
    const int r = std::max(1, rowCount);
    return static_cast<int>(std::llround(static_cast<double>(i) * gridHeight() / r));
}

int Editor::xOfBeat(double beat) const
{
    return keyWidth() + static_cast<int>((beat - viewStart) / std::max(1e-9, span()) * gridWidth());
}

double Editor::beatAtX(int x) const
{
    // A grid narrower than 2 pixels counts as 1, which avoids a division by zero.
    const int w = width - keyWidth() >= 2 ? width - keyWidth() : 1;
    return static_cast<double>(x - keyWidth()) / w * span() + viewStart;
}

double Editor::scrollExtent() const
{
    // At least four loop lengths can be scrolled: a loop of 4 beats from 0 gives 16. During a drag
    // heldExtent keeps the range from shrinking.
    return std::max({heldExtent, loopStartBeats + lengthBeats, 4.0 * lengthBeats});
}

bool Editor::loopLengthSet() const
{
    return player != nullptr && player->seqLengthBarsX100.get() > 0;
}

double Editor::editLimitBeats() const
{
    if (loopLengthSet())
        return scrollExtent();
    // With an automatic length, notes may reach twice the present loop, up to 128 beats. growToFit
    // then lengthens the loop, which raises this limit for the next step.
    return std::min(128.0, 2.0 * lengthBeats);
}

int Editor::bottomRowLimit() const
{
    return padRows ? 0 : -36;
}

int Editor::topRowLimit() const
{
    // At least 5 pad rows exist even with fewer pads: 3 pads still give rows 0 to 4.
    return padRows ? std::max(5, padCount) - 1 : 36;
}

int Editor::clampRow(int row) const
{
    return std::clamp(row, bottomRowLimit(), topRowLimit());
}

int Editor::clampLowRow(int low) const
{
    const int lo = bottomRowLimit();
    // The + 1 lets the top row itself be shown: with a top of 36 and 17 rows the highest low row
    // is 20, showing 20 to 36.
    return std::clamp(low, lo, std::max(lo, topRowLimit() + 1 - rowCount));
}

// ---- Notes and their hand-off ----

double Editor::autoLength(const std::vector<Note>& list)
{
    if (list.empty())
        return 4.0;
    double m = 0.0;
    for (const Note& n : list)
        m = std::max(m, n.start + n.len);
    // The shortest of these lengths that holds the last note's end: 7.5 gives 8. The 1e-9 keeps an
    // end that is over 8 by rounding error alone from doubling the loop.
    for (double l : {4.0, 8.0, 16.0, 32.0, 64.0})
        if (m - 1e-9 <= l)
            return l;
    return 128.0;
}

void Editor::setNotes(std::vector<Note> list)
{
    notes = std::move(list);
    notesLoaded = true;
    selection.clear();
    leadIndex = -1;
    quantizeOrigins.clear();
    undoStack.clear();
    // Forgets the lengths last seen, so syncLength goes on even when the player's values are
    // unchanged: an automatic length depends on the new notes.
    syncedLoopLength = -2;
    syncedLoopStart = -2;
    syncLength();
    autoFitRows();
    changed();
}

void Editor::setLiveNotes(const std::vector<Note>& list)
{
    // Stops at the first difference in row, start or length; an equal list causes no change
    // report.
    bool same = list.size() == liveNotes.size();
    for (std::size_t i = 0; same && i < list.size(); ++i)
        same = list[i].semi == liveNotes[i].semi && approx(list[i].start, liveNotes[i].start)
            && approx(list[i].len, liveNotes[i].len);
    if (same)
        return;
    liveNotes = list;
    changed();
}

void Editor::publish()
{
    // Before the first setNotes the list says nothing about the player, and publishing it would
    // replace the player's pattern with an empty one.
    if (!notesLoaded)
        return;
    auto pattern = std::make_shared<Pattern>();
    pattern->notes = notes;
    pattern->lengthBeats = lengthBeats;
    pendingPattern = std::move(pattern); // an older one still waiting is dropped
    flushPending();
    if (onNotesChanged)
        onNotesChanged(notes);
}

void Editor::flushPending()
{
    if (pendingPattern == nullptr || player == nullptr)
        return;
    // Pushes a second pointer, so the pattern is still pending if the ring refuses it.
    std::shared_ptr<const Pattern> p = pendingPattern;
    if (!player->patterns.push(std::move(p)))
        return; // the ring is full: the next poll tries again
    pendingPattern.reset();
    // The loop length follows only after its pattern was accepted, so the player does not get the
    // new length while the notes are still waiting. -2 means no length is waiting.
    if (pendingLoopLength != -2) {
        player->seqLengthBarsX100.set(pendingLoopLength);
        pendingLoopLength = -2;
    }
}

void Editor::syncLength()
{
    if (player == nullptr)
        return;
    const int length = player->seqLengthBarsX100.get();
    const int start = player->loopStartBarsX100.get();
    if (length == syncedLoopLength && start == syncedLoopStart)
        return;
    syncedLoopLength = length;
    syncedLoopStart = start;
    const double newStart = Sequencer::loopStartBeats(*player);
    // The player stores hundredths of a bar, with 4 beats to a bar: 250 is 10 beats. Zero or less
    // means the length follows the notes.
    const double newLength = length > 0 ? length / 100.0 * 4.0 : autoLength(notes);
    if (approx(newLength, lengthBeats) && approx(newStart, loopStartBeats))
        return;
    loopStartBeats = newStart;
    lengthBeats = newLength;
    viewClamp();
    if (onViewChanged)
        onViewChanged();
    changed();
}

void Editor::setLength(double beats)
{
    if (player == nullptr)
        return;
    const double b = std::max(1.0, std::round(beats));
    // Whole beats become hundredths of a bar, from 25 (1 beat) to 3200 (128 beats); 6 beats give
    // 150.
    const int h = std::clamp(static_cast<int>(std::llround(b * 0.25 * 100.0)), 25, 3200);
    lengthBeats = h / 100.0 * 4.0;
    // Marks the length as seen, so syncLength does not take it for an outside change once the
    // player has it.
    syncedLoopLength = h;
    viewClamp();
    if (notesLoaded) {
        // With notes loaded the length goes through flushPending, behind the pattern that belongs
        // to it.
        pendingLoopLength = h;
        publish();
    } else {
        player->seqLengthBarsX100.set(h);
    }
    if (onLengthChanged)
        onLengthChanged();
    changed();
}

void Editor::scaleLoop(double factor)
{
    if (player == nullptr)
        return;
    const double n = std::clamp(lengthBeats * factor, 1.0, 128.0);
    if (approx(n, lengthBeats))
        return;
    pushUndo();
    const double old = lengthBeats;
    if (n > old) {
        rolledit::duplicateLoopForward(notes, loopStartBeats, old, n);
    } else {
        const double end = loopStartBeats + n;
        // Shortening trims only notes that cross the new end; those wholly past it stay in the
        // list. With 8 beats from 0 cut to 4, a note at 3 of length 2 becomes 1 long, and none is
        // cut below half a grid step.
        for (Note& note : notes)
            if (note.start < end && end < note.start + note.len)
                note.len = std::max(end - note.start, gridBeats / 2.0);
    }
    // Publishes the changed notes as well, so no publish is needed here.
    setLength(n);
}

void Editor::growToFit()
{
    if (loopLengthSet())
        return;
    // Only ever lengthens, so deleting or moving notes back does not shrink the loop here.
    lengthBeats = std::max(lengthBeats, autoLength(notes));
    viewClamp();
}

// ---- Undo and the selection ----

void Editor::pushUndo()
{
    // Any new undo step ends the quantize in progress, whose origins may no longer fit the notes.
    quantizeOrigins.clear();
    undoStack.push_back(notes);
    if (static_cast<int>(undoStack.size()) > kUndoDepth)
        undoStack.erase(undoStack.begin());
}

void Editor::undo()
{
    if (undoStack.empty())
        return;
    notes = std::move(undoStack.back());
    undoStack.pop_back();
    selection.clear();
    leadIndex = -1;
    quantizeOrigins.clear();
    publish();
    autoFitRows();
    changed();
}

void Editor::selectAll()
{
    quantizeOrigins.clear();
    selection.clear();
    for (int i = 0; i < static_cast<int>(notes.size()); ++i)
        selection.insert(i);
    leadIndex = notes.empty() ? -1 : 0;
    changed();
}

void Editor::deleteSelection()
{
    if (selection.empty())
        return;
    pushUndo();
    rolledit::deleteSelected(notes, selection);
    leadIndex = -1;
    publish();
    changed();
}

void Editor::duplicateSelection()
{
    if (selection.empty())
        return;
    pushUndo();
    if (rolledit::duplicateSelected(notes, selection, editLimitBeats(), lengthBeats)) {
        leadIndex = *selection.begin();
        growToFit();
        publish();
        changed();
    } else {
        // Nothing was duplicated, so the step pushed above is taken back and undo does not stop at
        // an unchanged list.
        undoStack.pop_back();
    }
}

void Editor::resizeSelection(double delta)
{
    if (selection.empty())
        return;
    pushUndo();
    const double limit = editLimitBeats();
    for (int i : selection) {
        if (!namesNote(i))
            continue;
        Note& n = notes[static_cast<std::size_t>(i)];
        n.len = rolledit::heldLength(n.len + delta, n.start, gridBeats, limit);
    }
    growToFit();
    publish();
    changed();
}

void Editor::nudgeSelected(double deltaBeats, int deltaRows)
{
    if (selection.empty())
        return;
    pushUndo();
    if (rolledit::moveSelection(
            notes, selection, deltaBeats, deltaRows, editLimitBeats(), bottomRowLimit(), topRowLimit())) {
        growToFit();
        publish();
    } else {
        undoStack.pop_back();
    }
    changed();
}

void Editor::nudgeByGrid(int direction, bool coarse)
{
    if (!namesNote(leadIndex))
        return;
    const double step = coarse ? 4.0 : gridBeats;
    const double s = notes[static_cast<std::size_t>(leadIndex)].start;
    // With snap, the lead note goes to its nearest line and then one step on: 1.3 on a grid of
    // 0.25 moves right to 1.5 or left to 1. The whole selection gets the lead's shift.
    const double target = snap ? std::round(s / step) * step + direction * step : s + direction * step;
    nudgeSelected(target - s, 0);
}

void Editor::beginQuantize()
{
    if (!quantizeOrigins.empty() || notes.empty())
        return;
    // Has to come before the origins are collected, because pushUndo clears them.
    pushUndo();
    // An empty selection quantizes every note.
    if (selection.empty()) {
        for (int i = 0; i < static_cast<int>(notes.size()); ++i)
            quantizeOrigins.emplace_back(i, notes[static_cast<std::size_t>(i)].start);
    } else {
        for (int i : selection)
            if (namesNote(i))
                quantizeOrigins.emplace_back(i, notes[static_cast<std::size_t>(i)].start);
    }
}

void Editor::applyQuantize(float strength)
{
    if (quantizeOrigins.empty())
        return;
    const double s = std::clamp(static_cast<double>(strength), 0.0, 1.0);
    const double limit = loopLengthSet() ? scrollExtent() : lengthBeats;
    for (const auto& [i, origin] : quantizeOrigins) {
        if (!namesNote(i))
            continue;
        Note& n = notes[static_cast<std::size_t>(i)];
        const double q = toGrid(origin, gridBeats);
        // Works from the starts kept by beginQuantize, so repeated calls with other strengths do
        // not add up and 0 brings the notes back. An origin of 1.1 on a grid of 0.5 at strength
        // 0.5 gives 1.05.
        n.start = std::clamp(origin + (q - origin) * s, 0.0, std::max(0.0, limit - n.len));
    }
    publish();
    changed();
}

// ---- View ----

Editor::ZoomRange Editor::zoomRange() const
{
    // Zoom is the loop length divided by the beats shown. The lowest shows the whole scroll range
    // and the highest one beat: a 4-beat loop with 16 to scroll goes from 0.25 to 4.
    const double lowest = lengthBeats / std::max(1e-9, scrollExtent());
    return {lowest, std::max(lowest, lengthBeats)};
}

void Editor::viewClamp(double proposed)
{
    const double z = heldSpan > 0.0 ? lengthBeats / heldSpan : proposed;
    const ZoomRange range = zoomRange();
    zoom = z < range.lowest ? range.lowest : std::min(z, range.highest);
    // Comes after the zoom, which decides how many beats show and so how late the view may start.
    viewStart = viewStart < 0.0 ? 0.0 : std::min(viewStart, std::max(0.0, scrollExtent() - lengthBeats / zoom));
}

void Editor::autoFitRows()
{
    if (!autoFit)
        return;
    const int A = std::max(0, height - 4) - bottomReserve;
    const int c = A >= 2 ? A : 1;
    // Rows get at least 4 pixels each, within 5 to 49 rows; 100 pixels allow 25.
    const int maxRows = std::clamp(c / 4, 5, 49);
    int rows = rowCount;
    int bottom = lowRow;
    if (kitView) {
        rows = 8;
        bottom = 0;
    } else if (padRows) {
        rows = std::min(maxRows, std::max(5, padCount));
        bottom = 0;
    } else if (notes.empty()) {
        // Without notes the rows centre on semitone 0: 100 pixels give 7 rows, from -3 to 3.
        rows = A >= 65 ? std::min(17, c / 13) : 5;
        bottom = -(rows / 2);
    } else {
        int lo = std::numeric_limits<int>::max();
        int hi = std::numeric_limits<int>::min();
        for (const Note& n : notes) {
            lo = std::min(lo, n.semi);
            hi = std::max(hi, n.semi);
        }
        const int spread = hi - lo;
        // Leaves one free row on each side when it fits: notes from 0 to 4 get 7 rows, -1 to 5.
        // Otherwise the rows centre between the lowest and highest note.
        if (spread >= 2 && spread + 3 <= maxRows) {
            rows = spread + 3;
            bottom = lo - 1;
        } else {
            rows = spread < 2 ? 5 : std::min(maxRows, spread + 3);
            bottom = (lo + hi) / 2 - rows / 2;
        }
    }
    const int oldRows = rowCount;
    // Set before clampLowRow, which reads the row count.
    rowCount = rows;
    bottom = clampLowRow(bottom);
    if (rowCount == oldRows && bottom == lowRow)
        return;
    lowRow = bottom;
    if (onViewChanged)
        onViewChanged();
}

void Editor::scrollRows(int delta)
{
    const int low = clampLowRow(lowRow + delta);
    if (low == lowRow)
        return;
    lowRow = low;
    changed();
}

void Editor::zoomRows(int delta)
{
    if (kitView)
        return;
    autoFit = false;
    const int A = std::max(0, height - 4) - bottomReserve;
    const int c = A >= 2 ? A : 1;
    // Zooming out stops at 7 pixels a row, but a count already above that is kept rather than
    // reduced.
    const int cap = std::max({5, c / 7, rowCount});
    int n = std::min(std::min(cap, rowCount + delta), 49);
    if (rowCount + delta < 5)
        n = 5;
    if (n == rowCount)
        return;
    const int old = rowCount;
    rowCount = n;
    // Keeps the middle row in place: going from 17 rows to 5 raises the low row by 6.
    const int low = clampLowRow(lowRow + (old - n) / 2);
    if (low != lowRow) {
        lowRow = low;
        changed();
    }
    if (onViewChanged)
        onViewChanged();
    changed();
}

void Editor::panBeats(double delta)
{
    viewStart = std::clamp(viewStart + delta, 0.0, std::max(0.0, scrollExtent() - span()));
    changed();
}

std::string Editor::viewLabel() const
{
    const double v = span();
    // Less than a bar is shown in beats, the rest in bars: a span of 6 beats reads "1.5 BARS", one
    // of 1 beat "1 BEAT".
    const bool beats = v / 4.0 < 1.0;
    const double shown = beats ? v : v / 4.0;
    std::string text = diag::fixed(shown, 2).toStdString();
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    const bool one = approx(shown, 1.0);
    if (beats)
        return text + (one ? " BEAT" : " BEATS");
    return text + (one ? " BAR" : " BARS");
}

void Editor::resizedTo(int w, int h)
{
    width = w;
    height = h;
    autoFitRows();
    viewClamp();
}

// ---- Audition ----

void Editor::audition(int row, float velocity, bool force)
{
    // The row already sounding is left alone, so dragging along one row does not restart it.
    if (row == auditionRow)
        return;
    if (!force && !hearNotesOnGrid())
        return;
    stopAudition();
    auditionRow = row;
    if (onAudition)
        onAudition(row, velocity);
}

void Editor::stopAudition()
{
    // Can be called at any time; the stop callback runs only when a row is sounding.
    if (auditionRow == kNoAudition)
        return;
    auditionRow = kNoAudition;
    if (onAuditionStop)
        onAuditionStop();
}

// ---- Keys ----

bool Editor::key(const KeyIn& k)
{
    // The result tells whether the key was used. Delete counts as used even with nothing selected,
    // while the letter and bracket keys do only with Command.
    if (player == nullptr)
        return false;
    switch (k.key) {
    case Key::deleteKey:
        deleteSelection();
        return true;
    case Key::d:
    case Key::a:
    case Key::z:
    case Key::rightBracket:
    case Key::leftBracket:
        if (!k.command)
            return false;
        if (k.key == Key::d)
            duplicateSelection();
        else if (k.key == Key::a)
            selectAll();
        else if (k.key == Key::z)
            undo();
        else
            resizeSelection(k.key == Key::rightBracket ? gridBeats : -gridBeats);
        return true;
    case Key::left:
    case Key::right: {
        const int dir = k.key == Key::left ? -1 : 1;
        // Arrows edit the selection when there is one and move the view otherwise.
        if (!selection.empty())
            nudgeByGrid(dir, k.shift);
        else
            panBeats(dir * (k.shift ? span() : 4.0));
        return true;
    }
    case Key::up:
    case Key::down: {
        const int dir = k.key == Key::up ? 1 : -1;
        if (!selection.empty()) {
            nudgeSelected(0.0, dir * (k.shift ? 12 : 1));
        } else if (k.shift) {
            autoFit = false;
            scrollRows(12 * dir);
            if (onViewChanged)
                onViewChanged();
        } else {
            // Up asks for 12 fewer rows, which makes them taller, and Down for 12 more.
            zoomRows(-12 * dir);
        }
        return true;
    }
    case Key::escape:
        focusTop();
        return true;
    case Key::other:
        break;
    }
    return false;
}

} // namespace jorv::ui::roll
