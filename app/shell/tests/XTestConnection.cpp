// Drives the X event tests over two connections: the framework's own, whose queue is counted and
// filled under the X lock, and a short-lived one that sends the close request. The define comes
// before the include so that the framework header brings in Xlib's declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/shell/tests/XTestConnection.h"

#include <cstring>

namespace jorv::test::x11 {

namespace {

::Display* frameworkDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

} // namespace

int queued()
{
    const juce::XWindowSystemUtilities::ScopedXLock hold;
    return XEventsQueued(frameworkDisplay(), QueuedAlready);
}

void readAhead()
{
    const juce::XWindowSystemUtilities::ScopedXLock hold;
    XSync(frameworkDisplay(), False);
}

bool askToClose(unsigned long window)
{
    ::Display* manager = XOpenDisplay(nullptr);
    if (manager == nullptr)
        return false;
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<::Window>(window);
    e.xclient.message_type = XInternAtom(manager, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(manager, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With no event mask the server delivers the event to the client that created the window.
    XSendEvent(manager, static_cast<::Window>(window), False, NoEventMask, &e);
    XSync(manager, False);
    XCloseDisplay(manager);
    return true;
}

} // namespace jorv::test::x11
