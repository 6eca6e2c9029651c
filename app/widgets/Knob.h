// The rotary control: a 270-degree arc with a pointer, dragged vertically, reset by double
// click or a pop-up-menu click.
#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class Knob : public juce::Component {
public:
    struct Geometry {
        juce::Rectangle<int> band; // the text band (empty without one)
        juce::Rectangle<float> dial; // the dial square
        bool hasBand = false;
        bool bigText = false;
    };

    Knob(juce::String label, float minimum, float maximum, float defaultValue, juce::Colour colour);
    ~Knob() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    // Paints with the given hover state (paint passes the real one).
    void paintAs(juce::Graphics& g, bool hovered);
    Geometry geometry() const;
    // The arc angle of a value, clockwise from twelve o'clock.
    float angleOf(float v) const;

    std::function<juce::String(float)> format;
    std::function<void(float)> onChange;
    juce::String label;
    float minimum;
    float maximum;
    float defaultValue;
    float value;
    float dragStart = 0.0f;
    juce::Point<float> pressPoint;
    juce::Colour colour;
    int labelBelow = 1;
    juce::Colour labelColour;
    bool showValue = true;
    bool quick = false;
    bool large = false;
    bool bipolar = false;

private:
    void applyValue(float v);
};

} // namespace jorv::ui
