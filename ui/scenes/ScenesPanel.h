// Stand-in for the scene grid panel: hidden, given the main window's grid, with the
// callbacks the main window sets and the display fields its timer keeps (the armed cell it
// blinks, the playing cell, the fill flag).
#pragma once

#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/ScenePayload.h"
#include "jorv/engine/SessionData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

namespace jorv::ui {

class ScenesPanel : public juce::Component {
public:
    // What a drop landed on: a cell, a row name, a column name or ALL.
    enum DropOn : int { cell = 0, rowName = 1, columnName = 2, all = 3 };
    using Cells = std::vector<std::pair<int, int>>; // (row, column)

    void setGrid(jorv::SceneGrid* g) { grid = g; }
    void setSelected(int row, int column)
    {
        selectedRow = row;
        selectedColumn = column;
    }
    void commitRename() { }
    // The "jorv.player" drag payload of a player: {"kind", "player", "colour" (ARGB)}.
    static juce::var playerDragDescription(int player, juce::Colour colour)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty("kind", "jorv.player");
        o->setProperty("player", player);
        o->setProperty("colour", static_cast<juce::int64>(colour.getARGB()));
        return juce::var(o);
    }
    // The player of a "jorv.player" payload (0 when it names none), -1 for anything else.
    static int playerFromDescription(const juce::var& payload)
    {
        const auto* o = payload.getDynamicObject();
        if (o == nullptr || o->getProperty("kind").toString() != "jorv.player")
            return -1;
        return static_cast<int>(o->getProperty("player"));
    }
    // The cell shown blinking as armed (-1, -1: none); false when unchanged.
    bool showArmed(int row, int column)
    {
        if (row == armedRow && column == armedColumn)
            return false;
        armedRow = row;
        armedColumn = column;
        return true;
    }
    bool showPlaying(int row, int column)
    {
        if (row == playingRow && column == playingColumn)
            return false;
        playingRow = row;
        playingColumn = column;
        return true;
    }

    std::function<void(int, int)> onSaveHere;
    std::function<juce::String(int, int, int, jorv::SceneScope)> onDropPlayer;
    std::function<juce::String(int, DropOn, int, const Cells&)> onDropSound;
    std::function<juce::String(double, DropOn, int, const Cells&)> onDropBpm;
    std::function<void(int, int, jorv::SceneScope)> onPressCell;
    std::function<void(int, int)> onCancelPress;
    std::function<void(int, int, int)> onPressSquare;
    std::function<void(int, int, int, int, bool)> onSnapshotCopied; // from, to, copy
    std::function<void()> onClose;
    std::function<bool(const jorv::SceneCell&)> isCellReady;
    std::function<void(int)> onPlayRow;
    std::function<void(int, int)> onShare; // what, index
    std::function<void()> onOpenCommunity;
    std::function<void()> onOpenManual;
    std::function<void(bool)> onFillsSwitched;
    std::function<void(bool)> onFillHeld;
    std::function<void()> onGridChanged;

    jorv::SceneGrid* grid = nullptr;
    int selectedRow = -1;
    int selectedColumn = -1;
    int armedRow = -1;
    int armedColumn = -1;
    int playingRow = -1;
    int playingColumn = -1;
    bool fillFlag = false; // the shown bank has fill notes
};

} // namespace jorv::ui
