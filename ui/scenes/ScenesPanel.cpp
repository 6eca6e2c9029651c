// The scene grid panel: its blink, geometry and hit map, tooltips, mouse, keys, renaming,
// header and cell menus, layout edits of the grid and its two MIDI-map targets. Drawing is in
// ScenesPanelPaint.cpp, drags and drops in ScenesPanelDrag.cpp.
#include "ui/scenes/ScenesPanel.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "app/widgets/MapTargets.h"
#include "services/share/SharePlan.h"
#include "ui/scenes/SceneWords.h"

#include <algorithm>
#include <cmath>

namespace jorv::ui {

namespace {

// A cell is a body of 86 pixels plus two columns of squares, 15 each: 116. kHalf splits the body
// into its two press zones. kSquareRows holds the edges of the four rows of squares, so neighbours
// share an edge and the last one equals kCellH.
constexpr int kCellW = 116;
constexpr int kCellH = 54;
constexpr int kBodyW = 86;
constexpr int kHalf = 43;
constexpr std::array<int, 5> kSquareRows {0, 14, 27, 40, 54};

// The text width is rounded up, so the label is never cut, and 20 pixels of margin are added.
int spBandWidth(const char* text)
{
    return static_cast<int>(std::ceil(theme::textWidthF(theme::mono(9.0f, true), text))) + 20;
}

} // namespace

ScenesPanel::ScenesPanel()
{
    setWantsKeyboardFocus(true);
}

ScenesPanel::~ScenesPanel()
{
    // The callbacks are removed first, so that a loss of focus while the editor is torn down calls
    // nothing.
    if (renameEditor != nullptr) {
        renameEditor->onReturnKey = nullptr;
        renameEditor->onEscapeKey = nullptr;
        renameEditor->onFocusLost = nullptr;
    }
    renameEditor.reset();
}

// ---- The blink ----

void ScenesPanel::setArmed(int row, int col)
{
    // Any negative row means disarmed. Setting the column to -1 as well makes two disarmed calls
    // compare equal, so the second returns early.
    if (row < 0)
        col = -1;
    if (row == armRow && col == armCol)
        return;
    armRow = row;
    armCol = col;
    if (row < 0) {
        stopTimer();
    } else {
        // A newly armed cell starts in the lit phase. The timer runs only while something is
        // armed.
        blink = true;
        startTimer(kBlinkMs);
    }
    repaint();
}

void ScenesPanel::timerCallback()
{
    blink = !blink;
    repaint();
}

// ---- Geometry ----

juce::Rectangle<int> ScenesPanel::holdRect() const
{
    // The inner size is held to a minimum, so a tiny panel gives an empty rectangle and not a
    // negative one. At 800 x 600: q = 798, u = 44, f = 598, s = 18, which gives x 747, y 544, 44
    // wide and 16 high.
    const int q = std::max(getWidth() - 2, 16);
    const int u = std::min(q - 16, 44);
    const int f = std::max(getHeight() - 2, 46);
    const int s = std::min(f - 46, 18);
    return {q - 7 - u, f - s - 36, u, std::max(s - 2, 0)};
}

juce::Rectangle<int> ScenesPanel::fillRect() const
{
    // Takes its row and height from HOLD and sits to the left of it: at a width of 800 it spans
    // 695 to 739, 8 pixels before HOLD at 747.
    const int q = std::max(getWidth() - 2, 16);
    const int u = std::min(q - 16, 44);
    const auto holdArea = holdRect();
    return {q - 59 - u, holdArea.getY(), u, holdArea.getHeight()};
}

juce::Rectangle<int> ScenesPanel::hintRect() const
{
    // Uses the same row as the two buttons and ends before them: at a width of 800 it runs from 9
    // to 687, and FILL starts at 695.
    const int q = std::max(getWidth() - 2, 16);
    const int f = std::max(getHeight() - 2, 46);
    const int s = std::min(f - 46, 18);
    return {9, f - s - 37, std::max(q - 120, 0), s};
}

juce::Rectangle<int> ScenesPanel::bandRect() const
{
    // The lowest 30 pixels inside the one-pixel border, or fewer when the panel is lower than
    // that.
    const int b = std::min(std::max(getHeight() - 2, 0), 30);
    return {1, getHeight() - 1 - b, std::max(getWidth() - 2, 0), b};
}

juce::Rectangle<int> ScenesPanel::bandButtonRect(BandButton which) const
{
    // Centres the 22-pixel buttons in the band: at a height of 600 the band starts at 569 and the
    // buttons at 573. A panel too low for a full band uses a fixed top.
    const int y = getHeight() - 2 < 30 ? 5 : getHeight() - 27;
    const int q = std::max(getWidth() - 2, 16);
    juce::Rectangle<int> share;
    // Without a share callback the rectangle stays empty, and the community button moves to the
    // left edge in its place.
    if (onShare)
        share = {9, y, spBandWidth("SHARE TO JORV COMMUNITY"), 22};
    switch (which) {
    case bandShare:
        return share;
    case bandCommunity:
        return {share.isEmpty() ? 9 : share.getRight() + 8, y, spBandWidth("GO TO JORV COMMUNITY"), 22};
    case bandManual: {
        const int width = spBandWidth("MANUAL");
        return {q - 7 - width, y, width, 22};
    }
    }
    return {};
}

// Squares are numbered left to right, then down: even numbers in the left column, odd ones in the
// right. Square 5 covers x 101 to 115 and y 27 to 39 of its cell. Returns -1 outside the squares.
int ScenesPanel::squareAt(int row, int col, juce::Point<int> p) const
{
    const int x0 = colLeft(col);
    const int y0 = rowTop(row);
    for (int k = 0; k < 8; ++k) {
        const int left = x0 + (k % 2 == 0 ? 86 : 101);
        const int right = left + 15;
        const int top = y0 + kSquareRows[static_cast<std::size_t>(k / 2)];
        const int bottom = y0 + kSquareRows[static_cast<std::size_t>(k / 2 + 1)];
        if (p.x >= left && p.x < right && p.y >= top && p.y < bottom)
            return k;
    }
    return -1;
}

// The one hit map for presses, double clicks, tooltips and the release on a band button. The first
// match wins, so the buttons and the band at the bottom take the mouse even where a tall grid
// reaches under them.
ScenesPanel::Spot ScenesPanel::locate(juce::Point<int> p) const
{
    Spot spot;
    if (grid == nullptr)
        return spot;
    const auto hit = [&](Hit kind) {
        spot.kind = kind;
        return spot;
    };
    if (holdRect().contains(p))
        return hit(holdButton);
    if (fillRect().contains(p))
        return hit(fillButton);
    const auto band = bandRect();
    // The band swallows the points between its buttons too, so that a near miss does not reach a
    // cell beneath.
    if (p.y >= band.getY() && p.y < band.getBottom() && p.x >= 1 && p.x < getWidth() - 1) {
        if (onShare && bandButtonRect(bandShare).contains(p))
            return hit(shareButton);
        if (bandButtonRect(bandCommunity).contains(p))
            return hit(communityButton);
        if (bandButtonRect(bandManual).contains(p))
            return hit(manualButton);
        return spot;
    }
    const int rows = grid->rowCount();
    const int cols = grid->colCount();
    for (int r = 0; r < rows; ++r) {
        const int y0 = rowTop(r);
        if (p.y < y0 || p.y >= y0 + kCellH || p.x < 9 || p.x >= 95)
            continue;
        spot.row = r;
        // The first 18 pixels of the label start the row's song, but only if the row has cells and
        // is not a fill row; otherwise they count as part of the name.
        if (p.x < 27 && grid->rowHasCells(r) && !grid->isFillRow(r))
            return hit(rowPlay);
        return hit(rowName);
    }
    if (p.y >= 9 && p.y < 29) {
        for (int c = 0; c < cols; ++c) {
            const int x0 = colLeft(c);
            if (p.x >= x0 && p.x < x0 + kCellW) {
                spot.col = c;
                return hit(columnHeader);
            }
        }
        if (p.x >= 9 && p.x < 95)
            return hit(allCorner);
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int x0 = colLeft(c);
            const int y0 = rowTop(r);
            if (p.x < x0 || p.x >= x0 + kCellW || p.y < y0 || p.y >= y0 + kCellH)
                continue;
            spot.row = r;
            spot.col = c;
            spot.rightHalf = p.x >= x0 + kHalf;
            const SceneCell* sc = grid->cellAt(r, c);
            // Only occupied cells have squares. On an empty cell the same area counts as the cell
            // itself.
            spot.square = sc != nullptr && sc->occupied ? squareAt(r, c, p) : -1;
            return hit(cell);
        }
    }
    // The two add buttons follow the grid's size: with 4 rows and 4 columns the row button is at y
    // 250 and the column button at x 564.
    if (juce::Rectangle<int>(9, 30 + 55 * rows, 86, 20).contains(p))
        return hit(addRow);
    if (juce::Rectangle<int>(96 + 117 * cols, 9, 20, 20).contains(p))
        return hit(addColumn);
    return spot;
}

