// Stand-in for the first-run guide's overlay: a hidden layer over the whole window with the
// finish callback the main window sets. The guide's steps are built by the project
// lifecycle.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class GuideOverlay : public juce::Component {
public:
    // Shows the guide from `step` (nothing to show yet).
    void start(int) { }
    bool running() const { return false; }

    std::function<void()> onFinish;
};

} // namespace jorv::ui
