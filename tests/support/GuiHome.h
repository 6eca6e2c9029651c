// The set-up of a test that runs the message loop but builds no window: the GUI framework and
// a HOME of its own. The window's tests add the rest of theirs on top (TestRig.h, GuiTest).
#pragma once

#include "app/tests/TestHome.h"
#include "tests/support/MessageLoop.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace jorv::test {

struct GuiHome {
    ScopedHome home;
    juce::ScopedJuceInitialiser_GUI gui;

    // Runs the message loop until `done` holds or `ms` have passed.
    template <class F> static bool pumpUntil(F&& done, int ms = 10000)
    {
        return jorv::test::pumpUntil(std::forward<F>(done), ms);
    }
};

} // namespace jorv::test