// Lists the occupied cells a drop on a row, a column or the corner reaches. A single cell is not
// resolved here and gives an empty list.
ScenesPanel::Cells ScenesPanel::dropTargets(DropOn on, int index, int player) const
{
    Cells out;
    if (grid == nullptr || on == onCell)
        return out;
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (on == onRow && r != index)
            continue;
        for (int c = 0; c < grid->colCount(); ++c) {
            if (on == onColumn && c != index)
                continue;
            const SceneCell* sc = grid->cellAt(r, c);
            if (!sc->occupied)
                continue;
            // With a player given, a fill cell counts only if it already holds that player; other
            // occupied cells always count. A player below 0 takes fill cells too.
            const bool holds = player >= 0 && player < kSceneSlots && sc->running[static_cast<std::size_t>(player)];
            if (player < 0 || !sc->fill || holds)
                out.emplace_back(r, c);
        }
    }
    return out;
}

std::vector<int> ScenesPanel::shareTargets(const SceneGrid& grid, int what)
{
    // The share plan's own rule, so the menu and the share sheet always agree.
    return share::targets(grid, what == shareColumn ? share::What::COLUMN : share::What::ROW);
}

// ---- Words ----

juce::String ScenesPanel::snapWords(const SceneCell& cell)
{
    return jorv::ui::fromUtf8(jorv::ui::snapWords(cell));
}

