// Small vector icons drawn at paint time, and the icon button that shows one (or a text glyph).
#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace theme {

// Each painter sets `colour` on the context and draws into `box`, key coordinates rounded
// down to whole pixels so the strokes stay crisp at small sizes.
void playIcon(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour, bool outline);
void chevronIcon(juce::Graphics& g, juce::Rectangle<int> box, juce::Colour colour, bool down);
void chevronSide(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour, bool right);
void noteIcon(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour);
void gearIcon(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour);
void lockIcon(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour);
void crossIcon(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour);
void jorvMark(juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour);
// The browser's heart: filled, or a 1-px outline kept inside the box.
void heartIcon(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool filled);

namespace detail {
// The geometry behind a painter: a path that is filled (stroke 0) or stroked `stroke` wide.
struct IconShape {
    juce::Path path;
    float stroke = 0.0f;
};
IconShape playShape(juce::Rectangle<float> box);
IconShape chevronShape(juce::Rectangle<int> box, bool down);
IconShape chevronSideShape(juce::Rectangle<float> box, bool right);
IconShape lockShape(juce::Rectangle<float> box);
IconShape crossShape(juce::Rectangle<float> box);
IconShape jorvMarkShape(juce::Rectangle<float> box);
// The heart's outline path (unscaled) and its box: s high, wd = floor(1.1 s) wide.
juce::Path heartPath(juce::Rectangle<float> area, float& s, float& wd, float& x0, float& y0);
} // namespace detail

} // namespace theme

namespace jorv::ui {

// A square or small rectangular button showing a text glyph or a painted icon, boxed or flat.
class IconButton : public juce::Component, public juce::SettableTooltipClient {
public:
    using Painter = std::function<void(juce::Graphics&, juce::Rectangle<float>, juce::Colour)>;

    IconButton(juce::String glyph, float size, juce::Colour colour);
    ~IconButton() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    // Draws the button with the given hover state (paint passes the real one).
    void paintIcon(juce::Graphics& g, bool hovered);
    void paintIcon(juce::Graphics& g);

    std::function<void()> onClick;
    juce::String glyph;
    float size;
    juce::Colour colour;
    bool on = false;
    bool dimmed = false; // drawn faint; still clickable
    bool tinted = false;
    bool solid = false;
    bool dot = false;
    bool flat = false;
    juce::String caption;
    Painter painter;
    float inset = 0.0f;

private:
    bool armed_ = false;
};

} // namespace jorv::ui
