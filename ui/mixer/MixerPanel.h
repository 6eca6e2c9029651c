// Stand-in for the mixer panel, made by MainComponent::buildMixer once the mixer is built.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace jorv::ui {

class MixerPanel : public juce::Component {
public:
    void refreshChannels() { }
    void refreshInputs() { }
    void pollStrip(int) { }
    void pollInput(int) { }

    int pollCount = 0; // slow polls since the channel list was rebuilt
    std::vector<int> stripIds; // players shown, strip channels
    std::vector<int> inputIds; // extra live-input channels shown
};

} // namespace jorv::ui
