// MIDI mapping's side of the main window: every mappable control of the window registered in
// its fixed order (the order the overlay's hit test and the mapping page rely on), controller
// events turned into control moves and learns, map mode, the selected channel, and the
// controller's pad grid shown on the scene grid and lit after the cells under it.
#include "ui/hub/MainComponent.h"

#include "app/Diagnostics.h"
#include "app/MidiRouter.h"
#include "ui/edit/EditWindow.h"
#include "ui/mapping/MapOverlay.h"
#include "ui/mapping/PadLights.h"
#include "ui/master/MasterBar.h"
#include "ui/master/MasterFxBar.h"
#include "ui/scenes/ScenesPanel.h"
#include "ui/strips/StripComponent.h"

#include <algorithm>

namespace {

bool startsWith(const std::string& s, std::string_view prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

void MainComponent::buildMapTargets()
{
    auto& r = mapRegistry;
    masterBar->registerMapTargets(r);
    for (int i = 0; i < kStrips; ++i)
        strips[static_cast<std::size_t>(i)]->registerMapTargets(
            r, "s" + std::to_string(i) + ".", "SCREEN POSITION " + std::to_string(i + 1));

    // The selected channel book.mirrors exactly what strip 0 registered, acting on the strip at the
    // selected position through the registry (so that strip's own kind rules run again).
    std::vector<jorv::ui::MapTarget> twins;
    for (const auto& t : r.all())
        if (startsWith(t.id, "s0."))
            twins.push_back(t);
    for (const auto& t : twins) {
        const std::string rest = t.id.substr(3);
        jorv::ui::MapTarget sel;
        sel.id = "sel." + rest;
        sel.label = t.label;
        sel.group = "SELECTED CHANNEL";
        sel.kind = t.kind;
        sel.set = [this, rest](float v) {
            const std::string id = "s" + std::to_string(focusSlot) + "." + rest;
            if (mapRegistry.find(id) != nullptr)
                mapRegistry.apply(id, v);
        };
        sel.get = [this, rest]() -> float {
            const auto* own = mapRegistry.find("s" + std::to_string(focusSlot) + "." + rest);
            return own != nullptr && own->get ? std::clamp(own->get(), 0.0f, 1.0f) : 0.0f;
        };
        r.add(std::move(sel));
    }

    for (int n = 1; n <= kStrips; ++n)
        r.addValue(
            "focus." + std::to_string(n), "SELECT CHANNEL " + std::to_string(n), "SELECTED CHANNEL",
            jorv::ui::TargetKind::Toggle,
            [this, n](float v) {
                if (v >= 0.5f)
                    selectPlayer(n - 1);
            },
            [this, n] { return focusSlot == n - 1 ? 1.0f : 0.0f; }, nullptr);
    r.addValue(
        "win.edit", "EDIT WINDOW", "SELECTED CHANNEL", jorv::ui::TargetKind::Toggle,
        [this](float v) {
            if ((v >= 0.5f) == !editOpen())
                toggleEditWindow();
        },
        [this] { return editOpen() ? 1.0f : 0.0f; }, nullptr);

    registerMixerTargets();
    registerDjKeyTargets();
    registerChordTargets();
    if (editWindow != nullptr)
        editWindow->synthPages.registerMapTargets(r, [this]() -> jorv::PlayerState* {
            const int p = playerOf(focusSlot);
            return p >= 0 && p < kPlayers ? engine.players[static_cast<std::size_t>(p)].get() : nullptr;
        });
    if (masterFxBar != nullptr)
        masterFxBar->registerMapTargets(r);

    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            r.addAction("g.pad." + std::to_string(row) + "." + std::to_string(col),
                "PAD " + std::to_string(row + 1) + "-" + std::to_string(col + 1), "SCENES GRID",
                [this, row, col] { pressPad(row, col); });
    struct Arrow {
        const char* id;
        const char* label;
        int rows, cols;
    };
    static constexpr Arrow kArrows[] = {{"g.up", "GRID UP", -1, 0}, {"g.down", "GRID DOWN", 1, 0},
        {"g.left", "GRID LEFT", 0, -1}, {"g.right", "GRID RIGHT", 0, 1}};
    for (const auto& a : kArrows)
        r.addAction(a.id, a.label, "SCENES GRID", [this, a] { movePadOrigin(a.rows, a.cols); });

    if (scenesPanel != nullptr)
        scenesPanel->registerMapTargets(r);
    r.addValue(
        "mod.shift", "SHIFT", "MODIFIERS", jorv::ui::TargetKind::Toggle, [this](float v) { shiftHeld = v >= 0.5f; },
        [this] { return shiftHeld ? 1.0f : 0.0f; }, nullptr);
}

// A pad of the controller's grid acts on the scene cell under it: an occupied cell is armed for
// the next bar (its MIDI only while shift is held), an empty one takes the current moment.
void MainComponent::pressPad(int row, int col)
{
    const int r = padOriginRow + row;
    const int c = padOriginCol + col;
    if (r < 0 || c < 0 || r >= sceneGrid.rowCount() || c >= sceneGrid.colCount())
        return;
    const auto* cell = sceneGrid.cellAt(r, c);
    if (cell != nullptr && cell->occupied)
        armScene(r, c, shiftHeld ? jorv::SceneScope::Players : jorv::SceneScope::Whole, -1, nullptr);
    else
        captureSceneInto(r, c);
}

void MainComponent::movePadOrigin(int rows, int cols)
{
    const int maxRow = std::max(0, sceneGrid.rowCount() - midiMap.padRows);
    const int maxCol = std::max(0, sceneGrid.colCount() - midiMap.padCols);
    const int row = std::clamp(padOriginRow + rows, 0, maxRow);
    const int col = std::clamp(padOriginCol + cols, 0, maxCol);
    if (row == padOriginRow && col == padOriginCol)
        return;
    padOriginRow = row;
    padOriginCol = col;
    refreshPadWindow();
}

void MainComponent::applyMapEvent(const jorv::ui::MidiMap::Event& event)
{
    const bool wasLearning = midiMap.learning;
    const std::string learned = midiMap.learnTarget;
    midiMap.route(
        event,
        [this](const std::string& id) {
            const auto* t = mapRegistry.find(id);
            return t != nullptr && t->get ? std::clamp(t->get(), 0.0f, 1.0f) : 0.0f;
        },
        mapApplied);
    if (wasLearning && !midiMap.learning) {
        // The event only taught the binding: it moves nothing.
        for (auto& b : midiMap.bindings)
            if (b.target == "mod.shift") {
                b.press = jorv::ui::MidiMap::PressMode::Momentary;
                break;
            }
        for (auto& b : midiMap.bindings)
            if (b.target.size() >= 5 && b.target.compare(b.target.size() - 4, 4, ".cue") == 0)
                b.press = jorv::ui::MidiMap::PressMode::Momentary;
        midiMap.save();
        jorv::ui::diag::log(
            "midi map: learned " + juce::String(learned) + " from " + juce::String(midiMap.labelForTarget(learned)));
        refreshPadWindow();
        if (mapOverlay != nullptr)
            mapOverlay->setArmed({});
        return;
    }
    for (const auto& a : mapApplied)
        mapRegistry.apply(a.target, a.value);
}

void MainComponent::armMapLearn(const std::string& id)
{
    if (id.empty())
        return;
    midiMap.arm(id);
    jorv::ui::diag::log("midi map: learn " + juce::String(id));
    if (mapOverlay != nullptr)
        mapOverlay->setArmed(id);
}

// Cancels a learn that is armed (the overlay's Escape or a click on empty space): the next
// controller move must not overwrite a mapping the user no longer meant to make.
void MainComponent::cancelMapLearn()
{
    if (midiMap.learning || midiMap.learnArmed.get())
        midiMap.disarm();
}

void MainComponent::setMapMode(bool on)
{
    if (mapOverlay == nullptr)
        return;
    if (on) {
        mapOverlay->setMapMode(true);
        mapOverlay->toFront(true);
        mapOverlay->grabKeyboardFocus();
        jorv::ui::diag::log("midi map: map mode on");
        return;
    }
    if (midiMap.learning)
        midiMap.disarm();
    mapOverlay->setMapMode(false);
    mapOverlay->toFront(false);
    midiMap.save();
    jorv::ui::diag::log("midi map: map mode off");
    grabKeyboardFocus();
}

void MainComponent::setFocusSlot(int slot)
{
    slot = std::clamp(slot, 0, kStrips - 1);
    if (slot == focusSlot && strips[static_cast<std::size_t>(slot)]->focused)
        return;
    // Keys held on the computer keyboard end before the keyboard plays another player.
    keyboard->endNotes();
    focusSlot = slot;
    for (int s = 0; s < kStrips; ++s)
        if (auto* strip = strips[static_cast<std::size_t>(s)].get())
            strip->setFocused(s == focusSlot);
    retargetMidi();
    // Under pickup every absolute control picks the new channel's values up before it moves them.
    const bool jump = midiMap.takeover == jorv::ui::MidiMap::Takeover::Jump;
    for (auto& b : midiMap.bindings)
        b.engaged = jump;
}

void MainComponent::refreshPadWindow()
{
    if (scenesPanel == nullptr)
        return;
    auto& panel = *scenesPanel;
    const bool mapped = std::any_of(
        midiMap.bindings.begin(), midiMap.bindings.end(), [](const auto& b) { return startsWith(b.target, "g.pad."); });
    if (!mapped) {
        if (panel.padFirstRow != 0 || panel.padFirstCol != 0 || panel.padRows != 0 || panel.padCols != 0) {
            panel.padFirstRow = panel.padFirstCol = panel.padRows = panel.padCols = 0;
            panel.repaint();
        }
        return;
    }
    padOriginRow = std::clamp(padOriginRow, 0, std::max(0, sceneGrid.rowCount() - midiMap.padRows));
    padOriginCol = std::clamp(padOriginCol, 0, std::max(0, sceneGrid.colCount() - midiMap.padCols));
    if (panel.padFirstRow == padOriginRow && panel.padFirstCol == padOriginCol && panel.padRows == midiMap.padRows
        && panel.padCols == midiMap.padCols)
        return;
    panel.padFirstRow = padOriginRow;
    panel.padFirstCol = padOriginCol;
    panel.padRows = midiMap.padRows;
    panel.padCols = midiMap.padCols;
    panel.repaint();
}

jorv::ui::pads::PadCell MainComponent::padCell(int row, int col) const
{
    jorv::ui::pads::PadCell cell;
    cell.inside = row >= 0 && col >= 0 && row < sceneGrid.rowCount() && col < sceneGrid.colCount();
    if (!cell.inside)
        return cell;
    const auto& m = scenes->marks;
    cell.armed = row == m.armedRow && col == m.armedCol;
    cell.live = row == m.liveRow && col == m.liveCol;
    const auto* c = sceneGrid.cellAt(row, col);
    cell.occupied = c != nullptr && c->occupied;
    return cell;
}

void MainComponent::refreshPadLights()
{
    if (midiMap.bindings.empty())
        return;
    for (const auto& b : midiMap.bindings) {
        if (b.ctrl.type != jorv::ui::MidiMap::CtrlType::Note || !startsWith(b.target, "g.pad."))
            continue;
        const auto pad = jorv::ui::pads::padOfTarget(b.target);
        if (!pad)
            continue;
        const int velocity = jorv::ui::pads::padVelocity(
            padCell(padOriginRow + pad->first, padOriginCol + pad->second), ticks.slowPolls);
        auto& lit = padLit[static_cast<std::size_t>(pad->first * 8 + pad->second)];
        if (velocity == lit)
            continue;
        lit = velocity;
        if (midiRouter != nullptr)
            midiRouter->sendFeedback(b.ctrl.channel == 0 ? 1 : b.ctrl.channel, b.ctrl.number, velocity);
    }
}
