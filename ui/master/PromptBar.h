// The prompt line of the master bar: a one-line field where the user types a brief for
// CREATE, with a short status line at its right end where the program says what it does.
// Return submits the field's whole text through onSubmit; the status line shrinks to its dot
// while the field is empty and the placeholder would not fit beside it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class PromptBar : public juce::Component {
public:
    PromptBar();
    ~PromptBar() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusOfChildComponentChanged(juce::Component::FocusChangeType cause) override;

    // The neon look: the 14-point face for the field, laid out and painted again.
    void setNeon();
    // The status text (drawn in theme dim); the field's tooltip shows `tooltip` or the text.
    void setStatus(juce::String text, bool error, juce::String tooltip);
    // The field's placeholder becomes `placeholder` (nothing when it is empty).
    void applyPlaceholder();
    // The width the placeholder needs beside the status line.
    int placeholderNeonW() const;
    // Puts text into the field without a change report, then lays out and repaints.
    void setText(const juce::String& text);
    void paintStatus(juce::Graphics& g) const;
    // The keyboard focus is the field or lies inside it.
    bool focused() const;

    std::function<void(const juce::String&)> onSubmit;
    juce::TextEditor editor;
    bool neon = false;
    juce::String placeholder;
    bool dotOnly = false;
    bool editorEmpty = true;
    juce::String status;
    bool showDot = false;
    juce::Colour dotColour {juce::Colours::transparentBlack};
    juce::Rectangle<int> statusArea;

private:
    void returnPressed();
    void textChanged();
};

} // namespace jorv::ui
