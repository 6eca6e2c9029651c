// Whether the main window can be seen at all, and the gate that keeps repaints away from it
// while it cannot.
//
// The framework goes on painting a window that is minimized or fully covered: every repaint
// the interface asks for is drawn into a window nobody sees. The window's sight is told by
// the X server's events on it (mapped or not, WM_STATE iconic or normal, _NET_WM_STATE hidden
// or not, visibility fully obscured or not; see X11Display); the gate lets repaints through
// only while the window can be seen, and asks for one whole repaint when it can again after
// it turned some away. What the interface's polls do besides repainting goes on as before.
// Plain logic, no X and no framework.
#pragma once

namespace jorv::app {

// What the X server tells about the window's sight.
enum class SightEvent { mapped, unmapped, iconic, normal, hidden, shown, covered, uncovered };

struct WindowSight {
    bool mapped = true;
    bool iconic = false; // WM_STATE IconicState
    bool hidden = false; // _NET_WM_STATE_HIDDEN
    bool covered = false; // VisibilityFullyObscured

    bool canBeSeen() const { return mapped && !iconic && !hidden && !covered; }
    bool operator==(const WindowSight&) const = default;
};

// The sight after an event.
constexpr WindowSight withEvent(WindowSight sight, SightEvent event)
{
    switch (event) {
    case SightEvent::mapped:
        sight.mapped = true;
        break;
    case SightEvent::unmapped:
        // An unmapped window has no visibility: the server tells it anew after the next map.
        sight.mapped = false;
        sight.covered = false;
        break;
    case SightEvent::iconic:
        sight.iconic = true;
        break;
    case SightEvent::normal:
        sight.iconic = false;
        break;
    case SightEvent::hidden:
        sight.hidden = true;
        break;
    case SightEvent::shown:
        sight.hidden = false;
        break;
    case SightEvent::covered:
        sight.covered = true;
        break;
    case SightEvent::uncovered:
        sight.covered = false;
        break;
    }
    return sight;
}

// Lets repaints through while the window can be seen.
struct RepaintGate {
    bool open = true;
    bool missed = false; // a repaint was turned away since the gate closed

    // A repaint asks to reach the window: whether it may.
    bool pass()
    {
        if (!open)
            missed = true;
        return open;
    }

    // The window's sight changed: true when the whole window must be repainted now (it can be
    // seen again and repaints were turned away meanwhile).
    bool setOpen(bool seen)
    {
        const bool reopened = seen && !open && missed;
        open = seen;
        if (seen)
            missed = false;
        return reopened;
    }
};

} // namespace jorv::app
