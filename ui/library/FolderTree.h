// The samples browser's folder tree: the library's folders with the number of samples at or
// below each, from the library's root folders down only as far as folders that hold samples,
// flattened into the rows the tree list shows (a root, then its children when it is open,
// depth first). The pure steps are free functions over the panel's folder members, so they
// are tested without a panel; `FolderModel` is the tree list's model and `FolderRow` one row.
//
// Message thread only.
#pragma once

#include "ui/library/SamplesPanel.h"

#include <functional>
#include <set>
#include <vector>

namespace jorv::ui {

namespace foldertree {

using Node = SamplesPanel::FolderNode;

// Rebuilds `nodes` and `roots` from the library's folders and each entry's folder (its path up
// to the last slash). Entries outside every root are not counted; every folder between a root
// and an entry gets a node; children are sorted by name in natural order ignoring case; with
// no folder open, every root opens. Does not flatten.
void rebuild(std::vector<Node>& nodes, std::vector<int>& roots, std::set<juce::String>& open,
    const std::vector<juce::File>& libraryFolders, const std::vector<juce::String>& entryFolders);
// The visible rows: each root, then its children while it is open, depth first.
std::vector<int> flatten(
    const std::vector<Node>& nodes, const std::vector<int>& roots, const std::set<juce::String>& open);
// Opens every folder above `folder` (not the folder itself, not the top of the file system).
void openAncestors(std::set<juce::String>& open, const juce::File& folder);

} // namespace foldertree

class SamplesPanel::FolderModel : public juce::ListBoxModel {
public:
    explicit FolderModel(SamplesPanel& owner);
    ~FolderModel() override;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
    // A pop-up click: "Show in file manager" and "Forget this folder".
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;

    SamplesPanel* panel;
};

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
