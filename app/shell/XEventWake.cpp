// The framework's X window system, which owns the display connection, is declared only with
// the X headers: this file includes them and keeps their macros to itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/shell/XEventWake.h"

namespace jorv::app {

namespace {

::Display* frameworkDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

} // namespace

XEventWake::XEventWake()
{
    startTimer(paced.intervalMs());
}

XEventWake::~XEventWake()
{
    stopTimer();
    frames.reset();
    if (window == 0)
        return;
    if (::Display* display = frameworkDisplay()) {
        const juce::XWindowSystemUtilities::ScopedXLock hold;
        XDestroyWindow(display, static_cast<::Window>(window));
        XFlush(display);
    }
}

void XEventWake::follow(juce::Component& shown)
{
    frames.reset();
    frames.emplace(&shown, [this] { onFrame(); });
}

void XEventWake::unfollow()
{
    frames.reset();
    paced = {paced.ownMs};
    startTimer(paced.intervalMs());
}

void XEventWake::pauseFrames(bool on)
{
    const bool was = paced.paused;
    paced.pause(on);
    // A pause starts the timer anew, in step with the other timers paused at the same moment:
    // ticking together, they wake the threads once for all.
    if (isTimerRunning() && (getTimerInterval() != paced.intervalMs() || (on && !was)))
        startTimer(paced.intervalMs());
}

void XEventWake::onFrame()
{
    paced.frame();
    look();
    if (getTimerInterval() != paced.intervalMs())
        startTimer(paced.intervalMs());
}

void XEventWake::timerCallback()
{
    if (paced.tick())
        look();
    if (getTimerInterval() != paced.intervalMs())
        startTimer(paced.intervalMs());
}

void XEventWake::look()
{
    ::Display* display = frameworkDisplay();
    if (display == nullptr)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock hold;
    // The queue's length as it stands: this reads nothing from the socket.
    if (XEventsQueued(display, QueuedAlready) == 0)
        return;
    if (window == 0) {
        XSetWindowAttributes none {};
        window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
            CopyFromParent, 0, &none);
        atom = XInternAtom(display, "_JORV_WAKE", False);
    }
    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.display = display;
    wake.xclient.window = static_cast<::Window>(window);
    wake.xclient.message_type = static_cast<Atom>(atom);
    wake.xclient.format = 32;
    XSendEvent(display, static_cast<::Window>(window), False, NoEventMask, &wake);
    XFlush(display);
    ++sent;
}

} // namespace jorv::app
