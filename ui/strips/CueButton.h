// The deck row's CUE button: a press and a release handed to the row, drawn in one of four
// looks the row derives from the deck (playing, on the cue, elsewhere, held).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class CueButton : public juce::Component, public juce::SettableTooltipClient {
public:
    CueButton();
    ~CueButton() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    std::function<void()> onPress;
    std::function<void(juce::Point<int>)> onRelease; // the release point on screen
    // 0 playing: back to the cue; 1 stopped on the cue; 2 stopped elsewhere; 3 held.
    int state = 0;
    bool loopArmed = false;
    bool blink = false;
    bool enabled = true;
    bool pressed = false;
};

} // namespace jorv::ui
