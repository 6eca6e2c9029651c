// The piano roll's geometry and pointer gestures: the layout plan, the mapping between
// pixels and beats and rows, hit tests, and writing, selecting, moving, copying, resizing,
// velocity, deleting, key rows, loop braces, zoom and scroll.
//
// Modifiers on Linux, where Ctrl is both command and control: Shift or Ctrl adds to a
// selection, Alt-drag copies, Ctrl+Alt-drag changes velocity, the right button deletes.
#include "ui/edit/EditWindow.h"

#include "app/GeneralPrefs.h"
#include "services/edit/RollEdit.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// Rounds to the nearest whole number with halves going away from zero: 2.5 gives 3 and -2.5 gives
// -3. Negative input is mirrored first, because floor(v + 0.5) alone would turn -2.5 into -2.
double roundAway(double v)
{
    return v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

} // namespace

// ---- Layout plan and panes ----

EditWindow::SplitPlan EditWindow::splitPlan() const
{
    // Decides whether the face and the roll fit next to each other. It must not call panelWidth(),
    // facePane(), rollLeft() or rollWidth(), because each of them calls back here.
    const int w = getWidth(), h = getHeight();
    const int p = std::clamp(2 * w / 3, 203, 406);
    const int rest = std::max(6, w - p - 6);
    const int m = player != nullptr ? player->mode.get() : -1;
    const int faceMin = m == 3 ? 616 : m == 4 ? 532 : 200;
    const int rollMin = m == 4 ? 220 : 194;
    SplitPlan plan;
    // By default the face takes half of what remains after a 7 pixel gap. At width 1200, p is 406
    // and rest is 788, so the face gets 390 and the roll 391. With m == 3 the face needs 616,
    // which leaves the roll 165, below its 194, and beside stays false.
    plan.faceWidth = std::max((rest - 7) / 2, faceMin);
    plan.rollWidth = rest - 7 - plan.faceWidth;
    plan.beside = rollBeside && player != nullptr && m != 0 && h >= 64 && plan.rollWidth >= rollMin;
    // A negative splitFraction means no split was chosen and the even one stands. Otherwise the
    // face is held between its own minimum and the width that still leaves the roll rollMin.
    if (plan.beside && splitFraction >= 0.0) {
        const int largest = rest - 7 - rollMin;
        plan.faceWidth = largest >= faceMin
            ? std::clamp(static_cast<int>(splitFraction * (rest - 7) + 0.5), faceMin, largest)
            : faceMin;
        plan.rollWidth = rest - 7 - plan.faceWidth;
    }
    return plan;
}

int EditWindow::panelWidth() const
{
    // While the panes are beside each other this must use the same formula as splitPlan(), whose
    // pane widths were worked out from that value. Otherwise the range depends on the mode: 203 to
    // 406 for roll, 137 to 274 for the rest.
    const int w = getWidth();
    if (splitPlan().beside)
        return std::clamp(2 * w / 3, 203, 406);
    const int l = mode == roll ? 406 : 274;
    return std::clamp(2 * w / 3, l / 2, l);
}

juce::Rectangle<int> EditWindow::facePane() const
{
    const int w = getWidth(), h = getHeight();
    const int p = panelWidth();
    const SplitPlan plan = splitPlan();
    if (plan.beside)
        return {p + 6, 8, plan.faceWidth, std::max(0, h - 16)};
    return {p + 6, 8, w - p - 6 < 7 ? 0 : w - p - 12, std::max(0, h - 16)};
}

int EditWindow::rollLeft() const
{
    // The face begins at panelWidth() + 6, so the roll beside it starts one pixel past the face's
    // right edge.
    const SplitPlan plan = splitPlan();
    return plan.beside ? panelWidth() + plan.faceWidth + 7 : panelWidth();
}

int EditWindow::rollWidth() const
{
    const SplitPlan plan = splitPlan();
    return plan.beside ? plan.rollWidth : std::max(0, getWidth() - panelWidth());
}