juce::String ScenesPanel::bpmWords(double bpm)
{
    return jorv::ui::fromUtf8(jorv::ui::bpmWords(bpm));
}

// ---- Tooltips ----

juce::Point<int> ScenesPanel::mouseHere() const
{
    return getMouseXYRelative();
}

juce::String ScenesPanel::getTooltip()
{
    return tooltipAt(mouseHere());
}

juce::String ScenesPanel::tooltipAt(juce::Point<int> p) const
{
    const Spot spot = locate(p);
    // The FILL button has a tooltip only while there is no fill to play, to say how to get one.
    if (spot.kind == fillButton && !fillsAvailable)
        return jorv::ui::fromUtf8(
            "No fill written yet \xe2\x80\x94 press CREATE with SONG and FILLS on, or draw one in the EDIT "
            "WINDOW's FILL view.");
    if (spot.kind != cell || spot.square < 0 || grid == nullptr)
        return {};
    const SceneCell* c = grid->cellAt(spot.row, spot.col);
    if (c == nullptr || !c->occupied)
        return {};
    // Squares show one bank of eight: bank 1, square 2 is index 10 and is shown as player 11.
    const int player = bank * 8 + spot.square;
    const juce::String n(player + 1);
    const juce::String s = snapWords(*c);
    const juce::String dash = jorv::ui::fromUtf8(" \xe2\x80\x94 ");
    const bool inSnap = player >= 0 && player < kSceneSlots && c->running[static_cast<std::size_t>(player)];
    const bool sound = player >= 0 && player < static_cast<int>(c->session.players.size())
        && c->session.players[static_cast<std::size_t>(player)].hasSound();
    // The order matters: a lit player is answered first, so the next test only meets players that
    // are in the snap but switched off, and the one after it only those outside the snap.
    if (sceneSquareLit(*c, player))
        return n + " plays when " + s + " fires" + dash + "press: off";
    if (inSnap)
        return n + " is off in " + s + dash + (sound ? "its sound loads, it does not start" : "press: plays");
    if (sound)
        return n + " is not in " + s + dash + "press: plays the sound saved with it";
    return s + " saved no sound on " + n;
}

// ---- Presses ----

void ScenesPanel::pressCell(int row, int col, SceneScope scope)
{
    // Shared by mouse and Return key. The cursor moves to the cell even when the press then does
    // nothing.
    if (grid == nullptr || row < 0 || col < 0 || row >= grid->rowCount() || col >= grid->colCount())
        return;
    cursorRow = row;
    cursorCol = col;
    const SceneCell* c = grid->cellAt(row, col);
    // An occupied cell fires unless isReady refuses it. An empty cell without a name saves the
    // moment into itself; an empty cell that has a name ignores the press.
    if (c->occupied) {
        if (isReady && !isReady(*c))
            return;
        if (onPress)
            onPress(row, col, scope);
    } else if (c->name.empty()) {
        if (onSaveInto)
            onSaveInto(row, col);
    }
}

// Brings the cursor back into a grid that may have shrunk. The inner max keeps the upper bound at
// 0 for an empty grid, since std::clamp needs a low bound not above the high one.
void ScenesPanel::clampCursor()
{
    if (grid == nullptr)
        return;
    cursorRow = std::clamp(cursorRow, 0, std::max(grid->rowCount() - 1, 0));
    cursorCol = std::clamp(cursorCol, 0, std::max(grid->colCount() - 1, 0));
}

void ScenesPanel::mouseMove(const juce::MouseEvent&)
{
    repaint();
}

void ScenesPanel::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void ScenesPanel::focusGained(FocusChangeType)
{
    repaint();
}

void ScenesPanel::focusLost(FocusChangeType)
{
    // The release of Return may go to another component after this, so the key is taken as up.
    returnHeld = false;
    repaint();
}

void ScenesPanel::resized()
{
    // The editor's bounds were computed when it opened, so a new layout closes it and keeps the
    // text.
    commitRename();
}

