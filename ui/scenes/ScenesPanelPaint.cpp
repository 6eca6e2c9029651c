// Drawing the scene grid panel: the grid with its headers, cells in every state, player
// squares, the marks of drags and drops, the keyboard cursor, the pad window, HOLD and FILL,
// the hint line and the band. Reads the panel's fields and the grid; changes nothing and
// caches nothing.
#include "ui/scenes/ScenesPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

using R = juce::Rectangle<int>;
using J = juce::Justification;

// Leaves its colour and font set on the context, so a fill that follows must set its own colour.
void ppText(juce::Graphics& g, const juce::Font& font, const juce::String& text, R area, J just, juce::Colour colour,
    bool ellipsis)
{
    g.setColour(colour);
    g.setFont(font);
    g.drawText(text, area, just, ellipsis);
}

// Rounds up so that a fraction of a pixel does not cut the last letter: 20.2 becomes 21.
int ppWidth(const juce::Font& font, const juce::String& text)
{
    return static_cast<int>(std::ceil(theme::textWidthF(font, text)));
}

void ppOutline(juce::Graphics& g, R area, juce::Colour colour, int thickness)
{
    g.setColour(colour);
    g.drawRect(area, thickness);
}

} // namespace

// Lives for one paint() call and holds references to the panel and the context, so it must not
// outlive either. The mouse position and the grid's size are read once, which gives each step the
// same view of them. Cells are 116 by 54, with the left 86 pixels for the name and the two halves
// and the rest for player squares.
struct ScenesPanel::Paint {
    const ScenesPanel& p;
    juce::Graphics& g;
    juce::Point<int> mouse;
    int rows = 0;
    int cols = 0;

    // The position alone is not enough, as it is also known while the pointer is elsewhere; the
    // first test asks whether the pointer is over the panel or its children.
    bool hovering(R area) const { return p.isMouseOverOrDragging(true) && area.contains(mouse); }
    // The last test keeps a row of -1 from matching an armRow of -1.
    bool armed(int r, int c) const { return r == p.armRow && c == p.armCol && r >= 0; }
    bool flashed(int r, int c) const
    {
        return std::find(p.flash.begin(), p.flash.end(), std::make_pair(r, c)) != p.flash.end();
    }
    // Without a callback each cell counts as ready.
    bool ready(const SceneCell& cell) const { return !p.isReady || p.isReady(cell); }

    void columnHeaders()
    {
        for (int c = 0; c < cols; ++c) {
            const int x0 = colLeft(c);
            // A header lights up while pressed, while it is the target of a moved column, or while
            // it is the subject of sharing.
            const bool lit
                = c == p.pressedCol || c == p.movingColTarget || (p.shareWhat == shareColumn && p.shareIndex == c);
            const bool moving = c == p.movingCol;
            // The layer fades background and text together as one picture. Its begin and end hang
            // on the same flag and must stay paired.
            if (moving)
                g.beginTransparencyLayer(0.38f);
            g.setColour(lit ? theme::blue.withAlpha(0.3f) : theme::panel2);
            g.fillRect(R(x0, 9, 116, 20));
            const std::string& name = p.grid->cols[static_cast<std::size_t>(c)];
            // An unnamed column gets a number counted from 1, so column 0 reads PART 1, in a
            // dimmer colour than a typed name.
            const juce::String text
                = name.empty() ? "PART " + juce::String(c + 1) : jorv::ui::fromUtf8(name).toUpperCase();
            ppText(g, theme::mono(9.0f, false), text, R(x0 + 4, 9, 108, 20), J::centred,
                lit                ? theme::blue
                    : name.empty() ? theme::dim2
                                   : theme::dim,
                true);
            if (moving)
                g.endTransparencyLayer();
        }
    }

