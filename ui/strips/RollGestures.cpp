// The note editor's mouse, wheel and pinch gestures, in the editor's pixels.
#include "ui/strips/RollModel.h"

#include "services/edit/RollEdit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::ui::roll {

namespace {

// Rounds to the nearest grid line: 1.3 on a grid of 0.25 is 5.2 steps, so 1.25. Without snap or a
// positive grid the beat passes unchanged.
double snapTo(double beat, double grid, bool on)
{
    return on && grid > 0.0 ? std::round(beat / grid) * grid : beat;
}

} // namespace

bool Editor::notesAbove() const
{
    return std::any_of(notes.begin(), notes.end(), [&](const Note& n) { return n.semi >= lowRow + rowCount; });
}

bool Editor::notesBelow() const
{
    return std::any_of(notes.begin(), notes.end(), [&](const Note& n) { return n.semi < lowRow; });
}

int Editor::yToSemitone(int y) const
{
    const int r = rowCount < 2 ? 1 : rowCount;
    const int H = gridHeight();
    // A first guess from the average row height. Rows are drawn with rounded edges, so the two
    // loops below step to the row whose edges really hold y: with 7 rows in 100 pixels, y = 16
    // guesses row 0, but row 1 begins at 2 + 14 = 16.
    int i = static_cast<int>(std::floor((y - 2) / std::max(1e-9, static_cast<double>(H) / r)));
    i = std::clamp(i, 0, std::max(0, rowCount - 1));
    const auto edge = [&](int k) { return 2 + static_cast<int>(std::llround(static_cast<double>(k) * H / r)); };
    while (i > 0 && y < edge(i))
        --i;
    while (i < rowCount - 1 && y >= edge(i + 1))
        ++i;
    // Row 0 is the top one, so semitones fall as y grows. A y outside the grid gives the first or
    // last visible row.
    return lowRow + rowCount - 1 - i;
}

int Editor::noteAt(int x, int y) const
{
    const int r = std::max(1, rowCount);
    const int H = gridHeight();
    // Walks from the end of the list, so of two overlapping notes the later one is hit. Notes
    // outside the visible rows are passed over.
    for (int k = static_cast<int>(notes.size()) - 1; k >= 0; --k) {
        const Note& n = notes[static_cast<std::size_t>(k)];
        if (n.semi < lowRow || n.semi >= lowRow + rowCount)
            continue;
        const int i = lowRow + rowCount - 1 - n.semi;
        const int top = 2 + static_cast<int>(std::llround(static_cast<double>(i) * H / r));
        const int h = std::max(1,
            static_cast<int>(std::llround(static_cast<double>(i + 1) * H / r))
                - static_cast<int>(std::llround(static_cast<double>(i) * H / r)));
        if (y < top || y >= top + h)
            continue;
        const int x0 = xOfBeat(n.start);
        const int x1 = xOfBeat(n.start + n.len);
        // A note can be hit over at least 4 pixels past its start: one drawn from 100 to 101 still
        // answers up to 104.
        if (x >= x0 && x <= std::max(x1, x0 + 4))
            return k;
    }
    return -1;
}

void Editor::writeNoteAt(int x, int y)
{
    const int K = keyWidth();
    const int H = gridHeight();
    if (x < K || x >= std::max(K, width) || y < 2 || y >= H + 2)
        return;
    double beat = beatAtX(x);
    const double limit = editLimitBeats();
    // Rounds down, so the note lands in the cell that was clicked: on a grid of 0.25, 1.45 gives
    // 1.25, not the nearer 1.5. The 1e-6 keeps a beat that sits on a line from dropping into the
    // cell before it through rounding error.
    if (snap && gridBeats > 0.0)
        beat = std::floor(beat / gridBeats + 1e-6) * gridBeats;
    // Leaves room for one grid step before the limit: with a limit of 8 and a grid of 0.25 the
    // last start is 7.75.
    beat = std::clamp(beat, 0.0, std::max(0.0, limit - gridBeats));
    const int row = clampRow(yToSemitone(y));
    // A second note on the same row and start is refused before pushUndo, so the refusal leaves no
    // undo step.
    for (const Note& n : notes)
        if (n.semi == row && std::abs(n.start - beat) < 1e-6)
            return;
    pushUndo();
    notes.push_back({beat, gridBeats, row, kNewVelocity});
    selection = {static_cast<int>(notes.size()) - 1};
    leadIndex = static_cast<int>(notes.size()) - 1;
    growToFit();
    publish();
    changed();
}

