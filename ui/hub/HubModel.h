// The main window's bookkeeping that needs no pixels, as plain values and functions: the
// interface timer's counters, the record buttons, the "DROPPED " prompt, the input badges and
// the files of an older support folder. The main window (MainComponent) keeps these values
// and acts on what they answer.
//
// Message thread only.
#pragma once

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

// One tick's count, standing for `steps` 8 ms ticks (1, or kSlowEvery while the timer runs
// slow): the autosave countdown, then the slow-poll phase. The slow poll stays due every
// 40 ms and the autosave every period, at either pace.
TickDue countTick(Ticks& ticks, int steps = 1);

// The timer's pace: every 8 ms while something moves (the transport plays, a mouse button
// or key is held, a note sounds from the interface, a take records, a controller sends),
// and every 40 ms (each tick counting kSlowEvery) once nothing has for a second. The first
// tick that finds something moving brings the fast pace back.
inline constexpr int kQuietTicksBeforeSlow = kTicksPerSecond;
struct Pace {
    int quietTicks = 0; // 8 ms ticks in a row that found nothing moving
    bool slow = false;
};
// After a tick of `steps` that found something moving or not: true when the pace changed.
bool nextPace(Pace& pace, bool moving, int steps);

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
