// What the style-word list shows and how a click changes the chosen words: the 138 canonical
// style words under four headings (142 rows), and the toggle that adds a word up to a limit
// or takes it away. Plain code, shared by the two tag editors' pickers.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace jorv::ui::stylepick {

struct Heading {
    const char* name;
    int firstWord; // index into jorv::library::kStyles
    int words;
};

// The groups follow the order of the style table, which keeps them together.
inline constexpr std::array<Heading, 4> kHeadings {{
    {"CHARACTER", 0, 59},
    {"PROCESSING", 59, 25},
    {"TIMBRE", 84, 38},
    {"VOICE & FEEL", 122, 16},
}};

inline constexpr int kRows = 142;

// The heading of a heading row, else nullptr (word rows and rows outside 0-141).
const char* headingAt(int row);
// The style word of a row; empty for a heading row or a row outside 0-141.
std::string wordAt(int row);

// Takes `word` out of `chosen` when it is there, else appends it when `limit` is 0 or less or
// fewer than `limit` words are chosen. Returns the note for the owner: empty, or why the word
// was not added ("up to 5 style words").
std::string toggle(std::vector<std::string>& chosen, int limit, const std::string& word);

} // namespace jorv::ui::stylepick
