// The rig with no device behind it (tests/support/DeviceFreeRig.h), and the set-up every test
// of the window's content needs: the GUI framework, a HOME of its own and no update check.
#pragma once

#include "app/tests/TestHome.h"
#include "tests/support/DeviceFreeRig.h"
#include "tests/support/GuiHome.h"
#include "tests/support/MessageLoop.h"
#include "ui/hub/MainComponent.h"

#include <juce_events/juce_events.h>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::test {

using TestRig = DeviceFreeRig;

// No update check starts from a test: the window's update start does nothing meanwhile.
struct QuietUpdates {
    QuietUpdates()
        : previous(MainComponent::updateStarter())
    {
        MainComponent::updateStarter() = [](bool) {};
    }
    ~QuietUpdates() { MainComponent::updateStarter() = previous; }
    QuietUpdates(const QuietUpdates&) = delete;
    QuietUpdates& operator=(const QuietUpdates&) = delete;
    std::function<void(bool)> previous;
};

// The GUI framework and a HOME of its own (GuiHome), then no update check.
struct GuiTest : GuiHome {
    QuietUpdates quietUpdates;
};

} // namespace jorv::test
