// Stand-ins for the samples panel and the thin tab that opens it: made by
// MainComponent::buildSamples once the sample browser is built; hidden until then. The drag
// texts the panel will write are read here already: until the panel exists no drag carries
// one, so both readers answer "not this kind".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class SamplesPanel : public juce::Component {
public:
    // The favourite name of a favourite drag text; empty for anything else.
    static juce::String favoriteIn(const juce::var& payload);
    // The paths of a sample drag text; empty for anything else.
    static juce::StringArray pathsIn(const juce::var& payload);
};

class SamplesTab : public juce::Component { };

// A drop cue over a drop target: a tinted box with a title line and a hint line.
void paintDropCue(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, const juce::String& title,
    const juce::String& hint);

} // namespace jorv::ui
