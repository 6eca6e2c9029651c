// Reading the fenced blocks of a genre sheet that the program itself reads: its example
// patterns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jorv::library {

// One "pattern" block of a genre sheet.
struct SheetPattern {
    std::string name; // the block's "name" line (the last one)
    std::string instrument; // its "instrument" line: "drums", "bass", "melody", "chords", "other"
    int bars = 1; // its first "bars" line; 1 when absent or not a number
    std::optional<int> swing; // its first "swing" line, when that holds a number
    std::optional<int> tempo; // its first "tempo" line, when that holds a number
    std::vector<std::pair<std::string, std::string>> lines; // every other key line, in order

    friend bool operator==(const SheetPattern&, const SheetPattern&) = default;
};

// The sheet's "pattern" blocks in text order. A block opens with three backticks and the
// info word "pattern" alone on the rest of its line and closes at the next three backticks;
// an unclosed block ends the reading. Inside, blank lines, lines starting with "#" and lines
// without ":" are skipped; the key and value of the others are trimmed.
std::vector<SheetPattern> sheetPatterns(std::string_view sheet);

} // namespace jorv::library
