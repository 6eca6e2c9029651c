// Asks a top-level window to close the way a window manager does: a WM_PROTOCOLS client
// message carrying WM_DELETE_WINDOW. Only a window that advertises WM_DELETE_WINDOW in its
// WM_PROTOCOLS property is asked (a window manager would not ask any other).
//
//   jorv_e2e_wmclose TITLE
//   jorv_e2e_wmclose --id WINDOW
//   jorv_e2e_wmclose --iconify TITLE
//   jorv_e2e_wmclose --restore WINDOW
//
// --iconify minimizes the window instead, as a window manager does when the window asks to be
// iconified (the private display runs none): it marks the window iconic in its WM_STATE
// property and unmaps it; the window's id is printed, for --restore. --restore brings it
// back: WM_STATE normal, the window mapped again.
//
// The largest window on screen is preferred to smaller ones and to unmapped ones of the same
// title.
//
// Exit: 0 asked (or iconified); 1 no window with that title (or id 0); 2 the window does not
// take close requests; 3 no display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string textProperty(Display* d, Window w, Atom property)
{
    std::string text;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data)
            == Success
        && data != nullptr) {
        if (format == 8)
            text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    while (!text.empty() && text.back() == '\0') // some programs count the terminator
        text.pop_back();
    return text;
}

// The window's title: _NET_WM_NAME, else WM_NAME (whatever its text type).
std::string titleOf(Display* d, Window w)
{
    const std::string net = textProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False));
    return net.empty() ? textProperty(d, w, XA_WM_NAME) : net;
}

// The window's size when it is on screen, else 0 (unmapped or gone).
long shownArea(Display* d, Window w)
{
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a) == 0 || a.map_state != IsViewable)
        return 0;
    return static_cast<long>(a.width) * a.height;
}

// Every window with that title, depth first.
void findWindows(Display* d, Window from, const std::string& title, std::vector<Window>& found)
{
    if (titleOf(d, from) == title)
        found.push_back(from);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, from, &root, &parent, &children, &n) == 0)
        return;
    for (unsigned int i = 0; i < n; ++i)
        findWindows(d, children[i], title, found);
    if (children != nullptr)
        XFree(children);
}

// The largest window on screen with that title, else the first unmapped one: the framework
// can leave unmapped windows of the same title behind while it starts, and small windows of
// the program's (a drag image, a tooltip) may carry its title too.
Window findWindow(Display* d, const std::string& title)
{
    std::vector<Window> found;
    findWindows(d, DefaultRootWindow(d), title, found);
    Window best = 0;
    long bestArea = 0;
    for (const Window w : found) {
        const long area = shownArea(d, w);
        if (area > bestArea) {
            best = w;
            bestArea = area;
        }
    }
    return best != 0 ? best : (found.empty() ? 0 : found.front());
}

// ICCCM's iconic state: WM_STATE (of type WM_STATE) set to IconicState, then the window
// unmapped, which toolkits read as minimized.
// --restore undoes it: NormalState, then mapped.
void setIconic(Display* d, Window w, bool iconic)
{
    const Atom state = XInternAtom(d, "WM_STATE", False);
    const long value[2] = {iconic ? IconicState : NormalState, None};
    XChangeProperty(d, w, state, state, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(value), 2);
    if (iconic)
        XUnmapWindow(d, w);
    else
        XMapWindow(d, w);
    XSync(d, False);
}

} // namespace

int main(int argc, char** argv)
{
    const bool iconic = argc == 3 && std::strcmp(argv[1], "--iconify") == 0;
    const bool restore = argc == 3 && std::strcmp(argv[1], "--restore") == 0;
    const bool byId = argc == 3 && (std::strcmp(argv[1], "--id") == 0 || restore);
    if (argc != 2 && !byId && !iconic) {
        std::fprintf(stderr, "usage: jorv_e2e_wmclose TITLE | --id WINDOW | --iconify TITLE | --restore WINDOW\n");
        return 3;
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "wmclose: no display\n");
        return 3;
    }
    // A window by its id (as xdotool prints it, decimal or 0x hex), for titles whose
    // characters the window's text property does not keep as given.
    const Window w = byId ? static_cast<Window>(std::strtoul(argv[2], nullptr, 0)) : findWindow(d, argv[argc - 1]);
    if (w == 0) {
        std::fprintf(stderr, "wmclose: no window titled \"%s\"\n", argv[argc - 1]);
        XCloseDisplay(d);
        return 1;
    }
    if (iconic || restore) {
        setIconic(d, w, iconic);
        std::printf("wmclose: %s window 0x%lx\n", iconic ? "iconified" : "restored", static_cast<unsigned long>(w));
        XCloseDisplay(d);
        return 0;
    }
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    Atom* list = nullptr;
    int count = 0;
    bool takes = false;
    if (XGetWMProtocols(d, w, &list, &count) != 0) {
        for (int i = 0; i < count; ++i)
            takes = takes || list[i] == deleteWindow;
        XFree(list);
    }
    if (!takes) {
        std::fprintf(stderr, "wmclose: window 0x%lx does not take WM_DELETE_WINDOW\n", static_cast<unsigned long>(w));
        XCloseDisplay(d);
        return 2;
    }
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(deleteWindow);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    XWindowAttributes a;
    const bool known = XGetWindowAttributes(d, w, &a) != 0;
    std::printf("wmclose: asked window 0x%lx (%dx%d, %s) to close\n", static_cast<unsigned long>(w),
        known ? a.width : 0, known ? a.height : 0, known && a.map_state == IsViewable ? "shown" : "not shown");
    XCloseDisplay(d);
    return 0;
}
