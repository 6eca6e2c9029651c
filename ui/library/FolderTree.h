// The samples browser's folder tree: the library's folders with the number of samples at or
// below each, from the library's root folders down only as far as folders that hold samples,
// flattened into the rows the tree list shows (a root, then its children when it is open,
// depth first). The pure steps are free functions over the panel's folder members, so they
// are tested without a panel; `FolderModel` is the tree list's model, whose rows are
// app/widgets/FolderRow.
//
// Message thread only.
#pragma once

#include "ui/library/SamplesPanel.h"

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

} // namespace jorv::ui
