// The deck row's clock: the play position as bar and beat, and the time left in the song.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class DeckClock : public juce::Component {
public:
    DeckClock();
    ~DeckClock() override;

    void paint(juce::Graphics& g) override;
    // One labelled cell: the label over the value.
    static void cell(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, const juce::String& value,
        juce::Colour colour);
    // The two cells' areas and the divider's x for a component of `width` x `height`.
    struct Cells {
        juce::Rectangle<int> left, right;
        int dividerX;
    };
    static Cells cellsFor(int width, int height);

    juce::String barText = juce::String::fromUTF8("\xe2\x80\x94");
    juce::String leftText = juce::String::fromUTF8("\xe2\x80\x94");
    bool warn = false;
};

} // namespace jorv::ui
