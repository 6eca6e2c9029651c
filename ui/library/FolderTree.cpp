// Until the folder tree is built: no folder nodes and no rows; choosing a folder limits the
// list to it.
#include "ui/library/FolderTree.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "app/widgets/Icons.h"

#include <algorithm>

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

FolderRow::FolderRow()
{
    setRepaintsOnMouseActivity(true);
}

FolderRow::~FolderRow() = default;

void FolderRow::mouseUp(const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    if (hasChildren && e.x < depth * 12 + 20) {
        if (onToggle)
            onToggle();
        return;
    }
    if (onChoose)
        onChoose();
}

void FolderRow::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll(isMouseOver() ? theme::panel2 : theme::panel);
    if (chosen) {
        g.setColour(theme::blue);
        g.fillRect(0, 2, 2, std::max(0, h - 4));
    }
    const int x0 = std::min(w, depth * 12 + 6);
    const int a = std::min(w - x0, 12);
    int rest = w - x0 - a;
    if (hasChildren) {
        if (open)
            theme::chevronIcon(g, {x0 + (a - 8) / 2, (h - 5) / 2, 8, 5}, theme::dim2, true);
        else
            theme::chevronSide(g, {x0 + (a - 5) / 2.0f, (h - 8) / 2.0f, 5.0f, 8.0f}, theme::dim2, true);
    }
    const int gap = std::min(rest, 3);
    rest -= gap;
    const int cw = std::min(rest, 40);
    g.setColour(theme::dim2);
    g.setFont(theme::mono(9.0f, false));
    g.drawText(juce::String(count), w - cw, 0, std::max(cw, 6) - 6, h, juce::Justification::centredRight, false);
    g.setColour(chosen ? theme::text : theme::dim);
    theme::drawTextLine(g, theme::font(11.0f, chosen), name, {x0 + a + gap, 0, std::max(0, rest - cw), h},
        juce::Justification::centredLeft);
}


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