void ScenesPanel::mouseDown(const juce::MouseEvent& e)
{
    // An open rename is written before anything else, because this press may add rows or columns
    // or open another editor. Then all traces of the previous gesture are cleared.
    commitRename();
    pressRow = pressCol = -1;
    sourceRow = sourceCol = -1;
    movingRow = movingRowTarget = movingCol = movingColTarget = -1;
    pressedBand = none;
    if (grid == nullptr)
        return;
    const juce::Point<int> p = e.getPosition();
    const Spot spot = locate(p);

    // The menu branch returns before the selection is reset, so a right click keeps the selected
    // row or column.
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown()) {
        if (spot.kind == cell)
            showCellMenu(spot.row, spot.col);
        else if ((spot.kind == rowName || spot.kind == rowPlay) && !grid->isFillRow(spot.row))
            showHeaderMenu(true, spot.row, true);
        else if (spot.kind == columnHeader)
            showHeaderMenu(false, spot.col, true);
        return;
    }

    pressedRow = pressedCol = -1;
    switch (spot.kind) {
    case cell:
        // A square reports its player at once and leaves pressRow at -1, so a drag cannot start
        // from it.
        if (spot.square >= 0) {
            cursorRow = spot.row;
            cursorCol = spot.col;
            if (onSquare)
                onSquare(spot.row, spot.col, bank * 8 + spot.square);
        } else {
            // Only an occupied cell can become the source of a drag. The press itself fires now,
            // not on release, so that timing follows the mouse button going down.
            if (grid->cellAt(spot.row, spot.col)->occupied) {
                pressRow = spot.row;
                pressCol = spot.col;
                pressAt = p;
            }
            pressCell(spot.row, spot.col, spot.rightHalf ? SceneScope::Players : SceneScope::Whole);
        }
        break;
    case rowName:
        // Pressing a label selects its row, both for the Delete key and as the possible start of a
        // move. Column headers work the same way.
        pressedRow = spot.row;
        break;
    case rowPlay:
        if (onPlayRow)
            onPlayRow(spot.row);
        break;
    case columnHeader:
        pressedCol = spot.col;
        break;
    case addRow:
        // The callback runs only if the grid accepted the new row.
        if (grid->addRow() && onGridChanged)
            onGridChanged();
        break;
    case addColumn:
        if (grid->addCol() && onGridChanged)
            onGridChanged();
        break;
    case holdButton:
        hold = !hold;
        if (onHold)
            onHold(hold);
        break;
    case fillButton:
        // fillByMouse records who holds the key, so mouseUp releases only a fill that the mouse
        // began.
        if (!fillHeld && fillsAvailable) {
            fillHeld = true;
            fillByMouse = true;
            if (onFill)
                onFill(true);
        }
        break;
    case shareButton:
    case communityButton:
    case manualButton:
        // Band buttons act on release, so moving off the button before letting go cancels the
        // press.
        pressedBand = spot.kind;
        break;
    default:
        break;
    }
    repaint();
}

void ScenesPanel::mouseDrag(const juce::MouseEvent& e)
{
    // sourceRow is set once a cell drag is under way; from then on this handler has nothing more
    // to do.
    if (grid == nullptr || sourceRow >= 0)
        return;
    const int distance = juce::roundToInt(std::hypot(
        static_cast<double>(e.getDistanceFromDragStartX()), static_cast<double>(e.getDistanceFromDragStartY())));
    if (pressRow >= 0) {
        // A movement below 7 pixels still counts as a press, so a slightly unsteady click does not
        // drag the cell.
        if (distance >= 7)
            startCellDrag(e);
        return;
    }
    // Rows and columns cannot be moved while a cell is armed or live or a song row is set: those
    // marks are indices, and the moves do not renumber them.
    if (armRow >= 0 || liveRow >= 0 || songRow >= 0)
        return;
    const juce::Point<int> p = e.getPosition();
    if (pressedRow >= 0) {
        // The threshold applies only until the move has begun; after that the target follows the
        // mouse even back to the start.
        if (movingRow < 0 && distance < 7)
            return;
        movingRow = pressedRow;
        // Rows start at y 30 and repeat every 55 pixels: y = 200 gives 170 / 55 = 3. The clamp
        // catches points above and below the grid.
        movingRowTarget = std::clamp((p.y - 30) / 55, 0, std::max(grid->rowCount() - 1, 0));
        repaint();
    } else if (pressedCol >= 0) {
        if (movingCol < 0 && distance < 7)
            return;
        movingCol = pressedCol;
        // Columns start at x 96 and repeat every 117 pixels: x = 400 gives 304 / 117 = 2.
        movingColTarget = std::clamp((p.x - 96) / 117, 0, std::max(grid->colCount() - 1, 0));
        repaint();
    }
}

void ScenesPanel::mouseUp(const juce::MouseEvent& e)
{
    const juce::Point<int> p = e.getPosition();
    if (pressedBand != none) {
        // The pressed button is cleared before its callback runs, and the callback runs only if
        // the mouse is still over the same button. Share passes -1 because no row was chosen.
        const Hit band = pressedBand;
        pressedBand = none;
        if (locate(p).kind == band) {
            if (band == manualButton && onManual)
                onManual();
            else if (band == communityButton && onCommunity)
                onCommunity();
            else if (band == shareButton && onShare)
                onShare(shareSong, -1);
        }
    }
    pressRow = pressCol = -1;
    // Ends a cell drag, whether or not it was dropped on anything, and clears the copy state.
    if (sourceRow >= 0 || copy.mode != 0) {
        sourceRow = sourceCol = -1;
        copy = {};
        repaint();
    }
    if (grid == nullptr)
        return;
    // If the MIDI target took the fill over in the meantime, fillByMouse is false and the fill
    // goes on after the mouse is let go.
    if (fillByMouse && fillHeld) {
        fillHeld = false;
        fillByMouse = false;
        if (onFill)
            onFill(false);
        repaint();
    }
    fillByMouse = false;
    if (movingRow >= 0) {
        // The move state is cleared before moveRow, whose onGridChanged callback should meet a
        // finished gesture. The selection then follows the row to its new place.
        const int from = movingRow;
        const int to = movingRowTarget;
        movingRow = movingRowTarget = -1;
        if (moveRow(from, to))
            pressedRow = to;
        repaint();
        return;
    }
    if (movingCol >= 0) {
        const int from = movingCol;
        const int to = movingColTarget;
        movingCol = movingColTarget = -1;
        if (moveColumn(from, to))
            pressedCol = to;
        repaint();
    }
}