int EditWindow::rowTop(int n) const
{
    // Each edge is rounded from the whole area instead of adding up row heights, so rounding
    // errors do not pile up. Row 0 is at the top. With rowArea() 100 and 12 rows, rows 1 and 2
    // start at 26 and 35, so row heights can differ by a pixel.
    return 18 + static_cast<int>(std::llround(static_cast<double>(rowArea()) * n / rowCount()));
}

int EditWindow::beatsToX(double b) const
{
    // The result is not clamped: a beat scrolled out of view gives an x outside the note area. The
    // lower bound on the span prevents a division by zero.
    const double span = std::max(visibleBeats(), 1e-9);
    return noteLeft() + static_cast<int>(noteWidth() * (b - scrollBeats) / span);
}

double EditWindow::xToBeats(int x) const
{
    // Inverse of beatsToX(), apart from the fraction of a pixel truncated there. The result can be
    // negative or past the edit limit, so code that edits notes has to clamp it.
    const int d = noteWidth() >= 2 ? noteWidth() : 1;
    return visibleBeats() * (x - noteLeft()) / d + scrollBeats;
}

int EditWindow::yToSemitone(int y) const
{
    const int r = rowCount();
    // This is only an estimate, because rowTop() rounds its edges; the two loops below then step
    // to the row that really contains y. With rowArea() 100 and 12 rows, y = 26 gives 0.96, so row
    // 0, but rowTop(1) is 26 and the second loop moves on to row 1.
    int n = static_cast<int>(std::floor((y - 18) / std::max(static_cast<double>(rowArea()) / r, 1e-9)));
    n = std::clamp(n, 0, r - 1);
    while (n > 0 && y < rowTop(n))
        --n;
    while (n < r - 1 && y >= rowTop(n + 1))
        ++n;
    // Rows count downwards and pitch upwards, so row 0 is the highest pitch shown. A y outside the
    // rows yields the nearest edge row.
    return bottomRow + r - 1 - n;
}

int EditWindow::clampPitch(int v) const
{
    // Slice rows number at least six, even when there are fewer slices. These bounds have to agree
    // with lowPitch() and highPitch(), which limit group moves.
    return sliceRows ? std::clamp(v, 0, std::max(5, sliceCount - 1)) : std::clamp(v, -36, 36);
}

bool EditWindow::inNoteArea(juce::Point<int> p) const
{
    return p.x >= noteLeft() && p.x < noteRight() && p.y >= 18 && p.y < getHeight() - 4;
}

int EditWindow::noteAt(juce::Point<int> p) const
{
    const int r = rowCount();
    // Searches from the end of the list, so where notes overlap the one added last is hit.
    for (int i = static_cast<int>(notes.size()) - 1; i >= 0; --i) {
        const Note& n = notes[static_cast<std::size_t>(i)];
        const int row = bottomRow + r - 1 - n.semi;
        if (row < 0 || row >= r)
            continue;
        const int top = rowTop(row);
        const int height = std::max(1, rowTop(row + 1) - top);
        if (p.y < top || p.y >= top + height)
            continue;
        const int x0 = beatsToX(n.start);
        // The hit width is at least 4 pixels, so a very short note can still be grabbed.
        if (p.x >= x0 && p.x <= std::max(beatsToX(n.start + n.len), x0 + 4))
            return i;
    }
    return -1;
}

int EditWindow::braceHit(int x) const
{
    if (fillView)
        return none;
    const int xs = beatsToX(loopStartBeats);
    const int xe = beatsToX(loopStartBeats + loopBeats);
    // The start is tested before the end, so it wins when the braces are close: with xs = 100 and
    // xe = 110, a press at 105 is within 7 of both and returns loopStart.
    if (std::abs(x - xs) < 7)
        return loopStart;
    if (std::abs(x - xe) < 7)
        return loopEnd;
    if (x > xs && x < xe)
        return loopMove;
    return none;
}