    void rowHeaders()
    {
        for (int r = 0; r < rows; ++r) {
            const int y0 = rowTop(r);
            // The share index is shared between rows and columns, so it counts for a row just when
            // shareWhat is not a column.
            const bool lit
                = r == p.pressedRow || r == p.movingRowTarget || (p.shareWhat != shareColumn && p.shareIndex == r);
            const bool moving = r == p.movingRow;
            const bool isFillRow = p.grid->isFillRow(r);
            if (moving)
                g.beginTransparencyLayer(0.38f);
            g.setColour(lit ? theme::blue.withAlpha(0.3f) : theme::panel2);
            g.fillRect(R(9, y0, 86, 54));
            const std::string& name = p.grid->rows[static_cast<std::size_t>(r)];
            const juce::String typed = jorv::ui::fromUtf8(name);
            // A fill row shows its typed name in capitals, or nothing at all when unnamed. An
            // ordinary row falls back to SONG and its number.
            if (isFillRow) {
                if (!name.empty())
                    ppText(g, theme::mono(9.0f, false), typed.toUpperCase(), R(29, y0, 64, 21), J::centredLeft,
                        lit ? theme::blue : theme::dim2, true);
            } else {
                ppText(g, theme::font(11.0f, false), name.empty() ? "SONG " + juce::String(r + 1) : typed,
                    R(29, y0, 64, 21), J::centredLeft,
                    lit                ? theme::blue
                        : name.empty() ? theme::dim2
                                       : theme::dim,
                    true);
            }
            // Fill rows and rows without cells get no play mark. The row that is playing as a song
            // shows a square in place of the triangle.
            if (!isFillRow && p.grid->rowHasCells(r)) {
                if (p.songRow == r) {
                    g.setColour(theme::green);
                    // Centred on the 54 pixel row like the triangle: 22.5 + 4.5 = 27, and the
                    // triangle's tip is at 27 too.
                    g.fillRect(juce::Rectangle<float>(13.5f, static_cast<float>(y0) + 22.5f, 9.0f, 9.0f));
                } else {
                    juce::Path triangle;
                    const float y = static_cast<float>(y0);
                    triangle.addTriangle(14.0f, y + 21.5f, 14.0f, y + 32.5f, 23.0f, y + 27.0f);
                    // The hover strip runs from x 9 to 27 and stops short of the name, which
                    // begins at 29.
                    const bool over = hovering(R(9, y0, 18, 54));
                    g.setColour(over ? theme::text : theme::dim);
                    g.fillPath(triangle);
                }
            }
            if (moving)
                g.endTransparencyLayer();
        }
    }

    // The name band's leading label or order number; returns the name's box.
    R nameBox(const SceneCell& cell, int r, int c, bool blinking)
    {
        // Takes space from the right end of a 74 pixel box and returns what is left for the name.
        // A number 12 wide, margin included, leaves 74 - 12 = 62, less a gap of 4, so 58.
        const int x0 = colLeft(c);
        const int y0 = rowTop(r);
        R box(x0 + 8, y0, 74, 21);
        const auto& mono = theme::mono(9.0f, false);
        // The running bar count takes the place of the order number on the song's current step;
        // the two are not shown together.
        if (!cell.fill && r == p.songStepRow && c == p.songStepCol && p.songBar > 0) {
            juce::String label
                = jorv::ui::fromUtf8("\xc2\xb7 ") + juce::String(p.songBar) + "/" + juce::String(p.songBars);
            if (p.songStepKind == 1)
                label += " FILL";
            else if (p.songStepKind == 2)
                label += " TRANS";
            // The cap makes the label at most 72 + 2 = 74 wide, the full box, and the name's width
            // then falls to 0 rather than below it.
            const int width = std::min(ppWidth(mono, label), 72) + 2;
            ppText(g, mono, label, R(x0 + 82 - width, y0, width, 21), J::centredRight, theme::green, false);
            box.setWidth(std::max(0, box.getWidth() - width));
        } else if (cell.number >= 1) {
            const juce::String number(cell.number);
            const int width = std::min(ppWidth(mono, number) + 2, box.getWidth());
            ppText(g, mono, number, R(box.getRight() - width, y0, width, 21), J::centredRight,
                flashed(r, c) || blinking ? theme::text : theme::dim, false);
            // The gap shrinks with the space: with 3 pixels left it is 3, so the width cannot turn
            // negative.
            const int rest = box.getWidth() - width;
            box.setWidth(std::max(0, rest - std::min(4, rest)));
        }
        return box;
    }

