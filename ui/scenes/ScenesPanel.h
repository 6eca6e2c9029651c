// The scene grid panel: rows of saved moments (snapshots) by columns, with column and row
// names, a play button per song row, eight player squares in every saved cell, two halves per
// cell ("SNAP" the whole moment, "MIDI" the players' parts only), HOLD and FILL, a hint line
// and a band of three link buttons.
//
// The panel does not own the grid and takes no musical decision: it draws the grid and the
// state the main window gives it (plain public fields, repainted by whoever changes them),
// edits the grid's layout and names itself (rows and columns added, moved and deleted, cells
// renamed and cleared, step lengths), and turns every musical gesture into a call of one of
// its callbacks, which the main window binds to the scene actions. Every callback may be
// empty and is tested before it is called.
//
// Drags: a saved cell is dragged within the panel to copy it onto another cell; players (from
// their strips) and tempi (from the master bar) are dropped on a cell, a row, a column or ALL.
// The three payloads are written and read by services/scenes/DragPayloads.
//
// Geometry (panel pixels): row r's top y0 = 30 + 55 r, column c's left x0 = 96 + 117 c; a cell
// is (x0, y0, 116, 54): a body of 86 (name band 21 high, the SNAP half left of x0 + 43, MIDI
// right of it) and 30 pixels of player squares.
//
// Message thread only.
#pragma once

#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/ScenePayload.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jorv::ui {

class MapRegistry;

