// Tagging runs, forgetting and the status refresh.
#include "ui/ai/AiPanel.h"

namespace jorv::ui {

void AiPanel::startRun(bool) { }
void AiPanel::refresh() { }
juce::String AiPanel::progressLine(const AiTagger::Progress&)
{
    return {};
}
void AiPanel::forget(bool, bool) { }
int AiPanel::forgetNow(const juce::File&)
{
    return 0;
}
void AiPanel::analyzeFolder(const juce::File&, bool) { }
void AiPanel::viewFolder(const juce::File&) { }

} // namespace jorv::ui
