// The drop-down value field: shows one of a list of words and opens the list on a click;
// optionally steps through the list by drag or wheel and jumps to a fixed choice on a
// double click.
#pragma once

#include "app/JorvLookAndFeel.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class SelectField : public juce::Component, public juce::SettableTooltipClient {
public:
    explicit SelectField(juce::Colour colour);
    ~SelectField() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;

    // Shows the list as a pop-up menu; the choice arrives in listClosed.
    void openList();
    // The menu's result: 0 or less is a dismissal; otherwise item id = index + 1.
    void listClosed(int result);
    // The menu openList shows: one item per entry, the current one ticked.
    juce::PopupMenu buildList();

    // Paints with the given hover state (paint passes the real one).
    void paintAs(juce::Graphics& g, bool hovered);
    // overrideText, else the chosen item, else a dash.
    juce::String shownText() const;
    // Lowest and highest index drag and wheel may reach.
    juce::Range<int> allowedSpan() const;

    std::function<void(int)> onChange;
    float fontSize = 0.0f;
    bool captioned = false;
    juce::String caption;
    juce::StringArray items;
    juce::String overrideText;
    juce::Colour colour;
    theme::Look popupLook;
    int index = 0;
    bool listOpen = false;
    bool overlay = false;
    bool scrub = false;
    int firstChoice = 0;
    int lastChoice = -1; // -1: the last item
    int dragStartIndex = 0;
    float wheelRemainder = 0.0f;
    int doubleClickChoice = -1; // -1: none, and a click opens the list at once
    int clickSerial = 0;
    bool pressed = false;
    bool openAtPress = false;

protected:
    // Puts the menu on screen; replaced in tests, where there is no screen.
    virtual void showList(juce::PopupMenu menu);

private:
    void choose(int newIndex); // store when different, repaint, report
    int clampToSpan(int i) const;
};

} // namespace jorv::ui
