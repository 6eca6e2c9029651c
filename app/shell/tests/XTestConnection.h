// What the X event tests do on the display, kept apart from every other header: Xlib's
// macros (None, Bool, Status ...) clash with the framework's and the tests' names.
#pragma once

namespace jorv::test::x11 {

// Events waiting in the X library's queue of the framework's connection (none is read).
int queued();

// A call on the framework's connection that waits for the server, as a pointer query or a
// paint's sync does: every event the server has sent meanwhile is read into the queue.
void readAhead();

// Asks the window whose X id is `window` to close from a connection of its own, the way a
// window manager does, and waits until the server has sent the request on. False when no
// connection could be opened.
bool askToClose(unsigned long window);

} // namespace jorv::test::x11
