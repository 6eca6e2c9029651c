// The standard small word button, boxed or flat, clicked to run an action or toggle a state
// its owner keeps.
#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class Pill : public juce::Component {
public:
    Pill(juce::String word, juce::Colour colour);
    ~Pill() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    // Draws the pill with the given hover state (paint passes the real one).
    void paintAs(juce::Graphics& g, bool hovered);

    // The word or glyph in `area`.
    void paintWord(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour) const;
    // Drawn lit as when hovered while something is dragged over it; repaints on a change.
    void setDragGlow(bool glow);

    // The flat look's word (or glyph), with its dot and strike.
    void paintNeonMark(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, bool bold) const;
    // The box the strike line crosses, corner to corner.
    juce::Rectangle<float> strikeBounds(juce::Rectangle<int> area) const;

    std::function<void()> onClick;
    float wordSize = 9.0f;
    float neonSize = 0.0f; // 0: the sans-serif face at 12
    juce::String word;
    juce::String caption;
    juce::Colour colour;
    bool on = false;
    bool accent = false;
    bool pressable = true;
    bool struck = false;
    bool solidOn = false;
    bool outlined = false;
    bool dot = false;
    bool faintOn = false;
    bool dragGlow = false;
    // 0 word; 1 keyboard; 2 play filled; 3 play outlined; 4 chevron; 5 double chevron left;
    // 6 double chevron right.
    int glyph = 0;
    // 0 boxed; 1 flat; 2 flat muted.
    int style = 0;

private:
    void paintBoxed(juce::Graphics& g, bool hovered);
    void paintFlat(juce::Graphics& g, bool hovered);
    void paintDot(juce::Graphics& g, const juce::GlyphArrangement& line, juce::Rectangle<int> area) const;

    bool armed_ = false;
};

} // namespace jorv::ui