// ---- Sounding ----

void EditWindow::stopAudition()
{
    // -1000 marks that nothing is sounding; it lies outside the range clampPitch() allows.
    if (auditionSemi == -1000)
        return;
    auditionSemi = -1000;
    if (onNoteOff)
        onNoteOff();
}

void EditWindow::audition(int semitone, float velocity, bool force)
{
    // A drag asks again on each event, so a repeated pitch must not restart the note. force skips
    // the user's preference for hearing notes.
    if (semitone == auditionSemi)
        return;
    if (!force && !GeneralPrefs::current().hearNotesOnGrid)
        return;
    stopAudition();
    auditionSemi = semitone;
    if (onNoteOn)
        onNoteOn(semitone, velocity);
}

// ---- Press ----

void EditWindow::holdView()
{
    // Freezes the visible span and the furthest beat while a drag is under way, so that
    // refitView() does not rescale the picture under the pointer when the loop changes length.
    // mouseUp() releases both by setting them to zero.
    heldViewBeats = visibleBeats();
    heldLimitBeats = fillView ? loopBeats : std::max({heldLimitBeats, loopStartBeats + loopBeats, 4.0 * loopBeats});
}

void EditWindow::mouseDown(const juce::MouseEvent& e)
{
    if (player == nullptr)
        return;
    stopAudition();
    const juce::Point<int> p = e.getPosition();
    const int left = rollLeft(), width = rollWidth(), h = getHeight();
    if (splitPlan().beside && mode != roll && p.x >= left && p.x < left + width && p.y >= 0 && p.y < h)
        showRoll();
    // The face alone covers the roll: a press on its margins must not edit notes no one sees.
    if (mode != roll && !splitPlan().beside)
        return;

    const auto& mods = e.mods;
    const bool right = mods.isRightButtonDown();
    const bool ctrl = mods.isCtrlDown();
    const bool alt = mods.isAltDown();
    const bool shift = mods.isShiftDown();
    const bool single = e.getNumberOfClicks() == 1;

    // The ruler: loop braces.
    if (p.x >= noteLeft() && p.x < std::max(noteLeft(), left + width) && p.y >= 0 && p.y <= 13) {
        grabKeyboardFocus();
        dragKind = static_cast<DragKind>(braceHit(p.x));
        // Remembers where inside the loop it was grabbed, so a loopMove drag does not jump its
        // start to the pointer.
        dragOffsetBeats = xToBeats(p.x) - loopStartBeats;
        if (dragKind != none)
            holdView();
        repaint();
        return;
    }
    // The key strip: sound a key and select its row.
    if (p.x >= left + 8 && p.x < noteLeft() && p.y >= 18 && p.y < h - 4) {
        const int v = clampPitch(yToSemitone(p.y));
        if (!right && single && v != auditionSemi) {
            stopAudition();
            auditionSemi = v;
            if (onNoteOn)
                onNoteOn(v, 0.8f);
        }
        if (!right)
            selectKeyRow(v, shift || ctrl);
        return;
    }
    if (!inNoteArea(p))
        return;
    grabKeyboardFocus();
    const int i = noteAt(p);
    if (right) {
        if (i < 0)
            return;
        // The undo copy is taken before the erase. Erasing shifts the indices of later notes, so
        // the selection and the focus, which hold indices, are dropped.
        pushUndo();
        notes.erase(notes.begin() + i);
        selection.clear();
        focusIndex = -1;
        publish();
        repaint();
        return;
    }
    if (i >= 0) {
        // Shift or Ctrl adds to (or takes from) the selection; with Alt it starts a drag.
        if ((shift || ctrl) && !alt) {
            resetQuantize();
            if (selection.count(i) != 0) {
                selection.erase(i);
                if (focusIndex == i)
                    focusIndex = selection.empty() ? -1 : *selection.begin();
                repaint();
                return;
            }
            // A note just added falls through to the drag setup below, while one just removed
            // returned above, so it cannot be dragged.
            selection.insert(i);
        } else if (selection.count(i) == 0) {
            resetQuantize();
            selection = {i};
        }
        dragIndex = focusIndex = i;
        // The undo copy is put off until the first drag event that edits notes, so a plain click
        // on a note leaves no undo step.
        dragUndoPushed = false;
        holdView();
        repaint();
        const Note& n = notes[static_cast<std::size_t>(i)];
        if (single)
            audition(n.semi, n.vel, false);
        // Tested before the plain Alt case, which would otherwise take this gesture as a copy.
        if (alt && ctrl) {
            dragKind = velocity;
            return;
        }
        if (alt) {
            dragKind = copy;
            // dragCopy() rebuilds the whole list from this snapshot on each event, so the copies
            // follow the pointer without piling up.
            copySourceNotes = notes;
            copySourceSelection = selection;
            copySourceIndex = i;
            dragOffsetBeats = xToBeats(p.x) - n.start;
            return;
        }
        // The last 5 pixels of a note resize it. A note no wider than that on screen can therefore
        // only be resized, not moved, until the view is zoomed in.
        if (std::abs(p.x - beatsToX(n.start + n.len)) <= 5) {
            dragKind = resize;
            grabbed.clear();
            // Stores the lengths at the press, so each resize event starts from them and not from
            // the result of the event before.
            for (const int s : selection)
                if (s >= 0 && s < static_cast<int>(notes.size()))
                    grabbed.emplace_back(s, notes[static_cast<std::size_t>(s)].len);
            return;
        }
        dragKind = move;
        dragOffsetBeats = xToBeats(p.x) - n.start;
        return;
    }
    // Empty space: a marquee, or a note written at the release.
    if (ctrl && alt)
        return;
    marqueeFrom = marqueeTo = p;
    dragKind = marquee;
    dragIndex = -1;
    marqueeBase.clear();
    // With Shift or Ctrl the marquee adds to the present selection, and clickWrites stays false,
    // so such a click writes no note.
    if (shift || ctrl) {
        marqueeBase = selection;
    } else {
        selection.clear();
        focusIndex = -1;
        resetQuantize();
        clickWrites = true;
        if (single)
            audition(clampPitch(yToSemitone(p.y)), 0.8f, false);
    }
    repaint();
}

