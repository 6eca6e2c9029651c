// Until the MAP view is drawn: the component keeps its dots and mask and paints its ground.
#include "ui/library/SampleMap.h"

#include "ui/library/SamplesPanel.h"

#include "app/Theme.h"

namespace jorv::ui {

SampleMap::SampleMap() = default;
SampleMap::~SampleMap() = default;

void SampleMap::paint(juce::Graphics& g) { g.fillAll(theme::sunken); }
void SampleMap::mouseMove(const juce::MouseEvent&) { }
void SampleMap::mouseExit(const juce::MouseEvent&) { }
void SampleMap::mouseDown(const juce::MouseEvent&) { dragStarted = false; }
void SampleMap::mouseDrag(const juce::MouseEvent&) { }

void SamplesPanel::rebuildMap()
{
    map.dots.assign(entries.size(), {});
    map.groups.clear();
    map.repaint();
}

} // namespace jorv::ui
