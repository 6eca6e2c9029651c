// Stand-in for the tracks view: made by MainComponent::buildTracksView once it is built.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class TracksPanel : public juce::Component { };

} // namespace jorv::ui
