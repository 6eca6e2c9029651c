// One of the eight hot-cue pads of a track face: a numbered badge and, room permitting, where
// the cue sits, how far its section runs or how long its loop is, and which cue holds the
// same material. Its fill says the deck plays inside the cue's section, a blinking outline
// that a jump to it is queued; the first empty pad invites with a plus and "SET". A press or
// a pop-up click (right button or Ctrl) goes to the face: the pad never acts on the deck and
// holds only what the face gives it. `look` is the drawing as numbers; `paint` draws it.
#pragma once

#include "ui/strips/DeckCue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace jorv::ui {

class CuePad : public juce::Component, public juce::SettableTooltipClient {
public:
    enum State : int { Empty = 0, Set = 1, Playing = 2, Queued = 3 };

    struct Text {
        juce::String text;
        juce::Rectangle<int> box;
        float size = 10.0f;
        bool bold = false;
        juce::Colour colour;
        bool centred = false; // else left and vertically centred
        bool ellipsis = false; // cut with an ellipsis when too long
    };

    // What the pad draws, in its own pixels.
    struct Look {
        bool compact = false, tiny = false;
        int state = Empty; // the state painted: Empty while the cue is not set
        juce::Rectangle<int> content; // the pad less its left rule
        bool rule = false;
        bool tint = false; // Playing: the content in the accent at 0x4c
        bool outline = false; // Queued in the blink phase: the content outlined in the accent
        juce::Rectangle<int> badge;
        bool badgeFilled = false; // else outlined 1 pixel in `badgeColour`
        juce::Colour badgeColour;
        Text number;
        juce::Rectangle<int> loopBar; // green, empty without a loop mark
        juce::Rectangle<int> loopLine; // onAccent above the bar of a compact pad
        juce::Rectangle<float> plusH, plusV; // the SET hint's plus sign, empty without one
        juce::Colour plusColour;
        std::vector<Text> labels; // the SET word, or the cue's labels
    };

    explicit CuePad(juce::Colour colour);
    ~CuePad() override;

    void setCue(int number, const deck::Cue& cue, int span);
    int shownState() const { return cue.isSet() ? state : Empty; }
    Look look(bool hovered) const;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    juce::Colour colour;
    int number = 1;
    deck::Cue cue;
    int span = 0; // bars to the next cue or the song's end, 0 without a usable grid
    int state = Empty; // written by the face's poll
    bool blink = false;
    bool leftRule = false; // pads 2 to 8
    bool isNext = false; // the first empty pad
    std::function<void()> onPress, onMenu;
};

} // namespace jorv::ui
