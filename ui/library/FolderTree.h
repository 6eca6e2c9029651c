// The folder tree of the sample browser: the list model over the panel's flattened folder
// rows, and the row component with its arrow, name and count.
#pragma once

#include "ui/library/SamplesPanel.h"

namespace jorv::ui {

class SamplesPanel::FolderModel : public juce::ListBoxModel {
public:
    explicit FolderModel(SamplesPanel& owner);
    ~FolderModel() override;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;

    SamplesPanel* panel;
};

class FolderRow : public juce::Component {
public:
    FolderRow();
    ~FolderRow() override;
    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;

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
