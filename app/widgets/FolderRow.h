// One row of a folder tree (the samples browser's folders, the song folders of the tracks
// view): the folder's name indented by its depth, the open or closed arrow of a folder with
// sub-folders, the number of files at or below it and the chosen folder's mark. A press left
// of the arrow's edge opens or closes it, any other press chooses it, a pop-up click asks for
// its menu; the owner does what each means. Also the desktop's file manager opened on a
// folder, which both trees' menus offer.
//
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace jorv::ui {

class FolderRow : public juce::Component {
public:
    FolderRow();
    ~FolderRow() override;
    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }

    // The x below which a press on a row with sub-folders opens or closes it.
    int arrowEdge() const { return depth * 12 + 20; }
    // A click that asks for the folder's menu: the right button, the pop-up modifier, or
    // Control with the left button.
    static bool popupClick(const juce::MouseEvent& e);

    std::function<void()> onToggle;
    std::function<void()> onChoose;
    std::function<void()> onMenu; // a pop-up click: the folder's menu
    juce::String name;
    int count = 0;
    int depth = 0;
    bool hasChildren = false;
    bool open = false;
    bool chosen = false;
};

// Opens a folder in the desktop's file manager: `xdg-open` with the path as its one argument,
// never through a shell, and only for an existing folder. False when it was not started.
bool showInFileManager(const juce::File& folder);

} // namespace jorv::ui