void ScenesPanel::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (grid == nullptr)
        return;
    const Spot spot = locate(e.getPosition());
    // The headers pass asMenu = false: this opens the rename editor directly, unless the row or
    // column can be shared, in which case the menu offers both.
    if (spot.kind == columnHeader)
        showHeaderMenu(false, spot.col, false);
    else if (spot.kind == rowName)
        showHeaderMenu(true, spot.row, false);
    else if (spot.kind == cell && spot.square < 0 && grid->cellAt(spot.row, spot.col)->occupied)
        beginRename(cell, spot.row, spot.col);
}

// ---- Layout edits ----

bool ScenesPanel::moveRow(int from, int to)
{
    // Returns false without calling onGridChanged when the row would stay where it is or an index
    // is out of range.
    if (grid == nullptr || from == to || from < 0 || to < 0 || from >= grid->rowCount() || to >= grid->rowCount())
        return false;
    const int cols = grid->colCount();
    // `to` is the final index, counted after the removal, so it needs no correction: moving A in A
    // B C D from 0 to 2 gives B C A D.
    const auto move = [from, to](auto& v) {
        auto item = std::move(v[static_cast<std::size_t>(from)]);
        v.erase(v.begin() + from);
        v.insert(v.begin() + to, std::move(item));
    };
    // Names, songs and cells are parallel by row and must all move together. Song steps refer to
    // columns, so their contents stay as they are.
    move(grid->rows);
    move(grid->songs);
    // Cells lie row after row in one vector, so a row is one block: with 4 columns, row 2 is cells
    // 8 to 11.
    std::vector<SceneCell> rowCells(std::make_move_iterator(grid->cells.begin() + from * cols),
        std::make_move_iterator(grid->cells.begin() + (from + 1) * cols));
    grid->cells.erase(grid->cells.begin() + from * cols, grid->cells.begin() + (from + 1) * cols);
    grid->cells.insert(grid->cells.begin() + to * cols, std::make_move_iterator(rowCells.begin()),
        std::make_move_iterator(rowCells.end()));
    if (onGridChanged)
        onGridChanged();
    return true;
}

bool ScenesPanel::moveColumn(int from, int to)
{
    if (grid == nullptr || from == to || from < 0 || to < 0 || from >= grid->colCount() || to >= grid->colCount())
        return false;
    const int cols = grid->colCount();
    // The column at `from` goes to `to`, the ones between shift by one.
    std::vector<int> order(static_cast<std::size_t>(cols)); // new index -> old index
    for (int c = 0; c < cols; ++c)
        order[static_cast<std::size_t>(c)] = c;
    // With 4 columns and a move from 0 to 2, order becomes 1 2 0 3: the new column 0 is the old
    // column 1.
    order.erase(order.begin() + from);
    order.insert(order.begin() + to, from);
    // The inverse table, needed for song steps, which store old column numbers: in the same
    // example 0 becomes 2, 1 becomes 0 and 2 becomes 1.
    std::vector<int> newIndexOf(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c)
        newIndexOf[static_cast<std::size_t>(order[static_cast<std::size_t>(c)])] = c;

    std::vector<std::string> names(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c)
        names[static_cast<std::size_t>(c)]
            = std::move(grid->cols[static_cast<std::size_t>(order[static_cast<std::size_t>(c)])]);
    grid->cols = std::move(names);
    for (int r = 0; r < grid->rowCount(); ++r) {
        // Each row is gathered in a second vector first; moving cells in place would overwrite
        // some that are still to be read.
        std::vector<SceneCell> row(static_cast<std::size_t>(cols));
        for (int c = 0; c < cols; ++c)
            row[static_cast<std::size_t>(c)]
                = std::move(grid->cells[static_cast<std::size_t>(r * cols + order[static_cast<std::size_t>(c)])]);
        for (int c = 0; c < cols; ++c)
            grid->cells[static_cast<std::size_t>(r * cols + c)] = std::move(row[static_cast<std::size_t>(c)]);
    }
    // Song steps keep pointing at the same cells, now under new numbers. Steps with a column
    // outside the grid are left alone.
    for (auto& plan : grid->songs)
        for (auto& step : plan.steps)
            if (step.col >= 0 && step.col < cols)
                step.col = newIndexOf[static_cast<std::size_t>(step.col)];
    if (onGridChanged)
        onGridChanged();
    return true;
}

