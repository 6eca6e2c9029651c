// The strip's own header cells: the sample's name label with its full-name pop-up and its
// short flash messages, the two-cell view switch between the engine and the note roll, and
// the plain cells behind the header (its tab, the badge cell that hands every mouse event to
// the strip, the shade over the closed top row).
#pragma once

#include "app/widgets/Pill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class CopyableName : public juce::Component, public juce::SettableTooltipClient {
public:
    class Popup : public juce::Component {
    public:
        Popup(const juce::String& name, juce::Colour colour);
        void resized() override;
        void paint(juce::Graphics& g) override;
        void visibilityChanged() override;
        juce::TextEditor editor;
        Pill copy;
    };

    explicit CopyableName(juce::Colour colour);
    ~CopyableName() override;

    using juce::Component::setName;
    void setName(const juce::String& name, bool loading);
    // The display form: the name up to its last "." cut to ten characters and "…"; "—" when
    // empty; the whole name while loading.
    juce::String text() const;
    // Shows `message` instead of the name for 1800 ms.
    void flash(const juce::String& message);
    void showFullName();
    // The pop-up's width for a name this wide in the pop-up's font.
    static int popupWidth(int nameWidth);

    bool hitTest(int x, int y) override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    juce::String fullName;
    juce::Colour colour;
    bool loading = false;
    bool boxed = false;
    juce::Component::SafePointer<juce::CallOutBox> popup;
    bool pressed = false;
    bool popupWasOpen = false;
    juce::String flashText;
    int flashGeneration = 0;
};

class ViewSwitch : public juce::Component, public juce::TooltipClient {
public:
    ViewSwitch();
    ~ViewSwitch() override;

    void mouseEnter(const juce::MouseEvent& e) override { trackHover(e.x); }
    void mouseMove(const juce::MouseEvent& e) override { trackHover(e.x); }
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    juce::String getTooltip() override;

    // The cell under x: 1 the roll (right), 0 the engine.
    int cellAt(int x) const { return x >= (getWidth() - 1) / 2 ? 1 : 0; }
    // The lit pair a click on `cell` asks for.
    std::pair<bool, bool> clicked(int cell) const;
    void trackHover(int x);

    std::function<void(bool engineLit, bool rollLit)> onCellsChanged;
    bool enabled = true;
    int hoverCell = -1;
    int tipCell = -1;
    bool engineLit = true;
    bool rollLit = false;
    bool allowBoth = true;
    juce::String engineTip {"ENGINE VIEW"};
    juce::String rollTip {"PIANO ROLL"};
};

// A plain cell that paints through a function, in the strip's coordinates.
class HeaderTab : public juce::Component {
public:
    HeaderTab() { setOpaque(true); }
    void paint(juce::Graphics& g) override;
    std::function<void(juce::Graphics&)> painter;
};

class BadgeCell : public juce::Component {
public:
    BadgeCell() { setMouseCursor(juce::MouseCursor::DraggingHandCursor); }
    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override { pass(e, &juce::Component::mouseMove); }
    void mouseExit(const juce::MouseEvent& e) override { pass(e, &juce::Component::mouseExit); }
    void mouseDown(const juce::MouseEvent& e) override { pass(e, &juce::Component::mouseDown); }
    void mouseDrag(const juce::MouseEvent& e) override { pass(e, &juce::Component::mouseDrag); }
    void mouseUp(const juce::MouseEvent& e) override { pass(e, &juce::Component::mouseUp); }
    void mouseDoubleClick(const juce::MouseEvent& e) override { pass(e, &juce::Component::mouseDoubleClick); }
    std::function<void(juce::Graphics&)> painter;

private:
    void pass(const juce::MouseEvent& e, void (juce::Component::*handler)(const juce::MouseEvent&));
};

class HeaderShade : public juce::Component {
public:
    HeaderShade() { setOpaque(true); }
    void paint(juce::Graphics& g) override;
};

} // namespace jorv::ui
