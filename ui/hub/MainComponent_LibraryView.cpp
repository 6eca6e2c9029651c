// The settings window's AI page shows the tag library as a table with chip bands; whenever
// the main window changes the library (a pack added, tagged or heard, a folder forgotten, a
// sample's tags committed) or the browser's filter, which the page shares, the page's one
// refresh runs so that both views agree.
#include "ui/ai/AiPanel.h"
#include "ui/hub/HubSettingsWindow.h"
#include "ui/hub/MainComponent.h"
#include "ui/settings/SettingsWindow.h"

void MainComponent::refreshLibraryView()
{
    if (settings != nullptr && settings->aiPage != nullptr)
        settings->aiPage->applyView();
}