// Deletes the row or column selected by a press on its label and reports whether there was a
// selection. The last row and the last column are never removed.
bool ScenesPanel::deleteSelected()
{
    if (grid == nullptr)
        return false;
    if (pressedRow >= 0) {
        // The index is copied and the selection dropped first, since it would otherwise point at
        // the neighbour that moves up.
        const int r = pressedRow;
        pressedRow = -1;
        if (grid->rowCount() >= 2 && r < grid->rowCount()) {
            const int cols = grid->colCount();
            grid->cells.erase(grid->cells.begin() + r * cols, grid->cells.begin() + (r + 1) * cols);
            grid->rows.erase(grid->rows.begin() + r);
            grid->songs.erase(grid->songs.begin() + r);
        }
    } else if (pressedCol >= 0) {
        const int c = pressedCol;
        pressedCol = -1;
        const int cols = grid->colCount();
        if (cols >= 2 && c < cols) {
            // Goes from the last row up: each erase shifts only the cells behind it, so the
            // positions still to come, computed with the old column count, stay right.
            for (int r = grid->rowCount() - 1; r >= 0; --r)
                grid->cells.erase(grid->cells.begin() + r * cols + c);
            grid->cols.erase(grid->cols.begin() + c);
            for (auto& plan : grid->songs) {
                auto& steps = plan.steps;
                // Steps that played the deleted column disappear from the songs, and those to its
                // right move down by one: after deleting column 1, a step on column 3 plays column
                // 2.
                steps.erase(std::remove_if(steps.begin(), steps.end(), [c](const SongStep& s) { return s.col == c; }),
                    steps.end());
                for (auto& s : steps)
                    if (s.col > c)
                        --s.col;
            }
        }
    } else {
        return false;
    }
    if (onGridChanged)
        onGridChanged();
    repaint();
    return true;
}

// ---- Keys ----

bool ScenesPanel::keyPressed(const juce::KeyPress& key)
{
    const juce::ModifierKeys mods = key.getModifiers();
    const int code = key.getKeyCode();
    const bool anyMod = mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
    // Escape is handled before the grid check, so it works without a grid. It closes an open
    // rename first and reaches onEscape only when there is none.
    if (code == juce::KeyPress::escapeKey && !anyMod) {
        if (renameEditor != nullptr)
            cancelRename();
        else if (onEscape)
            onEscape();
        return true;
    }
    if (grid == nullptr)
        return false;
    const bool hasCells = grid->rowCount() > 0 && grid->colCount() > 0;
    const bool arrow = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey
        || code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey;
    if (arrow && hasCells && !anyMod) {
        // Clamped twice: before the step because the grid may have shrunk since the last key, and
        // after it to stop at the edges.
        clampCursor();
        if (code == juce::KeyPress::upKey)
            --cursorRow;
        else if (code == juce::KeyPress::downKey)
            ++cursorRow;
        else if (code == juce::KeyPress::leftKey)
            --cursorCol;
        else
            ++cursorCol;
        clampCursor();
        // Moving the cursor drops the label selection, so a later Delete does not remove a row or
        // column chosen earlier.
        pressedRow = pressedCol = -1;
        repaint();
        return true;
    }
    // True with or without Shift; Shift then chooses the players-only scope.
    const bool onlyShift = !mods.isCtrlDown() && !mods.isAltDown() && !mods.isCommandDown();
    if (code == juce::KeyPress::returnKey && hasCells && onlyShift) {
        // Key repeat calls this again while Return is down. Only the first call fires the cell,
        // but the repeats are still consumed.
        if (!returnHeld) {
            returnHeld = true;
            clampCursor();
            pressCell(cursorRow, cursorCol, mods.isShiftDown() ? SceneScope::Players : SceneScope::Whole);
            repaint();
        }
        return true;
    }
    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && !anyMod)
        return deleteSelected();
    return false;
}

bool ScenesPanel::keyStateChanged(bool)
{
    // Watches for the release of Return, which keyPressed does not report. Returning false leaves
    // the event to others.
    if (returnHeld && !juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::returnKey))
        returnHeld = false;
    return false;
}

// ---- Renaming ----

