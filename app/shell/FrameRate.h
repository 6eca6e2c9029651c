// The main window's frame rate: the display's while anything moves or is to be shown, one
// frame after each of the interface timer's slow ticks while only those ticks repaint, a slow
// rate while nothing is, none at rest.
//
// The framework ticks every window's frames on a timer of its own, at the display's refresh
// rate (100 Hz where the display tells none), always: each tick wakes its timer thread and
// the message thread, where it hands the window's waiting repaints to the screen and calls
// the frame listeners. Once the interface has found nothing moving for a second, or the
// window cannot be seen, and nothing has asked for a frame for kGraceFrames frames, the
// frames slow to kQuietHz; when the window cannot be seen, or the interface rests (nothing
// moved or was repainted for seconds), they stop. Whatever asks for a frame (a repaint of
// the window, a mouse or a key on it, a part of it to be drawn again, the window shown again)
// brings the display's rate back at once, so a repaint reaches the screen as soon as before.
//
// While the interface timer ticks at its slow pace (every 41 ms, as while the music plays)
// and, for kGraceFrames frames, only its ticks have asked, the frames follow the ticks: a
// tick's first repaint asks for one frame at once (kTickFrameHz, a millisecond later, or in
// the same wake when the tick takes longer), which shows everything the tick repainted, and
// then they wait at kQuietHz for the next tick. What moves with the ticks moves as often as
// before, each step shown as soon after its tick, on a quarter of the frames. The program's
// own frame listeners look at most every 50 ms, the slow period; while the frames stop, their
// timers look instead (see FramePace). Plain logic, no framework.
#pragma once

#include <algorithm>

namespace jorv::app {

struct FrameRate {
    static constexpr int kQuietHz = 20;
    // The one frame a slow tick asks for: its timer's shortest interval.
    static constexpr int kTickFrameHz = 1000;
    static constexpr int kStopped = -1; // hz() while the frames stop
    // Frames at the display's rate after the last ask, so that a repaint the framework holds
    // back for a paint still under way goes out on one of them.
    static constexpr int kGraceFrames = 5;

    bool slow = false; // the frames run at kQuietHz
    bool stopped = false; // no frames until something asks
    bool followsTicks = false; // a frame after each slow tick, kQuietHz between
    bool tickFrameDue = false; // (following the ticks) a tick asked for its frame
    bool asked = false; // something asked for a frame since the last one
    bool askedOffTick = false; // of those, something other than a slow tick of the interface
    int calmFrames = 0; // frames in a row that found the window quiet and nothing asked
    int tickFrames = 0; // frames in a row that found the window quiet and only slow ticks asked

    // A repaint, a mouse or a key, or (`onSlowTick`) a repaint the interface timer's tick made
    // at its slow pace: true when the rate must change now, to the display's, or for a tick's
    // frame while the frames follow the ticks, are slow or stopped.
    bool ask(bool onSlowTick = false)
    {
        asked = true;
        calmFrames = 0;
        if (!onSlowTick) {
            askedOffTick = true;
            tickFrames = 0;
        }
        const bool follow = onSlowTick && (followsTicks || slow || stopped);
        if (follow == followsTicks && (!follow || tickFrameDue) && !slow && !stopped)
            return false;
        followsTicks = follow;
        tickFrameDue = follow;
        slow = false;
        stopped = false;
        return true;
    }

    // A frame came, with the window `quiet` (nothing moves, or it cannot be seen) or not, and
    // `resting` (it cannot be seen, or the interface rests) or not: true when the rate changes.
    bool frame(bool quiet, bool resting = false)
    {
        calmFrames = quiet && !asked ? std::min(calmFrames + 1, kGraceFrames) : 0;
        tickFrames = quiet && !askedOffTick ? std::min(tickFrames + 1, kGraceFrames) : 0;
        asked = false;
        askedOffTick = false;
        const int before = hz();
        const bool calm = calmFrames >= kGraceFrames;
        slow = calm && !resting;
        stopped = calm && resting;
        followsTicks = !calm && tickFrames >= kGraceFrames;
        tickFrameDue = false;
        return hz() != before;
    }

    // The rate to run at: kQuietHz, kTickFrameHz, kStopped, or 0 for the display's own.
    int hz() const
    {
        if (stopped)
            return kStopped;
        if (followsTicks)
            return tickFrameDue ? kTickFrameHz : kQuietHz;
        return slow ? kQuietHz : 0;
    }
};

} // namespace jorv::app
