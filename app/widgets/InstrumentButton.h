// The one-line button that names what a player is (its instrument, synth preset or kit) and
// opens the instrument list: plain in a player strip's header, framed and small in a mixer
// strip. It shows a shorter label when the full one does not fit, and, for a stored preset
// or kit, a dot while the live sound differs from it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class InstrumentButton : public juce::Component, public juce::SettableTooltipClient {
public:
    explicit InstrumentButton(juce::Colour colour);
    ~InstrumentButton() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    // Paints with the given hover state (paint passes the real one).
    void paintAs(juce::Graphics& g, bool hovered);
    // The text to show: shortLabel when there is one and label needs more than the width.
    const juce::String& fits() const;
    // The width label (or another text) needs in the current look.
    int neededWidth() const { return neededWidth(label); }
    int neededWidth(const juce::String& text) const;

    // Each stores and repaints only on a change; true when it changed.
    bool setLabel(const juce::String& text);
    bool setShortLabel(const juce::String& text);
    bool setTexts(const juce::String& full, const juce::String& shortText);
    bool setMenuOpen(bool open);
    bool setPreset(bool isPreset);
    bool setEdited(bool isEdited);
    bool setColour(juce::Colour c);

    std::function<void()> onClick;
    bool pressed = false;
    juce::String label;
    juce::String shortLabel; // empty: none
    juce::Colour colour;
    bool menuOpen = false; // drawn filled while the button's list is open
    bool framed = false; // the mixer strip's look: an outline, inset by a pixel
    bool preset = false; // the label names a stored preset or kit: room for the dot
    bool edited = false; // the sound differs from that preset or kit: the dot shows
    bool small = false; // 12-point text and tighter spacing
};

} // namespace jorv::ui
