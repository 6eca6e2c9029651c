// The one-line button that shows a player's instrument, preset or kit word and opens its
// pick list: the mixer strips build it framed and small, the player strips plain.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class InstrumentButton : public juce::Component, public juce::SettableTooltipClient {
public:
    explicit InstrumentButton(juce::Colour colour);
    ~InstrumentButton() override;

    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    // The label, or the short label when the label does not fit and there is one.
    const juce::String& fits() const;
    // The width the label needs: its text, the margins, the chevron and the edited dot.
    int neededWidth(const juce::String& text) const;

    // Setters that repaint only on a change.
    void setTexts(const juce::String& full, const juce::String& shortText);
    void setMenuOpen(bool open);
    void setPreset(bool on);
    void setEdited(bool on);

    std::function<void()> onClick;
    bool pressed = false;
    juce::String label;
    juce::String shortLabel;
    juce::Colour colour;
    bool menuOpen = false;
    bool framed = false;
    bool preset = false;
    bool edited = false;
    bool small = false;
};

} // namespace jorv::ui