class ScenesPanel : public juce::Component,
                    public juce::TooltipClient,
                    public juce::DragAndDropTarget,
                    public juce::Timer,
                    public juce::TextDragAndDropTarget {
public:
    // What lies under a point.
    enum Hit : int {
        none = 0,
        cell = 1,
        rowName = 2,
        rowPlay = 3,
        columnHeader = 4,
        allCorner = 5,
        addRow = 6,
        addColumn = 7,
        holdButton = 8,
        fillButton = 9,
        shareButton = 10,
        communityButton = 11,
        manualButton = 12,
    };
    // Where a drop of a player or a tempo lands.
    enum DropOn : int { onCell = 0, onRow = 1, onColumn = 2, onAll = 3 };
    enum BandButton : int { bandShare = 0, bandCommunity = 1, bandManual = 2 };
    // Share kinds (jorv::share::What): a song, a row, a column.
    enum ShareWhat : int { shareSong = 0, shareRow = 1, shareColumn = 2 };

    struct Spot {
        Hit kind = none;
        int row = -1;
        int col = -1;
        bool rightHalf = false;
        int square = -1;
        friend bool operator==(const Spot&, const Spot&) = default;
    };

    using Cells = std::vector<std::pair<int, int>>; // (row, column)

    ScenesPanel();
    ~ScenesPanel() override;

    // ---- Callbacks (bound by the main window) ----
    std::function<void(int row, int col)> onSaveInto;
    std::function<void(int row, int col, SceneScope)> onPress;
    std::function<void(int row, int col, int player)> onSquare;
    std::function<void()> onGridChanged;
    std::function<void(int row, int col)> onDragStart;
    std::function<void(int fromRow, int fromCol, int toRow, int toCol, bool replaced)> onCopied;
    std::function<void()> onEscape;
    std::function<bool(const SceneCell&)> isReady;
    std::function<void(int row)> onPlayRow;
    std::function<void(int what, int index)> onShare;
    std::function<void()> onCommunity;
    std::function<void()> onManual;
    std::function<void(bool)> onHold;
    std::function<void(bool)> onFill;
    std::function<juce::String(int player, int row, int col, SceneScope)> playerOnCellWords;
    std::function<juce::String(int player, DropOn, int index, const Cells& cells)> playerDropWords;
    std::function<juce::String(double bpm, DropOn, int index, const Cells& cells)> bpmDropWords;

    // ---- Display state (written by the main window, which repaints after a change) ----
    SceneGrid* grid = nullptr;
    int bank = 0;
    int liveRow = -1, liveCol = -1;
    int shareWhat = 0, shareIndex = -1;
    bool shareOpen = false;
    int songRow = -1;
    int songStepRow = -1, songStepCol = -1;
    int songBar = 0, songBars = 0, songStepKind = 0;
    bool hold = false;
    bool fillHeld = false;
    int fillRow = -1, fillCol = -1;
    bool fillsAvailable = false;
    int padFirstRow = 0, padFirstCol = 0, padRows = 0, padCols = 0;
    bool dragActive = false;

    // The armed cell: blinks every 166 ms until the main window clears it. Unchanged values
    // do nothing; a row below 0 stops the blink.
    void setArmed(int row, int col);
    int armedRow() const { return armRow; }
    int armedCol() const { return armCol; }
    bool blinkOn() const { return blink; }

    // ---- Geometry and hit map ----
    static int rowTop(int row) { return 30 + 55 * row; }
    static int colLeft(int col) { return 96 + 117 * col; }
    Spot locate(juce::Point<int> p) const;
    int squareAt(int row, int col, juce::Point<int> p) const;
    juce::Rectangle<int> bandButtonRect(BandButton which) const;
    juce::Rectangle<int> holdRect() const;
    juce::Rectangle<int> fillRect() const;
    juce::Rectangle<int> hintRect() const;
    juce::Rectangle<int> bandRect() const;
    // The occupied cells a drop covers, in row-major order; none for one cell.
    Cells dropTargets(DropOn on, int index, int player) const;

    // What can be shared: for a column (what 2) the columns holding a saved cell that is no
    // fill in a row that is no fill row; otherwise the rows with a saved cell that are not
    // fill rows. Ascending.
    static std::vector<int> shareTargets(const SceneGrid& grid, int what);

    // ---- Words ----
    static juce::String snapWords(const SceneCell& cell);
    static juce::String bpmWords(double bpm);

    // ---- Interaction ----
    void pressCell(int row, int col, SceneScope scope);
    void clampCursor();
    void beginRename(Hit kind, int row, int col);
    void commitRename();
    void cancelRename();
    bool renaming() const { return renameEditor != nullptr; }
    juce::TextEditor* renameBox() const { return renameEditor.get(); }
    void showHeaderMenu(bool isRow, int index, bool asMenu);
    void showCellMenu(int row, int col);
    // The answers of the two menus (what choosing an item does); public for the hooks and
    // the tests, which cannot click a pop-up menu.
    void headerMenuChosen(bool isRow, int index, int shareKind, int id);
    void cellMenuChosen(int row, int col, int id);
    void registerMapTargets(MapRegistry& registry);
    // A header move, as a drag from the header would make it.
    bool moveRow(int from, int to);
    bool moveColumn(int from, int to);
    // Deleting the selected row or column (Delete / Backspace).
    bool deleteSelected();

    int cursorRow = 0, cursorCol = 0; // the keyboard cursor
    int pressedRow = -1, pressedCol = -1; // the selected header

    // ---- juce::Component ----
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

    // ---- juce::TooltipClient ----
    juce::String getTooltip() override;
    juce::String tooltipAt(juce::Point<int> p) const;

    // ---- juce::DragAndDropTarget ----
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

    // ---- juce::TextDragAndDropTarget: payload text dragged in from another program ----
    bool isInterestedInTextDrag(const juce::String& text) override;
    void textDragEnter(const juce::String& text, int x, int y) override;
    void textDragMove(const juce::String& text, int x, int y) override;
    void textDragExit(const juce::String& text) override;
    void textDropped(const juce::String& text, int x, int y) override;

    // ---- juce::Timer: the blink ----
    void timerCallback() override;

    // ---- What a drag shows (read by paint and the tests) ----
    struct CopyHover {
        int row = -1, col = -1;
        int mode = 0; // 0 none, 1 COPY, 2 REPLACE
        friend bool operator==(const CopyHover&, const CopyHover&) = default;
    };
    struct DropHover {
        DropOn on = onCell;
        int row = -1, col = -1;
        int half = 0; // 0 left, 1 right
        bool whole = true;
        bool fillPlayer = false;
        int player = -1;
        double tempo = 0.0;
        juce::uint32 colour = 0;
        juce::String label;
        bool operator==(const DropHover&) const = default;
    };
    const CopyHover& copyHover() const { return copy; }
    const DropHover& dropHover() const { return drop; }
    const Cells& flashCells() const { return flash; }
    int dragSourceRow() const { return sourceRow; }
    int dragSourceCol() const { return sourceCol; }
    // The drop hover for a payload at a point, as a drag over the panel makes it.
    void updateDropHover(const juce::var& description, juce::Point<int> p);
    void updateCopyHover(int fromRow, int fromCol, juce::Point<int> p);
    // A drop at a point: what itemDropped does with the description.
    void dropAt(const juce::var& description, juce::Point<int> p, juce::Component* source);
    // How long a successful drop's cells flash.
    static constexpr int kFlashMs = 600;
    static constexpr int kBlinkMs = 166;

private:
    struct Paint;
    friend struct Paint;

    bool validCopyTarget(int fromRow, int fromCol, int toRow, int toCol) const;
    void startCellDrag(const juce::MouseEvent& e);
    void resetDropHover();
    void flashFor(const Cells& cells, juce::Colour colour);
    juce::Point<int> mouseHere() const;

    int armRow = -1, armCol = -1;
    bool blink = false;

    Hit pressedBand = none;
    int pressRow = -1, pressCol = -1; // a saved cell under the last press: a drag may start
    juce::Point<int> pressAt;
    int sourceRow = -1, sourceCol = -1; // the cell being dragged
    CopyHover copy;
    DropHover drop;
    Cells flash;
    juce::Colour flashColour;
    int flashGeneration = 0;
    int renameGeneration = 0;
    int movingRow = -1, movingRowTarget = -1;
    int movingCol = -1, movingColTarget = -1;
    bool returnHeld = false;
    bool fillByMouse = false;
    bool snapshotting = false;
    Hit renameKind = none;
    int renameRow = -1, renameCol = -1;
    std::unique_ptr<juce::TextEditor> renameEditor;
    juce::var textPayload; // the outside text being dragged, once read

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScenesPanel)
};

} // namespace jorv::ui