void ScenesPanel::beginRename(Hit kind, int row, int col)
{
    if (grid == nullptr)
        return;
    // All checks come before commitRename, so a refused call leaves an editor that is already open
    // untouched. Fill rows cannot be renamed.
    if (kind == rowName && (row < 0 || row >= grid->rowCount() || grid->isFillRow(row)))
        return;
    if (kind == columnHeader && (col < 0 || col >= grid->colCount()))
        return;
    if (kind == cell && grid->cellAt(row, col) == nullptr)
        return;
    if (kind != cell && kind != rowName && kind != columnHeader)
        return;
    // Only one editor exists at a time, so the text of an older one is written before its fields
    // are reused.
    commitRename();
    renameKind = kind;
    renameRow = row;
    renameCol = col;

    std::string text;
    juce::Rectangle<int> area;
    if (kind == cell) {
        text = grid->cellAt(row, col)->name;
        area = {colLeft(col), rowTop(row), kBodyW, 21};
    } else if (kind == rowName) {
        text = grid->rows[static_cast<std::size_t>(row)];
        area = {27, rowTop(row), 68, 21};
    } else {
        text = grid->cols[static_cast<std::size_t>(col)];
        area = {colLeft(col), 9, kCellW, 20};
    }
    auto editor = std::make_unique<juce::TextEditor>();
    editor->setFont(theme::font(11.0f, false));
    editor->setJustification(juce::Justification::centredLeft);
    editor->setColour(juce::TextEditor::backgroundColourId, theme::panel2);
    editor->setColour(juce::TextEditor::textColourId, theme::text);
    editor->setColour(juce::TextEditor::outlineColourId, theme::blue);
    editor->setColour(juce::TextEditor::focusedOutlineColourId, theme::blue);
    editor->setColour(juce::TextEditor::highlightColourId, theme::blue.withAlpha(0.3f));
    editor->setText(jorv::ui::fromUtf8(text), false);
    editor->setBounds(area);
    // The editor must not be deleted inside its own callbacks: they act on a later turn, and
    // only on the rename they were made for.
    const int generation = ++renameGeneration;
    // The generation number tells editors apart: Return followed by a loss of focus queues two
    // calls, and the second must not close an editor opened in between. The weak reference covers
    // a panel deleted before the call arrives.
    const auto later = [safe = juce::WeakReference<ScenesPanel>(this), generation](bool commit) {
        juce::MessageManager::callAsync([safe, generation, commit] {
            auto* self = safe.get();
            if (self == nullptr || self->renameEditor == nullptr
                || self->renameEditor->getProperties()["generation"] != juce::var(generation))
                return;
            if (commit)
                self->commitRename();
            else
                self->cancelRename();
        });
    };
    editor->getProperties().set("generation", generation);
    editor->onReturnKey = [later] { later(true); };
    editor->onFocusLost = [later] { later(true); };
    editor->onEscapeKey = [later] { later(false); };
    renameEditor = std::move(editor);
    addAndMakeVisible(*renameEditor);
    renameEditor->grabKeyboardFocus();
    renameEditor->selectAll();
}

void ScenesPanel::cancelRename()
{
    if (renameEditor == nullptr)
        return;
    // Taking the editor out of the panel can cost it the focus, so its callbacks go first. The
    // pointer is moved out before removal, so a nested call finds no editor and returns.
    renameEditor->onReturnKey = nullptr;
    renameEditor->onEscapeKey = nullptr;
    renameEditor->onFocusLost = nullptr;
    renameKind = none;
    renameRow = renameCol = -1;
    auto editor = std::move(renameEditor);
    removeChildComponent(editor.get());
    editor.reset();
    repaint();
}

void ScenesPanel::commitRename()
{
    if (renameEditor == nullptr)
        return;
    // Text and target are read first, because cancelRename then closes the editor and clears them.
    // A text of blanks only becomes an empty name.
    const std::string text = renameEditor->getText().trim().toStdString();
    const Hit kind = renameKind;
    const int row = renameRow;
    const int col = renameCol;
    cancelRename();
    if (grid == nullptr || kind == none)
        return;
    // The target is checked again, since the grid may have changed while the editor was open. The
    // callback runs only if a name was really written.
    bool written = false;
    if (kind == cell) {
        if (SceneCell* c = grid->cellAt(row, col)) {
            c->name = text;
            written = true;
        }
    } else if (kind == rowName && row >= 0 && row < grid->rowCount()) {
        grid->rows[static_cast<std::size_t>(row)] = text;
        written = true;
    } else if (kind == columnHeader && col >= 0 && col < grid->colCount()) {
        grid->cols[static_cast<std::size_t>(col)] = text;
        written = true;
    }
    if (written && onGridChanged)
        onGridChanged();
    repaint();
}

// ---- Menus ----

void ScenesPanel::showHeaderMenu(bool isRow, int index, bool asMenu)
{
    if (grid == nullptr || index < 0)
        return;
    if (isRow && (index >= grid->rowCount() || grid->isFillRow(index)))
        return;
    if (!isRow && index >= grid->colCount())
        return;
    // -1 means there is nothing to share. A row is shared as a song if it has a stored plan,
    // otherwise as a plain row.
    int shareKind = -1;
    if (onShare) {
        const auto targets = shareTargets(*grid, isRow ? shareRow : shareColumn);
        if (std::find(targets.begin(), targets.end(), index) != targets.end())
            shareKind = !isRow                                         ? shareColumn
                : grid->songs[static_cast<std::size_t>(index)].empty() ? shareRow
                                                                       : shareSong;
    }
    // A double click goes straight to renaming when Rename would be the only entry in the menu.
    if (!asMenu && shareKind < 0) {
        beginRename(isRow ? rowName : columnHeader, isRow ? index : -1, isRow ? -1 : index);
        return;
    }
    juce::PopupMenu menu;
    menu.addItem(1, "Rename");
    if (shareKind == shareSong)
        menu.addItem(2, "Share this song to Jorv Community");
    else if (shareKind == shareRow)
        menu.addItem(2, "Share this row to Jorv Community");
    else if (shareKind == shareColumn)
        menu.addItem(2, "Share this column to Jorv Community");
    const juce::Rectangle<int> area = isRow ? juce::Rectangle<int>(9, rowTop(index), 86, kCellH)
                                            : juce::Rectangle<int>(colLeft(index), 9, kCellW, 20);
    // The menu answers later, so it holds a weak reference to the panel and the share kind decided
    // when it was opened.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(localAreaToGlobal(area)),
        [safe = juce::WeakReference<ScenesPanel>(this), isRow, index, shareKind](int id) {
            if (auto* self = safe.get())
                self->headerMenuChosen(isRow, index, shareKind, id);
        });
}