void Editor::selectInMarquee()
{
    const int K = keyWidth();
    const int H = gridHeight();
    const auto clampY = [&](int y) { return H == 0 ? 2 : std::clamp(y, 2, H + 2); };
    const auto clampX = [&](int x) { return std::clamp(x, K, std::max(K, width)); };
    const int y0 = clampY(std::min(marqueeFromY, marqueeToY));
    const int y1 = clampY(std::max(marqueeFromY, marqueeToY));
    const int x0 = clampX(std::min(marqueeFromX, marqueeToX));
    const int x1 = clampX(std::max(marqueeFromX, marqueeToX));
    // The smaller y is higher on screen and therefore gives the higher semitone.
    const int rowHigh = yToSemitone(y0);
    const int rowLow = yToSemitone(y1);
    const double b0 = beatAtX(x0);
    const double b1 = beatAtX(x1);
    // Starts again from the selection held at the press on every drag step, so notes the box no
    // longer touches drop out while those of a Shift or Command drag stay.
    selection = marqueeBase;
    for (int k = 0; k < static_cast<int>(notes.size()); ++k) {
        const Note& n = notes[static_cast<std::size_t>(k)];
        if (n.semi < rowLow || n.semi > rowHigh)
            continue;
        // Touching is enough: a note counts when its time range meets the box, even if it starts
        // before it or ends after it.
        if (n.start > b1 || n.start + n.len < b0)
            continue;
        selection.insert(k);
    }
    leadIndex = selection.empty() ? -1 : *selection.begin();
    // A quantize in progress refers to the old selection. While its origins remain, beginQuantize
    // returns early and would not pick up the new one.
    quantizeOrigins.clear();
}

void Editor::selectKeyRow(int row, bool additive)
{
    std::set<int> rowNotes;
    for (int k = 0; k < static_cast<int>(notes.size()); ++k)
        if (notes[static_cast<std::size_t>(k)].semi == row)
            rowNotes.insert(k);
    bool added = false;
    // An additive press toggles the row: when all its notes are selected they are taken out,
    // otherwise the missing ones are added. A plain press replaces the selection, and on an empty
    // row clears it.
    if (additive) {
        const bool all = !rowNotes.empty()
            && std::all_of(rowNotes.begin(), rowNotes.end(), [&](int k) { return selection.count(k) > 0; });
        if (all) {
            for (int k : rowNotes)
                selection.erase(k);
        } else {
            selection.insert(rowNotes.begin(), rowNotes.end());
            added = true;
        }
    } else {
        selection = rowNotes;
        added = true;
    }
    if (selection.empty())
        leadIndex = -1;
    else if (added && !rowNotes.empty())
        leadIndex = *rowNotes.begin();
    else
        leadIndex = *selection.begin();
    quantizeOrigins.clear();
    takeFocus();
    changed();
}