// ---- Drag ----

void EditWindow::mouseDrag(const juce::MouseEvent& e)
{
    const juce::Point<int> p = e.getPosition();
    switch (dragKind) {
    case loopStart:
    case loopEnd:
    case loopMove: {
        const double b = xToBeats(p.x);
        double start = loopStartBeats, length = loopBeats;
        if (dragKind == loopEnd) {
            length = std::max(1.0, b - loopStartBeats);
        } else if (dragKind == loopStart) {
            // Moving the start brace takes the length from the old end, with at least one beat
            // left: for a loop from 4 to 8, b = 7.5 gives start 7 and length 1.
            const double end = loopStartBeats + loopBeats;
            start = std::min(b, end - 1.0);
            length = end - start;
        } else {
            start = b - dragOffsetBeats;
        }
        setLoop(start, length);
        return;
    }
    case none:
        return;
    case marquee:
        marqueeTo = p;
        // Beyond about 3 pixels the gesture counts as a marquee for good: coming back to the
        // starting point does not set clickWrites again.
        if (std::lround(marqueeFrom.getDistanceFrom(p)) > 3) {
            clickWrites = false;
            stopAudition();
        }
        selectInMarquee();
        repaint();
        return;
    default:
        break;
    }
    if (dragIndex < 0 || dragIndex >= static_cast<int>(notes.size()))
        return;
    // One undo step covers the whole gesture, however many drag events arrive.
    if (!dragUndoPushed) {
        pushUndo();
        dragUndoPushed = true;
    }
    const double limit = editLimitBeats();
    const auto toGrid
        = [this](double b) { return snapOn && gridBeats > 0.0 ? roundAway(b / gridBeats) * gridBeats : b; };
    if (dragKind == copy) {
        dragCopy(e);
    } else if (dragKind == velocity) {
        // dy is measured from the press and velocityDy holds the part already applied, so each
        // event adds only the difference. Moving up 20 pixels gives dy = -20 and raises a velocity
        // of 0.6 to 0.8.
        const int dy = static_cast<int>(std::lround(e.position.y - e.mouseDownPosition.y));
        for (const int s : selection)
            if (s >= 0 && s < static_cast<int>(notes.size())) {
                auto& v = notes[static_cast<std::size_t>(s)].vel;
                v = std::clamp(v - static_cast<float>(dy - velocityDy) / 100.0f, 0.05f, 1.0f);
            }
        velocityDy = dy;
    } else if (dragKind == resize) {
        const Note& n = notes[static_cast<std::size_t>(dragIndex)];
        double base = n.len;
        for (const auto& [index, length] : grabbed)
            if (index == dragIndex)
                base = length;
        double wanted = toGrid(xToBeats(p.x) - n.start);
        // The shortest length is half a grid step, which also catches a pointer left of the note's
        // start. The upper bound is at least one grid step, so it cannot fall below the lower one.
        wanted = std::clamp(wanted, gridBeats / 2.0, std::max(gridBeats, limit - n.start));
        // The pressed note sets the change in length, and that same change is passed on for all
        // grabbed notes.
        rolledit::resizeFrom(notes, grabbed, wanted - base, gridBeats, limit);
    } else if (dragKind == move) {
        const Note n = notes[static_cast<std::size_t>(dragIndex)];
        // The target comes from the pointer, and only the distance from the note's present start
        // is applied, so repeated events do not add up. With a grid of 0.25, a pointer at 3.15 and
        // an offset of 0.1, 3.05 snaps to 3.0; a note now at 2.0 moves by 1.0.
        const double start = std::clamp(toGrid(xToBeats(p.x) - dragOffsetBeats), 0.0, std::max(0.0, limit - n.len));
        const int v = clampPitch(yToSemitone(p.y));
        moveSelection(start - n.start, v - n.semi);
        const Note& moved = notes[static_cast<std::size_t>(dragIndex)];
        // Follows the pitch only if the press started a sound, so a silent drag stays silent.
        if (auditionSemi != -1000 && moved.semi != auditionSemi)
            audition(moved.semi, moved.vel, false);
    }
    // Must come before publish(), since it can lengthen loopBeats, the length a part's pattern is
    // given.
    growToFit();
    publish();
    repaint();
}

