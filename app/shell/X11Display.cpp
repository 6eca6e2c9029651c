#include "app/shell/X11Display.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace jorv::app {

bool prepareDisplay(std::string& why)
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        why = "no display: DISPLAY is not set (Jorv Studio needs an X display; JORV_AI_DRY runs the dry run "
              "without one)";
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        why = std::string("no display: cannot open the X display \"") + name + "\"";
        return false;
    }
    // The atoms JUCE looks up only if they exist, and then uses unchecked.
    for (const char* atom : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_CHANGE_STATE",
             "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
        XInternAtom(display, atom, False);
    XSync(display, False);
    // Kept open for the life of the process: a server whose last client leaves resets and
    // forgets every atom (a bare Xvfb does), and the window is made after this connection's
    // atoms are looked up.
    static Display* const keep = display;
    (void)keep;
    return true;
}

} // namespace jorv::app
