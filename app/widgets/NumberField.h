// The numeric entry control: drag to change, click to type, double click to reset.
#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class NumField : public juce::Component {
public:
    // box: sunken rectangle, value centred; stack: caption over value; row: caption left,
    // value right in a sunken strip.
    enum Look { box = 0, stack = 1, row = 2 };

    NumField(float minimum, float maximum, float step, juce::Colour colour);
    ~NumField() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    bool keyStateChanged(bool isKeyDown) override;
    void resized() override;

    // Closes the inline editor, taking its text when `apply` is true.
    void endEdit(bool apply);
    void setInert(bool shouldBeInert);
    // Paints the box look; `hovered` is the mouse over the field or dragging it.
    void paintField(juce::Graphics& g, bool hovered);
    void paintField(juce::Graphics& g);
    // Paints any look with the given hover state (paint passes the real one).
    void paintAs(juce::Graphics& g, bool hovered);

    // Silent setters for values and looks that changed elsewhere.
    void setValue(float v);
    void setLook(Look newLook, juce::String newCaption);
    void setFontStyle(float size, juce::Colour colour);
    void setValueFontSize(float size);

    // The text the editor opens with: two decimals, trailing zeros and point dropped.
    static juce::String editText(float v);

    std::function<juce::String(float)> format;
    std::function<void(float)> onChange;
    std::function<float(const juce::String&)> parse; // NaN rejects the text
    std::function<void()> onDoubleClick;
    float minimum;
    float maximum;
    float step; // per pixel of drag; octaves per pixel when logarithmic
    juce::Colour colour;
    float value;
    float dragStart = 0.0f;
    float defaultValue = 0.0f;
    bool hasDefault = false;
    float fontSize = 10.0f;
    juce::Colour textColour;
    juce::Colour accent {juce::Colours::transparentBlack};
    bool dimmed = false;
    bool inert = false;
    bool lit = false;
    bool logarithmic = false;
    Look look = box;
    juce::String caption;
    float valueFontSize = 12.0f;
    int clickSerial = 0;
    juce::TextEditor editor;

private:
    void openEditor();
    void applyValue(float v); // clamp, store when different, report
    bool active(bool hovered) const;
    juce::String shownText() const;
};

} // namespace jorv::ui