void EditWindow::dragCopy(const juce::MouseEvent& e)
{
    if (copySourceIndex < 0 || copySourceIndex >= static_cast<int>(copySourceNotes.size()))
        return;
    const double limit = editLimitBeats();
    const Note pressed = copySourceNotes[static_cast<std::size_t>(copySourceIndex)];
    double t = xToBeats(e.x) - dragOffsetBeats;
    if (snapOn && gridBeats > 0.0)
        t = roundAway(t / gridBeats) * gridBeats;
    t = std::clamp(t, 0.0, std::max(0.0, limit - pressed.len));
    const int v = clampPitch(yToSemitone(e.y));

    std::vector<Note> copies;
    int pressedAt = -1;
    for (const int s : copySourceSelection)
        if (s >= 0 && s < static_cast<int>(copySourceNotes.size())) {
            if (s == copySourceIndex)
                pressedAt = static_cast<int>(copies.size());
            copies.push_back(copySourceNotes[static_cast<std::size_t>(s)]);
        }
    // The copies form a list of their own in which every note counts as selected, so the originals
    // take no part in the move.
    std::set<int> all;
    for (int k = 0; k < static_cast<int>(copies.size()); ++k)
        all.insert(k);
    const int low = sliceRows ? 0 : -36;
    const int high = sliceRows ? std::max(5, sliceCount - 1) : 36;
    const bool movedAny = !copies.empty()
        && rolledit::moveSelection(copies, all, t - pressed.start, v - pressed.semi, limit, low, high);
    // With no move to make, for instance when the pointer is back at its origin, the list returns
    // to its state at the press and no copies remain.
    if (!movedAny) {
        notes = copySourceNotes;
        selection = copySourceSelection;
        dragIndex = focusIndex = copySourceIndex;
        return;
    }
    std::vector<Note> result;
    for (const Note& n : copySourceNotes) {
        // An original with the same pitch and start as a copy is replaced by it, so two notes
        // never stack at one spot.
        const bool covered = std::any_of(copies.begin(), copies.end(),
            [&](const Note& c) { return c.semi == n.semi && std::abs(c.start - n.start) < 1e-9; });
        if (!covered)
            result.push_back(n);
    }
    // The copies go at the end, so their indices run on from first. With 5 source notes, one of
    // them covered, and 2 copies, first is 4 and the selection becomes 4 and 5.
    const int first = static_cast<int>(result.size());
    result.insert(result.end(), copies.begin(), copies.end());
    notes = std::move(result);
    selection.clear();
    for (int k = 0; k < static_cast<int>(copies.size()); ++k)
        selection.insert(first + k);
    dragIndex = focusIndex = first + std::max(0, pressedAt);
    const Note& c = notes[static_cast<std::size_t>(dragIndex)];
    if (auditionSemi != -1000 && c.semi != auditionSemi)
        audition(c.semi, c.vel, false);
}

