// Stand-ins for the samples panel and the thin tab that opens it: made by
// MainComponent::buildSamples once the sample browser is built; hidden until then.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class SamplesPanel : public juce::Component { };

class SamplesTab : public juce::Component { };

} // namespace jorv::ui
