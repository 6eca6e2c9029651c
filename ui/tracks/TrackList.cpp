/*
 * Sorts song rows through an index list and turns lengths, tempos and pixel widths into what a row
 * shows. The comparator in the sort first asks whether each row has a value in the column, then
 * compares the values, then falls back to title, path and index. Tempo and length are compared
 * after the same rounding that their texts use, so rows that look equal tie. The functions keep no
 * state between calls.
 */
#include "ui/tracks/TrackList.h"

#include "services/library/SampleMatch.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace jorv::ui::tracklist {

namespace {

// NaN fails the > 0 tests and so counts as missing, which keeps it out of compareBy, where it
// would break the sort's ordering.
bool hasValue(const Row& r, Column c)
{
    switch (c) {
    case Title:
        return !r.title.empty();
    case Artist:
        return !r.artist.empty();
    case Bpm:
        return r.bpm > 0.0;
    case Key:
        return r.keyRoot >= 0 && r.keyRoot <= 11;
    case Time:
        return r.seconds > 0.0;
    }
    return false;
}

// Negative when a is smaller by the column, 0 when they tie.
int compareBy(const Row& a, const Row& b, Column c)
{
    const auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (c) {
    case Title:
        return compareText(a.title, b.title);
    case Artist:
        return compareText(a.artist, b.artist);
    case Bpm:
        // Compared in tenths, as shown: 127.96 and 128.04 both become 1280 and tie, leaving the
        // title to decide.
        return cmp(roundAway(a.bpm * 10.0), roundAway(b.bpm * 10.0));
    case Key:
        return cmp(keyPosition(a.keyRoot, a.keyMinor), keyPosition(b.keyRoot, b.keyMinor));
    case Time:
        return cmp(roundAway(a.seconds), roundAway(b.seconds));
    }
    return 0;
}

// v must be 0 to 99, since each half becomes a single digit.
void putTwo(std::string& out, long long v)
{
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

} // namespace

double roundAway(double x)
{
    return x < 0.0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5);
}

int keyPosition(int keyRoot, bool minor)
{
    // A minor key moves up three semitones to its relative major: A minor, 9, gives 12 and wraps
    // to 0, C.
    const int m = ((minor ? keyRoot + 3 : keyRoot) % 12 + 12) % 12;
    // Seven is its own inverse modulo 12, so this turns semitones into fifths. C gives 7, hence 15
    // for C major and 14 for A minor; B major gives 0.
    const int p = ((7 * m - 5) % 12 + 12) % 12;
    return minor ? 2 * p : 2 * p + 1;
}

std::vector<int> order(const std::vector<Row>& rows, Column column, bool ascending)
{
    std::vector<int> idx(rows.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::sort(idx.begin(), idx.end(), [&](int ia, int ib) {
        const Row& a = rows[static_cast<std::size_t>(ia)];
        const Row& b = rows[static_cast<std::size_t>(ib)];
        const bool va = hasValue(a, column);
        const bool vb = hasValue(b, column);
        // Decided before the direction is applied, so descending order doesn't bring the empty
        // rows to the top.
        if (va != vb)
            return va;
        if (va) {
            const int g = compareBy(a, b, column);
            if (g != 0)
                return ascending ? g < 0 : g > 0;
        }
        if (const int t = compareText(a.title, b.title); t != 0)
            return t < 0;
        if (a.path != b.path)
            return a.path < b.path;
        // The index makes the order total, so the unstable std::sort still gives one repeatable
        // result.
        return ia < ib;
    });
    return idx;
}

std::string timeText(double seconds)
{
    if (!(seconds > 0.0) || !std::isfinite(seconds))
        return {};
    // The cap keeps the cast in range. Rounding comes before the split into fields, so 3599.6 s
    // reads "1:00:00", not "60:00".
    const auto s = static_cast<long long>(roundAway(std::min(seconds, 1.0e12)));
    std::string out;
    if (s < 3600) {
        out = std::to_string(s / 60) + ":";
        putTwo(out, s % 60);
        return out;
    }
    out = std::to_string(s / 3600) + ":";
    putTwo(out, (s / 60) % 60);
    out += ':';
    putTwo(out, s % 60);
    return out;
}

std::string bpmText(double bpm)
{
    if (!(bpm > 0.0) || !std::isfinite(bpm))
        return "\xe2\x80\x94";
    const double v = roundAway(std::min(bpm, 1.0e9) * 10.0) / 10.0;
    char buf[32];
    // v is already in tenths, so a fraction is either about 0 or at least 0.1; 127.96 becomes
    // 128.0 and prints "128".
    const bool whole = std::abs(v - roundAway(v)) < 0.05;
    const auto r = whole ? std::to_chars(buf, buf + sizeof buf, roundAway(v), std::chars_format::fixed, 0)
                         : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

std::array<Span, 5> columns(int width)
{
    std::array<Span, 5> out {};
    const int w = std::max(width, 0);
    const int inset = std::min(w, 8);
    const bool wide = w > 299;
    const int keyW = wide ? 36 : 32;
    const int bpmW = wide ? 42 : 34;
    // Space is handed out from the right, KEY, then BPM, and the rest to the texts; each min stops
    // a narrow row going negative. Width 300 leaves 252: KEY 36 at 224, BPM 42 at 182, TITLE 101
    // at 8, ARTIST 73 at 109.
    const int r = std::max(0, w - inset - (wide ? 40 : 0));
    if (wide)
        out[Time] = {w - 40, 40};
    const int kw = std::min(r, keyW);
    out[Key] = {inset + r - kw, kw};
    const int bw = std::min(r - kw, bpmW);
    out[Bpm] = {inset + r - kw - bw, bw};
    const int u = r - kw - bw;
    const int tw = std::min(u, static_cast<int>(std::nearbyint(u * 0.58))); // ties to even
    out[Title] = {inset, tw};
    out[Artist] = {inset + tw, u - tw};
    return out;
}

int columnAt(int width, int x)
{
    const auto spans = columns(width);
    for (int c = 0; c < 5; ++c) {
        const auto& s = spans[static_cast<std::size_t>(c)];
        if (s.w > 0 && x >= s.x && x < s.x + s.w)
            return c;
    }
    return -1;
}

} // namespace jorv::ui::tracklist