void EditWindow::selectInMarquee()
{
    const int l = noteLeft(), r = noteRight(), bottom = getHeight() - 4;
    const auto clampPoint
        = [&](juce::Point<int> q) { return juce::Point<int>(std::clamp(q.x, l, r), std::clamp(q.y, 18, bottom)); };
    const auto a = clampPoint(marqueeFrom), b = clampPoint(marqueeTo);
    const double b0 = xToBeats(std::min(a.x, b.x)), b1 = xToBeats(std::max(a.x, b.x));
    const int hi = yToSemitone(std::min(a.y, b.y)), lo = yToSemitone(std::max(a.y, b.y));
    // Starts again from the selection held at the press, so notes leave the selection when the
    // marquee shrinks away from them.
    selection = marqueeBase;
    for (int i = 0; i < static_cast<int>(notes.size()); ++i) {
        const Note& n = notes[static_cast<std::size_t>(i)];
        // Touching the marquee is enough; a note need not lie wholly inside it.
        if (n.semi >= lo && n.semi <= hi && n.start <= b1 && n.start + n.len >= b0)
            selection.insert(i);
    }
    focusIndex = selection.empty() ? -1 : *selection.begin();
    // The captured starts belong to the former selection, so the quantize state and its fader
    // return to zero.
    quantizeBase.clear();
    quantizeFader = 0.0f;
    quantFader.value = 0.0f;
    quantFader.repaint();
}

void EditWindow::writeNoteAt(juce::Point<int> p)
{
    if (!inNoteArea(p))
        return;
    double b = xToBeats(p.x);
    const double limit = editLimitBeats();
    // Rounds down, so a click writes into the grid cell it falls in: with a grid of 0.25, beat
    // 0.45 gives 0.25. The small addend keeps a value a hair below a grid line from dropping into
    // the cell before.
    if (snapOn && gridBeats > 0.0)
        b = std::floor(b / gridBeats + 1e-6) * gridBeats;
    b = std::clamp(b, 0.0, std::max(0.0, limit - gridBeats));
    const int v = clampPitch(yToSemitone(p.y));
    // A note already at this pitch and start is left alone, and the check precedes pushUndo(), so
    // no empty undo step arises.
    for (const Note& n : notes)
        if (n.semi == v && std::abs(n.start - b) < 1e-6)
            return;
    pushUndo();
    notes.push_back({b, gridBeats, v, 0.8f});
    const int index = static_cast<int>(notes.size()) - 1;
    selection = {index};
    focusIndex = index;
    publish();
    repaint();
}