    // Splits the area below the 21 pixel name band into two halves of 43. The divider sits at x0 +
    // 42, the last pixel of the left half, and both words light up together while the cell blinks
    // or flashes.
    void halves(int r, int c, bool blinking, bool hoverLeft, bool hoverRight, juce::Colour divider)
    {
        const int x0 = colLeft(c);
        const int y0 = rowTop(r);
        g.setColour(divider);
        g.fillRect(R(x0 + 42, y0 + 21, 1, 33));
        const bool lit = blinking || flashed(r, c);
        const auto& mono = theme::mono(9.0f, false);
        ppText(g, mono, "SNAP", R(x0, y0 + 21, 43, 33), J::centred, lit || hoverLeft ? theme::text : theme::dim, false);
        ppText(g, mono, "MIDI", R(x0 + 43, y0 + 21, 43, 33), J::centred, lit || hoverRight ? theme::text : theme::dim,
            false);
    }

    void drawCell(int r, int c)
    {
        // Dereferenced without a test, so r and c must lie inside the grid, as the loops in
        // paint() keep them.
        const SceneCell& sc = *p.grid->cellAt(r, c);
        const int x0 = colLeft(c);
        const int y0 = rowTop(r);
        const R whole(x0, y0, 116, 54);
        const bool hovered = hovering(whole);
        // An unoccupied cell ends here, with no halves. A name without content is shown with an
        // ellipsis, and the plus sign appears just when there is no name and the pointer is over
        // the cell.
        if (!sc.occupied) {
            g.setColour(hovered ? theme::panel2 : theme::sunken);
            g.fillRect(whole);
            if (!sc.name.empty())
                ppText(g, theme::font(11.0f, false), jorv::ui::fromUtf8(sc.name) + jorv::ui::fromUtf8(" \xe2\x80\xa6"),
                    R(x0 + 8, y0, 100, 21), J::centredLeft, theme::dim2, true);
            else if (hovered)
                ppText(g, theme::font(13.0f, false), "+", whole, J::centred, theme::dim2, false);
            return;
        }
        // A pointer on a player square belongs to that square, so neither half lights up under it.
        // Between the halves, pixel 42 counts as left and pixel 43 as right.
        const bool overSquare = p.squareAt(r, c, mouse) >= 0;
        const bool overLeft = hovering(R(x0, y0, 43, 54)) && !overSquare;
        const bool overRight = hovering(R(x0 + 43, y0, 43, 54)) && !overSquare;
        const juce::String name = sc.name.empty() ? juce::String("SNAP") : jorv::ui::fromUtf8(sc.name);
        if (sc.fill) {
            const bool playing = r == p.fillRow && c == p.fillCol;
            // A playing fill blinks while FILL is held. Otherwise it keeps a steady blue strip and
            // a blue name.
            const bool blinking = playing && p.fillHeld && p.blink;
            g.setColour(theme::panel);
            g.fillRect(whole);
            if (blinking) {
                g.setColour(theme::amber.withAlpha(0.3f));
                g.fillRect(R(x0, y0, 86, 54));
            }
            if (overLeft || overRight) {
                g.setColour(theme::panel2);
                g.fillRect(R(overLeft ? x0 : x0 + 43, y0, 43, 54));
            }
            if (playing) {
                g.setColour(p.fillHeld ? theme::amber : theme::blue);
                g.fillRect(R(x0, y0, 3, 54));
            }
            const R box = nameBox(sc, r, c, blinking);
            ppText(g, theme::font(11.0f, false), name, box, J::centred,
                playing && p.fillHeld ? theme::text
                    : playing         ? theme::blue
                                      : theme::text,
                true);
            halves(r, c, blinking, overLeft, overRight, theme::borderStrong);
            return;
        }
        const bool isArmed = armed(r, c);
        const bool blinking = isArmed && p.blink;
        const bool isLive = r == p.liveRow && c == p.liveCol;
        const bool cellReady = ready(sc);
        g.setColour(theme::track);
        g.fillRect(whole);
        if (blinking) {
            g.setColour(theme::amber.withAlpha(0.3f));
            g.fillRect(R(x0, y0, 86, 54));
        }
        // A cell that is not ready does not react to the pointer, neither here nor in the words of
        // its halves.
        if (cellReady && (overLeft || overRight)) {
            g.setColour(theme::panelHi);
            g.fillRect(R(overLeft ? x0 : x0 + 43, y0, 43, 54));
        }
        // Painted after the hover fill, which starts at the same x and would cover the strip.
        if (isLive) {
            g.setColour(theme::green);
            g.fillRect(R(x0, y0, 3, 54));
        }
        const R box = nameBox(sc, r, c, blinking);
        // The first match wins: blinking, then armed, then live, then ready. A cell that is both
        // armed and live therefore shows amber or the blink colour for its name, while its green
        // strip remains.
        const juce::Colour colour = blinking ? theme::text
            : isArmed                        ? theme::amber
            : isLive                         ? theme::green
            : cellReady                      ? theme::text
                                             : theme::dim;
        ppText(g, theme::font(11.0f, false), cellReady ? name : name + jorv::ui::fromUtf8(" \xe2\x80\xa6"), box,
            J::centredLeft, colour, true);
        halves(r, c, blinking, cellReady && overLeft, cellReady && overRight, theme::seam);
    }

