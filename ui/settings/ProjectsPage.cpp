/*
 * Shows three fixed buttons and a column of buttons for recent projects, and passes clicks on to
 * the owner's callbacks. The fixed buttons are made once, while refresh throws the recent ones
 * away and makes them anew from the list, then lays the page out. Buttons draw themselves as
 * children, so paint adds just the background and the two captions, in boxes set by resized.
 */
#include "ui/settings/ProjectsPage.h"

#include "app/Fonts.h"
#include "app/Theme.h"
#include "services/project/RecentProjects.h"

#include <algorithm>

namespace jorv::ui {

ProjectsPage::ProjectsPage()
    : newButton("NEW PROJECT", 11.0f, theme::blue)
    , saveButton("SAVE PROJECT", 11.0f, theme::blue)
    , openButton("OPEN PROJECT", 11.0f, theme::blue)
{
    newButton.setTooltip(juce::String(juce::CharPointer_UTF8("Clear every strip and start again \xe2\x80\x94 Ctrl+N")));
    saveButton.setTooltip("Ctrl+S");
    // The callback is looked up at the click, so the owner can install it after the page is built;
    // until then the button does nothing.
    newButton.onClick = [this] {
        if (onNewProject)
            onNewProject();
    };
    saveButton.onClick = [this] {
        if (onSaveProject)
            onSaveProject();
    };
    openButton.onClick = [this] {
        if (onOpenProject)
            onOpenProject();
    };
    addAndMakeVisible(newButton);
    addAndMakeVisible(saveButton);
    addAndMakeVisible(openButton);
    refresh();
}

ProjectsPage::~ProjectsPage() = default;

void ProjectsPage::refresh()
{
    // Destroying a JUCE component also takes it out of its parent, so no old button stays on the
    // page.
    while (!recentButtons.empty())
        recentButtons.pop_back();
    recentLines = readRecentProjects();
    for (const juce::String& line : recentLines) {
        // Checked first because juce::File expects an absolute path. For any other line the file
        // stays empty and the button is dimmed.
        const bool absolute = juce::File::isAbsolutePath(line);
        const juce::File file = absolute ? juce::File(line) : juce::File();
        const bool exists = absolute && file.existsAsFile();
        const juce::String name = juce::File::createFileWithoutCheckingPath(line).getFileNameWithoutExtension();
        auto button = std::make_unique<IconButton>(name, 10.0f, exists ? theme::green : theme::dim);
        button->setTooltip(line);
        if (exists) {
            // The file is copied into the callback, since the local one ends with this pass of the
            // loop.
            button->onClick = [this, file] {
                if (onOpenRecent)
                    onOpenRecent(file);
            };
        }
        addAndMakeVisible(*button);
        recentButtons.push_back(std::move(button));
    }
    // Called directly because the page's size has not changed, so JUCE would not do it, and the
    // new buttons would stay without bounds.
    resized();
    repaint();
}

void ProjectsPage::resized()
{
    PageStack stack(getLocalBounds().reduced(16, 12));
    const int w = stack.area.getWidth();
    const auto take = [&stack](int h) { return stack.take(h); };
    projectCaption = take(10);
    take(6);
    auto row = take(26);
    // Three buttons of 130 with two gaps of 8 need 406 pixels. On a narrower page the last button
    // shrinks first, down to nothing.
    newButton.setBounds(row.removeFromLeft(std::min(w, 130)));
    row.removeFromLeft(std::min(8, row.getWidth()));
    saveButton.setBounds(row.removeFromLeft(std::min(130, row.getWidth())));
    row.removeFromLeft(std::min(8, row.getWidth()));
    openButton.setBounds(row.removeFromLeft(std::min(130, row.getWidth())));
    take(18);
    listCaption = take(10);
    take(6);
    for (std::size_t i = 0; i < recentButtons.size(); ++i) {
        if (i > 0)
            take(4);
        // The gap comes before each button but the first, so ten entries take 10 * 22 + 9 * 4 =
        // 256 pixels.
        recentButtons[i]->setBounds(take(22).withWidth(std::min(w, 420)));
    }
    // Reported last: the frame may lay the page out again at once.
    reportContentHeight(stack.asked + 2 * 12);
}

void ProjectsPage::paint(juce::Graphics& g)
{
    g.fillAll(theme::bg);
    g.setColour(theme::dim2);
    const auto& f = theme::mono(8.0f, true);
    theme::drawTextLine(g, f, "PROJECT", projectCaption, juce::Justification::centredLeft);
    theme::drawTextLine(
        g, f, recentLines.isEmpty() ? "NO RECENT PROJECTS" : "RECENT", listCaption, juce::Justification::centredLeft);
}

} // namespace jorv::ui
