// The main window's bookkeeping that needs no pixels, as plain values and functions: the
// interface timer's counters, the landing of a scene payload, the record buttons, the
// "DROPPED " prompt, the input badges and the files of an older support folder. The main
// window (MainComponent) keeps these values and acts on what they answer.
//
// Message thread only.
#pragma once

#include "jorv/engine/SceneGrid.h"
#include "jorv/engine/ScenePayload.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace jorv::ui::hub {

// ---- The interface timer ----

inline constexpr int kTimerHz = 120; // 8 ms ticks
inline constexpr int kSlowEvery = 5; // the slow poll: every fifth tick, 40 ms
inline constexpr int kTicksPerSecond = 120;
inline constexpr int kDefaultAutosaveTicks = 14400; // two minutes

struct Ticks {
    int phase = 0; // 0..4
    std::int64_t slowPolls = 0; // never reset
    int autosaveTicks = kDefaultAutosaveTicks; // 0 or less: no autosave
    int autosaveCount = 0;
};

struct TickDue {
    bool autosave = false; // maybeAutosave runs on this tick
    bool slowPoll = false;
};

// One tick's count: the autosave countdown, then the slow-poll phase.
TickDue countTick(Ticks& ticks);

// ---- Scene landing ----

// The scene state the landing bookkeeping works on (the scene actions own the rest).
struct SceneFlow {
    bool armed = false; // a cell is armed to land
    int armedRow = -1; // its place in the grid; -1, -1 for a cell outside it
    int armedColumn = -1;
    jorv::SceneCell armedCell; // its saved copy
    jorv::SceneScope armedScope = jorv::SceneScope::Whole;
    int playingRow = -1;
    int playingColumn = -1;
    bool fillReturnRequested = false; // go back to the return cell after a fill cell
    jorv::SceneCell returnCell;
    jorv::SceneScope returnScope = jorv::SceneScope::Whole;
    bool fillReturnPending = false; // the fill played, the return cell is armed
    int songRow = -1; // -1: song mode is off
    int songStep = 0;
    int songPendingStep = -1;
    std::optional<std::int64_t> songStepBar; // the bar the current step began on
    int songKeepsBars = -1; // a step, -1 none: the fill bar does not count against it
    bool songArmed = false;
    bool pressUndoPending = false;
    std::int32_t pressUndoLanding = 0; // the landing count the press expects
    std::int32_t landingsSeen = 0; // the engine's landing count last handled
};

// What the landing makes the window do.
struct LandingActions {
    std::function<void()> landPressUndo;
    std::function<void(const jorv::SceneCell&, jorv::SceneScope)> applySceneUi;
    std::function<void()> panelStopsArmed; // the scenes panel shows no armed cell
    std::function<void(int, int)> panelShowsPlaying; // -1, -1: none
    // Arms the return cell for a bar.
    std::function<void(const jorv::SceneCell&, jorv::SceneScope, std::int64_t)> armReturn;
    std::function<void(const std::string&)> log;
};

// The transport as a landing sees it.
struct LandingClock {
    bool playing = false;
    std::int64_t bar = 0; // the current bar
};

// Handles one change of the engine's landing count (already known to differ from
// flow.landingsSeen). `landedIsFill` tells whether the grid's cell at the armed row and
// column is a fill cell.
void landScene(
    SceneFlow& flow, std::int32_t landings, const LandingClock& clock, bool landedIsFill, const LandingActions& act);

// ---- Record buttons ----

struct RecordShow {
    bool waiting = false;
    bool recording = false;
    int count = 0;
    bool operator==(const RecordShow&) const = default;
};

// A record button's display for `strip`: the recorder's state (the MIDI recorder's when
// `midi`, else the audio take recorder's) and its count-in beat, for the strip armed for a
// take.
RecordShow recordShow(int state, int countInBeat, bool midi, int armedStrip, int strip);

// ---- The dropped-block prompt ----

// The prompt is said again only when the count goes from zero to non-zero or back.
inline bool droppedPromptAgain(std::int64_t shown, std::int64_t now)
{
    return (shown == 0) != (now == 0);
}

// ---- Input badges ----

// "A3" or "A3+4" for a link of its own with a valid source (first channel * 2 + stereo);
// empty for a link that follows the default source or resolves to none.
juce::String audioBadge(bool followsDefault, std::int32_t resolved);
// "M10", "M*" for any channel, empty with no route (-1).
juce::String midiBadge(std::int32_t route);

// ---- Files of an older support folder ----

// Copies the files directly in `legacy` (not its sub-folders) into `support`, each under its
// own name and only where `support` has no file of that name; nothing is deleted. Nothing
// happens when the two are the same folder (letter case aside) or `legacy` is no folder.
void copyLegacyFiles(const juce::File& legacy, const juce::File& support);

} // namespace jorv::ui::hub