    void squares(int r, int c)
    {
        const SceneCell& sc = *p.grid->cellAt(r, c);
        if (!sc.occupied)
            return;
        const int x0 = colLeft(c);
        const int y0 = rowTop(r);
        // Squares stop reacting to the pointer during a cell drag or a drop drag, when the drag
        // marks take over.
        const int hovered
            = p.sourceRow < 0 && !p.dragActive && p.isMouseOverOrDragging(true) ? p.squareAt(r, c, mouse) : -1;
        // Shows the eight players of the current bank: bank 1 with k = 3 is player 11, labelled
        // 12. Players past the last slot are skipped.
        for (int k = 0; k < 8; ++k) {
            const int player = p.bank * 8 + k;
            if (player < 0 || player >= kSceneSlots)
                continue;
            const auto s = static_cast<std::size_t>(player);
            const bool inSnap = sc.running[s];
            // The session's player list may be shorter than the slots, so its size is tested
            // before the index is used.
            const bool sound = s < sc.session.players.size() && sc.session.players[s].hasSound();
            if (!inSnap && !sound)
                continue;
            // Two columns of four at a pitch of 13: k = 5 lands at x0 + 102, y0 + 28.
            const R square(x0 + 89 + 13 * (k % 2), y0 + 2 + 13 * (k / 2), 11, 11);
            const juce::Colour colour = theme::reshade(theme::channel[k]);
            // Three looks: solid when lit, faded with a coloured outline when the player is in the
            // snapshot but not lit, and a grey outline when there is sound alone.
            const bool lit = sceneSquareLit(sc, player);
            if (lit) {
                g.setColour(colour);
                g.fillRect(square);
            } else if (inSnap) {
                g.setColour(colour.withAlpha(0.38f));
                g.fillRect(square);
                ppOutline(g, square, colour, 1);
            } else {
                ppOutline(g, square, theme::dim2, 1);
            }
            const bool over = hovered == k;
            // Drawn after the square's own outline, so the hover outline replaces it on the same
            // pixels.
            if (over)
                ppOutline(g, square, theme::text, 1);
            ppText(g, theme::mono(8.0f, true), juce::String(player + 1), square, J::centred,
                lit                  ? theme::onAccent
                    : over || inSnap ? theme::text
                                     : theme::dim,
                false);
        }
    }

    void cursor()
    {
        // The marks give way to drags and to the drag image. The size tests must come before the
        // clamps, whose upper bound would be -1 in an empty grid, below the lower one.
        if (!p.hasKeyboardFocus(false) || p.dragActive || p.sourceRow >= 0 || p.snapshotting || rows < 1 || cols < 1)
            return;
        // Clamped for drawing alone: a cursor left beyond a smaller grid appears on the last cell
        // while the fields keep their values.
        const int x0 = colLeft(std::clamp(p.cursorCol, 0, cols - 1));
        const int y0 = rowTop(std::clamp(p.cursorRow, 0, rows - 1));
        g.setColour(theme::text);
        // Four corner brackets with arms 5 long and 2 thick, each lying across the cell's edge,
        // from one pixel outside to one inside.
        g.fillRect(R(x0 - 1, y0 - 1, 5, 2));
        g.fillRect(R(x0 - 1, y0 - 1, 2, 5));
        g.fillRect(R(x0 - 1, y0 + 53, 5, 2));
        g.fillRect(R(x0 - 1, y0 + 50, 2, 5));
        g.fillRect(R(x0 + 112, y0 - 1, 5, 2));
        g.fillRect(R(x0 + 115, y0 - 1, 2, 5));
        g.fillRect(R(x0 + 112, y0 + 53, 5, 2));
        g.fillRect(R(x0 + 115, y0 + 50, 2, 5));
    }