// Tests the areas in order: the more-notes arrows first, because they lie inside the key column,
// then the keys, then the note area. A press on notes sets the selection, the grabbed note and the
// drag mode, which mouseDrag follows and mouseUp resets.
void Editor::mouseDown(const Pointer& p)
{
    if (player == nullptr)
        return;
    stopAudition();
    const int K = keyWidth();
    const int H = gridHeight();
    const int x = p.x;
    const int y = p.y;

    // The more-notes arrows.
    const bool inArrowColumn = x >= 8 && x < K - 2;
    const bool up = notesAbove() && inArrowColumn && y >= 2 && y < 8;
    if (up || (notesBelow() && inArrowColumn && y >= H - 4 && y < H + 2)) {
        // Ends the automatic row fit, which would otherwise move the rows back at the next
        // autoFitRows.
        autoFit = false;
        const int low = clampLowRow(lowRow + (up ? 12 : -12));
        if (low != lowRow) {
            lowRow = low;
            changed();
        }
        if (onViewChanged)
            onViewChanged();
        return;
    }

    // The key column.
    if (x >= 8 && x < K && y >= 2 && y < H + 2) {
        const int row = clampRow(yToSemitone(y));
        // Keys call onAudition directly instead of going through audition(), so they sound even
        // when hearing notes on the grid is off.
        if (!p.mods.popup() && p.clicks == 1) {
            auditionRow = row;
            if (onAudition)
                onAudition(row, kNewVelocity);
        }
        if (!p.mods.popup())
            selectKeyRow(row, p.mods.shift || p.mods.command);
        return;
    }

    // The note area.
    if (x < K || x >= K + gridWidth() || y < 2 || y >= H + 2)
        return;
    takeFocus();
    const int idx = noteAt(x, y);
    if (p.mods.right) {
        if (idx >= 0)
            deleteNote(idx);
        return;
    }
    if (idx < 0) {
        if (p.mods.control)
            return;
        // A press on empty space starts a marquee and may still turn out to be a click: a plain
        // one keeps writeOnRelease until the pointer moves far enough, and mouseUp then writes a
        // note.
        marqueeFromX = marqueeToX = x;
        marqueeFromY = marqueeToY = y;
        marqueeBase.clear();
        dragMode = DragMode::marquee;
        grabIndex = -1;
        if (p.mods.shift || p.mods.command) {
            marqueeBase = selection;
            writeOnRelease = false;
        } else {
            selection.clear();
            leadIndex = -1;
            quantizeOrigins.clear();
            writeOnRelease = true;
            if (p.clicks == 1)
                audition(clampRow(yToSemitone(y)), kNewVelocity, false);
        }
        changed();
        return;
    }
    // Shift or Command alone toggles a note. Together with Control or Alt they leave the selection
    // logic to the branch below, since those keys choose a drag mode.
    if ((p.mods.shift || p.mods.command) && !p.mods.control && !p.mods.alt) {
        quantizeOrigins.clear();
        // Taking a note out returns before the grab, so no drag starts from it. Adding one goes on
        // to the grab and can be dragged at once.
        if (selection.count(idx) > 0) {
            selection.erase(idx);
            if (leadIndex == idx)
                leadIndex = selection.empty() ? -1 : *selection.begin();
            changed();
            return;
        }
        selection.insert(idx);
    } else if (selection.count(idx) == 0) {
        // Only an unselected note replaces the selection; pressing a selected one keeps the group
        // so that it can be dragged together.
        quantizeOrigins.clear();
        selection = {idx};
    }
    // The grab.
    const Note& n = notes[static_cast<std::size_t>(idx)];
    grabIndex = leadIndex = idx;
    // The undo step waits for the first drag step, so a mere click adds none.
    dragUndoPushed = false;
    // Holds the visible span for the whole drag. If growToFit takes the loop from 4 to 8 beats, a
    // held span of 4 moves the zoom from 1 to 2 and the beats keep their scale under the pointer.
    // The held extent likewise stops the scroll range from shrinking.
    heldSpan = span();
    heldExtent = std::max({heldExtent, loopStartBeats + lengthBeats, 4.0 * lengthBeats});
    changed();
    if (p.clicks == 1)
        audition(n.semi, n.vel, false);
    if (p.mods.control || (p.mods.alt && p.mods.command)) {
        dragMode = DragMode::velocity;
    } else if (p.mods.alt) {
        dragMode = DragMode::copy;
        dragBaseNotes = notes;
        dragBaseSelection = selection;
        dragBaseIndex = idx;
        // The distance from the note's start to the pointer, subtracted while dragging so that the
        // note does not jump to the pointer.
        grabOffset = beatAtX(x) - n.start;
    } else {
        const int xEnd = K + static_cast<int>((n.start + n.len - viewStart) / std::max(1e-9, span()) * gridWidth());
        // Within 5 pixels of the right end, on either side, the press resizes. A note drawn 5
        // pixels wide or less therefore always resizes on a plain drag.
        if (std::abs(x - xEnd) <= 5) {
            dragMode = DragMode::resize;
            // Lengths as they were at the press; each step resizes from these, so rounding does
            // not add up over the drag.
            resizeOrigins.clear();
            for (int k : selection)
                if (namesNote(k))
                    resizeOrigins.emplace_back(k, notes[static_cast<std::size_t>(k)].len);
        } else {
            dragMode = DragMode::move;
            grabOffset = beatAtX(x) - n.start;
        }
    }
}

