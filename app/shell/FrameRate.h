// The main window's frame rate: the display's while anything moves or is to be shown, a slow
// one while nothing is.
//
// The framework ticks every window's frames on a timer of its own, at the display's refresh
// rate (100 Hz where the display tells none), always: each tick wakes its timer thread and
// the message thread, where it hands the window's waiting repaints to the screen and calls
// the frame listeners. Once the interface has found nothing moving for a second, or the
// window cannot be seen, and nothing has asked for a frame for kGraceFrames frames, the
// frames slow to kQuietHz. Whatever asks for a frame (a repaint of the window, a mouse or a
// key on it) brings the display's rate back at once, so a repaint reaches the screen as soon
// as before. The program's own frame listeners look at most every 50 ms, the slow period.
// Plain logic, no framework.
#pragma once

#include <algorithm>

namespace jorv::app {

struct FrameRate {
    static constexpr int kQuietHz = 20;
    // Frames at the display's rate after the last ask, so that a repaint the framework holds
    // back for a paint still under way goes out on one of them.
    static constexpr int kGraceFrames = 5;

    bool slow = false; // the frames run at kQuietHz
    bool asked = false; // something asked for a frame since the last one
    int calmFrames = 0; // frames in a row that found the window quiet and nothing asked

    // A repaint, a mouse or a key: true when the display's rate must come back now.
    bool ask()
    {
        asked = true;
        calmFrames = 0;
        if (!slow)
            return false;
        slow = false;
        return true;
    }

    // A frame came, with the window `quiet` (nothing moves, or it cannot be seen) or not:
    // true when the rate changes.
    bool frame(bool quiet)
    {
        calmFrames = quiet && !asked ? std::min(calmFrames + 1, kGraceFrames) : 0;
        asked = false;
        const bool wanted = calmFrames >= kGraceFrames;
        if (wanted == slow)
            return false;
        slow = wanted;
        return true;
    }

    // The rate to run at: kQuietHz, or 0 for the display's own.
    int hz() const { return slow ? kQuietHz : 0; }
};

} // namespace jorv::app