    void cellDrag()
    {
        if (p.sourceRow >= 0 && p.sourceRow < rows && p.sourceCol < cols)
            ppOutline(g, R(colLeft(p.sourceCol), rowTop(p.sourceRow), 116, 54), theme::dim, 1);
        if (p.copy.mode == 0 || p.copy.row < 0)
            return;
        const int x0 = colLeft(p.copy.col);
        const int y0 = rowTop(p.copy.row);
        const auto& bold = theme::mono(9.0f, true);
        if (p.copy.mode == 2) {
            // Blanks the old name first so that REPLACE can be read in its place. The translucent
            // red then tints the whole cell, squares included.
            g.setColour(theme::track);
            g.fillRect(R(x0 + 2, y0 + 2, 82, 17));
            g.setColour(theme::red.withAlpha(0.2f));
            g.fillRect(R(x0, y0, 116, 54));
            ppOutline(g, R(x0, y0, 116, 54), theme::red, 2);
            ppText(g, bold, "REPLACE", R(x0 + 6, y0, 74, 21), J::centred, theme::text, false);
        } else {
            ppOutline(g, R(x0, y0, 116, 54), theme::text, 2);
            ppText(g, bold, "COPY", R(x0 + 6, y0, 104, 54), J::centred, theme::text, false);
        }
    }

    void dropOnCell()
    {
        const DropHover& d = p.drop;
        // The bounds are tested here because the cell is dereferenced further down.
        if (d.on != onCell || d.label.isEmpty() || d.row < 0 || d.row >= rows || d.col >= cols)
            return;
        const int x0 = colLeft(d.col);
        const int y0 = rowTop(d.row);
        // A whole drop covers 86 pixels and leaves the player squares free; otherwise just the
        // half under the pointer is outlined.
        const R target = d.whole ? R(x0, y0, 86, 54) : R(d.half == 1 ? x0 + 43 : x0, y0, 43, 54);
        const bool occupied = p.grid->cellAt(d.row, d.col)->occupied;
        R label = target;
        if (occupied) {
            g.setColour(theme::track);
            g.fillRect(R(x0 + 2, y0 + 2, 82, 17));
            // On an occupied cell the label moves up into the blanked name band, so SNAP and MIDI
            // stay readable. On an empty cell it is centred in the target.
            label = R(target.getX(), y0, d.whole ? 86 : 43, 21);
        }
        ppOutline(g, target, juce::Colour(d.colour), 2);
        ppText(g, theme::mono(d.whole ? 9.0f : 8.0f, true), d.label, label.reduced(d.whole ? 6 : 2, 0), J::centred,
            theme::text, false);
    }

    void allCorner()
    {
        // ALL is offered during a drop drag, and gives way once the pointer is on it, since
        // dropOnHeader() then draws the same box.
        if (!p.dragActive || (p.drop.on == onAll && p.drop.label.isNotEmpty()))
            return;
        g.setColour(theme::panel2);
        g.fillRect(R(9, 9, 86, 20));
        ppText(g, theme::mono(9.0f, false), "ALL", R(9, 9, 86, 20), J::centred, theme::dim, false);
    }

    void dropOnHeader()
    {
        const DropHover& d = p.drop;
        if (d.on == onCell || d.label.isEmpty())
            return;
        const int index = d.on == onColumn ? d.col : d.row;
        const juce::Colour colour(d.colour);
        // Asks dropTargets() with the same arguments as dropAt(), so the outlined cells are the
        // ones a release would hand to the callback.
        for (const auto& [r, c] : p.dropTargets(d.on, index, d.tempo > 0.0 ? -1 : d.player))
            ppOutline(g, R(colLeft(c), rowTop(r), 116, 54), colour, 1);
        // ALL has no row or column of its own, so its box is fixed in the corner.
        const R header = d.on == onRow ? R(9, rowTop(d.row), 86, 54)
            : d.on == onColumn         ? R(colLeft(d.col), 9, 116, 20)
                                       : R(9, 9, 86, 20);
        g.setColour(theme::track);
        g.fillRect(header);
        ppOutline(g, header, colour, 2);
        ppText(g, theme::mono(9.0f, true), d.label, header.reduced(4), J::centred, theme::text, false);
    }

