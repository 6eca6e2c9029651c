// The main window's sight as the X server's events tell it, and the gate that keeps repaints
// from a window that cannot be seen.
#include "app/shell/WindowSight.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace jorv::app {
namespace {

using E = SightEvent;

// Folds the events over a fresh WindowSight in the order given. withEvent hands back the next
// state, so the order of a row's events matters.
WindowSight after(std::initializer_list<SightEvent> events)
{
    WindowSight sight;
    for (const SightEvent e : events)
        sight = withEvent(sight, e);
    return sight;
}

// Iconic, unmapped, hidden and covered each block sight alone, and a window that is both iconic
// and unmapped needs both undone: after iconic, unmapped, mapped it is still iconic and stays
// unseen. Covering is the exception, since an unmap followed by a map clears it without an
// uncovered event.
TEST(WindowSight, MinimizedHiddenOrFullyCoveredCannotBeSeen)
{
    struct Case {
        const char* what;
        std::initializer_list<SightEvent> events;
        bool seen;
    };
    const Case cases[] = {
        {"as it starts", {}, true},
        {"iconified by a window manager that unmaps it", {E::iconic, E::unmapped}, false},
        {"unmapped alone", {E::unmapped}, false},
        {"iconic but still mapped (a compositor keeps it for previews)", {E::iconic}, false},
        {"hidden by the window manager", {E::hidden}, false},
        {"fully covered", {E::covered}, false},
        {"partly uncovered again", {E::covered, E::uncovered}, true},
        {"restored: normal and mapped", {E::iconic, E::unmapped, E::normal, E::mapped}, true},
        {"mapped again but still iconic", {E::iconic, E::unmapped, E::mapped}, false},
        {"normal again but not yet mapped", {E::iconic, E::unmapped, E::normal}, false},
        {"covered before it was unmapped: the map starts afresh", {E::covered, E::unmapped, E::mapped}, true},
        {"shown again", {E::hidden, E::shown}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(after(c.events).canBeSeen(), c.seen) << c.what;
}

// The gate remembers whether pass() refused a repaint while it was shut. Only a change to open
// after a refusal returns true, and that answer clears the memory, so two refusals here lead to
// one whole repaint.
TEST(WindowSight, TheGateTurnsRepaintsAwayWhileUnseenAndAsksForOneWholeRepaintAfter)
{
    RepaintGate gate;
    EXPECT_TRUE(gate.pass());
    EXPECT_FALSE(gate.setOpen(true)) << "seen all along: nothing to make up";

    EXPECT_FALSE(gate.setOpen(false));
    EXPECT_FALSE(gate.setOpen(true)) << "nothing was turned away";

    gate.setOpen(false);
    EXPECT_FALSE(gate.pass());
    EXPECT_FALSE(gate.pass());
    EXPECT_FALSE(gate.setOpen(false)) << "still unseen";
    EXPECT_TRUE(gate.setOpen(true)) << "seen again after repaints were turned away";
    EXPECT_TRUE(gate.pass());
    EXPECT_FALSE(gate.setOpen(true)) << "made up once";
}

} // namespace
} // namespace jorv::app
