/*
 * Computes rectangles for the synth faces from sizes and flags alone, with no state kept between
 * calls. A face first asks cardFits; if the card fits, cardFace divides the area and cardSlots
 * fills the page box, otherwise macroCells uses useGrid to choose between two rows and one. The
 * editor's window look takes its rows from windowRows. Areas too small for a layout give empty
 * boxes, which callers treat as hidden.
 */
#include "ui/strips/SynthGeometry.h"

#include <algorithm>

namespace jorv::ui::synthgrid {

namespace {

int countShown(const Shown& shown)
{
    return static_cast<int>(std::count(shown.begin(), shown.end(), true));
}

// The grid's cell width: 72 from 304 wide, else a quarter less 4.
int gridCell(int w)
{
    return w >= 304 ? 72 : w / 4 - 4;
}

// Negative sizes become zero, so an impossible cell is an empty box.
Box box(int x, int y, int w, int h)
{
    return {x, y, std::max(w, 0), std::max(h, 0)};
}

} // namespace

// Compares the dial each layout would get. At 300x120 the grid offers 40 + 2 = 42: eight macros in
// a row get 33, so the grid wins, while two macros get 56 and stay in a row. With none shown the
// row scores 0.
bool useGrid(int w, int h, const Shown& shown)
{
    if (h < 74 || w < 9)
        return false;

    int gridDial = 2;
    // Below 20 wide no grid cell has any width, and the score stays at the bare bonus of 2.
    if (const int g = gridCell(w); g > 0) {
        const int c = std::min((h - 14) / 2, 72);
        int d = std::min(c - 13, g);
        if (d < 40 || g < 42)
            d = std::min(c - 10, g);
        gridDial = std::min(d, 56) + 2;
    }

    int rowDial = 0;
    if (const int n = countShown(shown); n > 0) {
        int s = (w - 8 - 8 * (n - 1)) / n;
        // Cells of 55 or less are worked out again with gaps of 4 in place of 8; macroCells
        // repeats this rule and must stay in step.
        if (s <= 55)
            s = (w - 8 - 4 * (n - 1)) / n;
        if (s > 0) {
            const int rh = std::min(h - 8, 72);
            const int side = std::min(s, 56);
            const int big = std::min(rh - 13, side);
            rowDial = big >= 40 && s >= 42 ? big : std::max(std::min(rh - 10, side), 0);
        }
    }
    return gridDial >= rowDial;
}

std::array<Box, 8> macroCells(int w, int h, const Shown& shown)
{
    std::array<Box, 8> cells {};
    // The total margin over both sides, half of it on each.
    const int m = h >= 44 ? 8 : 4;
    if (w <= m || h - m <= 0)
        return cells;

    if (useGrid(w, h, shown)) {
        const int g = gridCell(w);
        const int ch = std::min((h - m - 6) / 2, 72);
        const int y0 = (h - m - 6 - 2 * ch) / 2 + m / 2;
        for (int k = 0; k < 4; ++k) {
            // Centres sit at the odd eighths of the width: at 300 wide the first is 37, and a 71
            // wide cell starts at 2.
            const int x = w * (2 * k + 1) / 8 - g / 2;
            cells[static_cast<std::size_t>(k)] = box(x, y0, g, ch);
            cells[static_cast<std::size_t>(k + 4)] = box(x, y0 + ch + 6, g, ch);
        }
        return cells;
    }

    const int n = countShown(shown);
    if (n == 0)
        return cells;
    const int rw = w - m, rh = h - m;
    int gap = 8;
    int s = (rw - 8 * (n - 1)) / n;
    if (s <= 55) {
        gap = 4;
        s = (rw - 4 * (n - 1)) / n;
    }
    const int side = std::min(s, 56);
    const int ch = std::min(rh, 72);
    // Centres the row: two cells of 56 with a gap of 8 take 120, so at 300 wide they start at 90
    // and 154.
    int x = (rw - (n * side + (n - 1) * gap)) / 2 + m / 2;
    const int y = (rh - ch) / 2 + m / 2;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (!shown[i])
            continue;
        cells[i] = box(x, y, side, ch);
        x += side + gap;
    }
    return cells;
}

