// Who does a small periodic look on the message thread: a timer of its own, or a shown
// window's frames.
//
// Waking the message thread costs far more than a quick look at a queue or a flag. The
// framework ticks every window's frames (the display refresh) on the message thread anyway:
// a look that rides them costs no wake of its own. Until frames come, and whenever they stop
// (the window lost its native window), the look's own timer does it at its own pace; while
// they come the timer only checks, four times a second, that they still do. Plain logic.
#pragma once

namespace jorv::app {

struct FramePace {
    static constexpr int kBackstopMs = 250; // the timer's pace while frames look

    int ownMs = 25; // the timer's pace while it looks itself
    bool onFrames = false;
    int frames = 0; // frames since the timer last ticked

    int intervalMs() const { return onFrames ? kBackstopMs : ownMs; }
    // A frame of the followed window came (it looks).
    void frame()
    {
        ++frames;
        onFrames = true;
    }
    // The timer ticked: whether it looks itself (no frame came since its last tick).
    bool tick()
    {
        onFrames = frames > 0;
        frames = 0;
        return !onFrames;
    }
};

} // namespace jorv::app
