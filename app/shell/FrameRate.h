// The main window's frame rate: the display's while anything moves or is to be shown, a slow
// one while nothing is, none at rest.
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
// The program's own frame listeners look at most every 50 ms, the slow period; while the
// frames stop, their timers look instead (see FramePace). Plain logic, no framework.
#pragma once

#include <algorithm>

namespace jorv::app {

struct FrameRate {
    static constexpr int kQuietHz = 20;
    static constexpr int kStopped = -1; // hz() while the frames stop
    // Frames at the display's rate after the last ask, so that a repaint the framework holds
    // back for a paint still under way goes out on one of them.
    static constexpr int kGraceFrames = 5;

    bool slow = false; // the frames run at kQuietHz
    bool stopped = false; // no frames until something asks
    bool asked = false; // something asked for a frame since the last one
    int calmFrames = 0; // frames in a row that found the window quiet and nothing asked

    // A repaint, a mouse or a key: true when the display's rate must come back now.
    bool ask()
    {
        asked = true;
        calmFrames = 0;
        if (!slow && !stopped)
            return false;
        slow = false;
        stopped = false;
        return true;
    }

    // A frame came, with the window `quiet` (nothing moves, or it cannot be seen) or not, and
    // `resting` (it cannot be seen, or the interface rests) or not: true when the rate changes.
    bool frame(bool quiet, bool resting = false)
    {
        calmFrames = quiet && !asked ? std::min(calmFrames + 1, kGraceFrames) : 0;
        asked = false;
        const bool calm = calmFrames >= kGraceFrames;
        const bool wantSlow = calm && !resting;
        const bool wantStopped = calm && resting;
        if (wantSlow == slow && wantStopped == stopped)
            return false;
        slow = wantSlow;
        stopped = wantStopped;
        return true;
    }

    // The rate to run at: kQuietHz, kStopped, or 0 for the display's own.
    int hz() const { return stopped ? kStopped : slow ? kQuietHz : 0; }
};

} // namespace jorv::app
