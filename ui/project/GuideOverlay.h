// A guide over the whole main window: a list of steps, each a card with a title, a step
// counter, a text and the buttons BACK, NEXT and SKIP, placed next to the step's target,
// which the overlay leaves undimmed and outlines. Driven by the arrows, Return and Escape or
// the buttons; it follows its target every 100 ms, so a panel that opens, closes or moves
// takes the highlight with it, and it takes back the keys of its window when something there
// took them. The steps' content is the owner's.
//
// Message thread only.
#pragma once

#include "app/widgets/Pill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace jorv::ui {

class GuideOverlay : public juce::Component, private juce::Timer {
public:
    struct Step {
        juce::String title;
        juce::String text;
        std::function<juce::Rectangle<int>()> target; // in the overlay's coordinates; may be empty
        int placement = 0; // 0 near the target, 1 centred, 2 bottom-left corner, 3 left of the target
        std::function<void()> onEnter; // the step becomes current
        std::function<void()> onLeave; // it stops being current, also when the guide ends
        std::function<void()> onNext; // NEXT (or Return) on it, before moving on
        juce::String nextLabel; // empty: "NEXT", or "DONE" on the last step
    };

    // Where a card goes and what is inside it, in the overlay's coordinates.
    struct Card {
        juce::Rectangle<int> card, title, counter, body, back, next, skip;
        int textHeight = 17;
    };

    static constexpr int kLineHeight = 17;
    static constexpr int kPollMs = 100;

    // The card for an overlay of w x h, a step's placement and its highlight (empty: none),
    // with `lines` lines of body text, BACK and SKIP shown or not.
    static Card layoutCard(
        int w, int h, int placement, juce::Rectangle<int> highlight, int lines, bool backShown, bool skipShown);
    // min(w, 404) - 56: the width the body text is laid out in.
    static int bodyWidth(int w);

    GuideOverlay();
    ~GuideOverlay() override;

    // Starts the guide (or moves it) at a step; nothing without steps.
    void start(int step);
    // Makes a step current (clamped into the list).
    void go(int step);
    // NEXT or Return: the step's onNext, then the next step, or the end after the last.
    void next();
    // Ends the guide without onNext (SKIP, Escape).
    void finish();

    bool isActive() const { return active; }
    int currentStep() const { return current; }
    const juce::Rectangle<int>& highlightArea() const { return highlight; }
    const Card& cardLayout() const { return card; }
    // Lines of the current step's body text as laid out.
    int bodyLines() const { return lines; }

    std::vector<Step> steps;
    std::function<void()> onFinished;
    Pill backButton;
    Pill nextButton;
    Pill skipButton;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

private:
    void timerCallback() override;
    juce::Rectangle<int> targetNow() const;
    void layOut();
    juce::AttributedString bodyText() const;

    bool active = false;
    int current = -1;
    int lines = 1;
    juce::Rectangle<int> highlight;
    Card card;
};

} // namespace jorv::ui
