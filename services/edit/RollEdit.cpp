/*
 * Edits plain note lists through index sets. Each edit that takes indices skips those that name no
 * note, so a stale selection does no harm. Moving and duplicating first measure the selection as a
 * block and then apply one common step, which keeps the spacing between its notes. Appended copies
 * go to the end of the list, so existing indices stay valid.
 */
#include "services/edit/RollEdit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jorv::ui::rolledit {

namespace {

bool names(const std::vector<Note>& notes, int i)
{
    return i >= 0 && i < static_cast<int>(notes.size());
}

} // namespace

bool moveSelection(std::vector<Note>& notes, const std::set<int>& selection, double deltaBeats, int deltaRows,
    double limitBeats, int lowRow, int highRow)
{
    bool any = false;
    int lowest = std::numeric_limits<int>::max();
    int highest = std::numeric_limits<int>::min();
    double earliest = std::numeric_limits<double>::max();
    double room = std::numeric_limits<double>::max();
    for (int i : selection) {
        if (!names(notes, i))
            continue;
        const Note& n = notes[static_cast<std::size_t>(i)];
        any = true;
        lowest = std::min(lowest, n.semi);
        highest = std::max(highest, n.semi);
        earliest = std::min(earliest, n.start);
        // The note with the least space before the limit decides for the block. With a limit of 8,
        // one-beat notes at 1 and 3 have 6 and 4 beats left, so a step of 10 becomes 4.
        room = std::min(room, std::max(0.0, limitBeats - n.len - n.start));
    }
    if (!any)
        return false;
    const int rowsDown = -(lowest - lowRow);
    const int rowsUp = highRow - highest;
    // The bounds are forced to either side of 0, as std::clamp needs low <= high. A block already
    // outside the rows is therefore not pulled back, just kept from going further out.
    const int rows = std::clamp(deltaRows, std::min(rowsDown, 0), std::max(rowsUp, 0));
    const double beats = std::clamp(deltaBeats, std::min(-earliest, 0.0), std::max(room, 0.0));
    if (rows == 0 && std::abs(beats) < 1e-12)
        return false;
    for (int i : selection) {
        if (!names(notes, i))
            continue;
        Note& n = notes[static_cast<std::size_t>(i)];
        n.start += beats;
        n.semi += rows;
    }
    return true;
}

void deleteSelected(std::vector<Note>& notes, std::set<int>& selection)
{
    // Erasing from the highest index down leaves the lower indices still to come pointing at their
    // notes.
    for (auto it = selection.rbegin(); it != selection.rend(); ++it)
        if (names(notes, *it))
            notes.erase(notes.begin() + *it);
    selection.clear();
}

bool duplicateSelected(std::vector<Note>& notes, std::set<int>& selection, double limitBeats, double firstCap)
{
    bool any = false;
    double first = firstCap;
    double last = 0.0;
    for (int i : selection) {
        if (!names(notes, i))
            continue;
        const Note& n = notes[static_cast<std::size_t>(i)];
        any = true;
        first = std::min(first, n.start);
        last = std::max(last, std::max(0.0, n.start + n.len));
    }
    if (!any)
        return false;
    const double room = limitBeats - last;
    if (room <= 1e-9)
        return false;
    // Notes filling 0 to 2 shift by 2. A lone note from 6 to 7.5 with a cap of 4 would shift by
    // 3.5, but a limit of 8 leaves 0.5.
    const double shift = std::min(room, last - first);
    std::set<int> copies;
    const std::set<int> chosen = selection;
    for (int i : chosen) {
        if (!names(notes, i))
            continue;
        Note copy = notes[static_cast<std::size_t>(i)];
        copy.start += shift;
        notes.push_back(copy);
        copies.insert(static_cast<int>(notes.size()) - 1);
    }
    selection = copies;
    return true;
}

double heldLength(double length, double start, double gridBeats, double limitBeats)
{
    if (length < gridBeats / 2.0)
        return gridBeats / 2.0;
    // Near the limit one whole grid step is still allowed: at start 7.95 with limit 8 and grid
    // 0.25, a length of 1.05 becomes 0.25.
    return std::min(length, std::max(gridBeats, limitBeats - start));
}

void resizeFrom(std::vector<Note>& notes, const std::vector<std::pair<int, double>>& origins, double deltaBeats,
    double gridBeats, double limitBeats)
{
    // Lengths are worked out from the passed origins, not from the notes, so repeated calls with a
    // changing delta do not add up.
    for (const auto& [i, length] : origins) {
        if (!names(notes, i))
            continue;
        Note& n = notes[static_cast<std::size_t>(i)];
        n.len = heldLength(length + deltaBeats, n.start, gridBeats, limitBeats);
    }
}

void duplicateLoopForward(std::vector<Note>& notes, double loopStart, double oldLength, double newLength)
{
    // The count is fixed before copying, so copies are not copied again: a loop grown from 4 to 12
    // beats gets notes up to beat 8.
    const std::size_t before = notes.size();
    for (std::size_t k = 0; k < before; ++k) {
        const Note n = notes[k];
        if (n.start < loopStart || n.start >= loopStart + oldLength)
            continue;
        const double at = n.start + oldLength;
        if (at >= loopStart + newLength)
            continue;
        const bool taken = std::any_of(notes.begin(), notes.end(),
            [&](const Note& o) { return o.semi == n.semi && std::abs(o.start - at) < 1e-6; });
        if (taken)
            continue;
        Note copy = n;
        copy.start = at;
        notes.push_back(copy);
    }
}

} // namespace jorv::ui::rolledit
