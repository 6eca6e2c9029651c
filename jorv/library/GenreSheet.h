// Reading the fenced blocks of a genre sheet that the program itself reads: its head of
// settings, its example patterns and its song form.
//
// A sheet (genres/<name>.md) is a `sheet` head (genre, the program's genre word, tempo, swing,
// a remark on scales), prose under "## DNA", a `form` block under "## Form" written exactly as
// formatFormBlock writes it (the producer's song request prints it), and `pattern` blocks
// under "## Patterns": 4 drums, 6 bass, 5 melody, 3-5 chords, 2 other and 5-8 fills, written in
// the text grids (drum lanes, pitched grids in semitones from the key's root, chord tokens on
// the pitched grid). A fill block's name begins "fill — " and it is one bar long. SheetsTest
// checks the heads, sections and counts; harmony's SheetPatternsTest reads every pattern
// through the grid readers and checks it as a musician would.
#pragma once

#include "jorv/library/SongForm.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jorv::library {

// The settings a sheet opens with, from its first "sheet" block.
struct SheetHead {
    std::string genre; // the sheet's own genre word
    std::string appGenre; // the program's genre word: the "app_genre" value up to its first space
    std::string scale; // a free-text remark on the genre's scales
    int tempo = 0; // BPM; 0 when absent or not a number
    int swing = 50; // percent; 50 (straight) when absent or not a number

    friend bool operator==(const SheetHead&, const SheetHead&) = default;
};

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

// The head of the sheet; the defaults when it has no "sheet" block.
SheetHead sheetHead(std::string_view sheet);

// The sheet's song form (its "form" fence); the empty block when it has none.
FormBlock sheetForm(std::string_view sheet);

} // namespace jorv::library
