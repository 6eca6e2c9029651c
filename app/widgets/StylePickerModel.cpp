/*
 * Maps the list's rows to headings and style words and applies a click to the chosen words. Both
 * row lookups walk `kHeadings` with the same running count, one row for each heading plus its
 * words, so a change to the groups moves both alike, but `kRows` must be kept equal to their
 * total.
 */
#include "app/widgets/StylePickerModel.h"

#include "jorv/library/GenreStyle.h"

#include <algorithm>

namespace jorv::ui::stylepick {

namespace {

// The style index of a row, -1 for a heading row, -2 outside the list.
int styleIndexAtRow(int row)
{
    if (row < 0 || row >= kRows)
        return -2;
    int first = 0; // row of the current heading
    for (const Heading& h : kHeadings) {
        if (row == first)
            return -1;
        // The heading row is ruled out above, so the first word is at `first + 1`. Row 61: the
        // second heading is at row 60, which gives 59 + (61 - 60 - 1) = style 59.
        if (row <= first + h.words)
            return h.firstWord + (row - first - 1);
        first += h.words + 1;
    }
    return -2;
}

} // namespace

const char* headingAt(int row)
{
    int first = 0;
    for (const Heading& h : kHeadings) {
        if (row == first)
            return h.name;
        first += h.words + 1;
    }
    return nullptr;
}

std::string wordAt(int row)
{
    const int i = styleIndexAtRow(row);
    if (i < 0 || i >= jorv::library::kStyleCount)
        return {};
    return jorv::library::kStyles[static_cast<std::size_t>(i)];
}

std::string toggle(std::vector<std::string>& chosen, int limit, const std::string& word)
{
    // Removal comes before the limit check, so a word can still be taken out when the list is
    // full.
    if (const auto at = std::find(chosen.begin(), chosen.end(), word); at != chosen.end()) {
        chosen.erase(at);
        return {};
    }
    if (limit <= 0 || static_cast<int>(chosen.size()) < limit) {
        chosen.push_back(word);
        return {};
    }
    return "up to " + std::to_string(limit) + " style words";
}

} // namespace jorv::ui::stylepick
