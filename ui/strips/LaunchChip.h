// The deck row's launch-quantise chip: says where cues, loops and jumps land, steps to the
// next choice on a click and offers the three as a list on a pop-up click.
#pragma once

#include "app/JorvLookAndFeel.h"
#include "ui/strips/DeckLaunch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class LaunchChip : public juce::Component, public juce::SettableTooltipClient {
public:
    explicit LaunchChip(juce::Colour rowColour);
    ~LaunchChip() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    void syncTooltip();
    // Shows the list of the three values asynchronously; the answer goes to listClosed.
    void openList();
    // The list: one entry per value in order, the current one ticked.
    juce::PopupMenu buildList();
    // The list's answer: 0 is a dismissal, else value = result - 1 and onChange in any case.
    void listClosed(int result);
    // Stores a value; the tooltip and a repaint only when it changed.
    void setValue(deck::Launch v);
    // The next value, then onChange with it.
    void step();

    // Where the caption, the value's word and the three dashes go for a chip of this size.
    struct Areas {
        juce::Rectangle<int> caption, word;
        int dashY;
        int dashX[3];
    };
    static Areas areasFor(int width, int height);

    juce::Colour colour;
    theme::Look look;
    deck::Launch value = deck::Bar;
    float progress = -1.0f;
    bool live = true;
    bool clickPending = false;
    std::function<void(deck::Launch)> onChange;

protected:
    // Puts the list on screen; replaced in tests, where there is no screen.
    virtual void showList(juce::PopupMenu menu);
};

} // namespace jorv::ui
