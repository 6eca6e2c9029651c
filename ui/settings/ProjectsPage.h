// The PROJECTS tab: NEW PROJECT, SAVE PROJECT and OPEN PROJECT, and one button per entry of
// the recent-projects list, read when the page is built and at every refresh (the owner
// refreshes it each time it opens the settings window). The page does no project work: each
// button runs a callback its owner installs. An entry whose file is gone (or is a folder, or
// is no absolute path) stays on the list, dimmed, and does nothing.
//
// Message thread only.
#pragma once

#include "app/widgets/Icons.h"
#include "app/widgets/PageStack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace jorv::ui {

class ProjectsPage : public juce::Component, public ContentHeight {
public:
    ProjectsPage();
    ~ProjectsPage() override;

    // Rebuilds the recent list from "recent-projects.txt", lays out and repaints.
    void refresh();

    void paint(juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onNewProject;
    std::function<void()> onSaveProject;
    std::function<void()> onOpenProject;
    std::function<void(const juce::File&)> onOpenRecent;

    IconButton newButton;
    IconButton saveButton;
    IconButton openButton;
    std::vector<std::unique_ptr<IconButton>> recentButtons;
    juce::StringArray recentLines;

    juce::Rectangle<int> projectCaption, listCaption;
};

} // namespace jorv::ui
