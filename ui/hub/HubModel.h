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
inline constexpr int kRestEvery = 30; // the pace at rest: every 30th tick, 250 ms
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
    // The 40 ms slow polls that fell due: one at most, but kRestEvery / kSlowEvery at rest,
    // so that whatever counts slow polls keeps to its time.
    int slowPolls = 0;
};

// One tick's count, standing for `steps` 8 ms ticks (1, kSlowEvery while the timer runs slow,
// kRestEvery at rest): the autosave countdown, then the slow-poll phase. The slow polls stay
// due every 40 ms and the autosave every period, at any pace.
TickDue countTick(Ticks& ticks, int steps = 1);

// The timer's pace: every 8 ms while something moves (a mouse button or key is held, a note
// sounds from the interface, a take records, a controller sends), every 40 ms (each tick
// counting kSlowEvery) once nothing has for a second, and every 250 ms (each tick counting
// kRestEvery) at rest: nothing has moved for a second, the transport does not play, and the
// window cannot be seen, or nothing on it has been repainted or touched for
// kCalmTicksBeforeRest either. The first tick that finds something moving brings the fast
// pace back; a repaint or an input on the window, or the window shown again, ends a rest at
// once (the slow pace again). Each wake of the timer costs far more than the look it makes.
inline constexpr int kQuietTicksBeforeSlow = kTicksPerSecond;
inline constexpr int kCalmTicksBeforeRest = 5 * kTicksPerSecond;
struct Pace {
    int quietTicks = 0; // 8 ms ticks in a row that found nothing moving
    int calmTicks = 0; // of those, the ticks since the last repaint or input on the window
    bool slow = false;
    bool rest = false; // (slow as well)
    // Told by the window: whether it can be seen, and whether something on it was repainted
    // or touched since the last tick.
    bool seen = true;
    bool stirred = false;
    // Told by the window: the transport plays. Slow at most then, never at rest, so that the
    // slow polls that follow the music (meters, playheads, the scene landing, the song) keep
    // to every 40 ms, seen or not.
    bool playing = false;
};
// The 8 ms ticks one tick stands for at the pace: 1, kSlowEvery or kRestEvery.
int stepsOf(const Pace& pace);
// The timer's interval at the pace, in milliseconds.
int intervalMs(const Pace& pace);
// After a tick of `steps` that found something moving or not: true when the interval changed.
bool nextPace(Pace& pace, bool moving, int steps);
// Something on the window was repainted or touched: true when the interval changed (a rest
// of a window that can be seen ended).
bool stir(Pace& pace);
// The window can be seen or not: true when the interval changed (a slow timer rests while
// the window cannot be seen, and the rest ends when it can again).
bool setSeen(Pace& pace, bool seen);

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
