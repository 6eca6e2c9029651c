// One saved whole player in the samples panel's PLAYERS list: its mode tag, name and detail
// line, a cross that removes it and a grip that drags it onto a strip.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class FavoriteRow : public juce::Component {
public:
    FavoriteRow();
    ~FavoriteRow() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    std::function<void()> onRemove;
    std::function<void(const juce::MouseEvent&)> onDragStart;
    juce::String name;
    juce::String detail;
    int mode = 0;
    bool overCross = false; // the pointer is over the rightmost 18 px
    bool dragging = false; // a drag began since the last press
};

} // namespace jorv::ui