void Editor::mouseDrag(const Pointer& p)
{
    if (dragMode == DragMode::none)
        return;
    if (dragMode == DragMode::marquee) {
        marqueeToX = p.x;
        marqueeToY = p.y;
        const double dist = std::hypot(static_cast<double>(p.x - p.downX), static_cast<double>(p.y - p.downY));
        // Past 3 pixels from the press this is a drag for good: coming back to the start does not
        // make it a click again.
        if (std::llround(dist) > 3) {
            writeOnRelease = false;
            stopAudition();
        }
        selectInMarquee();
        changed();
        return;
    }
    if (!namesNote(grabIndex))
        return;
    // One undo step covers the whole gesture, however many drag events it has.
    if (!dragUndoPushed) {
        pushUndo();
        dragUndoPushed = true;
    }
    const double limit = editLimitBeats();
    switch (dragMode) {
    case DragMode::copy:
        dragCopy(p);
        break;
    case DragMode::velocity: {
        // Upward is louder, 100 pixels for the full range. Each event applies just the change
        // since the last one: at dy -10 and then -15 a note gains 0.10 and then 0.05.
        const int dy = static_cast<int>(std::lround(static_cast<double>(p.y - p.downY)));
        for (int k : selection)
            if (namesNote(k)) {
                Note& n = notes[static_cast<std::size_t>(k)];
                n.vel = std::clamp(n.vel - static_cast<float>(dy - velocityDragDy) / 100.0f, 0.05f, 1.0f);
            }
        velocityDragDy = dy;
        break;
    }
    case DragMode::resize: {
        const Note& g = notes[static_cast<std::size_t>(grabIndex)];
        double grabLength = g.len;
        for (const auto& [k, len] : resizeOrigins)
            if (k == grabIndex)
                grabLength = len;
        // The grabbed note sets the change for all: if it was 1 beat long and the pointer is 1.6
        // beats past its start on a grid of 0.5, the snapped length is 1.5 and the selection gets
        // +0.5.
        const double l = rolledit::heldLength(snapTo(beatAtX(p.x) - g.start, gridBeats, snap), g.start, gridBeats, limit);
        rolledit::resizeFrom(notes, resizeOrigins, l - grabLength, gridBeats, limit);
        break;
    }
    case DragMode::move: {
        // A copy, because moveSelection changes the list while its start and row are still needed
        // for the shift.
        const Note g = notes[static_cast<std::size_t>(grabIndex)];
        // Snaps the grabbed note's start, and the selection gets that note's shift. Off-grid notes
        // beside it are not snapped one by one.
        double t = snapTo(beatAtX(p.x) - grabOffset, gridBeats, snap);
        t = t < 0.0 ? 0.0 : std::min(t, std::max(0.0, limit - g.len));
        const int row = clampRow(yToSemitone(p.y));
        rolledit::moveSelection(notes, selection, t - g.start, row - g.semi, limit, bottomRowLimit(), topRowLimit());
        const Note& moved = notes[static_cast<std::size_t>(grabIndex)];
        // Follows the note to a new row only while something is sounding, so a drag that began
        // silent stays silent.
        if (auditionRow != kNoAudition && moved.semi != auditionRow)
            audition(moved.semi, moved.vel, false);
        break;
    }
    default:
        break;
    }
    // Must come before publish, which copies the loop length into the pattern.
    growToFit();
    publish();
    changed();
}

