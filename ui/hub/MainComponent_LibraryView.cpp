// The settings window's AI page shows the tag library as a table with chip bands; whenever
// the main window changes the library (a pack added, tagged or heard, a folder forgotten, a
// sample's tags committed) or the browser's filter, which the page shares, the page's one
// refresh runs so that both views agree.
#include "ui/ai/AiPanel.h"
#include "ui/hub/MainComponent.h"
#include "ui/settings/SettingsWindow.h"

namespace {

// The AI page among a window's components (a tab's content stays a child while hidden).
jorv::ui::AiPanel* findAiPanel(juce::Component& root)
{
    if (auto* page = dynamic_cast<jorv::ui::AiPanel*>(&root))
        return page;
    for (auto* child : root.getChildren())
        if (auto* page = findAiPanel(*child))
            return page;
    return nullptr;
}

} // namespace

void MainComponent::refreshLibraryView()
{
    if (settings == nullptr)
        return;
    if (auto* page = findAiPanel(*settings))
        page->applyView();
}
