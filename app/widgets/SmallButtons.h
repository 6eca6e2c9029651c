// Small shared controls: the record button, the two-way switch, the view chip and the grip on
// a split between two panes. None changes its own state on a click; each reports to its
// owner, which sets the new state and repaints.
#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class RecordButton : public juce::Component {
public:
    RecordButton();
    ~RecordButton() override;

    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    void paintAs(juce::Graphics& g, bool hovered);
    // Side of the stop square while recording, else diameter of the record dot.
    int symbolSize() const;

    std::function<void()> onClick;
    bool recording = false;
    bool waiting = false; // armed, waiting for its bar: amber, with the count while counting in
    int countIn = 0; // 0 or less: none
};

class TwoWaySwitch : public juce::Component {
public:
    TwoWaySwitch(juce::String leftWord, juce::String rightWord, juce::Colour colour);
    ~TwoWaySwitch() override;

    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    void paintAs(juce::Graphics& g, bool hovered);

    std::function<void(int)> onChange; // the position the switch should move to
    juce::String leftWord, rightWord;
    juce::Colour colour;
    int position = 0; // 0 left, 1 right
    int leftWidth = 0; // 0 or less: half the width
};

class ViewChip : public juce::Component {
public:
    ViewChip(juce::String word, juce::Colour colour);
    ~ViewChip() override;

    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    void paintAs(juce::Graphics& g, bool hovered);

    // Whether a mapped control position should toggle a chip that is `isOn`: it fires when
    // the position's side (at least 0.5 is on) differs from the chip's state.
    static bool mappedToggleFires(bool isOn, float position);

    std::function<void()> onClick;
    juce::String word;
    bool on = false;
    juce::Colour colour;
};

class CutGrip : public juce::Component {
public:
    CutGrip();
    ~CutGrip() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    std::function<void(int)> onDrag; // where the split should stand, in the parent's pixels
    std::function<void()> onDoubleClick;
    std::function<bool(juce::Point<int>)> passThrough; // outside the handle: let the point through?
    int gripX = 0;
    int grabOffset = 0;
    bool hovered = false;
    bool pressed = false;
};

} // namespace jorv::ui
