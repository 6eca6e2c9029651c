// Who does a small periodic look on the message thread: a timer of its own, or a shown
// window's frames.
//
// Waking the message thread costs far more than a quick look at a queue or a flag. The
// framework ticks every window's frames (the display refresh) on the message thread anyway:
// a look that rides them costs no wake of its own. Until frames come, and whenever they stop
// (the window lost its native window), the look's own timer does it at its own pace; while
// they come the timer only checks, four times a second, that they still do. While the frames
// are stopped on purpose because nothing moves (`pause`), the timer looks itself at that slow
// pace. Plain logic.
#pragma once

namespace jorv::app {

struct FramePace {
    static constexpr int kBackstopMs = 250; // the timer's pace while frames look, or rest

    int ownMs = 25; // the timer's pace while it looks itself
    bool onFrames = false;
    bool paused = false; // the frames were stopped on purpose: the timer looks at kBackstopMs
    int frames = 0; // frames since the timer last ticked

    int intervalMs() const { return onFrames || paused ? kBackstopMs : ownMs; }
    // A frame of the followed window came (it looks).
    void frame()
    {
        ++frames;
        onFrames = true;
    }
    // The followed window's frames were stopped on purpose until something wants them again
    // (`on`), or they run again.
    void pause(bool on) { paused = on; }
    // The timer ticked: whether it looks itself (no frame came since its last tick).
    bool tick()
    {
        onFrames = frames > 0;
        frames = 0;
        return !onFrames;
    }
};

} // namespace jorv::app
