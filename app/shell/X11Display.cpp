/*
 * Asks the X server about windows, the window manager and its work area over one connection,
 * `kept`, apart from the framework's own. prepareDisplay has to succeed first; until then the
 * other entry points return an empty answer or do nothing. Properties are read through
 * `cardinals`, and requests on a window that may vanish run inside an ErrorsNoted scope, so a lost
 * window does not end the process. For the window's sight, watchSight selects the events and reads
 * the starting state, and takeSightEvents then folds the queued events into the caller's
 * WindowSight.
 */
#include "app/shell/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace jorv::app {

namespace {

// The connection prepareDisplay opened and keeps; null before it, or without a display.
Display* kept = nullptr;

// While alive, an X error (a window that went away between two questions) is noted instead of
// ending the process; the handler in force before is put back at the end.
class ErrorsNoted {
public:
    explicit ErrorsNoted(Display* d)
        : display(d)
    {
        // X errors arrive later than the requests that caused them. Waiting here leaves errors of
        // earlier requests to the previous handler, so they are not counted in this scope.
        XSync(display, False);
        failed = false;
        previous = XSetErrorHandler(&ErrorsNoted::note);
    }
    ~ErrorsNoted()
    {
        // Requests without a reply, such as XRaiseWindow, may still fail at this point; their
        // errors have to come in before the previous handler is back.
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    bool anyFailed()
    {
        // Without this round trip, an error still on its way would be missed and the answer would
        // be false too early.
        XSync(display, False);
        return failed;
    }

    ErrorsNoted(const ErrorsNoted&) = delete;
    ErrorsNoted& operator=(const ErrorsNoted&) = delete;

private:
    static int note(Display*, XErrorEvent*)
    {
        failed = true;
        return 0;
    }

    Display* display;
    int (*previous)(Display*, XErrorEvent*) = nullptr;
    // Static because Xlib's handler is a plain function with no object passed to it. All scopes
    // share the flag, so they must not be nested: an inner one would clear what the outer one had
    // noted.
    static inline bool failed = false;
};

// A property of 32-bit items (CARDINAL or WINDOW) as longs, the way Xlib hands them over;
// empty when it is missing or of another kind.
std::vector<long> cardinals(Display* d, Window w, const char* name, Atom type, long most)
{
    std::vector<long> values;
    // True looks the atom up without making it. A name the server does not know cannot be a
    // property of any window, so the result is empty.
    const Atom property = XInternAtom(d, name, True);
    if (property == None)
        return values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, most, False, type, &actual, &format, &count, &after, &data) == Success
        && data != nullptr) {
        // When the type differs, the server reports the real type and hands over no items, yet
        // `data` can still be allocated; that is why XFree stands outside this test.
        if (actual == type && format == 32) {
            // Xlib stores format 32 items as C longs, 8 bytes each on 64-bit Linux, so reading
            // them as 32-bit integers would give wrong values.
            const auto* items = reinterpret_cast<const long*>(data);
            values.assign(items, items + count);
        }
        XFree(data);
    }
    return values;
}

std::optional<FrameExtents> readFrameExtents(Display* d, Window w)
{
    // The middle two change places on the way out: a property of 1, 2, 30, 4 becomes 1, 30, 2, 4,
    // that is left, top, right, bottom.
    const auto v = cardinals(d, w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (v.size() < 4)
        return std::nullopt;
    // The property's order: left, right, top, bottom.
    return FrameExtents {static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
        static_cast<int>(v[3])};
}

// The window's WM_STATE says it is iconic (minimized).
bool iconicNow(Display* d, Window w)
{
    // The property's type is an atom of the same name, so one lookup serves for both.
    const Atom type = XInternAtom(d, "WM_STATE", True);
    if (type == None)
        return false;
    const auto v = cardinals(d, w, "WM_STATE", type, 1);
    return !v.empty() && v[0] == IconicState;
}

// The window's _NET_WM_STATE holds _NET_WM_STATE_HIDDEN (minimized, or on no desktop shown).
bool hiddenNow(Display* d, Window w)
{
    const Atom hidden = XInternAtom(d, "_NET_WM_STATE_HIDDEN", True);
    if (hidden == None)
        return false;
    const auto v = cardinals(d, w, "_NET_WM_STATE", XA_ATOM, 64);
    return std::find(v.begin(), v.end(), static_cast<long>(hidden)) != v.end();
}

} // namespace