// Rebuilds the list from the notes held at the press on each step, so copies do not pile up as the
// pointer moves. Copies that did not move are dropped and the original notes and selection return.
void Editor::dragCopy(const Pointer& p)
{
    if (dragBaseIndex < 0 || dragBaseIndex >= static_cast<int>(dragBaseNotes.size()))
        return;
    const Note b = dragBaseNotes[static_cast<std::size_t>(dragBaseIndex)];
    const double limit = editLimitBeats();
    double t = snapTo(beatAtX(p.x) - grabOffset, gridBeats, snap);
    t = std::clamp(t, 0.0, std::max(0.0, limit - b.len));
    const int row = clampRow(yToSemitone(p.y));
    std::vector<Note> copies;
    std::set<int> all;
    // The grabbed note's place among the copies, needed to find it again once they are appended.
    int bPos = 0;
    for (int k : dragBaseSelection) {
        if (k < 0 || k >= static_cast<int>(dragBaseNotes.size()))
            continue;
        if (k == dragBaseIndex)
            bPos = static_cast<int>(copies.size());
        all.insert(static_cast<int>(copies.size()));
        copies.push_back(dragBaseNotes[static_cast<std::size_t>(k)]);
    }
    const bool moved = rolledit::moveSelection(
        copies, all, t - b.start, row - b.semi, limit, bottomRowLimit(), topRowLimit());
    if (!moved) {
        notes = dragBaseNotes;
        selection = dragBaseSelection;
        grabIndex = leadIndex = dragBaseIndex;
        return;
    }
    std::vector<Note> out;
    // An original on the same row and start as a copy gives way to it, so a copy dropped there
    // replaces the note.
    for (const Note& n : dragBaseNotes) {
        const bool covered = std::any_of(copies.begin(), copies.end(),
            [&](const Note& c) { return c.semi == n.semi && std::abs(c.start - n.start) < 1e-9; });
        if (!covered)
            out.push_back(n);
    }
    // Copies follow the kept originals: with 3 kept and 2 copies the selection becomes 3 and 4,
    // and bPos 1 makes note 4 the grabbed one.
    const int first = static_cast<int>(out.size());
    out.insert(out.end(), copies.begin(), copies.end());
    notes = std::move(out);
    selection.clear();
    for (int k = 0; k < static_cast<int>(copies.size()); ++k)
        selection.insert(first + k);
    grabIndex = leadIndex = first + bPos;
    const Note& copy = notes[static_cast<std::size_t>(grabIndex)];
    if (auditionRow != kNoAudition && copy.semi != auditionRow)
        audition(copy.semi, copy.vel, false);
}

void Editor::mouseUp(const Pointer& p)
{
    stopAudition();
    // Read before the resets below, which clear both values.
    const bool click = dragMode == DragMode::marquee && writeOnRelease;
    dragMode = DragMode::none;
    grabIndex = -1;
    velocityDragDy = 0;
    dragBaseNotes.clear();
    dragBaseSelection.clear();
    dragBaseIndex = -1;
    writeOnRelease = false;
    // Lets go of the held span and extent, then fits the view to the real extent again.
    if (heldSpan > 0.0 || heldExtent > 0.0) {
        heldSpan = 0.0;
        heldExtent = 0.0;
        viewClamp();
    }
    if (click)
        writeNoteAt(p.x, p.y);
    changed();
}