// The smallest size that passes is 633x120. It leaves a page 340 wide, just what cardSlots needs
// for large labels.
bool cardFits(int w, int h)
{
    return w > 632 && h >= 120;
}

CardFace cardFace(int w, int h)
{
    CardFace f;
    // Two rows, the gap of 6 and margins of 4 fill the height: 120 gives rows of 53 and no extra
    // top margin. Above 158 the rows stay at 72 and `b` centres them.
    f.r = std::min((h - 14) / 2, 72);
    f.b = (h - 2 * f.r - 14) / 2;
    const int top = f.b + 4, tall = 2 * f.r + 6;
    f.block = box(4, top, 212, tall);
    for (int k = 0; k < 4; ++k) {
        f.knobs[static_cast<std::size_t>(k)] = box(4 + 54 * k, top, 50, f.r);
        f.knobs[static_cast<std::size_t>(k + 4)] = box(4 + 54 * k, f.b + f.r + 10, 50, f.r);
        f.tabs[static_cast<std::size_t>(k)] = box(233, top + 23 * k, 48, 20);
    }
    f.cut = box(224, top, 1, tall);
    f.page = box(289, top, w - 293, tall);
    return f;
}

CardSlots cardSlots(Box card, int r, int y1, int y2)
{
    CardSlots slots;
    slots.card = card;
    const int cx = card.getX(), cw = card.getWidth();
    // Too narrow for the selects and four knobs: only `card` is filled in and the slots stay
    // empty.
    if (cw < 176)
        return slots;

    const int kw = std::min((cw - 172) / 4, 72);
    const int held = std::clamp(r, 10, 63);
    // Knob bottoms are set by a band of at most 63 centred in the row: r = 72 puts them 67 below
    // the row's top, r = 53 at 53.
    const int e = held + (r - held) / 2;
    int dial = 0, label = 10;
    if (const int d = std::min(e - 13, kw); d >= 40 && cw >= 340) {
        dial = std::min(d, 56);
        label = 13;
    } else {
        dial = std::min(std::max(std::min(e - 10, kw), 0), 56);
    }
    const std::array<int, 2> tops {y1, y2};
    for (std::size_t row = 0; row < 2; ++row) {
        const int y = tops[row];
        for (int k = 0; k < 4; ++k)
            slots.knobs[row][static_cast<std::size_t>(k)]
                = box(cx + 160 + k * (kw + 4), y + e - (dial + label), kw, dial + label);
        for (int k = 0; k < 3; ++k)
            slots.selects[row][static_cast<std::size_t>(k)] = box(cx + 52 * k, y, 48, r);
    }
    return slots;
}

WindowRows windowRows(int w, int h)
{
    WindowRows out;
    int rest = w < 17 ? 0 : w - 16;
    const int t = std::min(std::max(h - 12, 0), 20);
    int x = 8;
    for (auto& tab : out.tabs) {
        // Tabs take up to 72 each from what is left, so in a narrow window the last ones shrink to
        // nothing first.
        const int tw = std::min(rest, 72);
        tab = box(x, 6, tw, t);
        rest -= tw;
        x += tw;
        const int gap = std::min(rest, 4);
        rest -= gap;
        x += gap;
    }
    const int f = std::max(h - 12, 0);
    const int g = std::min(f - t, 8);
    out.tops[0] = t + g + 6;
    // At height 200 the rows are 77 high and start at 34 and 117, leaving 6 below.
    out.rowH = std::max((f - t - g - 6) / 2, 0);
    out.tops[1] = out.tops[0] + out.rowH + 6;
    out.dial = std::min(56, std::min(out.rowH - 13, 72));
    out.bigLabels = out.dial >= 40;
    return out;
}

bool bigKnobLabel(int w, int h)
{
    return w >= 42 && std::min(h - 13, w) >= 40;
}

} // namespace jorv::ui::synthgrid
