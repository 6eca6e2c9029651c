/*
 * Connects controller events, the overlay and the scene grid through the target registry. Start-up
 * runs buildTargets and then readMap, whose button test looks targets up by id. After that apply
 * takes each event: it either finishes a learn begun by armLearn or passes the routed values to
 * registry.apply, which reaches the functions registered here. The pad functions share
 * padOriginRow and padOriginCol, which turn a pad position into a scene cell for presses, for the
 * window on the grid and for the lights.
 */
#include "ui/mapping/MappingFlow.h"

#include "app/Diagnostics.h"
#include "ui/mapping/MapOverlay.h"

#include <algorithm>
#include <string_view>

namespace jorv::ui {
namespace {

bool idStartsWith(const std::string& s, std::string_view prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

MappingFlow::MappingFlow(Rig& r, MapRegistry& targets, SceneGrid& g, MappingHost& h)
    : rig(r)
    , map(r.midiMap)
    , router(r.midiRouter)
    , registry(targets)
    , grid(g)
    , host(h)
{
}

// ---- Targets and the map ----

void MappingFlow::buildTargets()
{
    // Has to come before registerSelectedChannel, which copies the "s0." targets it finds
    // registered at that moment.
    host.registerBarAndStripTargets(registry);
    registerSelectedChannel();
    registerPlayerMixTargets();
    host.registerPanelTargets(registry);
    registerPadGrid();
    host.registerSceneTargets(registry);
    registry.addValue(
        "mod.shift", "SHIFT", "MODIFIERS", TargetKind::Toggle, [this](float v) { shiftHeld = v >= 0.5f; },
        [this] { return shiftHeld ? 1.0f : 0.0f; }, nullptr);
}

// The selected channel mirrors exactly what strip 0 registered, acting on the strip at the
// selected position through the registry (so that strip's own kind rules run again); then
// the channel selection and the edit window.
void MappingFlow::registerSelectedChannel()
{
    // Copied out first, because adding to the registry while walking through it could invalidate
    // the iteration.
    std::vector<MapTarget> twins;
    for (const auto& t : registry.all())
        if (idStartsWith(t.id, "s0."))
            twins.push_back(t);
    for (const auto& t : twins) {
        // Drops the three characters "s0.": "s0.level" gives "level", registered as "sel.level".
        // With strip 4 selected, a move of it goes to "s4.level".
        const std::string rest = t.id.substr(3);
        MapTarget sel;
        sel.id = "sel." + rest;
        sel.label = t.label;
        sel.group = "SELECTED CHANNEL";
        sel.kind = t.kind;
        sel.set = [this, rest](float v) {
            // The strip is asked for at each call, so one binding follows the selection with no
            // new registration. A strip without such a target ignores the move.
            const std::string id = "s" + std::to_string(host.selectedStrip()) + "." + rest;
            if (registry.find(id) != nullptr)
                registry.apply(id, v);
        };
        sel.get = [this, rest]() -> float {
            const auto* own = registry.find("s" + std::to_string(host.selectedStrip()) + "." + rest);
            // A strip that lacks the target or its getter reads as 0.
            return own != nullptr && own->get ? std::clamp(own->get(), 0.0f, 1.0f) : 0.0f;
        };
        registry.add(std::move(sel));
    }

    for (int n = 1; n <= kStrips; ++n)
        registry.addValue(
            "focus." + std::to_string(n), "SELECT CHANNEL " + std::to_string(n), "SELECTED CHANNEL", TargetKind::Toggle,
            [this, n](float v) {
                // Values below 0.5 are ignored, so releasing a button does not change the
                // selection. The number in the id counts from 1, the strip from 0: "focus.3"
                // selects strip 2.
                if (v >= 0.5f)
                    host.selectPlayer(n - 1);
            },
            [this, n] { return host.selectedStrip() == n - 1 ? 1.0f : 0.0f; }, nullptr);
    registry.addValue(
        "win.edit", "EDIT WINDOW", "SELECTED CHANNEL", TargetKind::Toggle,
        [this](float v) {
            // The host offers only a toggle, so it is called just when the wanted state differs
            // from the present one: 1 with the window open does nothing, 1 with it closed opens
            // it.
            if ((v >= 0.5f) == !host.editOpen())
                host.toggleEditWindow();
        },
        [this] { return host.editOpen() ? 1.0f : 0.0f; }, nullptr);
}

// Every player's pan, mute and solo.
void MappingFlow::registerPlayerMixTargets()
{
    for (int n = 1; n <= Engine::kPlayers; ++n) {
        // The functions below keep this raw pointer, so the engine's players have to outlive the
        // registry's use of them.
        auto* state = rig.engine.players[static_cast<std::size_t>(n - 1)].get();
        const std::string id = "p" + std::to_string(n);
        const std::string label = "PLAYER " + std::to_string(n);
        registry.addValue(
            id + ".pan", label + " PAN", "MIXER", TargetKind::value,
            [state](float x) { state->pan.set(x * 2.0f - 1.0f); }, [state] { return state->pan.get() * 0.5f + 0.5f; },
            nullptr);
        registry.addValue(
            id + ".mute", label + " MUTE", "MIXER", TargetKind::toggle,
            [state](float x) { state->mute.set(x >= 0.5f); }, [state] { return state->mute.get() ? 1.0f : 0.0f; },
            nullptr);
        registry.addValue(
            id + ".solo", label + " SOLO", "MIXER", TargetKind::toggle,
            [state](float x) { state->solo.set(x >= 0.5f); }, [state] { return state->solo.get() ? 1.0f : 0.0f; },
            nullptr);
    }
}

// The 8 x 8 pads over the scene grid, then the arrows that move them.
void MappingFlow::registerPadGrid()
{
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            registry.addAction("g.pad." + std::to_string(row) + "." + std::to_string(col),
                "PAD " + std::to_string(row + 1) + "-" + std::to_string(col + 1), "SCENES GRID",
                [this, row, col] { pressPad(row, col); });
    struct Arrow {
        const char* id;
        const char* label;
        int rows, cols;
    };
    static constexpr Arrow kArrows[] = {{"g.up", "GRID UP", -1, 0}, {"g.down", "GRID DOWN", 1, 0},
        {"g.left", "GRID LEFT", 0, -1}, {"g.right", "GRID RIGHT", 0, 1}};
    // The arrow is captured by value, since the loop's reference is gone when the action runs.
    for (const auto& a : kArrows)
        registry.addAction(a.id, a.label, "SCENES GRID", [this, a] { movePadOrigin(a.rows, a.cols); });
}

void MappingFlow::readMap()
{
    // Looks the target up at the time of the call; an id that is not registered does not count as
    // a button.
    map.setButtonTest([this](const std::string& id) {
        const auto* t = registry.find(id);
        return t != nullptr && t->targetKind() != TargetKind::Value;
    });
    map.load();
    router.setMap(&map);
}

void MappingFlow::apply(const MidiMap::Event& event)
{
    // Both are noted before routing, because route can end the learn, and the comparison below is
    // how its completion is noticed.
    const bool wasLearning = map.learning;
    const std::string learned = map.learnTarget;
    map.route(
        event,
        [this](const std::string& id) {
            const auto* t = registry.find(id);
            return t != nullptr && t->get ? std::clamp(t->get(), 0.0f, 1.0f) : 0.0f;
        },
        applied);
    if (wasLearning && !map.learning) {
        // The event only taught the binding: it moves nothing. Shift and the cues are held,
        // not toggled.
        for (auto& b : map.bindings)
            if (b.target == "mod.shift") {
                b.press = MidiMap::PressMode::Momentary;
                break;
            }
        for (auto& b : map.bindings)
            if (b.target.size() >= 5 && b.target.compare(b.target.size() - 4, 4, ".cue") == 0)
                b.press = MidiMap::PressMode::Momentary;
        map.save();
        diag::log("midi map: learned " + juce::String(learned) + " from " + juce::String(map.labelForTarget(learned)));
        // The binding learned may be the first on a pad, which makes the window appear on the
        // grid.
        refreshPadWindow();
        if (auto* overlay = host.overlay())
            overlay->setArmed({});
        return;
    }
    for (const auto& a : applied)
        registry.apply(a.target, a.value);
}

// ---- Map mode and learning ----

void MappingFlow::armLearn(const std::string& id)
{
    if (id.empty())
        return;
    // The map is armed even when there is no overlay; the overlay only shows it.
    map.arm(id);
    diag::log("midi map: learn " + juce::String(id));
    if (auto* overlay = host.overlay())
        overlay->setArmed(id);
}

// The next controller move must not overwrite a mapping the user no longer meant to make.
void MappingFlow::cancelLearn()
{
    if (map.learning || map.learnArmed.get())
        map.disarm();
}

void MappingFlow::unmap(const std::string& id)
{
    map.clearTarget(id);
    map.save();
    diag::log("midi map: unmapped " + juce::String(id));
}

void MappingFlow::setMapMode(bool on)
{
    auto* overlay = host.overlay();
    if (overlay == nullptr)
        return;
    if (on) {
        // Comes first, because it makes the overlay visible and willing to take focus, which the
        // two calls after it need.
        overlay->setMapMode(true);
        overlay->toFront(true);
        overlay->grabKeyboardFocus();
        diag::log("midi map: map mode on");
        return;
    }
    // Leaving with a learn still open would let the next controller move bind a control, and the
    // overlay's own setMapMode clears only its display.
    if (map.learning)
        map.disarm();
    overlay->setMapMode(false);
    // Stays in front for the ghosts, but without taking the keyboard, which goes back to the
    // window at the end.
    overlay->toFront(false);
    map.save();
    diag::log("midi map: map mode off");
    host.focusWindow();
}

void MappingFlow::selectedChannelMoved()
{
    // Under Jump each binding acts at once. Otherwise each one loses its engaged flag, including
    // those on targets outside the selected channel.
    const bool jump = map.takeover == MidiMap::Takeover::Jump;
    for (auto& b : map.bindings)
        b.engaged = jump;
}

// ---- The pad grid ----

void MappingFlow::pressPad(int row, int col)
{
    const int r = padOriginRow + row;
    const int c = padOriginCol + col;
    // The pads can reach past a small grid, and those outside it do nothing. With the origin at
    // row 4, pad row 2 means scene row 6.
    if (r < 0 || c < 0 || r >= grid.rowCount() || c >= grid.colCount())
        return;
    const auto* cell = grid.cellAt(r, c);
    if (cell != nullptr && cell->occupied)
        host.armScene(r, c, shiftHeld ? SceneScope::Players : SceneScope::Whole);
    else
        host.captureScene(r, c);
}

void MappingFlow::movePadOrigin(int rows, int cols)
{
    // The last origin that keeps the window inside the grid: 20 rows and 8 pad rows give 12. A
    // grid smaller than the window gives 0, so the clamp range stays valid.
    const int maxRow = std::max(0, grid.rowCount() - map.padRows);
    const int maxCol = std::max(0, grid.colCount() - map.padCols);
    const int row = std::clamp(padOriginRow + rows, 0, maxRow);
    const int col = std::clamp(padOriginCol + cols, 0, maxCol);
    if (row == padOriginRow && col == padOriginCol)
        return;
    padOriginRow = row;
    padOriginCol = col;
    refreshPadWindow();
}

void MappingFlow::refreshPadWindow()
{
    const bool mapped = std::any_of(
        map.bindings.begin(), map.bindings.end(), [](const auto& b) { return idStartsWith(b.target, "g.pad."); });
    if (!mapped) {
        host.showPadWindow(0, 0, 0, 0);
        return;
    }
    // The grid may have shrunk since the origin was set: with 8 pad rows, an origin of 12 on a
    // grid now 10 rows high goes back to 2.
    padOriginRow = std::clamp(padOriginRow, 0, std::max(0, grid.rowCount() - map.padRows));
    padOriginCol = std::clamp(padOriginCol, 0, std::max(0, grid.colCount() - map.padCols));
    host.showPadWindow(padOriginRow, padOriginCol, map.padRows, map.padCols);
}

// Takes scene coordinates, with the origin already added. A cell outside the grid comes back with
// `inside` false and the other fields at their defaults.
pads::PadCell MappingFlow::padCell(int row, int col) const
{
    pads::PadCell cell;
    cell.inside = row >= 0 && col >= 0 && row < grid.rowCount() && col < grid.colCount();
    if (!cell.inside)
        return cell;
    const auto marks = host.gridMarks();
    cell.armed = row == marks.armedRow && col == marks.armedCol;
    cell.live = row == marks.liveRow && col == marks.liveCol;
    const auto* c = grid.cellAt(row, col);
    cell.occupied = c != nullptr && c->occupied;
    return cell;
}

void MappingFlow::refreshPadLights(std::int64_t polls)
{
    if (map.bindings.empty())
        return;
    for (const auto& b : map.bindings) {
        if (b.ctrl.type != MidiMap::CtrlType::Note || !idStartsWith(b.target, "g.pad."))
            continue;
        const auto pad = pads::padOfTarget(b.target);
        if (!pad)
            continue;
        const int velocity = pads::padVelocity(padCell(padOriginRow + pad->first, padOriginCol + pad->second), polls);
        // Eight pads to a row, so pad 2, 3 uses slot 19. Only a changed velocity is sent, which
        // keeps the 40 ms polls from flooding the output. Slots start at 0, so a pad that begins
        // at velocity 0 sends nothing.
        auto& lit = padLit[static_cast<std::size_t>(pad->first * 8 + pad->second)];
        if (velocity == lit)
            continue;
        lit = velocity;
        // A binding stored with channel 0 is answered on channel 1.
        router.sendFeedback(b.ctrl.channel == 0 ? 1 : b.ctrl.channel, b.ctrl.number, velocity);
    }
}

// ---- The start-up hooks' MIDI ----

void MappingFlow::playHookMidi(std::shared_ptr<const std::vector<hooks::MapMidiItem>> items, int looks)
{
    // Each look uses up one of `looks`; when they run out, the items are played even if no take is
    // recording.
    if (looks > 0 && !rig.isMasterRecording()) {
        // A delayed call cannot be cancelled, so it holds a weak token that expires with the flow
        // and does nothing afterwards. The shared pointer keeps the items alive meanwhile.
        juce::Timer::callAfterDelay(50, [this, token = std::weak_ptr<bool>(alive), items, looks] {
            if (!token.expired())
                playHookMidi(items, looks - 1);
        });
        return;
    }
    playHookMidiFrom(items, 0);
}

// Sends the items from `from` on into the router's input, up to a pause, then the rest after
// it.
void MappingFlow::playHookMidiFrom(std::shared_ptr<const std::vector<hooks::MapMidiItem>> items, std::size_t from)
{
    for (std::size_t i = from; i < items->size(); ++i) {
        const auto& item = (*items)[i];
        if (item.waitMs > 0) {
            // An item with a wait sends no message of its own, and playing resumes at the one
            // after it. For a note, a 100 ms wait and a note, the second call starts at index 2.
            juce::Timer::callAfterDelay(item.waitMs, [this, token = std::weak_ptr<bool>(alive), items, i] {
                if (!token.expired())
                    playHookMidiFrom(items, i + 1);
            });
            return;
        }
        router.handleMessage(0, hooks::mapMidiMessage(item));
    }
    // The messages reach their targets through the router and later mapping events, so the log
    // waits 200 ms for them to be applied. An empty list comes here directly.
    juce::Timer::callAfterDelay(200, [this, token = std::weak_ptr<bool>(alive)] {
        if (!token.expired())
            logHookMidiPlayed();
    });
}

void MappingFlow::logHookMidiPlayed() const
{
    juce::String line = "midi map: hook played";
    for (const auto& b : map.bindings) {
        const auto* t = registry.find(b.target);
        // Read unclamped, unlike in apply, so the log shows exactly what the getter returns; a
        // target that is unknown or has no getter shows 0.
        const float value = t != nullptr && t->get ? t->get() : 0.0f;
        line << ", " << juce::String(b.target) << " " << juce::String(value, 3);
    }
    diag::log(line);
}

} // namespace jorv::ui
