// A text caret that blinks only while its editor has the keyboard focus.
//
// The framework's own caret runs a blink timer from the moment its editor exists, focused or
// not, so every editor in every window wakes the timer thread and the message thread about
// three times a second to keep a hidden caret hidden. FocusCaret shows and blinks as the
// framework's does while its editor has the focus, and stops its timer once the focus has
// gone (the editor moves its caret on every change of focus, which is when it looks).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::app {

class FocusCaret : public juce::CaretComponent {
public:
    static constexpr int kBlinkMs = 380; // the framework's blink

    explicit FocusCaret(juce::Component* keyFocusOwner);
    ~FocusCaret() override;

    void setCaretPosition(const juce::Rectangle<int>& characterArea) override;

    bool blinking() const { return blink.isTimerRunning(); }

private:
    struct Blink : juce::Timer {
        explicit Blink(FocusCaret& c) : caret(c) {}
        void timerCallback() override;
        FocusCaret& caret;
    };

    bool focused() const; // the editor has the focus (a caret of no editor counts as focused)
    bool shown() const; // focused, and no modal window blocks the editor

    juce::Component* owner;
    Blink blink {*this};
};

// The framework's look with a FocusCaret in every editor: the program's default look, and the
// base of every look of its own.
class CaretLook : public juce::LookAndFeel_V4 {
public:
    juce::CaretComponent* createCaretComponent(juce::Component* keyFocusOwner) override;
};

} // namespace jorv::app
