// Keeps X events from waiting unseen in the X library's queue.
//
// On Linux the framework's message loop reads the X connection only when its socket turns
// readable. But every call that waits for the server's reply (the pointer and focus queries
// the timers make, the syncs of painting and window changes) first reads whatever events have
// arrived into the X library's own queue, where the loop never looks: such an event (a window
// manager's close request, a click) then waits until a later event makes the socket readable
// again. On a busy message thread this happens often, and on a quiet window no later event
// may come at all: a close request was left unanswered for good.
//
// `XEventWake` looks at the length of that queue on the message thread (without reading the
// socket) and, when events wait there, sends a small event of its own to a hidden window of
// the program's connection through the server: the socket turns readable and the loop
// handles everything queued, its own event (which no window of the framework's owns) passing
// unheeded. Nothing is sent while the queue is empty.
//
// The look itself costs next to nothing; waking the message thread for it does. It first
// runs every 25 ms on a timer of its own; once it follows a shown window it looks on every
// frame of it instead, and every 250 ms while those frames stop because nothing moves (see
// FramePace).
#pragma once

#include "app/shell/FramePace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace jorv::app {

class XEventWake final : private juce::Timer {
public:
    // Starts looking (message thread, once the framework's display is open or about to be).
    XEventWake();
    ~XEventWake() override;
    XEventWake(const XEventWake&) = delete;
    XEventWake& operator=(const XEventWake&) = delete;

    // Looks on the frames of the window `shown` is in from now on. `shown` must outlive the
    // following: `unfollow` before it goes.
    void follow(juce::Component& shown);
    // Its own timer takes the looking back (at once, at its own pace).
    void unfollow();
    // The followed window's frames were stopped on purpose (`on`) or run again: while they
    // stop, its own timer looks at the slow backstop pace, not at its own, started anew at
    // the pause (in step with the caller's timers).
    void pauseFrames(bool on);

    // How many wake events were sent.
    int wakes() const { return sent; }
    // The pace: who looks now.
    const FramePace& pace() const { return paced; }

private:
    void timerCallback() override;
    void onFrame();
    void look();

    FramePace paced {25};
    std::optional<juce::VBlankAttachment> frames;
    unsigned long window = 0; // the hidden window the wake events go to (an X window id)
    unsigned long atom = 0;
    int sent = 0;
};

} // namespace jorv::app