    void addButtons()
    {
        // One button lies under the row headers and one to the right of the column headers. With 3
        // rows and 4 columns they start at y 195 and x 564.
        for (const R area : {R(9, 30 + 55 * rows, 86, 20), R(96 + 117 * cols, 9, 20, 20)}) {
            const bool over = hovering(area);
            g.setColour(over ? theme::panel2 : theme::panel);
            g.fillRect(area);
            ppText(g, theme::font(12.0f, false), "+", area, J::centred, over ? theme::text : theme::dim2, false);
        }
    }

    void padWindow()
    {
        if (p.padRows <= 0 || p.padCols <= 0 || rows < 1 || cols < 1)
            return;
        // The pad window may reach past the grid and is cut to it. With first row 2, 4 pad rows
        // and 5 grid rows the outline runs from row 2 to row 4. Using r0 and c0 as lower bounds
        // keeps at least one cell inside.
        const int r0 = std::clamp(p.padFirstRow, 0, rows - 1);
        const int c0 = std::clamp(p.padFirstCol, 0, cols - 1);
        const int r1 = std::clamp(p.padFirstRow + p.padRows - 1, r0, rows - 1);
        const int c1 = std::clamp(p.padFirstCol + p.padCols - 1, c0, cols - 1);
        const int left = colLeft(c0) - 2;
        const int top = rowTop(r0) - 2;
        // The outline lies 2 pixels outside the cells, so a single cell gets 116 + 4 = 120 in
        // width.
        ppOutline(
            g, R(left, top, colLeft(c1) + 116 + 2 - left, rowTop(r1) + 54 + 2 - top), theme::blue.withAlpha(0.85f), 1);
    }

    // HOLD and FILL: amber while on, lit while hovered.
    void toggleKey(R area, const char* label, bool on)
    {
        // Being on takes precedence over hovering, for the background and the word alike.
        const bool over = hovering(area);
        g.setColour(on ? theme::amber.withAlpha(0.3f) : over ? theme::panelHi : theme::panel2);
        g.fillRect(area);
        ppText(g, theme::mono(9.0f, true), label, area, J::centred,
            on         ? theme::amber
                : over ? theme::text
                       : theme::dim,
            false);
    }

    void holdAndFill()
    {
        toggleKey(p.holdRect(), "HOLD", p.hold);
        // Without fills the key is drawn sunken and faded, and reacts neither to the pointer nor
        // to fillHeld.
        if (p.fillsAvailable) {
            toggleKey(p.fillRect(), "FILL", p.fillHeld);
        } else {
            g.setColour(theme::sunken);
            g.fillRect(p.fillRect());
            ppText(g, theme::mono(9.0f, true), "FILL", p.fillRect(), J::centred, theme::dim.withAlpha(0.38f), false);
        }
    }

    void hint()
    {
        juce::String text;
        // A cell drag is tested first, so its hint wins if both drag states are set. The resting
        // hint mentions sharing just when a share callback is present.
        if (p.sourceRow >= 0)
            text = jorv::ui::fromUtf8("empty = copy \xc2\xb7 saved = REPLACE \xc2\xb7 fills stay in FILLS");
        else if (p.dragActive)
            text = jorv::ui::fromUtf8("drop on a cell \xc2\xb7 a row or column name \xc2\xb7 ALL = every snapshot");
        else
            text = jorv::ui::fromUtf8(
                       "empty saves \xc2\xb7 SNAP whole \xc2\xb7 MIDI parts \xc2\xb7 squares: who plays \xc2\xb7 "
                       "\xe2\x96\xb6 plays row \xc2\xb7 ")
                + (p.onShare ? jorv::ui::fromUtf8("2\xc3\x97 rename, share \xc2\xb7 ")
                             : jorv::ui::fromUtf8("2\xc3\x97 rename \xc2\xb7 "))
                + jorv::ui::fromUtf8("\xe2\x8c\xab delete \xc2\xb7 \xe2\x86\xb5 fires");
        ppText(g, theme::mono(9.0f, false), text, p.hintRect(), J::centredLeft, theme::dim2, true);
    }

