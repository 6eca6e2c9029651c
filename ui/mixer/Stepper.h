// A pair of back and forward arrow cells: the mixer strips and the player strips step
// through a player's samples with it; the samples panel and the kit and track faces use the
// small form.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class Stepper : public juce::Component {
public:
    enum Size : int { Regular = 0, Small = 1 }; // 45 x 26, 33 x 18

    class Cell : public juce::Component, public juce::SettableTooltipClient {
    public:
        Cell(Stepper* owner, int step);
        void mouseEnter(const juce::MouseEvent&) override;
        void mouseExit(const juce::MouseEvent&) override;
        void mouseUp(const juce::MouseEvent& e) override;
        Stepper* stepper;
        int step;
    };

    Stepper(juce::Colour colour, Size size);
    ~Stepper() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    std::function<void(int)> onStep;
    Cell back {this, -1};
    Cell forward {this, +1};
    juce::Colour colour;
    int cellWidth = 22;
    int inset = 5;
    bool dimmed = false;
    bool halves = false;
    juce::Point<int> chevronSize {12, 16};
    bool neon = false; // the crate stepper's neon look in a strip header
};

} // namespace jorv::ui
