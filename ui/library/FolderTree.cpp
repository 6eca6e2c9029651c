// Until the folder tree is built: no folder nodes and no rows; choosing a folder limits the
// list to it.
#include "ui/library/FolderTree.h"

#include "app/Theme.h"

namespace jorv::ui {

SamplesPanel::FolderModel::FolderModel(SamplesPanel& owner)
    : panel(&owner)
{
}
SamplesPanel::FolderModel::~FolderModel() = default;

int SamplesPanel::FolderModel::getNumRows() { return static_cast<int>(panel->folderRows.size()); }
void SamplesPanel::FolderModel::paintListBoxItem(int, juce::Graphics&, int, int, bool) { }
juce::Component* SamplesPanel::FolderModel::refreshComponentForRow(int, bool, juce::Component* existing)
{
    if (auto* row = dynamic_cast<FolderRow*>(existing))
        return row;
    delete existing;
    return new FolderRow();
}
void SamplesPanel::FolderModel::listBoxItemClicked(int, const juce::MouseEvent&) { }

FolderRow::FolderRow() = default;
FolderRow::~FolderRow() = default;
void FolderRow::paint(juce::Graphics& g) { g.fillAll(theme::panel); }
void FolderRow::mouseUp(const juce::MouseEvent&) { }

void SamplesPanel::rebuildFolders()
{
    folderNodes.clear();
    folderRoots.clear();
    flattenFolders();
}

void SamplesPanel::flattenFolders()
{
    folderRows.clear();
    folderList.updateContent();
    folderList.repaint();
}

void SamplesPanel::selectFolder(const juce::File& chosen)
{
    folder = chosen;
    flattenFolders();
    rebuildChips();
    applyFilter();
    syncFilterPills();
    resized();
    repaint();
}

} // namespace jorv::ui
