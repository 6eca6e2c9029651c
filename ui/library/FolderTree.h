// The samples browser's folder tree: the library's folders with the number of samples at or
// below each, from the library's root folders down only as far as folders that hold samples,
// flattened into the rows the tree list shows (a root, then its children when it is open,
// depth first). `FolderRow` is the component of one row: arrow, name and count.
//
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>
#include <vector>

namespace jorv::ui {

struct FolderNode {
    juce::File folder;
    juce::String name; // the folder's file name
    int count = 0; // entries at or below it
    int depth = 0; // 0 for a root
    bool hasChildren = false;
    std::vector<int> children; // node indices, by name in natural order ignoring case
};

struct FolderTree {
    std::vector<FolderNode> nodes;
    std::vector<int> roots; // node indices of the library's folders, in the library's order
    std::set<juce::String> open; // full paths of open folders; kept across rebuilds
    std::vector<int> rows; // node index of each visible row, top to bottom

    // Rebuilds the nodes from the library's folders and each entry's folder (its path up to
    // the last slash), then flattens. Entries outside every root are not counted; with no
    // folder open, every root opens.
    void rebuild(const std::vector<juce::File>& libraryFolders, const std::vector<juce::String>& entryFolders);
    // The visible rows from the nodes and `open`.
    void flatten();
    // Opens every folder above `folder` (not the folder itself and not the top of the file
    // system), then flattens.
    void openAncestors(const juce::File& folder);
    // The node a visible row shows; null past the end.
    const FolderNode* nodeAtRow(int row) const;
};

class FolderRow : public juce::Component {
public:
    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }

    // The x below which a press on a row with sub-folders opens or closes it.
    int arrowEdge() const { return depth * 12 + 20; }

    std::function<void()> onToggle;
    std::function<void()> onChoose;
    juce::String name;
    int count = 0;
    int depth = 0;
    bool hasChildren = false;
    bool open = false;
    bool chosen = false;
};

// Opens a folder in the desktop's file manager: `xdg-open` with the path as its one argument,
// only for an existing folder. False when it was not started.
bool showInFileManager(const juce::File& folder);

} // namespace jorv::ui
