// The back and forward arrow pair that steps through a player's samples (mixer strips,
// player strips, the samples panel, the kit and track faces). Two cells, each with its own
// tooltip and hand cursor; a release inside a cell steps by its -1 or +1.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class Stepper : public juce::Component {
public:
    // Regular starts 45 x 26 with 22-pixel cells; Small 33 x 18 with 16-pixel cells.
    enum Size : int { Regular = 0, Small = 1 };

    class Cell : public juce::Component, public juce::SettableTooltipClient {
    public:
        Cell(Stepper* owner, int step);
        ~Cell() override;
        void mouseEnter(const juce::MouseEvent& e) override;
        void mouseExit(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;

        Stepper* stepper;
        int step; // -1 back, +1 forward
    };

    Stepper(juce::Colour colour, Size size);
    ~Stepper() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    // The cells' rectangles for a width and height (what resized gives them).
    static std::pair<juce::Rectangle<int>, juce::Rectangle<int>> cellAreas(
        int width, int height, bool halves, int cellWidth);

    std::function<void(int)> onStep;
    Cell back {this, -1};
    Cell forward {this, 1};
    juce::Colour colour;
    int cellWidth;
    int inset;
    bool dimmed = false; // drawn at 38 % opacity; still steps
    bool halves = false; // two equal halves instead of cells of cellWidth
    juce::Point<int> chevronSize {12, 16}; // the chevron box in halves mode
    bool neon = false; // the crate stepper in a strip's neon row: no background, no outline
};

} // namespace jorv::ui
