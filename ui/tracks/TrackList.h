// The track list's plain helpers: the sort of the song rows by a column (titles in the
// natural order of tracklist::compareText, services/library/SampleMatch.h), the key position of
// the KEY sort, the column geometry shared by the header and the rows, and the texts a row
// shows. JUCE-free; tested from tables.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace jorv::ui::tracklist {

enum Column : int { Title = 0, Artist = 1, Bpm = 2, Key = 3, Time = 4 };
inline constexpr std::array<const char*, 5> kWord {"TITLE", "ARTIST", "BPM", "KEY", "TIME"};

struct Row {
    std::string title, artist, path;
    double bpm = 0.0;
    int keyRoot = -1;
    bool keyMinor = false;
    double seconds = 0.0;
};

// The row indices in display order for the column and direction; rows without a value for
// the column come last whatever the direction; ties by title, then path, always ascending.
std::vector<int> order(const std::vector<Row>& rows, Column column, bool ascending);

// The KEY sort's place of a key round the circle of fifths, each minor just before its
// relative major.
int keyPosition(int keyRoot, bool minor);

// "4:05", "1:02:09"; empty for 0 s or less.
std::string timeText(double seconds);
// "128", "127.5"; "—" for no tempo. (The caller shows "…" while the song is read.)
std::string bpmText(double bpm);

// x and width of each column for a header or row `width` wide (a column may be 0 wide).
struct Span {
    int x = 0;
    int w = 0;
};
std::array<Span, 5> columns(int width);
// The column under x, or -1.
int columnAt(int width, int x);

// Rounding halves away from zero, as every shown value here is rounded.
double roundAway(double x);

} // namespace jorv::ui::tracklist
