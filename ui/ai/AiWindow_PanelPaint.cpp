// The AI page's layout and painting.
#include "ui/ai/AiPanel.h"

namespace jorv::ui {

void AiPanel::resized() { }
void AiPanel::paint(juce::Graphics&) { }

} // namespace jorv::ui