void EditWindow::selectKeyRow(int v, bool add)
{
    std::set<int> row;
    for (int i = 0; i < static_cast<int>(notes.size()); ++i)
        if (notes[static_cast<std::size_t>(i)].semi == v)
            row.insert(i);
    // Adding a row that is already fully selected removes it instead. An empty row does not count
    // as fully selected, so with add it changes nothing in the selection.
    const bool allSelected
        = !row.empty() && std::all_of(row.begin(), row.end(), [&](int i) { return selection.count(i) != 0; });
    bool took = false;
    if (add && allSelected) {
        for (const int i : row)
            selection.erase(i);
    } else if (add) {
        selection.insert(row.begin(), row.end());
        took = true;
    } else {
        selection = row;
        took = true;
    }
    if (selection.empty())
        focusIndex = -1;
    else if (took && !row.empty())
        focusIndex = *row.begin();
    else
        focusIndex = *selection.begin();
    quantizeBase.clear();
    quantizeFader = 0.0f;
    quantFader.value = 0.0f;
    quantFader.repaint();
    grabKeyboardFocus();
    repaint();
}

// ---- Release and double-click ----

void EditWindow::stopDrag()
{
    dragKind = none;
    dragIndex = -1;
    velocityDy = 0;
    clickWrites = false;
    copySourceNotes.clear();
    copySourceSelection.clear();
    copySourceIndex = -1;
}

void EditWindow::mouseUp(const juce::MouseEvent& e)
{
    stopAudition();
    // Read before stopDrag(), which clears both values.
    const bool write = dragKind == marquee && clickWrites;
    stopDrag();
    if (heldViewBeats > 0.0) {
        // Cleared before refitView(), which would otherwise keep deriving the zoom from the held
        // span.
        heldViewBeats = heldLimitBeats = 0.0;
        refitView();
        syncViewFaders();
    }
    if (write)
        writeNoteAt(e.getPosition());
    repaint();
}

void EditWindow::mouseDoubleClick(const juce::MouseEvent& e)
{
    stopAudition();
    if (player == nullptr || !inNoteArea(e.getPosition()) || e.mods.isRightButtonDown() || e.mods.isCtrlDown())
        return;
    const int i = noteAt(e.getPosition());
    if (i < 0)
        return;
    // The drag state, selection and focus all hold note indices, which the erase below makes
    // stale.
    dragKind = none;
    dragIndex = -1;
    pushUndo();
    notes.erase(notes.begin() + i);
    selection.clear();
    focusIndex = -1;
    publish();
    repaint();
}

// ---- Hover, wheel and pinch ----

void EditWindow::mouseMove(const juce::MouseEvent& e)
{
    const juce::Point<int> p = e.getPosition();
    const auto hover
        = p.x >= noteLeft() && p.x < noteRight() && p.y >= 0 && p.y <= 13 ? static_cast<DragKind>(braceHit(p.x)) : none;
    if (hover == braceHover)
        return;
    braceHover = hover;
    setMouseCursor(hover == loopStart || hover == loopEnd ? juce::MouseCursor::LeftRightResizeCursor
            : hover == loopMove                           ? juce::MouseCursor::DraggingHandCursor
                                                          : juce::MouseCursor::NormalCursor);
    repaint(noteLeft(), 0, noteWidth(), 14);
}

void EditWindow::mouseExit(const juce::MouseEvent&)
{
    if (braceHover == none)
        return;
    braceHover = none;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    repaint(noteLeft(), 0, noteWidth(), 14);
}