void Editor::mouseDoubleClick(const Pointer& p)
{
    stopAudition();
    if (player == nullptr || p.mods.popup())
        return;
    const int K = keyWidth();
    if (p.x < K || p.x >= K + gridWidth() || p.y < 2 || p.y >= gridHeight() + 2)
        return;
    const int idx = noteAt(p.x, p.y);
    if (idx < 0)
        return;
    // Ends the grab first, since its index would name another note, or none, after the deletion.
    dragMode = DragMode::none;
    grabIndex = -1;
    deleteNote(idx);
}

// The index must name a note; both callers pass a noteAt result that is not negative. The
// selection is cleared because later notes move down by one index.
void Editor::deleteNote(int idx)
{
    pushUndo();
    notes.erase(notes.begin() + idx);
    selection.clear();
    leadIndex = -1;
    publish();
    changed();
}

void Editor::wheel(const Pointer& p, float deltaX, float deltaY)
{
    if (p.mods.alt || p.mods.command) {
        if (deltaY == 0.0f)
            return;
        // Each event zooms by a factor of 1.6 whatever the size of its delta. The left edge stays
        // where it is unless the clamp has to move it.
        viewClamp(deltaY > 0.0f ? zoom * 1.6 : zoom / 1.6);
        if (onViewChanged)
            onViewChanged();
        changed();
        return;
    }
    const float h = deltaX != 0.0f ? deltaX : (p.mods.shift ? deltaY : 0.0f);
    const float v = p.mods.shift ? 0.0f : deltaY;
    if (std::abs(h) > std::abs(v)) {
        // A delta of 1 is one full view: 0.1 with 8 beats showing scrolls by 0.8 beats.
        viewStart = std::clamp(viewStart - span() * h, 0.0, std::max(0.0, scrollExtent() - span()));
        changed();
        if (onViewChanged)
            onViewChanged();
        return;
    }
    // Small deltas add up across events and each 0.15 moves one row; 0.4 moves two rows and leaves
    // 0.1 for the next event.
    wheelAccum += v;
    const int before = lowRow;
    while (wheelAccum >= 0.15f) {
        wheelAccum -= 0.15f;
        autoFit = false;
        lowRow = clampLowRow(lowRow + 1);
    }
    while (wheelAccum <= -0.15f) {
        wheelAccum += 0.15f;
        autoFit = false;
        lowRow = clampLowRow(lowRow - 1);
    }
    if (lowRow != before)
        changed();
}

void Editor::magnify(const Pointer& p, float scale)
{
    // Written as a negated test so that NaN is refused along with zero and negative scales.
    if (!(scale > 0.0f) || !std::isfinite(scale) || player == nullptr)
        return;
    const int K = keyWidth();
    const double a = beatAtX(p.x);
    // The pointer's place across the grid, 0 to 1. The new start keeps the beat under it in place:
    // with a length of 16, zoom 2 to 4 and beat 4 at the middle, the start is 4 - 4 x 0.5 = 2, and
    // beat 4 is still in the middle of 2 to 6.
    const double f = width - K > 0 ? std::clamp(static_cast<double>(p.x - K) / (width - K), 0.0, 1.0) : 0.5;
    const ZoomRange range = zoomRange();
    const double z = std::clamp(zoom * scale, range.lowest, range.highest);
    const double start = a - lengthBeats / z * f;
    // During a drag the held span decides the zoom instead of the pinch.
    zoom = heldSpan > 0.0 ? std::clamp(lengthBeats / heldSpan, range.lowest, range.highest) : z;
    viewStart = std::clamp(start, 0.0, std::max(0.0, scrollExtent() - lengthBeats / zoom));
    if (onViewChanged)
        onViewChanged();
    changed();
}

} // namespace jorv::ui::roll