    void band()
    {
        const R area = p.bandRect();
        g.setColour(theme::panel);
        g.fillRect(area);
        g.setColour(theme::borderStrong);
        g.fillRect(area.withHeight(1));
        const auto& bold = theme::mono(9.0f, true);
        const std::array<std::pair<BandButton, const char*>, 3> buttons {
            {{bandShare, "SHARE TO JORV COMMUNITY"}, {bandCommunity, "GO TO JORV COMMUNITY"}, {bandManual, "MANUAL"}}};
        for (const auto& [which, word] : buttons) {
            const R b = p.bandButtonRect(which);
            // An empty rectangle means the button has no place in the band, so it is left out.
            if (b.isEmpty())
                continue;
            // The share button alone has an active look, kept while sharing is open; it wins over
            // hovering.
            const bool active = which == bandShare && p.shareOpen;
            const bool over = hovering(b);
            g.setColour(active ? theme::blue.withAlpha(0.3f) : over ? theme::panelHi : theme::panel2);
            g.fillRect(b);
            ppText(g, bold, word, b, J::centred, active ? theme::blue : over ? theme::text : theme::dim, false);
        }
    }
};

void ScenesPanel::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // The seam colour fills everything and the panel colour is laid one pixel inside it, which
    // leaves a thin frame. The lower bounds of 0 keep a very small panel from giving negative
    // sizes.
    g.fillAll(theme::seam);
    g.setColour(theme::panel);
    g.fillRect(R(1, 1, std::max(w - 2, 0), std::max(h - 2, 0)));
    // Without a grid just the empty frame is drawn; the steps below all rely on one.
    if (grid == nullptr)
        return;
    // Filled by position, so the order of the struct's fields has to match this list.
    Paint paint {*this, g, getMouseXYRelative(), grid->rowCount(), grid->colCount()};
    {
        juce::Graphics::ScopedSaveState clip(g);
        // Keeps the grid off the margin and the area beneath it: a panel 400 high is clipped to y
        // 9 up to 342. The clip ends with the block.
        g.reduceClipRegion(R(9, 9, std::max(w - 18, 0), std::max(h - 67, 0)));
        g.setColour(theme::seam);
        // This backdrop shows through the one pixel gaps as grid lines. It ends level with the add
        // buttons: with 2 columns at 9 + 341 = 350, which is also 330 + 20.
        g.fillRect(R(9, 9, 117 * paint.cols + 107, 55 * paint.rows + 41));
        paint.columnHeaders();
        paint.rowHeaders();
        for (int r = 0; r < paint.rows; ++r)
            for (int c = 0; c < paint.cols; ++c)
                paint.drawCell(r, c);
        // A separate pass after the cells, because drawCell() fills the full 116 pixels and would
        // wipe out the squares.
        for (int r = 0; r < paint.rows; ++r)
            for (int c = 0; c < paint.cols; ++c)
                paint.squares(r, c);
        // The flash list may name cells that a smaller grid no longer has, so each pair is tested.
        // The tint leaves the squares uncovered.
        for (const auto& [r, c] : flash)
            if (r >= 0 && c >= 0 && r < paint.rows && c < paint.cols) {
                g.setColour(flashColour.withAlpha(0.35f));
                g.fillRect(R(colLeft(c), rowTop(r), 86, 54));
            }
        // The marks come after the cells and squares so that they lie on top, and the pad window's
        // outline is drawn last of them.
        paint.cursor();
        paint.cellDrag();
        paint.dropOnCell();
        paint.allCorner();
        paint.dropOnHeader();
        paint.addButtons();
        paint.padWindow();
    }
    // Drawn once the clip has been lifted, so these parts are not cut to the grid's area.
    paint.holdAndFill();
    paint.hint();
    paint.band();
}

} // namespace jorv::ui
