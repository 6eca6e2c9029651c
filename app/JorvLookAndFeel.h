// The program's look for JUCE's own pop-up menus and tooltips; everything else draws itself.
#pragma once

#include "app/FocusCaret.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace theme {

// Registers itself so that a display-mode change re-colours every live instance.
class Look : public jorv::app::CaretLook {
public:
    Look();
    ~Look() override;

    // Takes the menu and tooltip colours from the current theme.
    void refresh();

    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    Look(const Look&) = delete;
    Look& operator=(const Look&) = delete;
};

} // namespace theme
