// The strip's note editor on screen: the editor of RollModel with the window's mouse, wheel,
// pinch and keys turned into its gestures, and its drawing (rows, grid, loop, notes with
// their velocities, a take's live notes, the playhead, the marquee and the hint).
#pragma once

#include "ui/strips/RollModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class StripRoll : public juce::Component, public roll::Editor {
public:
    StripRoll(PlayerState& player, juce::Colour colour);
    ~StripRoll() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify(const juce::MouseEvent& e, float scale) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void resized() override;

    // Scripted gestures at fractions of the editor's size.
    void tap(float x, float y, int clicks);
    void dragTo(float x0, float y0, float x1, float y1);

    // roll::Editor
    void changed() override { repaint(); }
    void takeFocus() override;
    void focusTop() override;
    bool hearNotesOnGrid() const override;

    // The pixels the playhead's line covers in column x: the note rows, below the top margin.
    juce::Rectangle<int> playheadColumn(int x) const { return {x, 2, 1, gridHeight()}; }

    juce::Colour colour;

    // The model's pointer for a framework mouse event.
    static roll::Pointer pointerOf(const juce::MouseEvent& e);
};

} // namespace jorv::ui