void EditWindow::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int left = rollLeft();
    const bool inRoll = e.x >= left && e.x < left + rollWidth();
    if (!(mode == roll || (splitPlan().beside && inRoll)))
        return;
    if (e.mods.isCommandDown() || e.mods.isAltDown()) {
        if (wheel.deltaY > 0.0f)
            setTimeZoom(zoom * 1.6, e.x);
        else if (wheel.deltaY < 0.0f)
            setTimeZoom(zoom / 1.6, e.x);
        return;
    }
    float h = wheel.deltaX, v = wheel.deltaY;
    // Shift turns a vertical wheel into a horizontal one; a horizontal delta that is already
    // present is used as it is.
    if (e.mods.isShiftDown()) {
        h = wheel.deltaX != 0.0f ? wheel.deltaX : wheel.deltaY;
        v = 0.0f;
    }
    if (std::abs(h) > std::abs(v)) {
        panBeats(-visibleBeats() * h);
        return;
    }
    // Small deltas from smooth scrolling gather here until they make a row, at 0.1 per row. A
    // delta of 0.25 scrolls two rows and leaves 0.05 for the next event.
    wheelRowsAcc = std::clamp(wheelRowsAcc + v, -10.0f, 10.0f);
    const int steps = static_cast<int>(wheelRowsAcc / 0.1f);
    if (steps == 0)
        return;
    wheelRowsAcc -= static_cast<float>(steps) * 0.1f;
    const int low = sliceRows ? 0 : -36;
    // top is one past the highest pitch. With 24 visible rows, bottomRow stops at 37 - 24 = 13,
    // which shows pitches 13 to 36.
    const int top = sliceRows ? std::max(6, sliceCount) : 37;
    const int b = std::clamp(bottomRow + steps, low, std::max(low, top - visibleRows));
    if (b != bottomRow) {
        bottomRow = b;
        repaint();
    }
}

void EditWindow::mouseMagnify(const juce::MouseEvent& e, float scale)
{
    const int left = rollLeft();
    const bool inRoll = e.x >= left && e.x < left + rollWidth();
    if (!(mode == roll || (splitPlan().beside && inRoll)))
        return;
    // Zero, negative and non-finite factors are dropped, because a NaN would pass through
    // std::clamp into zoom.
    if (scale > 0.0f && std::isfinite(scale))
        setTimeZoom(zoom * scale, e.x);
}

void EditWindow::setTimeZoom(double z, int anchorX)
{
    const double extent = viewExtentBeats();
    // The visible span is loopBeats / zoom, so lo shows the whole extent and hi shows one beat. A
    // loop of 4 in an extent of 16 allows 0.25 to 4.
    const double lo = loopBeats / std::max(extent, 1e-9);
    const double hi = std::max(lo, loopBeats);
    const double old = zoom;
    z = std::clamp(z, lo, hi);
    zoom = z;
    if (std::abs(z - old) <= std::numeric_limits<double>::epsilon() * std::max(std::abs(z), std::abs(old)))
        return;
    const int d = noteWidth() >= 2 ? noteWidth() : 1;
    const double f = static_cast<double>(anchorX - noteLeft()) / d;
    // Takes the beat under the anchor at the old zoom, so that the scroll below can put it back
    // under the same pixel. With a loop of 4, scroll 0 and the anchor halfway, going from zoom 1
    // to 2 gives a = 2 and a new scroll of 1.
    const double a = scrollBeats + f * loopBeats / old;
    if (heldViewBeats > 0.0)
        zoom = std::clamp(loopBeats / heldViewBeats, lo, hi);
    scrollBeats = std::clamp(a - f * loopBeats / z, 0.0, std::max(0.0, extent - visibleBeats()));
    syncViewFaders();
    repaint();
}

} // namespace jorv::ui
