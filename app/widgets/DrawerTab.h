// The small "EDIT" tab with a chevron that opens and closes the edit drawer.
#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace jorv::ui {

class DrawerTab : public juce::Component {
public:
    DrawerTab();
    ~DrawerTab() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    void setOpen(bool shouldBeOpen);
    void setFlip(bool shouldFlip);
    void setSeam(bool seamPlacement);

    // The chevron points down when `open` differs from `flip`.
    bool chevronDown() const { return open != flip; }
    // Pixels between chevron and word: a third of the spare width, 1 to 4.
    int labelGap() const;
    // The area the tab draws in: inset below the top line and left of the right line on a seam.
    juce::Rectangle<int> tabArea() const;

    std::function<void()> onClick;
    bool open = false;
    bool flip = true;
    bool seam = false;

private:
    bool hover_ = false;
};

} // namespace jorv::ui