void ScenesPanel::headerMenuChosen(bool isRow, int index, int shareKind, int id)
{
    if (grid == nullptr)
        return;
    // A menu closed without a choice gives 0, which matches neither branch.
    if (id == 1)
        beginRename(isRow ? rowName : columnHeader, isRow ? index : -1, isRow ? -1 : index);
    else if (id == 2 && shareKind >= 0 && onShare)
        onShare(shareKind, index);
}

void ScenesPanel::showCellMenu(int row, int col)
{
    if (grid == nullptr)
        return;
    const SceneCell* c = grid->cellAt(row, col);
    if (c == nullptr)
        return;
    juce::PopupMenu menu;
    // The entries depend on the cell: an empty one can only be saved into, and a fill has neither
    // the two jumps nor the lengths.
    if (!c->occupied) {
        menu.addItem(5, "Save this moment here");
    } else if (c->fill) {
        menu.addItem(7, "Put this fill on the players");
        menu.addItem(3, "Rename");
        menu.addItem(4, "Clear");
    } else {
        menu.addItem(1, jorv::ui::fromUtf8("Jump on the bar \xe2\x80\x94 SNAP, the whole moment"));
        menu.addItem(6, jorv::ui::fromUtf8("Jump on the bar \xe2\x80\x94 players only"));
        menu.addItem(2, "Overwrite with this moment");
        menu.addItem(3, "Rename");
        menu.addItem(4, "Clear");
        menu.addSeparator();
        // The tick shows the length of the first step on this column in the row's effective plan,
        // or 8 if there is none. A length other than the four offered ticks nothing.
        int bars = 8;
        for (const SongStep& step : grid->effectiveSongPlan(row).steps)
            if (step.col == col) {
                bars = step.bars;
                break;
            }
        // The id carries the length: 16 bars is id 116, and cellMenuChosen subtracts 100 again. A
        // new length here needs its own case there.
        for (const int length : {4, 8, 16, 32})
            menu.addItem(100 + length, "Length: " + juce::String(length) + " bars", true, bars == length);
    }
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(
                           localAreaToGlobal(juce::Rectangle<int>(colLeft(col), rowTop(row), kCellW, kCellH))),
        [safe = juce::WeakReference<ScenesPanel>(this), row, col](int id) {
            if (auto* self = safe.get())
                self->cellMenuChosen(row, col, id);
        });
}

void ScenesPanel::cellMenuChosen(int row, int col, int id)
{
    // The cell is looked up again, since the grid may have shrunk while the menu was open.
    if (grid == nullptr || grid->cellAt(row, col) == nullptr)
        return;
    switch (id) {
    // Firing a fill and jumping with the whole moment are the same press; only the wording in the
    // menu differs.
    case 1:
    case 7:
        if (onPress)
            onPress(row, col, SceneScope::Whole);
        break;
    case 6:
        if (onPress)
            onPress(row, col, SceneScope::Players);
        break;
    case 2:
    case 5:
        if (onSaveInto)
            onSaveInto(row, col);
        break;
    case 3:
        beginRename(cell, row, col);
        break;
    case 4:
        grid->clearCell(row, col);
        if (onGridChanged)
            onGridChanged();
        repaint();
        break;
    case 104:
    case 108:
    case 116:
    case 132:
        grid->setSongBars(row, col, id - 100);
        repaint();
        break;
    default:
        break;
    }
}

// ---- MIDI-map targets ----

void ScenesPanel::registerMapTargets(MapRegistry& registry)
{
    // The registry keeps the functions below, so they hold a weak reference: once the panel is
    // gone, setting does nothing and reading gives 0.
    const auto safe = juce::WeakReference<ScenesPanel>(this);
    registry.addValue(
        "t.hold", "HOLD SECTION", "SCENES GRID", TargetKind::toggle,
        [safe](float v) {
            auto* self = safe.get();
            // Values from 0.5 up mean on. A controller that repeats its state does not call onHold
            // again, because an unchanged state returns early.
            const bool on = v >= 0.5f;
            if (self == nullptr || on == self->hold)
                return;
            self->hold = on;
            if (self->onHold)
                self->onHold(on);
            self->repaint();
        },
        [safe] {
            auto* self = safe.get();
            return self != nullptr && self->hold ? 1.0f : 0.0f;
        },
        nullptr);
    registry.addValue(
        "t.fill", "FILL (HOLD)", "SCENES GRID", TargetKind::toggle,
        [safe](float v) {
            auto* self = safe.get();
            const bool on = v >= 0.5f;
            if (self == nullptr || on == self->fillHeld)
                return;
            self->fillHeld = on;
            // Whatever moves this target takes the fill over from the mouse, so a later mouseUp no
            // longer ends it.
            self->fillByMouse = false;
            if (self->onFill)
                self->onFill(on);
            self->repaint();
        },
        [safe] {
            auto* self = safe.get();
            return self != nullptr && self->fillHeld ? 1.0f : 0.0f;
        },
        nullptr);
}

} // namespace jorv::ui
