// The scene grid panel's drags: cell copies by drag and drop, and players and tempi dropped on
// a cell, a row, a column or ALL (the payloads they carry: services/scenes/DragPayloads).
#include "ui/scenes/ScenesPanel.h"

#include "app/Theme.h"
#include "app/Utf8Text.h"
#include "services/scenes/DragPayloads.h"

#include <cmath>
#include <optional>

namespace jorv::ui {

// ---- Cell drags ----

bool ScenesPanel::validCopyTarget(int fromRow, int fromCol, int toRow, int toCol) const
{
    // Answers for hovering and dropping alike, so a cell marked as a copy target is judged by the
    // same tests when the drag is released.
    if (grid == nullptr)
        return false;
    const SceneCell* from = grid->cellAt(fromRow, fromCol);
    const SceneCell* to = grid->cellAt(toRow, toCol);
    if (from == nullptr || to == nullptr || !from->occupied)
        return false;
    if (fromRow == toRow && fromCol == toCol)
        return false;
    // An unoccupied cell can still carry a name, which drawCell shows with an ellipsis. Such a
    // cell is refused, while one with neither content nor name passes.
    if (!to->occupied && !to->name.empty())
        return false;
    // A copy overwrites the whole target cell in place, so the armed cell and the live cell are
    // kept out of reach.
    if ((toRow == armRow && toCol == armCol) || (toRow == liveRow && toCol == liveCol))
        return false;
    // Comparing the two flags covers both directions: a fill goes to a fill row, an ordinary cell
    // to an ordinary row, and a mix of the two is refused.
    return from->fill == grid->isFillRow(toRow);
}

void ScenesPanel::startCellDrag(const juce::MouseEvent& e)
{
    // The press is taken and cleared before the first return, so it is used up even when no drag
    // comes of it.
    const int row = pressRow;
    const int col = pressCol;
    pressRow = pressCol = -1;
    if (grid == nullptr || grid->cellAt(row, col) == nullptr || !grid->cellAt(row, col)->occupied)
        return;
    if (onDragStart)
        onDragStart(row, col);
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (container == nullptr)
        return;
    // Clipping to the panel keeps the snapshot to the visible part of a cell that hangs over the
    // edge. With nothing visible the image stays null and skips the fading.
    const juce::Rectangle<int> area
        = juce::Rectangle<int>(colLeft(col), rowTop(row), 116, 54).getIntersection(getLocalBounds());
    // While this flag is set, cursor() draws nothing, which keeps the keyboard corner marks out of
    // the drag image.
    snapshotting = true;
    juce::Image image = area.isEmpty() ? juce::Image() : createComponentSnapshot(area, true, 2.0f);
    snapshotting = false;
    if (image.isValid())
        image.multiplyAllAlphas(0.6f);
    // Set after the snapshot, because cellDrag() outlines the source cell from these fields and
    // the outline would otherwise be part of the image.
    sourceRow = row;
    sourceCol = col;
    copy = {};
    repaint();
    // Places the image so that the grabbed point stays under the pointer: a press 30 right and 20
    // down inside a fully visible cell gives (-30, -20). The scale of 2.0 below matches the
    // snapshot's, so the image appears at cell size.
    const juce::Point<int> offset = area.getPosition() - e.getMouseDownPosition();
    container->startDragging(
        scenedrag::sceneDragDescription(row, col), this, juce::ScaledImage(image, 2.0), false, &offset);
}

void ScenesPanel::updateCopyHover(int fromRow, int fromCol, juce::Point<int> p)
{
    // Stays at its default when the spot is no valid target, which removes an earlier mark. The
    // comparison further down avoids a repaint for each mouse move inside one cell.
    CopyHover next;
    const Spot spot = locate(p);
    if (spot.kind == cell && validCopyTarget(fromRow, fromCol, spot.row, spot.col)) {
        next.row = spot.row;
        next.col = spot.col;
        // Mode 1 is drawn as COPY over an empty cell, mode 2 as REPLACE over an occupied one.
        next.mode = grid->cellAt(spot.row, spot.col)->occupied ? 2 : 1;
    }
    if (next == copy)
        return;
    copy = next;
    repaint();
}

// ---- Players and tempi ----

void ScenesPanel::resetDropHover()
{
    // Leaves sourceRow and sourceCol alone, so the source cell keeps its outline when a drag
    // merely leaves the panel.
    drop = DropHover {};
    copy = {};
    repaint();
}

// Builds a complete DropHover from the payload and the position. dropAt() calls this and then acts
// on the stored result, so highlight and drop follow one decision; a label that is not empty means
// the target is valid.
void ScenesPanel::updateDropHover(const juce::var& description, juce::Point<int> p)
{
    DropHover next;
    const int player = scenedrag::playerFromDescription(description);
    // A player payload takes precedence: the tempo is read just when no player was found.
    const double tempo = player >= 0 ? 0.0 : scenedrag::bpmFromDescription(description);
    const Spot spot = grid != nullptr ? locate(p) : Spot {};
    // A header counts as a target if dropTargets() finds at least one cell for it. The index that
    // does not apply stays -1, and for ALL both do. A tempo passes -1 as who.
    const auto onHeader = [&](DropOn on, int index, int who) {
        if (dropTargets(on, index, who).empty())
            return false;
        next.on = on;
        next.row = on == onRow ? index : -1;
        next.col = on == onColumn ? index : -1;
        return true;
    };
    const auto headerTarget = [&](int who) {
        if (spot.kind == rowName || spot.kind == rowPlay)
            return onHeader(onRow, spot.row, who);
        if (spot.kind == columnHeader)
            return onHeader(onColumn, spot.col, who);
        if (spot.kind == allCorner)
            return onHeader(onAll, -1, who);
        return false;
    };

    if (player >= 0) {
        // Players count from 0 and are shown from 1: player 8 is labelled 9 and falls back to
        // channel colour 8 % 8 = 0.
        const juce::String n(player + 1);
        const juce::String dot = juce::String(juce::CharPointer_UTF8(" \xc2\xb7 "));
        const juce::uint32 colour = scenedrag::colourFromDescription(description, theme::channel[player % 8]).getARGB();
        bool target = false;
        if (spot.kind == cell) {
            const SceneCell* sc = grid->cellAt(spot.row, spot.col);
            const bool holds = sc->occupied && sc->running[static_cast<std::size_t>(player)];
            next.row = spot.row;
            next.col = spot.col;
            next.half = spot.rightHalf ? 1 : 0;
            // An empty cell, or an ordinary one where the player is not running, offers ADD. An
            // ordinary cell that holds the player offers one of its halves, and a fill that holds
            // the player offers PLAYER. A fill without the player matches no case and is refused.
            if (!sc->occupied || (!sc->fill && !holds)) {
                next.label = "ADD " + n;
                target = true;
            } else if (!sc->fill) {
                next.whole = false;
                next.label = n + dot + (spot.rightHalf ? "MIDI" : "SNAP");
                target = true;
            } else if (holds) {
                // Sends the drop through playerDropWords in dropAt(), although the target is a
                // single cell.
                next.fillPlayer = true;
                next.label = n + dot + "PLAYER";
                target = true;
            }
        } else if (headerTarget(player)) {
            next.label = n + dot + "PLAYER";
            target = true;
        }
        if (target) {
            next.player = player;
            next.colour = colour;
        } else {
            // Row, column and half were filled in before the case was known, so a refused spot has
            // to be wiped as a whole.
            next = DropHover {};
        }
    } else if (tempo > 0.0) {
        bool target = false;
        if (spot.kind == cell) {
            // A tempo needs an occupied cell, fill or not; it cannot be added to an empty one.
            if (grid->cellAt(spot.row, spot.col)->occupied) {
                next.row = spot.row;
                next.col = spot.col;
                next.half = spot.rightHalf ? 1 : 0;
                target = true;
            }
        } else {
            target = headerTarget(-1);
        }
        if (target) {
            next.tempo = tempo;
            next.colour = theme::amber.getARGB();
            next.label = bpmWords(tempo);
        } else {
            next = DropHover {};
        }
    }
    if (next == drop)
        return;
    drop = next;
    repaint();
}

// The counter ties each timer to its own flash. If flash 2 starts while the timer of flash 1 is
// running, that timer finds 2 instead of 1 and leaves the newer marks alone. The weak reference
// covers a panel deleted in the meantime.
void ScenesPanel::flashFor(const Cells& cells, juce::Colour colour)
{
    flash = cells;
    flashColour = colour;
    const int generation = ++flashGeneration;
    juce::Timer::callAfterDelay(kFlashMs, [safe = juce::WeakReference<ScenesPanel>(this), generation] {
        auto* self = safe.get();
        if (self == nullptr || self->flashGeneration != generation)
            return;
        self->flash.clear();
        self->repaint();
    });
}

void ScenesPanel::dropAt(const juce::var& description, juce::Point<int> p, juce::Component* source)
{
    int fromRow = -1;
    int fromCol = -1;
    if (scenedrag::sceneFromDescription(description, fromRow, fromCol)) {
        // The source mark ends here even if the copy is refused below.
        sourceRow = sourceCol = -1;
        copy = {};
        const Spot spot = locate(p);
        // The payload's row and column are indices into a grid, so they are applied just when the
        // drag began in this same panel.
        if (source == this && spot.kind == cell && validCopyTarget(fromRow, fromCol, spot.row, spot.col)) {
            SceneCell* to = grid->cellAt(spot.row, spot.col);
            // Has to be read before the assignment overwrites the target.
            const bool replaced = to->occupied;
            *to = *grid->cellAt(fromRow, fromCol);
            // Both calls follow the assignment, which replaces the whole cell and would undo
            // anything they had set in it.
            grid->stampNew(spot.row, spot.col);
            grid->reconcileSongPlan(spot.row);
            cursorRow = spot.row;
            cursorCol = spot.col;
            if (onCopied)
                onCopied(fromRow, fromCol, spot.row, spot.col, replaced);
        }
        repaint();
        return;
    }

    updateDropHover(description, p);
    // Copied first, because the reset clears the field this decision was stored in.
    const DropHover h = drop;
    resetDropHover();
    if (grid == nullptr || h.label.isEmpty())
        return;
    juce::String words;
    Cells cells;
    // For ALL this is -1, since the hover left both row and column unset.
    const int index = h.on == onColumn ? h.col : h.row;
    if (h.tempo > 0.0) {
        if (bpmDropWords) {
            cells = h.on == onCell ? Cells {{h.row, h.col}} : dropTargets(h.on, index, -1);
            words = bpmDropWords(h.tempo, h.on, h.on == onCell ? h.row : index, cells);
        }
    } else if (h.player >= 0 && h.fillPlayer && playerDropWords) {
        cells = {{h.row, h.col}};
        words = playerDropWords(h.player, onCell, -1, cells);
    } else if (h.player >= 0 && h.on != onCell && playerDropWords) {
        cells = dropTargets(h.on, index, h.player);
        words = playerDropWords(h.player, h.on, index, cells);
    } else if (h.player >= 0 && h.on == onCell && playerOnCellWords) {
        cells = {{h.row, h.col}};
        words = playerOnCellWords(h.player, h.row, h.col, h.half == 1 ? SceneScope::Players : SceneScope::Whole);
    }
    // Empty words from the callback, or a callback that is not set, mean no flash and no change
    // notice.
    if (!words.isEmpty()) {
        flashFor(cells, juce::Colour(h.colour));
        if (onGridChanged)
            onGridChanged();
    }
    repaint();
}

// ---- juce::DragAndDropTarget ----

bool ScenesPanel::isInterestedInDragSource(const SourceDetails& details)
{
    if (grid == nullptr)
        return false;
    int row = 0;
    int col = 0;
    // A cell drag is accepted from this panel alone; players and tempi may come from any
    // component.
    if (scenedrag::sceneFromDescription(details.description, row, col))
        return details.sourceComponent.get() == this;
    return scenedrag::playerFromDescription(details.description) >= 0
        || scenedrag::bpmFromDescription(details.description) > 0.0;
}

void ScenesPanel::itemDragEnter(const SourceDetails& details)
{
    itemDragMove(details);
}

void ScenesPanel::itemDragMove(const SourceDetails& details)
{
    int row = 0;
    int col = 0;
    if (scenedrag::sceneFromDescription(details.description, row, col))
        updateCopyHover(row, col, details.localPosition);
    else
        updateDropHover(details.description, details.localPosition);
}

void ScenesPanel::itemDragExit(const SourceDetails&)
{
    resetDropHover();
}

void ScenesPanel::itemDropped(const SourceDetails& details)
{
    dropAt(details.description, details.localPosition, details.sourceComponent.get());
}

// ---- Text dragged in from another program ----

bool ScenesPanel::isInterestedInTextDrag(const juce::String& text)
{
    if (grid == nullptr)
        return false;
    // The parsed text is kept, so that textDragMove() need not parse it again on each move.
    // textDragExit() clears it, and the next move then parses afresh.
    textPayload = scenedrag::payloadObject(juce::var(checkedText(text)));
    return scenedrag::playerFromDescription(textPayload) >= 0 || scenedrag::bpmFromDescription(textPayload) > 0.0;
}

void ScenesPanel::textDragEnter(const juce::String& text, int x, int y)
{
    textDragMove(text, x, y);
}

void ScenesPanel::textDragMove(const juce::String& text, int x, int y)
{
    if (!textPayload.isObject())
        textPayload = scenedrag::payloadObject(juce::var(checkedText(text)));
    updateDropHover(textPayload, {x, y});
}

void ScenesPanel::textDragExit(const juce::String&)
{
    textPayload = juce::var();
    resetDropHover();
}

void ScenesPanel::textDropped(const juce::String& text, int x, int y)
{
    const juce::var payload = scenedrag::payloadObject(juce::var(checkedText(text)));
    textPayload = juce::var();
    // A scene cell is never taken from elsewhere: only players and tempi are read.
    if (scenedrag::playerFromDescription(payload) >= 0 || scenedrag::bpmFromDescription(payload) > 0.0)
        dropAt(payload, {x, y}, nullptr);
    else
        resetDropHover();
}

} // namespace jorv::ui
