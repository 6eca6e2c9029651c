// One row of a folder tree (the samples view's and the tracks view's): the folder's name and
// count, indented 12 px a level, with an arrow when it has sub-folders. A release left of
// the arrow's end toggles the node; anywhere else it chooses the folder. A release after a
// drag does nothing.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class FolderRow : public juce::Component {
public:
    FolderRow();

    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }

    std::function<void()> onToggle;
    std::function<void()> onChoose;
    juce::String name;
    int count = 0;
    int depth = 0;
    bool hasChildren = false;
    bool open = false;
    bool chosen = false;
};

} // namespace jorv::ui