bool prepareDisplay(std::string& why)
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        why = "no display: DISPLAY is not set (Jorv Studio needs an X display; JORV_AI_DRY runs the dry run "
              "without one)";
        return false;
    }
    // Null makes Xlib read DISPLAY itself; `name` is used only for the message.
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
    if (kept == nullptr)
        kept = display;
    return true;
}

bool windowManagerRuns()
{
    if (kept == nullptr)
        return false;
    ErrorsNoted errors(kept);
    const Window root = DefaultRootWindow(kept);
    const auto check = cardinals(kept, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    // The root's property holds the id of a window the manager owns; that window is asked next.
    if (check.empty() || check[0] == 0)
        return false;
    // A window manager that died leaves the root's property behind: its own window, gone now,
    // no longer names itself.
    const auto self = cardinals(kept, static_cast<Window>(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    return !errors.anyFailed() && !self.empty() && self[0] == check[0];
}

std::optional<ScreenBox> workArea()
{
    if (kept == nullptr || !windowManagerRuns())
        return std::nullopt;
    const Window root = DefaultRootWindow(kept);
    // Four numbers per desktop (x, y, width, height), read for up to 64 desktops.
    const auto areas = cardinals(kept, root, "_NET_WORKAREA", XA_CARDINAL, 4 * 64);
    const auto current = cardinals(kept, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, 1);
    std::size_t desktop = current.empty() || current[0] < 0 ? 0 : static_cast<std::size_t>(current[0]);
    // Desktop 2 needs items 8 to 11. If only one area of four items is published, 11 >= 4 and the
    // first area is used instead.
    if (4 * desktop + 3 >= areas.size())
        desktop = 0;
    // The size is tested first, because the fallback to desktop 0 also happens when the list is
    // empty.
    if (areas.size() < 4 || areas[4 * desktop + 2] <= 0 || areas[4 * desktop + 3] <= 0)
        return std::nullopt;
    return ScreenBox {static_cast<int>(areas[4 * desktop]), static_cast<int>(areas[4 * desktop + 1]),
        static_cast<int>(areas[4 * desktop + 2]), static_cast<int>(areas[4 * desktop + 3])};
}

void requestFrameExtents(unsigned long window)
{
    if (kept == nullptr || window == 0 || !windowManagerRuns())
        return;
    ErrorsNoted errors(kept);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(kept, "_NET_REQUEST_FRAME_EXTENTS", False);
    event.xclient.format = 32;
    // Goes to the root window with the masks a window manager listens on there; the answer comes
    // later as a property of `window`.
    XSendEvent(kept, DefaultRootWindow(kept), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

std::optional<FrameExtents> awaitFrameExtents(unsigned long window, int waitMs)
{
    if (kept == nullptr || window == 0 || !windowManagerRuns())
        return std::nullopt;
    ErrorsNoted errors(kept);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        auto answer = readFrameExtents(kept, window);
        // Tested before the answer, so a window that is gone ends the wait at once instead of
        // using up the whole time.
        if (errors.anyFailed())
            return std::nullopt;
        if (answer)
            return answer;
        // Checked after a read, so even a wait of 0 ms looks once.
        if (std::chrono::steady_clock::now() >= until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<FrameExtents> frameExtents(unsigned long window)
{
    if (kept == nullptr || window == 0)
        return std::nullopt;
    ErrorsNoted errors(kept);
    auto extents = readFrameExtents(kept, window);
    return errors.anyFailed() ? std::nullopt : extents;
}

std::optional<ScreenBox> clientBox(unsigned long window)
{
    if (kept == nullptr || window == 0)
        return std::nullopt;
    ErrorsNoted errors(kept);
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(kept, window, &root, &x, &y, &width, &height, &border, &depth) == 0)
        return std::nullopt;
    // XGetGeometry's position is relative to the parent, which may be the manager's frame.
    // Translating the window's own 0, 0 replaces it: a client at 4, 30 in a frame at 100, 50 gives
    // 104, 80.
    if (XTranslateCoordinates(kept, window, root, 0, 0, &x, &y, &child) == 0 || errors.anyFailed())
        return std::nullopt;
    return ScreenBox {x, y, static_cast<int>(width), static_cast<int>(height)};
}

bool isViewable(unsigned long window)
{
    if (kept == nullptr || window == 0)
        return false;
    ErrorsNoted errors(kept);
    XWindowAttributes attributes {};
    // IsViewable also needs every ancestor mapped, so a window whose frame is not mapped yet does
    // not count.
    return XGetWindowAttributes(kept, window, &attributes) != 0 && !errors.anyFailed()
        && attributes.map_state == IsViewable;
}

void setTransientFor(unsigned long window, unsigned long owner)
{
    if (kept == nullptr || window == 0 || owner == 0 || window == owner)
        return;
    ErrorsNoted errors(kept);
    XSetTransientForHint(kept, window, owner);
}

void raiseWindow(unsigned long window)
{
    if (kept == nullptr || window == 0)
        return;
    ErrorsNoted errors(kept);
    XRaiseWindow(kept, window);
}

std::optional<WindowSight> watchSight(unsigned long window)
{
    if (kept == nullptr || window == 0)
        return std::nullopt;
    ErrorsNoted errors(kept);
    // This connection selects nothing else: every event it gets is about the window's sight.
    XSelectInput(kept, window, StructureNotifyMask | VisibilityChangeMask | PropertyChangeMask | ExposureMask);
    // Read after the events are selected: a change in between then also arrives as an event, where
    // the opposite order could lose it.
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(kept, window, &attributes) == 0)
        return std::nullopt;
    // `covered` keeps its default of false, since nothing here asks for it; a VisibilityNotify
    // sets it later.
    WindowSight sight;
    sight.mapped = attributes.map_state == IsViewable;
    sight.iconic = iconicNow(kept, window);
    sight.hidden = hiddenNow(kept, window);
    if (errors.anyFailed())
        return std::nullopt;
    return sight;
}

int keptConnectionSocket()
{
    // Xlib may already have queued events while it read a reply, so a quiet socket does not prove
    // that none are waiting.
    return kept != nullptr ? ConnectionNumber(kept) : -1;
}

bool takeSightEvents(unsigned long window, WindowSight& sight, bool& exposed)
{
    if (kept == nullptr || window == 0)
        return false;
    // Compared at the end, so changes that cancel out within one call, such as hidden then shown,
    // count as no change.
    const WindowSight before = sight;
    const Atom wmState = XInternAtom(kept, "WM_STATE", True);
    const Atom netState = XInternAtom(kept, "_NET_WM_STATE", True);
    // Reads what the socket holds without waiting; the queue is emptied, so it never grows.
    while (XEventsQueued(kept, QueuedAfterReading) > 0) {
        XEvent event {};
        XNextEvent(kept, &event);
        if (event.xany.window != static_cast<Window>(window))
            continue;
        switch (event.type) {
        case Expose:
            // Only ever set here, so the caller has to clear it between calls.
            exposed = true;
            break;
        case MapNotify:
            sight = withEvent(sight, SightEvent::mapped);
            break;
        case UnmapNotify:
            sight = withEvent(sight, SightEvent::unmapped);
            break;
        case VisibilityNotify:
            sight = withEvent(sight,
                event.xvisibility.state == VisibilityFullyObscured ? SightEvent::covered : SightEvent::uncovered);
            break;
        case PropertyNotify:
            // The event names the property but not its value, so the present state is read back.
            // The None test keeps an atom that did not exist at the lookup from matching.
            if (event.xproperty.atom != None && event.xproperty.atom == wmState) {
                ErrorsNoted errors(kept);
                sight = withEvent(sight, iconicNow(kept, window) ? SightEvent::iconic : SightEvent::normal);
            } else if (event.xproperty.atom != None && event.xproperty.atom == netState) {
                ErrorsNoted errors(kept);
                sight = withEvent(sight, hiddenNow(kept, window) ? SightEvent::hidden : SightEvent::shown);
            }
            break;
        default:
            break;
        }
    }
    return !(sight == before);
}

} // namespace jorv::app
